// The per-DUT block maps: host memory taken once per DUT, all "no block"
// when new, bounded lookups and entries, given back to the host.
#include <gtest/gtest.h>

#include "bbm/BbmTestSupport.h"
#include "bbm/DutBlockMaps.h"

namespace {

const u32 kNone = 0xFFFFFFFFu;

class DutBlockMapsTest : public bbmtest::HostTest {};

TEST_F(DutBlockMapsTest, NewMapsHoldNoBlockAndLookupsStayInside)
{
    DutBlockMaps maps;
    EXPECT_EQ(maps.Blocks(), 0u);
    for (u32 d = 0; d < 4; ++d) {
        ASSERT_TRUE(maps.Take(d, &host(), 16));
        EXPECT_EQ(host().MemAllocSizes().back(), 64u);
    }
    EXPECT_EQ(maps.Blocks(), 16u);
    for (u32 d = 0; d < 4; ++d)
        for (u32 l = 0; l < 16; ++l)
            EXPECT_EQ(maps[d][l], kNone) << d << " " << l;

    EXPECT_TRUE(maps.Set(2, 15, 40));
    EXPECT_FALSE(maps.Set(2, 16, 41));
    EXPECT_FALSE(maps.Set(4, 0, 42));
    EXPECT_EQ(maps.Get(2, 15), 40u);
    EXPECT_EQ(maps.Get(2, 16), kNone);
    EXPECT_EQ(maps.Get(4, 0), kNone);
    EXPECT_EQ(maps[4], nullptr);

    u32 phys[4] = {0, 0, 0, 0};
    maps.Lookup(15, phys);
    EXPECT_EQ(phys[0], kNone);
    EXPECT_EQ(phys[2], 40u);
    maps.Lookup(16, phys);
    EXPECT_EQ(phys[2], kNone);

    maps.Clear(2);
    EXPECT_EQ(maps.Get(2, 15), kNone);
}

TEST_F(DutBlockMapsTest, TakeKeepsAMapItHoldsWithWhatItHolds)
{
    DutBlockMaps maps;
    ASSERT_TRUE(maps.Take(0, &host(), 8));
    maps.Set(0, 3, 7);
    const u32 calls = host().MemAllocCalls();
    ASSERT_TRUE(maps.Take(0, &host(), 8));
    EXPECT_EQ(host().MemAllocCalls(), calls);
    EXPECT_EQ(maps.Get(0, 3), 7u);
}

TEST_F(DutBlockMapsTest, RefusedTakesLeaveNoMap)
{
    const struct {
        const char* what;
        u32 dut;
        bool host;
        u32 blocks;
        bool noMemory;
    } cases[] = {
        {"no DUT 4", 4, true, 8, false},
        {"no host", 0, false, 8, false},
        {"no entries", 0, true, 0, false},
        {"more bytes than 32 bits hold", 0, true, 0x40000000u, false},
        {"the host has no memory", 0, true, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DutBlockMaps maps;
        const size_t live = host().LiveAllocations();
        if (c.noMemory)
            host().FailMemAllocFrom(1);
        EXPECT_FALSE(maps.Take(c.dut, c.host ? &host() : nullptr, c.blocks));
        host().FailMemAllocFrom(0);
        EXPECT_FALSE(maps.Has(c.dut));
        EXPECT_EQ(maps.Get(c.dut, 0), kNone);
        EXPECT_EQ(host().LiveAllocations(), live);
    }
}

TEST_F(DutBlockMapsTest, AllMapsOfOneObjectHaveOneLength)
{
    DutBlockMaps maps;
    ASSERT_TRUE(maps.Take(0, &host(), 8));
    EXPECT_FALSE(maps.Take(1, &host(), 9));
    EXPECT_FALSE(maps.Has(1));
    EXPECT_TRUE(maps.Take(1, &host(), 8));
}

TEST_F(DutBlockMapsTest, ReleaseAndTheDestructorGiveEveryMapBack)
{
    const size_t live = host().LiveAllocations();
    {
        DutBlockMaps maps;
        for (u32 d = 0; d < 4; ++d)
            ASSERT_TRUE(maps.Take(d, &host(), 4));
        EXPECT_EQ(host().LiveAllocations(), live + 4);
        maps.Release();
        EXPECT_EQ(host().LiveAllocations(), live);
        EXPECT_EQ(maps.Blocks(), 0u);
        EXPECT_FALSE(maps.Has(0));
        ASSERT_TRUE(maps.Take(3, &host(), 5));
    }
    EXPECT_EQ(host().LiveAllocations(), live);
}

}  // namespace
