// "MTK Android Nand Writer 6516" (0xee) and "Skip With ReedSolomonECC"
// (0xf2): the image at each DUT's good blocks and one logical block more;
// 0xee's mark block at the device's last block with the re-mark text pages
// and the DUT's list page, all written out in the test. Unit tests of the
// scheme objects, then end to end on the scheme rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_MTK6516.h"
#include "bbm/skip/BBMgr_Skip_With_ReedSolomonECC.h"

namespace mtk_mark_block_test {

const u32 kMtk = 0xee;
const u32 kRs = 0xf2;
const char kMtkFile[] = "..\\BBMgr_MTK_Android_NAND_6516";
const char kRsFile[] = "..\\BBMgr_Skip_With_ReedSolomonECC";
const char kMarkPos[] = "BB: mark position";
const char kText[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// A text page in dump order: 0xFF, the text with its 0x00 at bytes 0-40,
// 0x00 at byte main + 2 x pos; on a 16-bit bus bytes 0-41 pair-swapped.
std::vector<u8> TextPage(size_t mainBytes, size_t pageBytes, u32 pos, bool bus16)
{
    std::vector<u8> p(pageBytes, 0xFF);
    std::memcpy(p.data(), kText, 41);
    p[mainBytes + 2 * pos] = 0x00;
    if (bus16)
        for (size_t i = 0; i < 42; i += 2)
            std::swap(p[i], p[i + 1]);
    return p;
}

// A list page: the blocks as u32 high byte first, 0x00 to the end.
std::vector<u8> ListPage(const std::vector<u32>& bad, size_t pageBytes)
{
    std::vector<u8> p(pageBytes, 0x00);
    for (size_t i = 0; i < bad.size(); ++i)
        for (int k = 0; k < 4; ++k)
            p[4 * i + k] = static_cast<u8>(bad[i] >> (24 - 8 * k));
    return p;
}

const size_t kPageBytes = 2 * (1024 + 32);

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace mtk_mark_block_test

using namespace mtk_mark_block_test;

class MtkMarkBlock : public SkipSchemeTest {};

TEST_F(MtkMarkBlock, StateThemselves)
{
    const struct {
        u32 id;
        const std::type_info* cls;
        int erase;
        const char* init;
        const char* dtor;
    } rows[] = {
        {kMtk, &typeid(BBMgr_MTK6516), 1, "BBMgr_MTK6516::Initialize\n",
         "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {kRs, &typeid(BBMgr_Skip_With_ReedSolomonECC), 0, "BBMgr_Skip_With_Hamming_ECC::Initialize\n",
         "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& r : rows) {
        sim::Ose::ClearDebug();
        host().ClearRecords();
        BadBlockMgr* mgr = Create(r.id);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(typeid(*mgr) == *r.cls);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 4017u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 4017u);
        EXPECT_EQ(mgr->NeedBBMStyleErase(), r.erase);
        EXPECT_NE(bbmtest::DebugText().find(r.init), std::string::npos);
        EXPECT_TRUE(ErrorTexts().empty());
        sim::Ose::ClearDebug();
        mgr->DeleteObj();
        EXPECT_EQ(bbmtest::DebugText(), r.dtor);
    }
    // A smaller image: its blocks and the one more.
    BadBlockMgr* mgr = Create(kMtk, 100);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 101u);
    EXPECT_EQ(static_cast<MtkMarkBlockCore*>(mgr)->MarkBlock(), 100u);
    mgr->DeleteObj();
}

// "BB: mark position": absent and 0x0FFFFFFF give 24 (0xee) or 0 (0xf2);
// other values stand; on 0xee a position whose zero byte would lie past the
// page is refused (24 used).
TEST_F(MtkMarkBlock, MarkPosition)
{
    const struct {
        u32 id;
        bool set;
        u32 value;
        u32 want;
        std::vector<std::string> errors;
    } rows[] = {
        {kMtk, false, 0, 24, {}},
        {kMtk, true, 0x0FFFFFFF, 24, {}},
        {kMtk, true, 0, 0, {}},
        {kMtk, true, 31, 31, {}},
        {kMtk, true, 32, 24, {"553 174 " + std::string(kMtkFile) + " BB: mark position 32 is outside the spare area (0 to 31)."}},
        {kMtk, true, 0xFFFFFFFF, 24, {"553 174 " + std::string(kMtkFile) + " BB: mark position 4294967295 is outside the spare area (0 to 31)."}},
        {kRs, false, 0, 0, {}},
        {kRs, true, 0x0FFFFFFF, 0, {}},
        {kRs, true, 500, 500, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " " + std::to_string(r.value));
        if (r.set)
            host().SetSetting(kMarkPos, r.value);
        else
            host().ClearSetting(kMarkPos);
        host().ClearRecords();
        BadBlockMgr* mgr = Create(r.id);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(static_cast<MtkMarkBlockCore*>(mgr)->MarkPos(), r.want);
        EXPECT_EQ(ErrorTexts(), r.errors);
        if (r.id == kMtk) {
            PowerUp(mgr, {});
            EXPECT_EQ(SchemePage(mgr, 4016, 0, 0), TextPage(2048, kPageBytes, r.want, true));
        }
        mgr->DeleteObj();
    }
    host().ClearSetting(kMarkPos);
}

// 0xee's Initialize selects the mark block on the program list and commits.
TEST_F(MtkMarkBlock, MarkBlockSelected)
{
    host().SetBlockSelected(1, 4016, false);
    BadBlockMgr* mgr = Create(kMtk);
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(host().BlockSelectGet(1, 4016));
    mgr->DeleteObj();
    host().SetBlockSelected(1, 4016, false);
    mgr = Create(kRs);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(host().BlockSelectGet(1, 4016));
    mgr->DeleteObj();
}

// Translation per DUT against the test's own k-th good block: the mark
// block at 4095 (none on a DUT whose 4095 is listed bad, with an event-log
// line); the linear area below 4095 on 0xee (range error 365 where it would
// reach it), up to the device end on 0xf2 (354 past it).
TEST_F(MtkMarkBlock, Translation)
{
    std::vector<u32> eighty;
    for (u32 i = 0; i < 80; ++i)
        eighty.push_back(100 + i);
    const skiptest::DutBadBlocks bad = {{{}, {7, 300}, {4095}, eighty}};
    for (u32 id : {kMtk, kRs}) {
        SCOPED_TRACE(id);
        BadBlockMgr* mgr = Create(id);
        ASSERT_NE(mgr, nullptr);
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, bad));
        EXPECT_EQ(Has(host().EventLog(), "Last block 4095 is bad on Skt2: the re-mark block is not written"),
                  id == kMtk);
        for (u32 l : {0u, 7u, 299u, 4000u, 4015u}) {
            u32 phys[4];
            mgr->BlockNumTranslate(l, phys);
            for (u32 d = 0; d < 4; ++d) {
                const u32 want = rig::KthGood(bad[d], l);
                if (id == kMtk && want == 4095)
                    EXPECT_EQ(phys[d], rig::kNoBlock) << "DUT " << d << " logical " << l;
                else
                    EXPECT_EQ(phys[d], want) << "DUT " << d << " logical " << l;
            }
        }
        const std::string range = std::string("40 ") + (id == kMtk ? "365 " : "354 ") + (id == kMtk ? kMtkFile : kRsFile) + " <null>";
        // Logical 4015 reaches block 4095 on DUT 3 (exactly 80 bad below it).
        EXPECT_EQ(ErrorTexts(), id == kMtk ? std::vector<std::string>{range} : std::vector<std::string>{});
        host().ClearRecords();
        u32 phys[4];
        mgr->BlockNumTranslate(4016, phys, 0);
        if (id == kMtk) {
            EXPECT_EQ(phys[0], 4095u);
            EXPECT_EQ(phys[1], 4095u);
            EXPECT_EQ(phys[2], rig::kNoBlock);
            EXPECT_EQ(phys[3], 4095u);
            EXPECT_TRUE(ErrorTexts().empty());
        } else {
            for (u32 d = 0; d < 4; ++d)
                EXPECT_EQ(phys[d], rig::KthGood(bad[d], 4016));
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{range});  // DUT 3: block 4096
        }
        mgr->DeleteObj();
    }
}

