// The partition walker alone: the walk of a logical range over a DUT's bad
// blocks against the test's own k-th-good-block count, and the layout rules
// as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PairWalkReference.h"
#include "bbm/partition/PartitionWalker.h"

namespace {

const u32 kNone = 0xFFFFFFFFu;

// The k-th block (from 0) at or above `from` that is not bad, or kNone when
// it lies at or past `limit`.
u32 KthGoodBelow(const std::vector<u32>& bad, u32 k, u32 from, u32 limit)
{
    const std::set<u32> badSet(bad.begin(), bad.end());
    for (u64 b = from; b < limit; ++b) {
        if (badSet.count(static_cast<u32>(b)) != 0)
            continue;
        if (k == 0)
            return static_cast<u32>(b);
        --k;
    }
    return kNone;
}

TEST(PartitionWalker, WalkGivesTheGoodBlocksFromThePhysicalStart)
{
    struct Row {
        const char* what;
        std::vector<u32> bad;  // ascending
        u32 logFirst, logLast, physStart, physLimit;
    };
    const std::vector<Row> rows = {
        {"the worked partition", {11, 13}, 10, 20, 10, 4096},
        {"bad blocks below the start are not stepped", {2, 3, 11}, 10, 20, 10, 4096},
        {"adjacent bad blocks", {5, 6, 7}, 0, 20, 0, 4096},
        {"physical numbers apart from logical ones", {8, 9, 12}, 4, 15, 8, 4096},
        {"a limit below the device", {30, 31}, 20, 39, 20, 40},
        {"walk up to the last block", {4094}, 4090, 4095, 4090, 4096},
        {"bad block at the start", {100}, 100, 105, 100, 4096},
        {"a listed block twice", {5, 5, 6}, 0, 10, 0, 4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<u32> map(4096, 0x12345678u);
        std::vector<BadBlockMgr::BadBlkTable> table;
        for (u32 b : row.bad)
            table.push_back({b, 0});
        std::vector<u32> numbers = row.bad;
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? "the DUT's list" : "block numbers");
            const PartitionBadList list = form == 0 ? PartitionBadList(table.data(), static_cast<u32>(table.size()))
                                                    : PartitionBadList(numbers.data(), static_cast<u32>(numbers.size()));
            std::fill(map.begin(), map.end(), 0x12345678u);
            PartitionWalk(list, row.logFirst, row.logLast, row.physStart, row.physLimit, map.data());
            for (u32 l = 0; l < 4096; ++l) {
                const bool inRange = l >= row.logFirst && l <= row.logLast;
                const u32 want = inRange ? KthGoodBelow(row.bad, l - row.logFirst, row.physStart, row.physLimit)
                                         : 0x12345678u;
                ASSERT_EQ(map[l], want) << "logical block " << l;
            }
        }
    }
}

TEST(PartitionWalker, WalkAtTheTopOfTheNumbersWritesOnlyItsRange)
{
    // Logical blocks 0..3 from physical 0xFFFFFFFD: nothing wraps back into
    // the numbers below.
    std::vector<u32> map(4, 0);
    const u32 bad[] = {0xFFFFFFFEu};
    PartitionWalk(PartitionBadList(bad, 1), 0, 3, 0xFFFFFFFDu, 0xFFFFFFFFu, map.data());
    EXPECT_EQ(map, (std::vector<u32>{0xFFFFFFFDu, kNone, kNone, kNone}));
    PartitionWalk(PartitionBadList(static_cast<const u32*>(nullptr), 5), 2, 1, 0, 10, map.data());
    EXPECT_EQ(map, (std::vector<u32>{0xFFFFFFFDu, kNone, kNone, kNone})) << "an empty range writes nothing";
}

struct P {
    u32 start, end, length;
};

TEST(PartitionWalker, LayoutRules)
{
    const PartitionLayoutRules all = {
        .holesAllowed = false, .endInDevice = true, .lengthInSize = true, .ascending = true, .disjoint = true};
    PartitionLayoutRules holes = all;
    holes.holesAllowed = true;
    PartitionLayoutRules none = {
        .holesAllowed = true, .endInDevice = false, .lengthInSize = false, .ascending = false, .disjoint = false};
    PartitionLayoutRules overlapOnly = none;
    overlapOnly.disjoint = true;
    struct Row {
        const char* what;
        std::vector<P> parts;
        PartitionLayoutRules rules;
        u32 firstBroken;  // 16: none
    };
    const std::vector<Row> rows = {
        {"two good partitions", {{0, 99, 90}, {100, 4095, 3900}}, all, 16},
        {"all unused", {}, all, 16},
        {"hole refused", {{0, 99, 90}, {kNone, kNone, 0}, {200, 299, 10}}, all, 2},
        {"hole allowed", {{0, 99, 90}, {kNone, kNone, 0}, {200, 299, 10}}, holes, 16},
        {"first unused, hole allowed", {{kNone, kNone, 0}, {10, 20, 5}}, holes, 16},
        {"End at the device", {{0, 4096, 5}}, all, 0},
        {"End -1", {{0, 99, 90}, {100, kNone, 5}}, all, 1},
        {"End last block", {{4000, 4095, 96}}, all, 16},
        {"Start above End", {{0, 9, 5}, {30, 20, 0}}, all, 1},
        {"Length above size", {{10, 20, 12}}, all, 0},
        {"Length equal to size", {{10, 20, 11}}, all, 16},
        {"descending", {{100, 199, 10}, {0, 99, 10}}, all, 1},
        {"overlap", {{0, 99, 10}, {99, 199, 10}}, all, 1},
        {"overlap with an earlier one past a hole", {{0, 99, 10}, {kNone, kNone, 0}, {50, 60, 1}}, holes, 2},
        {"descending, disjoint, overlap check only", {{100, 199, 10}, {0, 99, 10}}, overlapOnly, 16},
        {"contained, overlap check only", {{100, 199, 10}, {120, 130, 1}}, overlapOnly, 1},
        {"no rules", {{100, 4096, 9999}, {0, 5000, 1}}, none, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        u32 start[16], end[16], length[16], size[16];
        for (u32 i = 0; i < 16; ++i) {
            const P p = i < row.parts.size() ? row.parts[i] : P{kNone, kNone, 0};
            start[i] = p.start;
            end[i] = p.end;
            length[i] = p.length;
            size[i] = p.end - p.start + 1;
        }
        const PartitionLayout layout = {start, end, length, size, 16};
        EXPECT_EQ(PartitionLayoutFirstBroken(layout, 4096, row.rules), row.firstBroken);
        PartitionRefuseFrom(layout, row.firstBroken);
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(layout.Used(i), i < row.firstBroken && i < row.parts.size() && row.parts[i].start != kNone)
                << "partition index " << i;
    }
}

}  // namespace

