// libFuzzer target: the table reader of the boot-table schemes (see
// BootTableHarness.h for the input and what must hold).
#include <cstdio>
#include <cstdlib>

#include "BootTableHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 34)
        return -1;  // no scheme and bad blocks: not kept in the corpus
    if (!boottable_harness::Run(data, size)) {
        std::fprintf(stderr, "finding at %s:%d\n", __FILE__, __LINE__);
        std::abort();
    }
    return 0;
}
