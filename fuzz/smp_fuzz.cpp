// libFuzzer target: the SMP partition schemes' layout settings, V21 range
// and bad blocks through Initialize and power-up (SmpHarness.h).
#include <cstdio>
#include <cstdlib>

#include "SmpHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 90)
        return -1;  // not a layout: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = smp_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
