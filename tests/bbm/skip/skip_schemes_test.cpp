// "Skip Bad Blocks" and its plain variants, created as the engine creates
// them (by setting, through the registry) against the simulated host:
// translation against an independent k-th-good-block reference, counts,
// range errors, mark patterns, source files, destructor lines and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include <string>
#include <typeinfo>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/BBMarkPattern.h"

using bbmtest::DebugText;
using skiptest::DutBadBlocks;
using skiptest::SchemeRow;

class SkipEachScheme : public SkipSchemeTest, public ::testing::WithParamInterface<SchemeRow> {};

INSTANTIATE_TEST_SUITE_P(Schemes, SkipEachScheme, ::testing::ValuesIn(skiptest::Schemes()),
                         [](const ::testing::TestParamInfo<SchemeRow>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Id%02X", info.param.id);
                             return std::string(name);
                         });

TEST_P(SkipEachScheme, CreatedByIdWithItsNameClassAndFile)
{
    const SchemeRow& row = GetParam();
    BadBlockMgr* mgr = Create(row.id);
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(typeid(*mgr) == *row.cls) << typeid(*mgr).name();
    EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(mgr) != nullptr, row.isSkip);
    ASSERT_FALSE(host().EventLog().empty());
    EXPECT_EQ(host().EventLog()[0], std::string("Bad blocking scheme = ") + row.name);
    EXPECT_EQ(markOffset_, 0u);
    EXPECT_EQ(ErrorTexts(), row.initErrors);

    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(row.id), &fn));
    void* file = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    static const std::map<u32, std::string> files = {
        {0x1, "..\\BBMgr_Skip"},
        {0x3c, "..\\BBMgr_Skip_BBMark"},
        {0x17, "..\\BBMgr_Pelorin_Nav_Skip"},
        {0x96, "..\\BBMgr_Veldrast_Nav_Skip"},
        {0xb5, "..\\BBMgr_Skip_Atmel_Largepage"},
        {0xc0, "..\\BBMgr_Skip_Monahans_ECC"},
        {0xfb, "..\\BBMgr_Skip_BCH24EC"},
        {0x62, "..\\BBMgr_Skip_MLC"},
        {0x8a, "..\\BBMgr_Skip_MLC2"},
        {0xb0, "..\\BBMgr_Skip_MLC4"},
        {0xba, "..\\BBMgr_Skip_MLC5"},
        {0x8b, "..\\BBMgr_Skip_MLC3"},
        {0xa6, "..\\BBMgr_Skip_HCC_EFFS"},
        {0x92, "..\\BBMgr_EMP_SDKR2A"},
    };
    EXPECT_EQ(std::string(static_cast<const char*>(file)), files.at(row.id));

    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(DebugText(), row.dtorLines);
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Every logical block the program walks, on four DUTs with different bad
// blocks, lands on the k-th good block of that DUT; no bad block is ever a
// target; no error.
TEST_P(SkipEachScheme, TranslatesToTheKthGoodBlockOfEachDut)
{
    BadBlockMgr* mgr = Create(GetParam().id);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    const DutBadBlocks bad = skiptest::FourDuts();
    PowerUp(mgr, bad);
    host().ClearRecords();
    ASSERT_EQ(mgr->NumBlocksProgGet(), 4016u);
    for (u32 l = 0; l < 4016; ++l) {
        u32 phys[4] = {};
        mgr->BlockNumTranslate(l, phys);
        for (u32 d = 0; d < 4; ++d) {
            ASSERT_EQ(phys[d], rig::KthGood(bad[d], l)) << "logical " << l << " DUT " << d;
            ASSERT_EQ(std::count(bad[d].begin(), bad[d].end(), phys[d]), 0);
        }
    }
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// The worked example: bad blocks 3, 4 and 9 on DUT 0 only.
TEST_P(SkipEachScheme, WorkedExampleOnOneDut)
{
    BadBlockMgr* mgr = Create(GetParam().id);
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[0] = {3, 4, 9};
    PowerUp(mgr, bad);
    host().ClearRecords();
    const struct {
        u32 logical, start, dut0;
    } rows[] = {{0, 0, 0}, {2, 0, 2}, {3, 0, 5}, {4, 0, 6}, {7, 0, 10}, {4, 4, 5}, {9, 4, 11}};
    for (const auto& r : rows) {
        u32 phys[4] = {};
        if (r.start == 0)
            mgr->BlockNumTranslate(r.logical, phys);
        else
            mgr->BlockNumTranslate(r.logical, phys, r.start);
        EXPECT_EQ(phys[0], r.dut0) << r.logical << " from " << r.start;
        EXPECT_EQ(phys[0], rig::KthGood(bad[0], r.logical - r.start, r.start));
        for (u32 d = 1; d < 4; ++d)
            EXPECT_EQ(phys[d], r.logical);
    }
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

TEST_P(SkipEachScheme, DifferentListsPerDut)
{
    BadBlockMgr* mgr = Create(GetParam().id);
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[1] = {5};
    PowerUp(mgr, bad);
    u32 phys[4] = {};
    mgr->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 5u);
    EXPECT_EQ(phys[1], 6u);
    EXPECT_EQ(phys[2], 5u);
    EXPECT_EQ(phys[3], 5u);
    mgr->DeleteObj();
}

TEST_P(SkipEachScheme, CountsAreTheImageCutToTheDeviceLessTheBadBlockBudget)
{
    const struct {
        u32 image, count;
    } rows[] = {{4096, 4016}, {4017, 4016}, {4016, 4016}, {100, 100}, {1, 1}};
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Create(GetParam().id, r.image);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), r.count) << r.image;
        EXPECT_EQ(mgr->NumBlocksReadGet(), r.count) << r.image;
        mgr->DeleteObj();
    }
}

