// The required-good-range schemes "Skip_Kestrune" (0x58, blocks 0-9) and
// "Skip with Required Good Blocks" (0x5e, the range from two settings),
// created as the engine creates them, against the simulated host: the
// spare-size refusal, the settings, bad blocks inside and outside the range
// as the engine reports them, the lists and translation that follow, the
// found counts of the power-up line, counts, range errors, names, files and
// destructor lines.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_Skip_Kestrune.h"
#include "bbm/skip/BBMgr_Skip_RGB.h"
#include "support/SchemeRig.h"

namespace {

struct RangeRow {
    u32 id;
    const char* name;
    const char* cls;  // class name: destructor and debug lines
    const char* file;
    const std::type_info* type;
    u16 spareLine, notInitLine, rangeLine;
};

const RangeRow kKestrune = {0x58, "Skip_Kestrune", "BBMgr_Skip_Kestrune", "..\\BBMgr_Skip_Kestrune",
                            &typeid(BBMgr_Skip_Kestrune), 166, 235, 370};
const RangeRow kRgb = {0x5e, "Skip with Required Good Blocks", "BBMgr_Skip_RGB", "..\\BBMgr_Skip_RGB",
                       &typeid(BBMgr_Skip_RGB), 168, 228, 367};
const RangeRow* const kSchemes[] = {&kKestrune, &kRgb};

const char kStart[] = "Required good block area: Start block";
const char kSize[] = "Required good block area: Number of blocks";

std::string Error(u32 code, u16 line, const std::string& file, const std::string& msg = "<null>")
{
    return std::to_string(code) + " " + std::to_string(line) + " " + file + " " + msg;
}

// A large-page device: 1024 blocks of 64 pages, 2048 + 64 words on an 8-bit
// bus, at most 20 bad blocks.
BadBlockMgr::BB_SCHEME_PARAMS LargePage(FlashProgAPI* api, u32 imageBlocks = 1024)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(api, imageBlocks);
    p.dev_blocks = 1024;
    p.blk_bad_max = 20;
    p.page_size = 2048;
    p.spare_sz = 64;
    p.dev_word_bits = 8;
    return p;
}

std::string RangeLine(const RangeRow& s, u32 block, u32 first, u32 last)
{
    return std::string(s.cls) + "::ReportBadBlock() ERROR:  badblk#" + std::to_string(block) +
           " found within the block#" + std::to_string(first) + "~#" + std::to_string(last) + " is not allowed\n";
}

}  // namespace

class RequiredGoodSkip : public SkipSchemeTest {
protected:
    void SetUp() override
    {
        SkipSchemeTest::SetUp();
        host().SetSetting(kStart, 100);
        host().SetSetting(kSize, 20);
    }
    BadBlockMgr* Make(const RangeRow& s, u32 imageBlocks = 1024) { return Create(s.id, LargePage(&host(), imageBlocks)); }
    std::vector<std::string> DebugWith(const std::string& part)
    {
        std::vector<std::string> out;
        for (const std::string& l : sim::Ose::DebugLines())
            if (l.find(part) != std::string::npos)
                out.push_back(l);
        return out;
    }
    static std::vector<u32> Listed(BadBlockMgr* mgr, u32 dut)
    {
        u32* nums = nullptr;
        const u32 n = mgr->GetBadBlockTable(dut, &nums);
        return std::vector<u32>(nums, nums + n);
    }
};

TEST_F(RequiredGoodSkip, CreatedByIdWithItsNameClassFileAndDestructorLines)
{
    for (const RangeRow* s : kSchemes) {
        host().ClearRecords();
        BadBlockMgr* mgr = Make(*s);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(typeid(*mgr) == *s->type) << typeid(*mgr).name();
        ASSERT_FALSE(host().EventLog().empty());
        EXPECT_EQ(host().EventLog()[0], std::string("Bad blocking scheme = ") + s->name);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(markOffset_, 0u);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
        BadBlockMgr::BBQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(s->id), &fn));
        void* file = nullptr;
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_EQ(std::string(static_cast<const char*>(file)), s->file);
        sim::Ose::ClearDebug();
        mgr->DeleteObj();
        EXPECT_EQ(bbmtest::DebugText(), std::string(s->cls) + ": dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// This device's 32 spare words: Initialize raises its line and goes on with
// the range, and the scheme is ready for the power-up.
TEST_F(RequiredGoodSkip, OnlyPagesWith64SpareWords)
{
    for (const RangeRow* s : kSchemes) {
        for (u32 spare : {32u, 16u, 128u}) {
            host().ClearRecords();
            BadBlockMgr::BB_SCHEME_PARAMS p = LargePage(&host());
            p.spare_sz = spare;
            BadBlockMgr* made = Create(s->id, p);
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Error(553, s->spareLine, s->file,
                                                                 "Only Large page devices supportted by this BBM now")})
                << s->name << " " << spare;
            rig::DutBlocks bad;
            bad[0] = {s == &kKestrune ? 5u : 105u, 200};
            host().ClearRecords();
            PowerUp(made, bad);
            EXPECT_EQ(Listed(made, 0), std::vector<u32>{200});
            EXPECT_EQ(host().FailReports().size(), 1u);
            made->DeleteObj();
        }
    }
}

