// "Skip Bad Blocks within PrivateArea" (0x6b) and "Block 0 Only" (0xd1):
// the private area's setting and its refusals, the counts, and both end to
// end on the scheme rig (the private area on a device with 64 spare words,
// which it needs), against the test's own k-th-good-block reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_Block0OnlyType.h"
#include "bbm/skip/BBMgr_Skip_PRA.h"
#include "support/SchemeRig.h"

namespace {

const char kPra[] = "Blocks of Private Area";
const char kPraFile[] = "..\\BBMgr_Skip_PrivateArea";

std::string Error(u32 code, u16 line, const std::string& file, const std::string& msg = "<null>")
{
    return std::to_string(code) + " " + std::to_string(line) + " " + file + " " + msg;
}

// 4096 blocks of 64 pages, 2048 + 64 words on an 8-bit bus, at most 80 bad.
BadBlockMgr::BB_SCHEME_PARAMS LargePage(FlashProgAPI* api, u32 imageBlocks)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(api, imageBlocks);
    p.page_size = 2048;
    p.spare_sz = 64;
    p.dev_word_bits = 8;
    return p;
}

testsupport::DeviceShape LargePageShape()
{
    testsupport::DeviceShape s;
    s.mainWords = 2048;
    s.spareWords = 64;
    s.busWidth = 8;
    return s;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

class PrivateArea : public SkipSchemeTest {};

// The setting, its default and its range (N 4096, M 80: 1 to 4016), the
// spare size; each problem raised, the initialisation going on; the count
// min(image, private area).
TEST_F(PrivateArea, SettingRangeSpareSizeAndCounts)
{
    const u32 kAbsent = 0xFFFFFFFFu;
    const struct {
        u32 spare;
        u32 setting;  // kAbsent: not given
        u32 image;
        std::vector<std::string> errors;
        u32 count;
    } rows[] = {
        {64, 33, 50, {}, 33},
        {64, 33, 20, {}, 20},
        {64, 4016, 4096, {}, 4016},
        {64, 1, 4096, {}, 1},
        {64, 4017, 4096, {Error(553, 149, kPraFile, "the value of 'Blocks of Private Area' is over range!")}, 4017},
        {64, 0, 4096, {Error(553, 150, kPraFile, "the value of 'Blocks of Private Area' is over range!")}, 0},
        {64, kAbsent, 4096, {Error(553, 147, kPraFile, "Missed Special Feature 'Blocks of Private Area'")}, 33},
        {32, 33, 4096, {Error(553, 144, kPraFile, "Only Large page devices supportted by this BBM now")}, 33},
        {128, kAbsent, 10,
         {Error(553, 144, kPraFile, "Only Large page devices supportted by this BBM now"),
          Error(553, 147, kPraFile, "Missed Special Feature 'Blocks of Private Area'")},
         10},
    };
    for (const auto& r : rows) {
        host().ClearRecords();
        host().ClearSetting(kPra);
        if (r.setting != kAbsent)
            host().SetSetting(kPra, r.setting);
        BadBlockMgr::BB_SCHEME_PARAMS p = LargePage(&host(), r.image);
        p.spare_sz = r.spare;
        sim::Ose::ClearDebug();
        BadBlockMgr* mgr = Create(0x6b, p);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(typeid(*mgr) == typeid(BBMgr_Skip_PRA));
        EXPECT_EQ(ErrorTexts(), r.errors) << r.setting;
        EXPECT_EQ(mgr->NumBlocksProgGet(), r.count) << r.setting;
        EXPECT_EQ(mgr->NumBlocksReadGet(), r.count) << r.setting;
        const std::vector<std::string> debug = sim::Ose::DebugLines();
        EXPECT_TRUE(Has(debug, "BBMgr_Skip_PRA::Initialize ()\n"));
        const u32 shown = r.setting != kAbsent ? r.setting : 33;
        EXPECT_TRUE(Has(debug, "Blocks of Private Area=#" + std::to_string(shown) + "\n")) << r.setting;
        sim::Ose::ClearDebug();
        mgr->DeleteObj();
        EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Skip_PRA: dtor\nBadBlockMgr: dtor\n");
    }
}

// A translated block past the device end raises line 270 of the scheme's
// file, on every DUT it happens on.
TEST_F(PrivateArea, PastTheDeviceEndRaisesLine270)
{
    host().SetSetting(kPra, 4016);
    BadBlockMgr* mgr = Create(0x6b, LargePage(&host(), 4096));
    ASSERT_NE(mgr, nullptr);
    skiptest::DutBadBlocks bad;
    bad[2] = {10, 20};
    PowerUp(mgr, bad);
    host().ClearRecords();
    u32 phys[4];
    mgr->BlockNumTranslate(4094, phys);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Error(40, 270, kPraFile)});
    EXPECT_EQ(phys[0], 4094u);
    EXPECT_EQ(phys[2], 4096u);
    mgr->DeleteObj();
}