// 81 bad blocks from 4015 up on one DUT push logical 4015 past the device
// end: the range error with the scheme's own line and file, for that DUT
// whether it is active or not, and the value is kept.
TEST_P(SkipEachScheme, PastTheDeviceEndRaisesItsOwnLine)
{
    const SchemeRow& row = GetParam();
    for (u16 active : {0xF, 0x7}) {
        SetActiveDuts(active);
        BadBlockMgr* mgr = Create(row.id);
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        for (u32 b = 4015; b < 4096; ++b)
            bad[3].push_back(b);
        ReportAll(mgr, bad);
        host().ClearRecords();
        u32 phys[4] = {};
        mgr->BlockNumTranslate(4014, phys);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(phys[3], 4014u);
        mgr->BlockNumTranslate(4015, phys);
        EXPECT_EQ(phys[3], 4096u);
        EXPECT_EQ(phys[0], 4015u);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 " + std::to_string(row.rangeLine) + " " +
                                                           row.rangeFile + " <null>"})
            << "active " << active;

        // The form with a start block: the scheme's own raises for every DUT,
        // the framework's only for active ones.
        host().ClearRecords();
        mgr->BlockNumTranslate(4015, phys, 0);
        EXPECT_EQ(phys[3], 4096u);
        std::vector<std::string> expected;
        if (row.ownFrom)
            expected.push_back("40 " + std::to_string(row.rangeLine) + " " + row.rangeFile + " <null>");
        else if ((active & 0x8) != 0)
            expected.push_back("40 1164 ..\\BadBlockMgr <null>");
        EXPECT_EQ(ErrorTexts(), expected) << "active " << active;
        mgr->DeleteObj();
    }
}