TEST_F(RequiredGoodSkip, RangesAndTheSettingsRead)
{
    sim::Ose::ClearDebug();
    BadBlockMgr* k = Make(kKestrune);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(static_cast<BBMgr_Skip_Kestrune*>(k)->ReqGoodStart(), 0u);
    EXPECT_EQ(static_cast<BBMgr_Skip_Kestrune*>(k)->ReqGoodSize(), 10u);
    EXPECT_TRUE(DebugWith("RequiredGood").empty());
    k->DeleteObj();

    BadBlockMgr* r = Make(kRgb);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(static_cast<BBMgr_Skip_RGB*>(r)->ReqGoodStart(), 100u);
    EXPECT_EQ(static_cast<BBMgr_Skip_RGB*>(r)->ReqGoodSize(), 20u);
    EXPECT_EQ(DebugWith("RequiredGood"),
              std::vector<std::string>{"RequiredGood Block start=#100, Number of Required good block=#20\n"});
    EXPECT_TRUE(ErrorTexts().empty());
    r->DeleteObj();
}

// Each of RGB's two settings is mandatory (its own line and text); the
// other is still read, and the range keeps 0 for the absent one.
TEST_F(RequiredGoodSkip, RgbWithoutOneOfItsSettings)
{
    const struct {
        bool start, size;
        std::vector<std::string> errors;
        u32 wantStart, wantSize;
    } rows[] = {
        {false, true, {Error(553, 172, "..\\BBMgr_Skip_RGB", "Missed Special Feature 'Required good block area: Start block'")}, 0, 20},
        {true, false, {Error(553, 174, "..\\BBMgr_Skip_RGB", "Missed Special Feature 'Required good block area: Number of blocks'")}, 100, 0},
        {false, false,
         {Error(553, 172, "..\\BBMgr_Skip_RGB", "Missed Special Feature 'Required good block area: Start block'"),
          Error(553, 174, "..\\BBMgr_Skip_RGB", "Missed Special Feature 'Required good block area: Number of blocks'")},
         0, 0},
    };
    for (const auto& row : rows) {
        host().SetSetting(kStart, 100);
        host().SetSetting(kSize, 20);
        if (!row.start)
            host().ClearSetting(kStart);
        if (!row.size)
            host().ClearSetting(kSize);
        host().ClearRecords();
        sim::Ose::ClearDebug();
        BadBlockMgr* r = Make(kRgb);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ErrorTexts(), row.errors);
        EXPECT_EQ(static_cast<BBMgr_Skip_RGB*>(r)->ReqGoodStart(), row.wantStart);
        EXPECT_EQ(static_cast<BBMgr_Skip_RGB*>(r)->ReqGoodSize(), row.wantSize);
        EXPECT_EQ(DebugWith("RequiredGood").size(), 1u);
        r->DeleteObj();
    }
}

// A range past the device is the framework's line 545 (the same settings).
TEST_F(RequiredGoodSkip, RgbRangePastTheDevice)
{
    host().SetSetting(kStart, 1020);
    host().SetSetting(kSize, 5);
    BadBlockMgr* r = Make(kRgb);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 545 ..\\BadBlockMgr NeededGoodBlock area exceeds device size."});
    r->DeleteObj();
    host().ClearRecords();
    host().SetSetting(kSize, 4);
    r = Make(kRgb);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    r->DeleteObj();
}

