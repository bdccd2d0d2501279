// libFuzzer target: the settings and bad blocks of "Qualcomm Multiple
// Partition v2.1", "Welkram Q500 0.4" and the EFS schemes through Initialize
// and power-up (Qmp21EfsHarness.h).
#include <cstdio>
#include <cstdlib>

#include "Qmp21EfsHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return -1;  // not a set of settings: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = qmp21efs_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