// The base power-up checks and the bad-block lines apply unchanged.
TEST_P(SkipEachScheme, PowerUpChecksAndBadBlockLines)
{
    BadBlockMgr* mgr = Create(GetParam().id);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    const DutBadBlocks bad = skiptest::FourDuts();
    EXPECT_FALSE(PowerUp(mgr, bad));
    std::vector<std::string> expected;
    for (u32 d = 0; d < 4; ++d)
        expected.push_back(rig::BadBlockLine(static_cast<int>(d), bad[d]));
    // Each DUT's line is split at commas into lines of at most 85
    // characters; put them back together to compare.
    std::vector<std::string> log = host().EventLog();
    // "EMP File System for SDKR2A" keeps its MBBS block in block 0: after the
    // base line it fails the DUT once more with its own line (DUT 2 printed
    // as DUT 3) and data 0.
    const bool mbbs = GetParam().id == 0x92;
    if (mbbs) {
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "\tMBBS block of DUT3\tis bad\n");
        log.pop_back();
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Block 0 is bad on Skt2");
    log.pop_back();
    std::string joined;
    for (const std::string& l : log) {
        EXPECT_LE(l.size(), 85u);
        joined += l;
    }
    std::string want;
    for (const std::string& e : expected)
        want += e;
    EXPECT_EQ(joined, want);
    ASSERT_EQ(host().FailReports().size(), mbbs ? 2u : 1u);
    for (const sim::FailReport& f : host().FailReports()) {
        EXPECT_EQ(f.dutMask, 0x4);
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
    }
    EXPECT_EQ(host().FailReports()[0].data, 1);
    if (mbbs) {
        EXPECT_EQ(host().FailReports()[1].data, 0);
    }
    mgr->DeleteObj();
}

// ---- mark patterns -------------------------------------------------------

namespace {

std::vector<u16> Pattern(BadBlockMgr* mgr, u32 codes)
{
    const u16* p = mgr->GetSpecialBBmark();
    if (p == nullptr)
        return {};
    return std::vector<u16>(p, p + codes);
}

// 32 codes: `code` at 0, 5 and the offset, the end at 31.
std::vector<u16> BBMarkTable(u16 code, u32 offset)
{
    std::vector<u16> t(32, 0);
    t[0] = t[5] = code;
    if (offset < 31)
        t[offset] = code;
    t[31] = 15;
    return t;
}

}  // namespace

class SkipBBMarkPattern : public SkipSchemeTest {};

TEST_F(SkipBBMarkPattern, PositionsZeroFiveAndTheOffsetWithTheMaskedBits)
{
    const struct {
        u32 offset;
        int masks;  // -1: setting absent
        u16 code;
    } rows[] = {
        {10, -1, 1}, {10, 0, 1}, {10, 1, 3}, {10, 2, 5}, {0, 0, 1}, {3, 0, 1}, {5, 2, 5}, {30, 0, 1},
    };
    for (const auto& r : rows) {
        host().SetSetting("Bad Block Marker Offset", r.offset);
        if (r.masks < 0)
            host().ClearSetting("Bad Block Mark Masks");
        else
            host().SetSetting("Bad Block Mark Masks", static_cast<u32>(r.masks));
        BadBlockMgr* mgr = Create(0x3c);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
        EXPECT_EQ(Pattern(mgr, 32), BBMarkTable(r.code, r.offset)) << r.offset << " " << r.masks;
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
        host().ClearRecords();
    }
}

TEST_F(SkipBBMarkPattern, TheEdgeCaseTableWrittenOut)
{
    host().SetSetting("Bad Block Mark Masks", 0);
    BadBlockMgr* mgr = Create(0x3c);
    ASSERT_NE(mgr, nullptr);
    const std::vector<u16> want = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15};
    EXPECT_EQ(Pattern(mgr, 32), want);
    mgr->DeleteObj();
}

TEST_F(SkipBBMarkPattern, MissingOffsetIsReportedWithLine150)
{
    host().ClearSetting("Bad Block Marker Offset");
    BadBlockMgr* mgr = Create(0x3c);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{
                                "553 150 ..\\BBMgr_Skip_BBMark Missing parameter: Bad Block Marker Offset"});
    EXPECT_EQ(Pattern(mgr, 32), BBMarkTable(1, 0));
    mgr->DeleteObj();
}

