// "Dravik Mode4 style" and "Dravik Mode5 style" created as the engine creates
// them (by setting, through the registry) against the simulated host: the
// block counts and the translation against the test's own k-th-good-block
// reference, the list pages against a page the test writes out byte by byte,
// the page lookups, MODE5's selection, the offset setting and its refusal,
// a refused allocation, a list longer than the page, and the destructor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ListPageTestSupport.h"
#include "support/SchemeRig.h"
#include "bbm/skip/BBMgr_MODE4.h"
#include "bbm/skip/BBMgr_MODE5.h"

namespace dravik_list_test {

using bbmtest::DebugText;
using skiptest::DutBadBlocks;

enum Mode { kMode4, kMode5 };

u32 IdOf(Mode m) { return m == kMode4 ? 0x35 : 0x48; }
const char* FileOf(Mode m) { return m == kMode4 ? "..\\BBMgr_MODE4" : "..\\BBMgr_MODE5"; }

// The list page of a DUT with these bad blocks, written out: signature,
// 00, FF FF, count + 1 (one byte and two zero bytes for MODE4, two bytes
// little-endian and two zero bytes for MODE5), the entries low byte first,
// 0xFF to the end of the page.
std::vector<u8> ListPage(Mode m, const std::vector<u32>& bad, size_t pageBytes)
{
    std::vector<u8> p(pageBytes, 0xFF);
    const char* text = m == kMode4 ? "NAND128MMODE4" : "NAND002GMODE5";
    for (size_t i = 0; i < 13; ++i)
        p[i] = static_cast<u8>(text[i]);
    p[13] = 0x00;
    const size_t n = bad.size() + 1;
    size_t at = 0;
    if (m == kMode4) {
        p[16] = static_cast<u8>(n);
        p[17] = 0x00;
        p[18] = 0x00;
        at = 19;
    } else {
        p[16] = static_cast<u8>(n);
        p[17] = static_cast<u8>(n >> 8);
        p[18] = 0x00;
        p[19] = 0x00;
        at = 20;
    }
    for (u32 b : bad) {
        p[at++] = static_cast<u8>(b);
        p[at++] = static_cast<u8>(b >> 8);
    }
    return p;
}

using listpagetest::kPageBytes;

class DravikList : public ListPageSchemeTest {
protected:
    BadBlockMgr* Make(Mode m, u32 imageBlocks = 4096)
    {
        return Create(IdOf(m), bbmtest::DeviceParams(&host(), imageBlocks));
    }
};

class DravikEachMode : public DravikList, public ::testing::WithParamInterface<Mode> {};

INSTANTIATE_TEST_SUITE_P(Modes, DravikEachMode, ::testing::Values(kMode4, kMode5),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == kMode4 ? "Mode4" : "Mode5");
                         });

}  // namespace dravik_list_test

using namespace dravik_list_test;

// Program and read counts over N 4096, M 80, by image size and offset,
// written out from R = N - o - M.
TEST_F(DravikList, CountsByImageAndOffset)
{
    const struct {
        Mode mode;
        u32 image, offset, prog, read;
    } rows[] = {
        {kMode4, 100, 0, 101, 100},   {kMode4, 4096, 0, 4017, 4016}, {kMode4, 4016, 0, 4017, 4016},
        {kMode4, 4015, 0, 4016, 4015}, {kMode4, 100, 3, 100, 100},    {kMode4, 4096, 3, 4013, 4013},
        {kMode4, 4096, 4015, 1, 1},   {kMode4, 1, 0, 2, 1},          {kMode5, 100, 0, 100, 100},
        {kMode5, 4096, 0, 4017, 4016}, {kMode5, 4016, 0, 4017, 4016}, {kMode5, 4015, 0, 4015, 4015},
        {kMode5, 100, 3, 100, 100},   {kMode5, 4096, 3, 4013, 4013}, {kMode5, 4096, 4015, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("MODE" + std::to_string(r.mode == kMode4 ? 4 : 5) + " image " + std::to_string(r.image) +
                     " offset " + std::to_string(r.offset));
        host().SetSetting("device blocks offset", r.offset);
        BadBlockMgr* mgr = Make(r.mode, r.image);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), r.prog);
        EXPECT_EQ(mgr->NumBlocksReadGet(), r.read);
        EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0];
        mgr->DeleteObj();
        host().ClearRecords();
    }
}