// The mark block's pages on this device (16-bit bus): the text pages, the
// erased pages, the list page per DUT (the image's page before the first
// power-up), all per DUT; a second set of devices gets its own lists. 0xf2
// hands the image's pages.
TEST_F(MtkMarkBlock, MarkBlockPages)
{
    BadBlockMgr* mgr = Create(kMtk);
    ASSERT_NE(mgr, nullptr);
    BadBlockMgr::DATA_MODE_E mode;
    EXPECT_EQ(SchemePage(mgr, 4016, 63, 0), std::vector<u8>(1, 0x5A));
    const std::vector<u8> text = TextPage(2048, kPageBytes, 24, true);
    EXPECT_EQ(text[0], 0x45);
    EXPECT_EQ(text[1], 0x52);
    EXPECT_EQ(text[40], 0xFF);
    EXPECT_EQ(text[41], 0x00);
    EXPECT_EQ(text[2096], 0x00);
    const skiptest::DutBadBlocks sets[] = {{{{}, {7, 300}, {1, 2, 3}, {4095}}}, {{{9}, {}, {}, {}}}};
    for (const auto& bad : sets) {
        PowerUp(mgr, bad);
        for (u32 d = 0; d < 4; ++d) {
            for (u32 pg = 0; pg < 64; ++pg) {
                const std::vector<u8> got = SchemePage(mgr, 4016, pg, d, &mode);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
                std::vector<u8> want;
                if (pg == 0 || pg == 1 || pg == 60 || pg == 62)
                    want = text;
                else if (pg == 63)
                    want = ListPage(bad[d], kPageBytes);
                else
                    want = std::vector<u8>(kPageBytes, 0xFF);
                EXPECT_EQ(got, want) << "DUT " << d << " page " << pg;
            }
        }
        EXPECT_EQ(SchemePage(mgr, 5, 63, 0, &mode), std::vector<u8>(1, 0x5A));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
    }
    const std::vector<u8> list = SchemePage(mgr, 4016, 63, 1);
    mgr->DeleteObj();

    mgr = Create(kRs);
    ASSERT_NE(mgr, nullptr);
    PowerUp(mgr, sets[0]);
    for (u32 pg : {0u, 2u, 63u}) {
        EXPECT_EQ(SchemePage(mgr, 4016, pg, 0, &mode), std::vector<u8>(1, 0x5A));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
    }
    mgr->DeleteObj();
}