// An offset past entry 30 would land on the end code or past the table: it
// is refused with an error and only positions 0 and 5 are checked.
TEST_F(SkipBBMarkPattern, OffsetAboveThirtyIsRejected)
{
    for (u32 offset : {31u, 32u, 64u, 0xFFFFFFFFu}) {
        host().SetSetting("Bad Block Marker Offset", offset);
        BadBlockMgr* mgr = Create(0x3c);
        ASSERT_NE(mgr, nullptr);
        const std::vector<std::string> errors = ErrorTexts();
        ASSERT_EQ(errors.size(), 1u) << offset;
        EXPECT_EQ(errors[0], "553 201 ..\\BBMgr_Skip_BBMark Invalid setting for \"Bad Block Marker Offset\" = " +
                                 std::to_string(offset) + " (0 to 30 allowed)");
        EXPECT_EQ(Pattern(mgr, 32), BBMarkTable(1, 31));
        mgr->DeleteObj();
        host().ClearRecords();
    }
}

// A mask value other than 0-2 would leave the pattern without a checking
// code, which hides every factory mark: refused, and no pattern is handed to
// the engine.
TEST_F(SkipBBMarkPattern, UnknownMaskValueIsRejected)
{
    host().SetSetting("Bad Block Mark Masks", 3);
    BadBlockMgr* mgr = Create(0x3c);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 197 ..\\BBMgr_Skip_BBMark Invalid setting for \"Bad Block "
                                                     "Mark Masks\" = 3 (0 to 2 allowed)"});
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    mgr->DeleteObj();
}

TEST_F(SkipBBMarkPattern, EightBitBusUsesTheLowByteCode)
{
    host().SetSetting("Bad block handling type", 0x3c);
    host().SetSetting("Bad Block Mark Masks", 2);  // ignored on an 8-bit bus
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.dev_word_bits = 8;
    p.page_size = 2048;
    p.spare_sz = 64;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    mgr->Initialize();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(Pattern(mgr, 32), BBMarkTable(3, 10));
    mgr->DeleteObj();
}

TEST_F(SkipBBMarkPattern, OtherBusWidthRaisesLine199AndLeavesNoCode)
{
    host().SetSetting("Bad block handling type", 0x3c);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.dev_word_bits = 32;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    mgr->Initialize();
    ASSERT_FALSE(ErrorTexts().empty());
    EXPECT_EQ(ErrorTexts()[0], "553 199 ..\\BBMgr_Skip_BBMark device data width specified niether 16 nor 8!?");
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    mgr->DeleteObj();
}

// A second Initialize keeps the pattern it built and reads no setting again.
TEST_F(SkipBBMarkPattern, BuiltOnce)
{
    BadBlockMgr* mgr = Create(0x3c);
    ASSERT_NE(mgr, nullptr);
    const u16* first = mgr->GetSpecialBBmark();
    host().SetSetting("Bad Block Marker Offset", 12);
    host().ClearRecords();
    mgr->Initialize();
    EXPECT_EQ(mgr->GetSpecialBBmark(), first);
    EXPECT_EQ(Pattern(mgr, 32), BBMarkTable(1, 10));
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(SkipBBMarkPattern, VeldrastOnAnEightBitBusMarksSpareByteFive)
{
    host().SetSetting("Bad block handling type", 0x96);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.dev_word_bits = 8;
    p.page_size = 2048;
    p.spare_sz = 64;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    mgr->Initialize();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
    std::vector<u16> want(64, 0);
    want[5] = 3;
    want[63] = 15;
    EXPECT_EQ(Pattern(mgr, 64), want);
    const u16* first = mgr->GetSpecialBBmark();
    mgr->Initialize();
    EXPECT_EQ(mgr->GetSpecialBBmark(), first);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// On this 16-bit device the scheme knows no mark layout: the error at
// Initialize, and no pattern for the engine, which keeps its own scan.
TEST_F(SkipBBMarkPattern, VeldrastOnSixteenBitsRaisesLine186)
{
    BadBlockMgr* mgr = Create(0x96);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{
                                "553 186 ..\\BBMgr_Veldrast_Nav_Skip device data width specified niether 16 nor 8!?"});
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(SkipBBMarkPattern, OthersHaveNoPattern)
{
    for (u32 id : {0x1u, 0x17u, 0xb5u, 0xc0u, 0xfbu}) {
        BadBlockMgr* mgr = Create(id);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 0) << id;
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr) << id;
        mgr->DeleteObj();
    }
}