// Without the setting the offset is 0: the list page is written.
TEST_P(DravikEachMode, NoOffsetSettingMeansOffsetZero)
{
    host().ClearSetting("device blocks offset");
    BadBlockMgr* mgr = Make(GetParam());
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4017u);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// An offset that leaves no block would wrap R: refused at Initialize with
// the scheme's own line, and no block is walked.
TEST_P(DravikEachMode, OffsetThatLeavesNoBlockIsRefused)
{
    const Mode m = GetParam();
    const std::string line = m == kMode4 ? "104" : "161";
    for (u32 offset : {4016u, 4017u, 4095u, 4096u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(offset);
        host().SetSetting("device blocks offset", offset);
        BadBlockMgr* mgr = Make(m);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 " + line + " " + FileOf(m) +
                                                         " Invalid setting for \"device blocks offset\" = " +
                                                         std::to_string(offset) + " (0 to 4015 allowed)"});
        EXPECT_EQ(mgr->NumBlocksProgGet(), 0u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 0u);
        // MODE5 selects nothing: it has no last block.
        EXPECT_TRUE(host().SelectChanges(1).empty());
        EXPECT_EQ(host().Commits(), 0u);
        mgr->DeleteObj();
        host().ClearRecords();
    }
}

// The worked layouts on four DUTs: none bad; 1 and 3; block 0; 7 and 300.
TEST_P(DravikEachMode, TranslationIsEachDutsOwnGoodBlocks)
{
    const Mode m = GetParam();
    DutBadBlocks bad;
    bad[1] = {1, 3};
    bad[2] = {0};
    bad[3] = {7, 300};
    for (u32 image : {100u, 4096u}) {
        for (u32 offset : {0u, 3u}) {
            SCOPED_TRACE("image " + std::to_string(image) + " offset " + std::to_string(offset));
            host().SetSetting("device blocks offset", offset);
            BadBlockMgr* mgr = Make(m, image);
            ASSERT_NE(mgr, nullptr);
            PowerUp(mgr, bad);
            host().ClearRecords();
            const u32 prog = mgr->NumBlocksProgGet();
            // The list block: with o = 0 the last block walked.
            const bool hasList = offset == 0;
            const u32 listBlock = prog - 1;
            for (u32 l = 0; l < prog; ++l) {
                u32 phys[4] = {};
                mgr->BlockNumTranslate(l, phys);
                for (u32 d = 0; d < 4; ++d) {
                    const u32 want = hasList && l == listBlock ? rig::KthGood(bad[d], 0)
                                                               : rig::KthGood(bad[d], l + offset + 1);
                    ASSERT_EQ(phys[d], want) << "logical " << l << " DUT " << d;
                }
            }
            EXPECT_TRUE(ErrorTexts().empty());
            mgr->DeleteObj();
        }
    }
}

// The worked examples without bad blocks, written out.
TEST_F(DravikList, WorkedExamples)
{
    const struct {
        Mode mode;
        u32 image, offset, logical, phys;
    } rows[] = {
        {kMode4, 100, 0, 100, 0}, {kMode4, 100, 0, 0, 1},     {kMode4, 100, 0, 99, 100},
        {kMode5, 100, 0, 99, 0},  {kMode5, 100, 0, 0, 1},     {kMode5, 100, 0, 98, 99},
        {kMode4, 4096, 0, 4016, 0}, {kMode5, 4096, 0, 4016, 0}, {kMode4, 4096, 0, 4015, 4016},
        {kMode4, 100, 3, 0, 4},   {kMode5, 100, 3, 99, 103},
    };
    for (const auto& r : rows) {
        host().SetSetting("device blocks offset", r.offset);
        BadBlockMgr* mgr = Make(r.mode, r.image);
        ASSERT_NE(mgr, nullptr);
        PowerUp(mgr, {});
        u32 phys[4] = {};
        mgr->BlockNumTranslate(r.logical, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], r.phys) << "image " << r.image << " offset " << r.offset << " logical " << r.logical;
        mgr->DeleteObj();
    }
}