// The text page on an 8-bit bus (2048 main bytes): not swapped, byte 2096.
TEST_F(MtkMarkBlock, TextPageOnAnEightBitBus)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.page_size = 2048;
    p.spare_sz = 64;
    p.dev_word_bits = 8;
    BadBlockMgr* mgr = Create(kMtk, p);
    ASSERT_NE(mgr, nullptr);
    PowerUp(mgr, {});
    std::vector<u8> window(2112, 0x5A);
    ImagePageInfo info{};
    info.beg_data_p = window.data();
    info.end_data_p = window.data() + window.size() - 1;
    info.data_offset = 4016u * 64 * 2112;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    mgr->PageDataGet(4016, 0, mode, data, info);
    ASSERT_NE(data[0], nullptr);
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + 2112), TextPage(2048, 2112, 24, false));
    EXPECT_EQ(data[0][0], 'R');
    EXPECT_EQ(data[0][2096], 0x00);
    mgr->DeleteObj();
}

// Without memory for its pages 0xee raises its error and hands no mark
// block page; nothing is left allocated.
TEST_F(MtkMarkBlock, NoMemoryForThePages)
{
    host().FailMemAllocFrom(6);  // the lists take five, then the pages
    BadBlockMgr* mgr = Create(kMtk);
    ASSERT_NE(mgr, nullptr);
    host().FailMemAllocFrom(0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 186 " + std::string(kMtkFile) + " Not Enough Available Memory."});
    PowerUp(mgr, {});
    for (u32 pg : {0u, 5u, 63u})
        for (u32 d = 0; d < 4; ++d)
            EXPECT_TRUE(SchemePage(mgr, 4016, pg, d).empty());
    mgr->DeleteObj();
}

namespace mtk_mark_block_test {

// A device of 64 blocks of this device's pages, at most 8 bad: N - M = 56,
// the mark block logical 56 at block 63.
testsupport::DeviceShape Small64()
{
    testsupport::DeviceShape s = rig::SmallDevice();
    s.blocks = 64;
    s.blkBadMax = 8;
    return s;
}

// DUT 0 none; DUT 1 7 and 30; DUT 2 its last block; DUT 3 exactly 8 below it.
rig::DutBlocks FourDuts() { return {{{}, {7, 30}, {63}, {1, 2, 3, 4, 5, 6, 8, 9}}}; }

rig::Job WholeJob(u32 id)
{
    rig::Job job;
    job.device = Small64();
    job.scheme = id;
    job.image = rig::Image(57);
    job.first = 50;
    job.count = 7;
    job.bad = FourDuts();
    job.differs = {{rig::Path::Streaming,
                    "the streaming path's check that the stream can serve the request translates every block before "
                    "the walk translates it again: a range error is raised twice"}};
    return job;
}

}  // namespace mtk_mark_block_test

// 0xee on the whole smaller device, up to the mark block: logical 50-55 at
// each DUT's good blocks below 63 (DUT 3's logical 55 would reach 63: range
// error 365, not written); block 63 holds the text pages, the erased pages
// and the DUT's list page, except on DUT 2, whose block 63 is bad and is not
// touched. Then an erase walks the logical blocks and a blank check passes.
TEST(MtkMarkBlockEndToEnd, MarkBlockAtTheLastBlock)
{
    rig::Job job = WholeJob(kMtk);
    job.sessions = {{rig::Program, rig::Verify}, {rig::Erase, rig::BlankCheck}};
    const std::vector<u8> text = TextPage(2048, kPageBytes, 24, true);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Erase, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::BlankCheck, 1), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        const std::vector<std::string> errors = out.Errors();
        EXPECT_FALSE(errors.empty());
        for (const std::string& e : errors)
            EXPECT_EQ(e, "40 365 " + std::string(kMtkFile));
        EXPECT_TRUE(Has(out.Log(), "Last block 63 is bad on Skt2: the re-mark block is not written"));
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 50; l < 56; ++l) {
                const u32 p = rig::KthGood(job.bad[d], l);
                if (p < 63)
                    programmed.Holds(d, p, l);
            }
            if (d == 2)
                continue;
            for (u32 pg = 0; pg < 64; ++pg) {
                if (pg == 0 || pg == 1 || pg == 60 || pg == 62)
                    programmed.Page(d, 63, pg, text);
                else if (pg == 63)
                    programmed.Page(d, 63, pg, ListPage(job.bad[d], kPageBytes));
                else
                    programmed.Page(d, 63, pg, std::vector<u8>(kPageBytes, 0xFF));
            }
        }
        out.ExpectDevicesAfter(rig::Program, programmed);
        EXPECT_EQ(out.After(rig::Program).Programs(2, 63 * 64), 0u);
        EXPECT_GT(out.After(rig::Program).Programs(3, 63 * 64), 0u);
    });
}

// 0xf2 on the same devices: logical 50-56 at the k-th good block, no page of
// its own; DUT 3's logical 56 lies past the device (range error 354).
TEST(MtkMarkBlockEndToEnd, ReedSolomonSkipsOneBlockMore)
{
    const rig::Job job = WholeJob(kRs);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        const std::vector<std::string> errors = out.Errors();
        EXPECT_FALSE(errors.empty());
        for (const std::string& e : errors)
            EXPECT_EQ(e, "40 354 " + std::string(kRsFile));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 50; l < 57; ++l) {
                const u32 p = rig::KthGood(job.bad[d], l);
                if (p < 64)
                    want.Holds(d, p, l);
            }
    });
}