TEST_F(RequiredGoodSkip, ReportBeforeInitializeIsRefused)
{
    for (const RangeRow* s : kSchemes) {
        host().SetSetting("Bad block handling type", s->id);
        BadBlockMgr::BB_SCHEME_PARAMS p = LargePage(&host());
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        ASSERT_NE(mgr, nullptr);
        host().ClearRecords();
        EXPECT_EQ(mgr->ReportBadBlock(0x3, s == &kKestrune ? 5 : 105), 0);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Error(32, s->notInitLine, s->file, "not intialized")});
        EXPECT_TRUE(host().FailReports().empty());
        u32* nums = nullptr;
        EXPECT_EQ(mgr->GetBadBlockTable(0, &nums), 0u);
        mgr->DeleteObj();
    }
}

// Kestrune: DUT 1 reports bad block 5 and 10. Block 5 fails it (READ,
// address 5 x 4096 + 2048 = 22528, data 0, the debug line) and is not
// listed, so translation does not step over it there; 10 is listed and
// skipped as usual. RGB with start 100, size 20: 119 fails, 120 is listed.
TEST_F(RequiredGoodSkip, ABadBlockInsideTheRangeFailsTheDutAndIsNotListed)
{
    const struct {
        const RangeRow* s;
        u32 inside, outside;
        u32 first, last;
        u32 address;  // of the failure: the inside block x 4096 + 2048
    } rows[] = {{&kKestrune, 5, 10, 0, 9, 22528},      {&kKestrune, 9, 10, 0, 9, 38912},
                {&kKestrune, 0, 11, 0, 9, 2048},       {&kRgb, 119, 120, 100, 119, 489472},
                {&kRgb, 100, 99, 100, 119, 411648}};
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Make(*r.s);
        ASSERT_NE(mgr, nullptr);
        host().ClearRecords();
        sim::Ose::ClearDebug();
        mgr->NewDevicesNotify();
        const u32 lo = r.inside < r.outside ? r.inside : r.outside;
        const u32 hi = r.inside < r.outside ? r.outside : r.inside;
        EXPECT_EQ(mgr->ReportBadBlock(0x2, lo), 0);
        EXPECT_EQ(mgr->ReportBadBlock(0x2, hi), 0);
        ASSERT_EQ(host().FailReports().size(), 1u) << r.s->name << " " << r.inside;
        const sim::FailReport& f = host().FailReports()[0];
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        EXPECT_EQ(f.dutMask, 0x2);
        EXPECT_EQ(f.address, r.address);
        EXPECT_EQ(f.data, 0u);
        EXPECT_TRUE(host().EventLog().empty());
        EXPECT_EQ(DebugWith("ReportBadBlock"), std::vector<std::string>{RangeLine(*r.s, r.inside, r.first, r.last)});
        EXPECT_EQ(Listed(mgr, 1), std::vector<u32>{r.outside});
        EXPECT_TRUE(Listed(mgr, 0).empty());
        u32 phys[4] = {};
        mgr->BlockNumTranslate(r.inside, phys);
        EXPECT_EQ(phys[1], r.inside + (r.outside < r.inside ? 1 : 0));
        mgr->BlockNumTranslate(r.outside, phys);
        EXPECT_EQ(phys[1], r.outside + 1);
        EXPECT_EQ(phys[0], r.outside);
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }
}

// RGB with size 0: no block is inside; the others go to the lists.
TEST_F(RequiredGoodSkip, RgbWithSizeZeroHasNothingInside)
{
    host().SetSetting(kSize, 0);
    BadBlockMgr* mgr = Make(kRgb);
    ASSERT_NE(mgr, nullptr);
    rig::DutBlocks bad;
    bad[0] = {99, 100, 101};
    host().ClearRecords();
    sim::Ose::ClearDebug();
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_TRUE(DebugWith("ReportBadBlock").empty());
    EXPECT_EQ(Listed(mgr, 0), bad[0]);
    mgr->DeleteObj();
}

// One report with several DUT bits and a block inside the range: one
// failure per DUT, in DUT order; the result is 1 when any answer was stop.
TEST_F(RequiredGoodSkip, OneFailurePerDutOfTheReport)
{
    const struct {
        std::vector<bool> answers;
        int result;
    } rows[] = {{{true, true, true}, 0}, {{true, false, true}, 1}, {{false, false, false}, 1}};
    for (const RangeRow* s : kSchemes) {
        for (const auto& r : rows) {
            BadBlockMgr* mgr = Make(*s);
            ASSERT_NE(mgr, nullptr);
            mgr->NewDevicesNotify();
            host().ClearRecords();
            for (bool a : r.answers)
                host().QueueFailAnswer(a);
            const u32 block = s == &kKestrune ? 3 : 110;
            EXPECT_EQ(mgr->ReportBadBlock(0xD, block), r.result) << s->name;
            ASSERT_EQ(host().FailReports().size(), 3u);
            const u8 masks[] = {0x1, 0x4, 0x8};
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(host().FailReports()[i].dutMask, masks[i]);
                EXPECT_EQ(host().FailReports()[i].address, block * 4096 + 2048);
                EXPECT_EQ(host().FailReports()[i].data, 0u);
            }
            for (u32 d = 0; d < 4; ++d)
                EXPECT_TRUE(Listed(mgr, d).empty());
            mgr->DeleteObj();
        }
    }
}