// A DUT with exactly M bad blocks has one good block too few for a full
// image and the list block: the last image block translates past the
// device, with "Skip Bad Blocks"' range error.
TEST_P(DravikEachMode, ExactlyTheMaximumOfBadBlocksLeavesTheLastBlockWithoutRoom)
{
    BadBlockMgr* mgr = Make(GetParam());
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    for (u32 b = 100; b < 180; ++b)
        bad[2].push_back(b);
    EXPECT_FALSE(PowerUp(mgr, bad));
    host().ClearRecords();
    u32 phys[4] = {};
    mgr->BlockNumTranslate(4014, phys);
    EXPECT_EQ(phys[2], 4095u);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->BlockNumTranslate(4015, phys);
    EXPECT_EQ(phys[2], 4096u);
    EXPECT_EQ(phys[0], 4016u);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 209 ..\\BBMgr_Skip <null>"});
    mgr->DeleteObj();
}

// The list pages of the worked example's DUTs, and the page lookups: every page of
// the list block is the DUT's own list page; every other block the image's.
TEST_P(DravikEachMode, ListPagesAndPageLookups)
{
    const Mode m = GetParam();
    BadBlockMgr* mgr = Make(m);
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[1] = {1, 3};
    bad[2] = {0};
    bad[3] = {7, 300};
    PowerUp(mgr, bad);
    host().ClearRecords();
    for (u32 page : {0u, 1u, 63u}) {
        const Served s = Serve(mgr, 4016, page);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u32 d = 0; d < 4; ++d) {
            ASSERT_NE(s.data[d], nullptr);
            EXPECT_EQ(Bytes(s.data[d]), ListPage(m, bad[d], kPageBytes))
                << "DUT " << d << " page " << page;
        }
    }
    // The worked example's list vectors, as bytes.
    const Served s = Serve(mgr, 4016, 0);
    const std::vector<u8> v4 = {0x03, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01, 0xFF};
    const std::vector<u8> v5 = {0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x2C, 0x01, 0xFF};
    const std::vector<u8>& v = m == kMode4 ? v4 : v5;
    EXPECT_EQ(std::vector<u8>(s.data[3] + 16, s.data[3] + 16 + v.size()), v);
    // Without bad blocks: count 1 and 0xFF from the first entry on.
    EXPECT_EQ(s.data[0][16], 0x01);
    EXPECT_EQ(s.data[0][m == kMode4 ? 19 : 20], 0xFF);

    for (u32 block : {0u, 1u, 4015u}) {
        const Served img = Serve(mgr, block, 5);
        EXPECT_EQ(img.mode, BadBlockMgr::DATA_MODE_SHARED);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(img.data[d], WindowPage(5)) << block;
    }
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// MODE5 with an image smaller than R: its own last block is the list block.
TEST_F(DravikList, Mode5SmallImageGivesItsLastBlockToTheList)
{
    BadBlockMgr* mgr = Make(kMode5, 100);
    ASSERT_NE(mgr, nullptr);
    PowerUp(mgr, {});
    EXPECT_EQ(Serve(mgr, 99, 0).mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(Serve(mgr, 98, 0).mode, BadBlockMgr::DATA_MODE_SHARED);
    mgr->DeleteObj();
}

// With an offset no page is a list page.
TEST_P(DravikEachMode, OffsetMeansNoListPage)
{
    host().SetSetting("device blocks offset", 3);
    BadBlockMgr* mgr = Make(GetParam());
    ASSERT_NE(mgr, nullptr);
    PowerUp(mgr, {});
    for (u32 block : {0u, 4012u}) {
        const Served s = Serve(mgr, block, 0);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_SHARED) << block;
        EXPECT_EQ(s.data[0], WindowPage(0));
    }
    mgr->DeleteObj();
}

