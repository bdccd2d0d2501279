// libFuzzer target: "Skip in Partitions with Table"'s table settings and bad
// blocks through Initialize, power-up and the table pages
// (SkipPartitionTableHarness.h).
#include <cstdio>
#include <cstdlib>

#include "SkipPartitionTableHarness.h"
#include "sim/Programmer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return -1;  // not a set of settings: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    const std::string fault = skip_partition_table_harness::Run(prog->host(), data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "finding: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
