// "Skip BBT" (0xf7): the image from block 1 on at each DUT's good blocks,
// the last logical block replaced by the DUT's map table in block 0, the
// table pages built in the test from its own k-th good block; the partition
// end setting's deselection. Unit tests of the scheme object, then end to
// end on the scheme rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_Skip_BBT.h"

namespace skip_bbt_test {

const u32 kId = 0xf7;
const char kFile[] = "..\\BBMgr_Skip_BBT";
const char kPartEnd[] = "Special partition end block";
const size_t kPageBytes = 2 * (1024 + 32);

// DUT d's table: entry 0 = 0, entry 1 + i = the (i + 1)-th good block of
// logical i, 0 for the table block `tableBlock`.
std::vector<u16> Table(const std::vector<u32>& bad, u32 k, u32 tableBlock)
{
    std::vector<u16> t(k + 1);
    t[0] = 0;
    for (u32 i = 0; i < k; ++i)
        t[1 + i] = static_cast<u16>(i == tableBlock ? 0 : rig::KthGood(bad, i + 1));
    return t;
}

// Page `page` of a table in dump order: W = mainBytes / 2 entries high byte
// first, 0xFF everywhere else.
std::vector<u8> TablePage(const std::vector<u16>& t, u32 page, size_t mainBytes, size_t pageBytes)
{
    std::vector<u8> p(pageBytes, 0xFF);
    const size_t w = mainBytes / 2;
    for (size_t e = page * w; e < (page + 1) * w && e < t.size(); ++e) {
        p[2 * (e - page * w)] = static_cast<u8>(t[e] >> 8);
        p[2 * (e - page * w) + 1] = static_cast<u8>(t[e]);
    }
    return p;
}

}  // namespace skip_bbt_test

using namespace skip_bbt_test;

class SkipBbt : public SkipSchemeTest {};

TEST_F(SkipBbt, StatesItself)
{
    sim::Ose::ClearDebug();
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip_BBT*>(mgr), nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4016u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 4016u);
    EXPECT_EQ(mgr->NeedBBMStyleErase(), 0);
    EXPECT_EQ(static_cast<BBMgr_Skip_BBT*>(mgr)->MapCount(), 4016u);
    EXPECT_EQ(static_cast<BBMgr_Skip_BBT*>(mgr)->PartEndBlock(), 4096u % 65536u);
    EXPECT_TRUE(ErrorTexts().empty());
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// Translation and table per DUT against the test's own (l + 1)-th good
// block; the image of 100 blocks of the rows (table block 99 at 0,
// entry 100 = 0) and bad block 5 on DUT 1 only.
TEST_F(SkipBbt, TranslationAndTable)
{
    BadBlockMgr* mgr = Create(kId, 100);
    ASSERT_NE(mgr, nullptr);
    auto* bbt = static_cast<BBMgr_Skip_BBT*>(mgr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 100u);
    const skiptest::DutBadBlocks bad = {{{}, {5}, {7, 300}, {}}};
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_TRUE(ErrorTexts().empty());
    for (u32 l : {0u, 4u, 5u, 98u, 99u, 100u, 4015u}) {
        u32 two[4], three[4];
        mgr->BlockNumTranslate(l, two);
        mgr->BlockNumTranslate(l, three, 0);
        for (u32 d = 0; d < 4; ++d) {
            EXPECT_EQ(two[d], l == 99 ? 0 : rig::KthGood(bad[d], l + 1)) << "DUT " << d << " logical " << l;
            EXPECT_EQ(three[d], two[d]);
        }
    }
    u32 phys[4];
    mgr->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[1], 6u);
    EXPECT_EQ(phys[0], 5u);
    for (u32 d = 0; d < 4; ++d) {
        const std::vector<u16> t = Table(bad[d], 4016, 99);
        for (u32 e = 0; e <= 4016; ++e)
            ASSERT_EQ(bbt->MapEntry(d, e), t[e]) << "DUT " << d << " entry " << e;
    }
    EXPECT_EQ(bbt->MapEntry(0, 100), 0u);
    EXPECT_EQ(bbt->MapEntry(0, 101), 101u);
    mgr->DeleteObj();
}

// The table pages on this device (W = 1024): pages 0-2 full, page 3
// entries 3072-4016 then 0xFF, pages 4-63 0xFF, per DUT; other blocks the
// image's pages.
TEST_F(SkipBbt, TablePages)
{
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    const skiptest::DutBadBlocks bad = {{{}, {5}, {7, 300, 4000}, rig::Blocks(4016, 4096)}};
    PowerUp(mgr, bad);
    EXPECT_TRUE(ErrorTexts().empty());
    BadBlockMgr::DATA_MODE_E mode;
    for (u32 d = 0; d < 4; ++d) {
        const std::vector<u16> t = Table(bad[d], 4016, 4015);
        EXPECT_EQ(t[4016], 0u);
        for (u32 pg = 0; pg < 64; ++pg) {
            EXPECT_EQ(SchemePage(mgr, 4015, pg, d, &mode), TablePage(t, pg, 2048, kPageBytes)) << "DUT " << d << " page " << pg;
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        }
        const std::vector<u8> p3 = SchemePage(mgr, 4015, 3, d);
        EXPECT_EQ(p3[2 * 944 + 1], 0x00);  // entry 4016
        EXPECT_EQ(p3[2 * 945], 0xFF);
    }
    EXPECT_EQ(SchemePage(mgr, 4014, 0, 0, &mode), std::vector<u8>(1, 0x5A));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
    mgr->DeleteObj();
}