namespace {

// The pair walk against pairs worked out by hand: inside the pair range two
// logical blocks take the next two adjacent good blocks, from wherever the
// walk stands; an odd block left at the range's end or at logLast takes a
// single step; nothing is written outside logFirst .. logLast.
TEST(PartitionWalker, PairWalkTakesAdjacentGoodBlocks)
{
    struct Row {
        const char* what;
        std::vector<u32> bad;
        u32 logFirst, logLast, pairFirst, pairLast, physLimit;
        std::vector<u32> want;  // map[logFirst ..]
    };
    const std::vector<Row> rows = {
        {"bad 11 in [10, 13]", {11}, 0, 14, 10, 13, 4096, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16}},
        {"bad 10, 11, 14", {10, 11, 14}, 8, 14, 10, 13, 4096, {8, 9, 12, 13, 16, 17, 18}},
        {"pairs not aligned", {}, 1, 5, 1, 4, 4096, {1, 2, 3, 4, 5}},
        {"a pair with a bad block dropped whole", {3}, 1, 5, 1, 4, 4096, {1, 2, 5, 6, 7}},
        {"odd range: the last single", {2}, 0, 4, 0, 2, 4096, {0, 1, 3, 4, 5}},
        {"range past logLast", {}, 0, 2, 0, 9, 4096, {0, 1, 2}},
        {"past the limit", {6}, 4, 7, 4, 7, 8, {4, 5, kNone, kNone}},
        {"at the device end", {4092}, 4090, 4095, 4090, 4095, 4096, {4090, 4091, 4094, 4095, kNone, kNone}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<u32> map(4096, 0x12345678u);
        PartitionWalkPairs(PartitionBadList(row.bad.data(), static_cast<u32>(row.bad.size())), row.logFirst,
                           row.logLast, row.logFirst, row.physLimit, row.pairFirst, row.pairLast, map.data());
        for (u32 l = 0; l < 4096; ++l) {
            if (l < row.logFirst || l > row.logLast)
                ASSERT_EQ(map[l], 0x12345678u) << l;
            else
                EXPECT_EQ(map[l], row.want[l - row.logFirst]) << l;
        }
    }
}

// A pair walk from an even start over a whole range against the pair step
// the table-partition scheme describes (PairWalkReference.h): with p the next
// physical block and k the next list entry, while L[k] <= p + 1 the entry is
// used up and, when it is p or p + 1, p moves on by a pair; then l, l + 1 get
// p, p + 1. Seeded random lists (runs of bad blocks included) and ranges.
TEST(PartitionWalker, PairWalkIsThePairStepOverSeededLists)
{
    std::mt19937 rng(21);
    for (int run = 0; run < 400; ++run) {
        std::set<u32> badSet;
        const u32 n = rng() % 40;
        for (u32 i = 0; i < n; ++i) {
            const u32 b = rng() % 300;
            const u32 len = rng() % 4 == 0 ? 1 + rng() % 5 : 1;
            for (u32 j = 0; j < len; ++j)
                badSet.insert(b + j);
        }
        const std::vector<u32> bad(badSet.begin(), badSet.end());
        const u32 start = 2 * (rng() % 60);
        const u32 end = start + 2 * (1 + rng() % 80);  // one past the last logical block
        const u32 limit = 200 + rng() % 200;
        const std::vector<u32> want = pairwalk::PairMap(bad, start, end, limit, end);
        std::vector<u32> map(end, kNone);
        PartitionWalkPairs(PartitionBadList(bad.data(), static_cast<u32>(bad.size())), start, end - 1, start, limit,
                           start, end - 1, map.data());
        for (u32 l = start; l < end; ++l)
            ASSERT_EQ(map[l], want[l]) << "run " << run << " block " << l;
    }
}

}  // namespace
