// The boot-table schemes' table reader under seeded random inputs, with the
// harness of the boottable_fuzz target: tables that start from a valid one
// (signature, entries) and have random bytes changed, random bad blocks and
// work-space sizes, for each of the three schemes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/skip/BootTableTestSupport.h"
#include "fuzz/BootTableHarness.h"

namespace {

TEST(BootTableHarness, SeededRandomTables)
{
    std::mt19937 gen(19);
    auto rng = [&gen]() { return static_cast<u32>(gen()); };
    const boottest::Layout* layouts[3] = {&boottest::kMx31, &boottest::kMx51, &boottest::kKvr};
    for (int i = 0; i < 60; ++i) {
        const u32 scheme = static_cast<u32>(i % 3);
        std::vector<u8> in;
        in.push_back(static_cast<u8>(scheme));
        in.push_back(static_cast<u8>(rng() & 3));
        for (int b = 0; b < 32; ++b)
            in.push_back(static_cast<u8>(rng()));
        std::vector<boottest::Entry> entries;
        for (int j = 0; j < 16; ++j)
            entries.push_back({rng() % 4 == 0 ? 0xFFu : rng() % 8, rng() % 40});
        std::vector<u8> t = boottest::Table(*layouts[scheme], entries, rng() % 40, rng(), rng() % 4 != 0);
        t.resize(300 + rng() % 900);
        for (int k = 0; k < 8; ++k)
            t[rng() % t.size()] = static_cast<u8>(rng());
        in.insert(in.end(), t.begin(), t.end());
        EXPECT_TRUE(boottable_harness::Run(in.data(), in.size())) << "input " << i;
    }
}

}  // namespace