// "Special partition end block": 3000 takes 3000-4095 out of the program
// list and keeps the table block in it; 0 and above the device are refused
// (error, nothing taken out); absent, only the table block is selected.
TEST_F(SkipBbt, PartitionEnd)
{
    const struct {
        bool set;
        u32 value;
        u32 firstOut;  // first block taken out (4096: none)
        std::vector<std::string> errors;
    } rows[] = {
        {false, 0, 4096, {}},
        {true, 3000, 3000, {}},
        {true, 4096, 4096, {}},
        {true, 0, 4096, {"553 139 " + std::string(kFile) + " Special partition end block 0 is outside the device (1 to 4096)."}},
        {true, 65636, 4096, {"553 139 " + std::string(kFile) + " Special partition end block 65636 is outside the device (1 to 4096)."}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        for (u32 b = 0; b < 4096; ++b)
            host().SetBlockSelected(1, b, true);
        host().SetBlockSelected(1, 4015, false);
        if (r.set)
            host().SetSetting(kPartEnd, r.value);
        else
            host().ClearSetting(kPartEnd);
        host().ClearRecords();
        BadBlockMgr* mgr = Create(kId);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(ErrorTexts(), r.errors);
        for (u32 b : {0u, 99u, 2999u, 3000u, 4014u, 4015u, 4016u, 4095u})
            EXPECT_EQ(host().BlockSelectGet(1, b), b == 4015 || b < r.firstOut) << "block " << b;
        mgr->DeleteObj();
    }
    host().ClearSetting(kPartEnd);
}

// Past the device end while the tables are built: line 357, here for the
// blocks past the image on a DUT with the maximum of bad blocks.
TEST_F(SkipBbt, RangeErrorWhileBuildingTheTables)
{
    BadBlockMgr* mgr = Create(kId, 100);
    ASSERT_NE(mgr, nullptr);
    skiptest::DutBadBlocks bad;
    bad[2] = rig::Blocks(200, 280);
    host().ClearRecords();
    PowerUp(mgr, bad);
    // Logical 4015 would be the 4016th good block of DUT 2: block 4096.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 357 " + std::string(kFile) + " <null>"});
    mgr->DeleteObj();
}

// Without memory for its tables the scheme raises its error and hands no
// table page.
TEST_F(SkipBbt, NoMemoryForTheTables)
{
    host().FailMemAllocFrom(7);
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    host().FailMemAllocFrom(0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 156 " + std::string(kFile) + " Not Enough Available Memory."});
    PowerUp(mgr, {});
    for (u32 d = 0; d < 4; ++d)
        EXPECT_TRUE(SchemePage(mgr, 4015, 0, d).empty());
    mgr->DeleteObj();
}

// On a device of 64 blocks, at most 8 bad (K = 56, the table block logical
// 55): logical 50-54 at each DUT's (l + 1)-th good block, the table in block
// 0 (one page, the others 0xFF, programmed as such); "Special partition
// end block" 52 takes 52-54 out but keeps
// the table block.
TEST(SkipBbtEndToEnd, ImageFromBlockOneAndTheTable)
{
    testsupport::DeviceShape shape = rig::SmallDevice();
    shape.blocks = 64;
    shape.blkBadMax = 8;
    for (bool partEnd : {false, true}) {
        SCOPED_TRACE(partEnd ? "partition end 52" : "no partition end");
        rig::Job job;
        job.device = shape;
        job.scheme = kId;
        if (partEnd)
            job.settings = {{kPartEnd, 52}};
        job.image = rig::Image(56);
        job.first = 50;
        job.count = 6;
        job.bad = {{{}, {7, 30}, {1, 2, 3, 4, 5, 6, 8, 9}, {63}}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_TRUE(out.Reports().empty());
            EXPECT_TRUE(out.Errors().empty());
            for (int d = 0; d < 4; ++d) {
                for (u32 l = 50; l < (partEnd ? 52u : 55u); ++l)
                    want.Holds(d, rig::KthGood(job.bad[d], l + 1), l);
                const std::vector<u16> t = Table(job.bad[d], 56, 55);
                for (u32 pg = 0; pg < 64; ++pg)
                    want.Page(d, 0, pg, TablePage(t, pg, 2048, kPageBytes));
            }
        });
    }
}