// End to end on a device with 64 spare words: program and verify walk
// min(image, private area) logical blocks, each at its DUT's k-th good block;
// nothing else is written.
TEST(PrivateAreaEndToEnd, ProgramsTheSmallerOfImageAndAreaAtTheGoodBlocks)
{
    const struct {
        u32 setting;
        u32 image;
        u32 walked;
    } rows[] = {{33, 40, 33}, {33, 20, 20}};
    for (const auto& r : rows) {
        rig::Job job;
        job.device = LargePageShape();
        job.scheme = 0x6b;
        job.settings = {{kPra, r.setting}};
        job.image = rig::Image(r.image);
        job.bad = {{{}, {3, 4, 9}, {1, 30}, rig::Blocks(10, 40)}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_TRUE(out.Reports().empty());
            for (int d = 0; d < 4; ++d)
                for (u32 l = 0; l < r.walked; ++l)
                    want.Holds(d, rig::KthGood(job.bad[d], l), l);
        });
    }
}

// On this device (32 spare words) the scheme refuses at Initialize.
TEST(PrivateAreaEndToEnd, ThisDeviceRaisesLine144AtInitialize)
{
    rig::Job job;
    job.scheme = 0x6b;
    job.settings = {{kPra, 33}};
    job.image = rig::Image(2);
    job.sessions = {{}};
    const rig::Outcome out = rig::Run(job, rig::Path::Software);
    std::vector<std::string> errors;
    for (const sim::RaisedError& e : out.At(rig::Initialize).errors)
        errors.push_back(rig::Outcome::ErrorText(e));
    EXPECT_EQ(errors, std::vector<std::string>{"553 144 ..\\BBMgr_Skip_PrivateArea: Only Large page devices "
                                               "supportted by this BBM now"});
}

class Block0Only : public SkipSchemeTest {};

// Initialize: list 1 holds block 0 and, as the host gave it, the last
// block; blocks 1 to N - 2 are taken out; one commit; list 0 untouched.
TEST_F(Block0Only, SelectionAfterInitialize)
{
    for (bool lastOn : {true, false}) {
        host().ClearRecords();
        host().SelectAllBlocks(4096);
        host().SetBlockSelected(BLOCK_LIST_PROGRAM, 0, false);
        host().SetBlockSelected(BLOCK_LIST_PROGRAM, 4095, lastOn);
        host().SetBlockSelected(BLOCK_LIST_ERASE, 7, false);
        const u32 commits = host().Commits();
        sim::Ose::ClearDebug();
        BadBlockMgr* mgr = Create(0xd1, 4096);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(typeid(*mgr) == typeid(BBMgr_Block0OnlyType));
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(host().Commits(), commits + 1);
        EXPECT_TRUE(host().BlockSelectGet(BLOCK_LIST_PROGRAM, 0));
        for (u32 b = 1; b < 4095; ++b)
            ASSERT_FALSE(host().BlockSelectGet(BLOCK_LIST_PROGRAM, b)) << b;
        EXPECT_EQ(host().BlockSelectGet(BLOCK_LIST_PROGRAM, 4095), lastOn);
        EXPECT_TRUE(host().SelectChanges(BLOCK_LIST_ERASE).empty());
        for (u32 b = 0; b < 4096; ++b)
            ASSERT_EQ(host().BlockSelectGet(BLOCK_LIST_ERASE, b), b != 7) << b;
        const std::vector<std::string> debug = sim::Ose::DebugLines();
        ASSERT_FALSE(debug.empty());
        EXPECT_EQ(debug[0], "BBMgr_Block0OnlyType: construct\n");
        EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const std::string& l) {
            return l.rfind("*******StdNand was built at ", 0) == 0;
        }));
        // No blocks held back for bad blocks.
        EXPECT_EQ(mgr->NumBlocksProgGet(), 4096u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 4096u);
        sim::Ose::ClearDebug();
        mgr->DeleteObj();
        EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
    host().ClearRecords();
    BadBlockMgr* small = Create(0xd1, 10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->NumBlocksProgGet(), 10u);
    small->DeleteObj();
}

// A program writes each DUT's first good block only (block 0 bad on DUT 2:
// its block 1, the socket kept in the job after the power-up's report);
// the verify compares that block and passes.
TEST(Block0OnlyEndToEnd, WritesEachDutsFirstGoodBlockOnly)
{
    rig::Job job;
    job.scheme = 0xd1;
    job.image = rig::Image(6);
    job.bad = {{{}, {3}, {0}, {0, 1, 2}}};
    job.setUp = [](sim::Programmer& prog) { prog.host().SetDropFailedSockets(false); };
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Block 0 is bad on Skt2"));
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Block 0 is bad on Skt1"));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Reports().size(), 2u);
        for (int d = 0; d < 4; ++d)
            want.Holds(d, rig::KthGood(job.bad[d], 0), 0);
    });
}
