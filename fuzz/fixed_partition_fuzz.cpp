// libFuzzer target: the settings and factory bad blocks of the schemes whose
// partitions lie at given physical blocks, through Initialize, power-up and
// the translation of every block (FixedPartitionHarness.h).
#include <cstdio>
#include <cstdlib>

#include "FixedPartitionHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return -1;
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = fixedpartition_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
