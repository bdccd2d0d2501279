// libFuzzer target: "BroadCom XOR Remapping"'s layout settings and bad
// blocks through Initialize and power-up (Gl700Harness.h).
#include <cstdio>
#include <cstdlib>

#include "Gl700Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 48)
        return -1;  // not a layout: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = gl700_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
