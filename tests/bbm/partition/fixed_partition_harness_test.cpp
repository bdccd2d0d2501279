// The fixed-partition fuzz harness (fuzz/FixedPartitionHarness.h) on seeded
// inputs for every scheme it covers: half of them laid out as a user would
// (layouts in order, values as raw words), so that many are accepted and
// programmed; the others from random bytes, so that extreme and refused
// settings come up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "fuzz/FixedPartitionHarness.h"

namespace fixed_partition_harness_test {

using fixedpartition_harness::kBlockBytes;

class FixedPartitionHarness : public bbmtest::HostTest {};

// A setting present with this word (selector 200: four bytes follow).
void Word(std::vector<uint8_t>& bytes, u32 v)
{
    bytes.push_back(1);
    bytes.push_back(200);
    for (int sh = 24; sh >= 0; sh -= 8)
        bytes.push_back(static_cast<uint8_t>(v >> sh));
}

std::vector<uint8_t> LaidOut(std::mt19937& rng, u32 row)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(row)};
    const u32 id = fixedpartition_harness::kSchemes[row].id;
    if (id == 0x5d) {
        const u32 b = static_cast<u32>(rng() % 10), t = static_cast<u32>(rng() % 10);
        const u32 tp = b + static_cast<u32>(rng() % 100);
        const u32 op = tp + t + 1 + static_cast<u32>(rng() % 200);
        u32 values[4] = {b, t, tp, op};
        // One in four a value off the rules' edge: 0, the device's block
        // count, all ones or any block.
        if (rng() % 4 == 0) {
            const u32 edge[4] = {0, fixedpartition_harness::kBlocks, 0xFFFFFFFFu, static_cast<u32>(rng() % 600)};
            values[rng() % 4] = edge[rng() % 4];
        }
        for (u32 v : values)
            Word(bytes, v);
    } else if (id == 0xd5) {
        const u32 parts = static_cast<u32>(rng() % 33);
        // One layout in four has a partition that starts inside the one
        // before it.
        const u32 inside = rng() % 4 == 0 ? 1 + static_cast<u32>(rng() % 31) : 32;
        u32 at = 0;
        for (u32 i = 0; i < 32; ++i) {
            if (i >= parts) {
                bytes.push_back(0);  // left out
                bytes.push_back(0);
                continue;
            }
            const u32 back = i == inside ? 1 + static_cast<u32>(rng() % 4) : 0;
            const u32 start = back != 0 ? (at >= back ? at - back : 0) : at + static_cast<u32>(rng() % 4);
            const u32 blocks = static_cast<u32>(rng() % 16);
            Word(bytes, start * kBlockBytes);
            Word(bytes, blocks * kBlockBytes);
            at = start + blocks;
        }
    } else if (id == 0xcb) {
        // The file-system length, one in four left out (the default) and one
        // in eight past the 504 blocks from block 8.
        const u32 pick = static_cast<u32>(rng() % 8);
        if (pick < 2) {
            bytes.push_back(0);
            bytes.push_back(0);
        } else {
            Word(bytes, pick == 2 ? fixedpartition_harness::kBlocks - 8 + static_cast<u32>(rng() % 600)
                                  : static_cast<u32>(rng() % (fixedpartition_harness::kBlocks - 7)));
        }
    }
    return bytes;
}

TEST_F(FixedPartitionHarness, SeededInputs)
{
    const u32 rows = sizeof fixedpartition_harness::kSchemes / sizeof fixedpartition_harness::kSchemes[0];
    std::mt19937 rng(22);
    std::vector<u32> accepted(rows, 0);  // runs whose settings were taken, per row
    for (u32 run = 0; run < 100 * rows; ++run) {
        const u32 row = run % rows;
        std::vector<uint8_t> bytes;
        if (run / rows % 2 == 0) {
            bytes = LaidOut(rng, row);
        } else {
            bytes.push_back(static_cast<uint8_t>(row));
            const u32 n = static_cast<u32>(rng() % 400);
            for (u32 k = 0; k < n; ++k)
                bytes.push_back(static_cast<uint8_t>(rng()));
        }
        const u32 bad = static_cast<u32>(rng() % 40);
        for (u32 k = 0; k < bad; ++k) {
            const u32 v = static_cast<u32>(rng());
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        }
        bool took = false;
        const std::string fault = fixedpartition_harness::Run(host(), bytes.data(), bytes.size(), &took);
        ASSERT_TRUE(fault.empty()) << "run " << run << " (scheme row " << row << "): " << fault;
        if (took)
            ++accepted[row];
    }
    // The laid-out half is mostly accepted: the rule on selected blocks is
    // held against programmed layouts, not only against refused ones.
    for (u32 row = 0; row < rows; ++row)
        EXPECT_GE(accepted[row], 25u) << "scheme row " << row << " accepted " << accepted[row];
}

}  // namespace fixed_partition_harness_test