// Blocks above the walk and pages above the block: the scheme's own range
// error, and nothing served.
TEST_P(DravikEachMode, LookupsOutsideTheWalkRaiseTheSchemesLine)
{
    const Mode m = GetParam();
    BadBlockMgr* mgr = Make(m);
    ASSERT_NE(mgr, nullptr);
    PowerUp(mgr, {});
    host().ClearRecords();
    const std::string line = std::string("40 ") + (m == kMode4 ? "132 " : "189 ") + FileOf(m) + " <null>";
    const struct {
        u32 block, page;
    } rows[] = {{4018, 0}, {0xFFFFFFFF, 0}, {0, 65}, {4016, 0xFFFFFFFF}};
    for (const auto& r : rows) {
        host().ClearRecords();
        const Served s = Serve(mgr, r.block, r.page);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{line}) << r.block << " " << r.page;
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(s.data[d], nullptr);
    }
    // One past the walk, or the page one past the block, is the base's.
    host().ClearRecords();
    Serve(mgr, 4017, 0);
    Serve(mgr, 4016, 64);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"40 993 ..\\BadBlockMgr <null>", "40 993 ..\\BadBlockMgr <null>"}));
    mgr->DeleteObj();
}

// The list pages are rebuilt at every power-up whose checks pass; when the
// host stops at the checks they keep what they held.
TEST_P(DravikEachMode, ListPagesFollowEachPowerUp)
{
    const Mode m = GetParam();
    BadBlockMgr* mgr = Make(m);
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks first;
    first[0] = {5};
    EXPECT_FALSE(PowerUp(mgr, first));
    DutBadBlocks second;
    second[0] = {6, 9};
    EXPECT_FALSE(PowerUp(mgr, second));
    Served s = Serve(mgr, 4016, 0);
    EXPECT_EQ(Bytes(s.data[0]), ListPage(m, second[0], kPageBytes));

    // More than M bad blocks, and the host stops.
    DutBadBlocks many;
    many[0] = {6, 9};
    for (u32 b = 1000; b < 1081; ++b)
        many[1].push_back(b);
    host().SetFailAnswer(false);
    host().ClearRecords();
    EXPECT_TRUE(PowerUp(mgr, many));
    ASSERT_FALSE(host().EventLog().empty());
    EXPECT_EQ(host().EventLog().back(), "To many bad blocks on Skt3, need:82 blocks");
    s = Serve(mgr, 4016, 0);
    EXPECT_EQ(Bytes(s.data[1]), ListPage(m, {}, kPageBytes));

    // The same with "go on": rebuilt from the list as the check cut it.
    host().SetFailAnswer(true);
    EXPECT_FALSE(PowerUp(mgr, many));
    s = Serve(mgr, 4016, 0);
    many[1].resize(80);
    EXPECT_EQ(Bytes(s.data[1]), ListPage(m, many[1], kPageBytes));
    mgr->DeleteObj();
}

// MODE5 selects its last logical block in list 1 and list 0 and commits;
// MODE4 leaves the selection alone.
TEST_F(DravikList, Mode5SelectsItsLastBlockForProgramAndErase)
{
    const struct {
        Mode mode;
        u32 image, offset, last;
    } rows[] = {{kMode5, 4096, 0, 4016}, {kMode5, 100, 0, 99}, {kMode5, 4096, 3, 4012}, {kMode4, 4096, 0, 0}};
    for (const auto& r : rows) {
        host().ClearRecords();
        host().SetSetting("device blocks offset", r.offset);
        BadBlockMgr* mgr = Make(r.mode, r.image);
        ASSERT_NE(mgr, nullptr);
        if (r.mode == kMode4) {
            EXPECT_TRUE(host().SelectChanges(0).empty());
            EXPECT_TRUE(host().SelectChanges(1).empty());
            EXPECT_EQ(host().Commits(), 0u);
        } else {
            const std::vector<std::pair<u32, bool>> on = {{r.last, true}};
            EXPECT_EQ(host().SelectChanges(1), on);
            EXPECT_EQ(host().SelectChanges(0), on);
            EXPECT_EQ(host().Commits(), 1u);
        }
        mgr->DeleteObj();
    }
}