// Every reported block counts in the found count of the power-up line,
// listed or not: DUT 1 with 5 (inside) and 10 shows two found, one listed.
TEST_F(RequiredGoodSkip, TheFoundCountCountsEveryReportedBlock)
{
    for (const RangeRow* s : kSchemes) {
        BadBlockMgr* mgr = Make(*s);
        ASSERT_NE(mgr, nullptr);
        const u32 inside = s == &kKestrune ? 5 : 105;
        rig::DutBlocks bad;
        bad[1] = {inside, 200};
        bad[2] = {200, 300, 400};
        host().ClearRecords();
        PowerUp(mgr, bad);
        std::vector<std::string> lines;
        for (const std::string& l : host().EventLog())
            if (l.rfind("Skt", 0) == 0)
                lines.push_back(l);
        EXPECT_EQ(lines, (std::vector<std::string>{"Skt4 bad blocks= < 0>",
                                                   "Skt3 bad blocks= < 2> found(only  1 listed) 200,",
                                                   "Skt2 bad blocks= < 3> 200, 300, 400,", "Skt1 bad blocks= < 0>"}))
            << s->name;
        mgr->DeleteObj();
    }
}

TEST_F(RequiredGoodSkip, CountsAreTheImageCutToTheDeviceLessTheBadBlockBudget)
{
    const struct {
        u32 image, count;
    } rows[] = {{1024, 1004}, {1005, 1004}, {1004, 1004}, {100, 100}};
    for (const RangeRow* s : kSchemes)
        for (const auto& r : rows) {
            BadBlockMgr* mgr = Make(*s, r.image);
            ASSERT_NE(mgr, nullptr);
            EXPECT_EQ(mgr->NumBlocksProgGet(), r.count);
            EXPECT_EQ(mgr->NumBlocksReadGet(), r.count);
            mgr->DeleteObj();
        }
}

// Both translation forms are the scheme's own linear skip: a block at or
// past the device end raises its line for every DUT, active or not.
TEST_F(RequiredGoodSkip, PastTheDeviceEndRaisesItsOwnLine)
{
    for (const RangeRow* s : kSchemes) {
        SetActiveDuts(0x7);
        BadBlockMgr* mgr = Make(*s);
        ASSERT_NE(mgr, nullptr);
        rig::DutBlocks bad;
        bad[3] = rig::Blocks(1004, 1024);
        bad[0] = {20, 21};
        PowerUp(mgr, bad);
        host().ClearRecords();
        u32 phys[4] = {};
        mgr->BlockNumTranslate(1003, phys);
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->BlockNumTranslate(1004, phys);
        EXPECT_EQ(phys[3], 1024u);
        EXPECT_EQ(phys[0], 1006u);
        mgr->BlockNumTranslate(1004, phys, 0);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>(2, Error(40, s->rangeLine, s->file))) << s->name;
        host().ClearRecords();
        mgr->BlockNumTranslate(22, phys, 21);
        EXPECT_EQ(phys[0], 23u);
        mgr->DeleteObj();
    }
}

// The range test is made in 64 bits: a range that ends past 2^32 holds the
// blocks from its start up.
TEST_F(RequiredGoodSkip, RgbRangeNearTheTopOfTheNumbersDoesNotWrap)
{
    host().SetSetting(kStart, 0xFFFFFFF0u);
    host().SetSetting(kSize, 0x20);
    BadBlockMgr* mgr = Make(kRgb);
    ASSERT_NE(mgr, nullptr);
    mgr->NewDevicesNotify();
    host().ClearRecords();
    mgr->ReportBadBlock(0x1, 5);
    EXPECT_TRUE(host().FailReports().empty());
    mgr->ReportBadBlock(0x1, 0xFFFFFFF5u);
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(Listed(mgr, 0), std::vector<u32>{5});
    mgr->DeleteObj();
}
