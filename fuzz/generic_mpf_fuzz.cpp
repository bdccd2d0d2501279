// libFuzzer target: the generic multiple-partition schemes' layout settings
// and bad blocks through Initialize and power-up (GenericMpfHarness.h).
#include <cstdio>
#include <cstdlib>

#include "GenericMpfHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 49)
        return -1;  // not a layout: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = genericmpf_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