// The host gives no memory for the list pages: the scheme's error, and no
// page is served for the list block (all four or none); nothing is left
// with the host afterwards.
TEST_P(DravikEachMode, RefusedListPagesAreReportedAndNotServed)
{
    const Mode m = GetParam();
    // The base's five lists come first, then the four pages: the last one is
    // refused.
    for (u32 refused : {6u, 9u}) {
        SCOPED_TRACE(refused);
        host().ClearRecords();
        host().FailMemAllocFrom(refused);
        BadBlockMgr* mgr = Make(m);
        host().FailMemAllocFrom(0);
        ASSERT_NE(mgr, nullptr);
        const std::string line = m == kMode4 ? "96" : "153";
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 " + line + " " + FileOf(m) +
                                                         " Not enough memory for the bad block list pages"});
        EXPECT_FALSE(PowerUp(mgr, {}));
        const Served s = Serve(mgr, 4016, 0);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(s.data[d], nullptr);
        // The image blocks are served as before.
        EXPECT_EQ(Serve(mgr, 0, 0).data[0], WindowPage(0));
        // A later Initialize takes them.
        host().ClearRecords();
        mgr->Initialize();
        EXPECT_TRUE(ErrorTexts().empty());
        PowerUp(mgr, {});
        EXPECT_NE(Serve(mgr, 4016, 0).data[3], nullptr);
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// A repeated Initialize keeps the pages and reads the offset again.
TEST_P(DravikEachMode, RepeatedInitializeKeepsThePages)
{
    BadBlockMgr* mgr = Make(GetParam());
    ASSERT_NE(mgr, nullptr);
    const size_t live = host().LiveAllocations();
    const u32 calls = host().MemAllocCalls();
    host().SetSetting("device blocks offset", 3);
    mgr->Initialize();
    EXPECT_EQ(host().LiveAllocations(), live);
    EXPECT_EQ(host().MemAllocCalls(), calls);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4013u);
    mgr->DeleteObj();
}

// A list the page cannot hold: with a maximum of 2000 bad blocks MODE4's
// one-byte count holds 254 entries, MODE5's page 1046. The DUT fails with a
// line naming its socket; its page holds the entries that fit; the host's
// stop ends the power-up.
TEST_P(DravikEachMode, ListLongerThanThePageFailsTheDut)
{
    const Mode m = GetParam();
    const u32 room = m == kMode4 ? 254 : 1046;
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn);
        host().ClearRecords();
        host().SetFailAnswer(goOn);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.blk_bad_max = 2000;
        BadBlockMgr* mgr = Create(IdOf(m), p);
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        for (u32 b = 10; b < 10 + room + 1; ++b)
            bad[1].push_back(b);
        bad[2] = {5};
        host().ClearRecords();
        EXPECT_EQ(PowerUp(mgr, bad), !goOn);
        ASSERT_FALSE(host().EventLog().empty());
        EXPECT_EQ(host().EventLog().back(), "Too many bad blocks for the list page on Skt3: " +
                                                std::to_string(room + 1) + " listed, room for " +
                                                std::to_string(room));
        ASSERT_EQ(host().FailReports().size(), 1u);
        EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
        EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(host().FailReports()[0].address, 0u);
        EXPECT_EQ(host().FailReports()[0].data, 1);
        const Served s = Serve(mgr, 2096, 0);
        ASSERT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
        std::vector<u32> fits = bad[1];
        fits.resize(room);
        EXPECT_EQ(Bytes(s.data[1]), ListPage(m, fits, kPageBytes));
        EXPECT_EQ(Bytes(s.data[2]), ListPage(m, bad[2], kPageBytes));
        mgr->DeleteObj();
    }
}

// Names, class, file and the destructor's lines; the pages go back.
TEST_P(DravikEachMode, CreatedByIdAndDestroyed)
{
    const Mode m = GetParam();
    BadBlockMgr* mgr = Make(m);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(host().EventLog()[0], std::string("Bad blocking scheme = ") +
                                        (m == kMode4 ? "Dravik Mode4 style" : "Dravik Mode5 style"));
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
    EXPECT_EQ(m == kMode4 ? dynamic_cast<BBMgr_MODE4*>(mgr) != nullptr : dynamic_cast<BBMgr_MODE5*>(mgr) != nullptr,
              true);
    EXPECT_EQ(markOffset_, 0u);
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(IdOf(m)), &fn));
    void* file = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), FileOf(m));
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(DebugText(), std::string(m == kMode4 ? "BBMgr_MODE4" : "BBMgr_MODE5") +
                               ": dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}
