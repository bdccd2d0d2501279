// "Qualcomm Multiple Partition style" (0x1a) through the simulated host: the
// block selection the host sees, the per-DUT maps after power-up against an
// independent partition-skip reference, the per-socket failures, the layouts
// the scheme refuses, and the mark pattern.
#include <gtest/gtest.h>

#include <typeinfo>

#include "QmpTestSupport.h"
#include "bbm/partition/BBMgr_Qualcomm.h"
#include "bbm/partition/BBMgr_QualcommMPF.h"
#include "sim/SimOse.h"

using namespace qmptest;

namespace {

// DUT 0: the worked example. DUT 1: a run at partition 1's first blocks and
// partition 2's first and last block. DUT 2: none. DUT 3: bad blocks spread
// over both partitions, one just below partition 2's start (in partition 1).
DutBadBlocks ExampleDuts()
{
    DutBadBlocks bad;
    bad[0] = {5, 6, 150};
    bad[1] = {1, 2, 100, 4095};
    bad[3] = {50, 99, 101, 2000, 2001, 2002, 3998};
    return bad;
}

std::string ErrorText(u32 code, u16 line, const char* file, const char* msg)
{
    return std::to_string(code) + " " + std::to_string(line) + " " + file + " " + (msg ? msg : "<null>");
}

}  // namespace

TEST_F(QmpTest, WorkedExampleSelectionAndCommits)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(typeid(*mgr), typeid(BBMgr_QualcommMPF));
    EXPECT_TRUE(ErrorTexts().empty());

    // Partition 3 is the first unused one: everything behind partition 2's
    // data, from the top; then partition 2's gap below its start.
    std::vector<u32> expected = Range(4095, 4000);
    const std::vector<u32> gap2 = Range(99, 90);
    expected.insert(expected.end(), gap2.begin(), gap2.end());
    EXPECT_EQ(Deselected(), expected);
    EXPECT_EQ(host().Commits(), 16u);
    EXPECT_EQ(Selected(), DataBlocks(Example()));
    EXPECT_TRUE(host().SelectChanges(0).empty()) << "the erase list is not touched";

    EXPECT_EQ(mgr->PartGap(0), 0u);
    EXPECT_EQ(mgr->PartGap(1), 10u);
    EXPECT_EQ(mgr->PartGap(2), 96u);
    for (u32 i = 3; i < 16; ++i)
        EXPECT_EQ(mgr->PartGap(i), 0u);
    EXPECT_EQ(mgr->NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(mgr->NumBlocksReadGet(), kBlocks);
    mgr->DeleteObj();
}

TEST_F(QmpTest, WorkedExampleTranslation)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, ExampleDuts()));
    EXPECT_TRUE(host().FailReports().empty());

    // The values the example states, DUT 0.
    const u32 stated[][2] = {{0, 0},     {4, 4},     {5, 7},     {89, 91},     {99, 101},
                             {100, 100}, {149, 149}, {150, 151}, {3999, 4000}};
    for (const auto& s : stated)
        EXPECT_EQ(Translate(mgr, s[0])[0], s[1]) << "logical " << s[0];
    EXPECT_EQ(mgr->PartBadCount(0, 0), 2u);
    EXPECT_EQ(mgr->PartBadCount(0, 1), 1u);
    EXPECT_EQ(mgr->PartBadCount(3, 0), 2u) << "99 lies in partition 1, not 2";
    EXPECT_EQ(mgr->PartBadCount(3, 1), 5u);
    mgr->DeleteObj();
}

// Every selected block of every DUT against the reference, for two layouts.
TEST_F(QmpTest, TranslationMatchesPartitionSkipReference)
{
    const std::vector<std::pair<Layout, DutBadBlocks>> cases = {
        {Example(), ExampleDuts()},
        {Spaced(), {{{9, 10, 11, 59}, {63, 64, 199}, {200, 201, 202, 4095}, {1, 2, 3, 60, 61, 62, 63}}}},
    };
    for (const auto& c : cases) {
        host().ClearRecords();
        host().SelectAllBlocks(kBlocks);
        SetLayout(c.first);
        QmpPartitionCore* mgr = Create();
        ASSERT_NE(mgr, nullptr);
        EXPECT_FALSE(PowerUp(mgr, c.second));
        EXPECT_EQ(Selected(), DataBlocks(c.first));
        for (const Part& p : c.first)
            for (u32 l = p.start; l < p.start + p.length; ++l) {
                const std::array<u32, 4> phys = Translate(mgr, l);
                for (u32 d = 0; d < 4; ++d)
                    ASSERT_EQ(phys[d], rig::KthGood(c.second[d], l - p.start, p.start)) << "DUT " << d << " logical " << l;
            }
        // Blocks in no partition have no physical block.
        if (c.first[0].start > 0) {
            const std::array<u32, 4> none = Translate(mgr, 0);
            for (u32 d = 0; d < 4; ++d)
                EXPECT_EQ(none[d], kNone);
            const std::array<u32, 4> between = Translate(mgr, 62);
            for (u32 d = 0; d < 4; ++d)
                EXPECT_EQ(between[d], kNone);
        }
        mgr->DeleteObj();
    }
}

// Bad blocks at a partition's first block, at its last block and one below
// its start (in a gap of no partition): only the first shifts the data.
TEST_F(QmpTest, BadBlocksAtPartitionEdges)
{
    SetLayout(Spaced());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[0] = {64};   // first block of partition 2
    bad[1] = {199};  // last block of partition 2
    bad[2] = {63};   // one below partition 2's start
    bad[3] = {9};    // one below partition 1's start
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_EQ(Translate(mgr, 64), (std::array<u32, 4>{65, 64, 64, 64}));
    EXPECT_EQ(Translate(mgr, 163), (std::array<u32, 4>{164, 163, 163, 163}));
    EXPECT_EQ(Translate(mgr, 10), (std::array<u32, 4>{10, 10, 10, 10}));
    EXPECT_EQ(mgr->PartBadCount(1, 1), 1u);
    EXPECT_EQ(mgr->PartBadCount(2, 1), 0u);
    EXPECT_EQ(mgr->PartBadCount(3, 0), 0u);
    mgr->DeleteObj();
}

TEST_F(QmpTest, NotEnoughBlocksFailsOnlyItsSocket)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad = ExampleDuts();
    bad[2] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};  // 11 > 100 - 90
    EXPECT_FALSE(PowerUp(mgr, bad));
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 0x04);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    size_t lines = 0;
    for (const std::string& l : host().EventLog())
        lines += l == "Not enough blocks in partition 0 on SKT 2 \n";
    EXPECT_EQ(lines, 1u);
    // The map of the failed DUT is complete; the others are untouched.
    EXPECT_EQ(Translate(mgr, 9)[2], 9u);
    EXPECT_EQ(Translate(mgr, 10)[2], 21u);
    EXPECT_EQ(Translate(mgr, 89)[2], 100u);
    EXPECT_EQ(Translate(mgr, 5)[0], 7u);
    EXPECT_EQ(Translate(mgr, 100)[2], 100u);
    mgr->DeleteObj();
}

// The host's answer to the report decides, as for the framework's checks.
TEST_F(QmpTest, NotEnoughBlocksAnsweredWithStopFailsThePowerUp)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[1] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    host().SetFailAnswer(false);
    EXPECT_TRUE(PowerUp(mgr, bad));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x02);
    host().SetFailAnswer(true);
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, bad));
    mgr->DeleteObj();
}

TEST_F(QmpTest, EndAtDeviceSizeRefusedEndBelowAccepted)
{
    // Accepted.
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();

    // End = device size: the error, and partition 2 is not used: everything
    // behind partition 1's data is deselected.
    host().ClearRecords();
    host().SelectAllBlocks(kBlocks);
    SetLayout({{0, 99, 90}, {100, 4096, 3900}});
    mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{ErrorText(553, 251, "..\\BBMgr_QualcommMPF",
                                                               "Partition End Address exceeds device size.")});
    EXPECT_FALSE(mgr->IsPartitionUsed(1));
    EXPECT_EQ(Deselected(), Range(4095, 90));
    EXPECT_EQ(host().Commits(), 16u);
    EXPECT_FALSE(PowerUp(mgr, ExampleDuts()));
    EXPECT_EQ(Translate(mgr, 100), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(mgr, 89)[0], 91u);
    EXPECT_EQ(ErrorTexts().size(), 1u) << "no assertion from the mapping";
    mgr->DeleteObj();
}

// Layouts outside what the mapping relies on: refused from the broken
// partition on, with every block behind the last good partition's data
// deselected and no map entry outside the table.
TEST_F(QmpTest, BrokenLayoutsRefused)
{
    struct Row {
        const char* what;
        Layout layout;
        u32 firstDropped;      // partitions below this index stay used
        std::string error;     // expected error text
        u32 deselectedFrom;    // everything from here to the top is deselected
    };
    const std::string f = "..\\BBMgr_QualcommMPF";
    const std::vector<Row> rows = {
        {"End -1 on a used partition", {{0, 99, 90}, {100, kNone, 3900}}, 1,
         ErrorText(553, 252, f.c_str(), "Partition 2 layout is invalid (Start 100, End -1, Length 3900)."), 90},
        {"unused partition before a used one", {{0, 99, 90}, {kNone, kNone, 0}, {200, 4095, 100}}, 1,
         ErrorText(553, 252, f.c_str(), "Partition 3 layout is invalid (Start 200, End 4095, Length 100)."), 90},
        {"overlapping partitions", {{0, 99, 90}, {95, 4095, 100}}, 1,
         ErrorText(553, 252, f.c_str(), "Partition 2 layout is invalid (Start 95, End 4095, Length 100)."), 90},
        {"length above size", {{0, 99, 90}, {100, 199, 101}}, 1,
         ErrorText(553, 252, f.c_str(), "Partition 2 layout is invalid (Start 100, End 199, Length 101)."), 90},
        {"end below start", {{0, 99, 90}, {300, 200, 0}}, 1,
         ErrorText(553, 252, f.c_str(), "Partition 2 layout is invalid (Start 300, End 200, Length 0)."), 90},
        {"partition 1 broken", {{0, kNone, 90}}, 0,
         ErrorText(553, 252, f.c_str(), "Partition 1 layout is invalid (Start 0, End -1, Length 90)."), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host().ClearRecords();
        host().SelectAllBlocks(kBlocks);
        SetLayout(row.layout);
        QmpPartitionCore* mgr = Create();
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{row.error});
        for (u32 i = 0; i < 16; ++i)
            EXPECT_EQ(mgr->IsPartitionUsed(i), i < row.firstDropped) << "partition index " << i;
        EXPECT_EQ(Deselected(), Range(4095, row.deselectedFrom));
        EXPECT_EQ(host().Commits(), 16u);
        DutBadBlocks bad = ExampleDuts();
        EXPECT_FALSE(PowerUp(mgr, bad));
        // The dropped partitions' blocks have no physical block.
        const u32 unmappedFrom = row.firstDropped == 0 ? 0 : row.layout[row.firstDropped - 1].end + 1;
        u32 mapped = 0;
        for (u32 l = unmappedFrom; l < kBlocks; ++l)
            mapped += Translate(mgr, l) != std::array<u32, 4>{kNone, kNone, kNone, kNone};
        EXPECT_EQ(mapped, 0u);
        EXPECT_EQ(ErrorTexts().size(), 1u);
        mgr->DeleteObj();
    }
}

TEST_F(QmpTest, AllPartitionsUnused)
{
    SetLayout({});
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(Deselected().empty());
    EXPECT_EQ(host().Commits(), 16u);
    EXPECT_FALSE(PowerUp(mgr, ExampleDuts()));
    for (u32 l = 0; l < kBlocks; ++l)
        ASSERT_EQ(Translate(mgr, l), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    mgr->DeleteObj();
}

// Partition 16 used: a tail behind its data is deselected before its gap;
// data up to the device end leaves no tail.
TEST_F(QmpTest, Partition16Tail)
{
    for (u32 length : {96u, 90u}) {
        SCOPED_TRACE(length);
        host().ClearRecords();
        host().SelectAllBlocks(kBlocks);
        Layout layout;
        for (u32 n = 0; n < 15; ++n)
            layout.push_back({n * 100, n * 100 + 99, 100});
        layout.push_back({4000, 4095, length});  // gap: 1500 .. 3999
        SetLayout(layout);
        QmpPartitionCore* mgr = Create();
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        std::vector<u32> expected;
        if (4000 + length != kBlocks)
            expected = Range(4095, 4000 + length);
        const std::vector<u32> gap = Range(3999, 1500);
        expected.insert(expected.end(), gap.begin(), gap.end());
        EXPECT_EQ(Deselected(), expected);
        EXPECT_EQ(Selected(), DataBlocks(layout));
        mgr->DeleteObj();
    }
}

TEST_F(QmpTest, MissingSettingRaisesWithItsNameAndLine)
{
    SetLayout(Example());
    host().ClearSetting("QMP Partition 2 End");
    host().ClearSetting("QMP Partition 7 Length");
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{
                                ErrorText(553, 245, "..\\BBMgr_QualcommMPF", "Missing parameter: QMP Partition 2 End"),
                                ErrorText(553, 246, "..\\BBMgr_QualcommMPF",
                                          "Missing parameter: QMP Partition 7 Length")}));
    EXPECT_FALSE(mgr->IsPartitionUsed(1));
    EXPECT_EQ(Deselected(), Range(4095, 90));
    mgr->DeleteObj();
}

TEST_F(QmpTest, SecondInitializeKeepsMapsAndPattern)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    u16* pattern = mgr->GetSpecialBBmark();
    const u32 allocations = host().MemAllocCalls();
    host().SetSetting("Special BB Mark Valid", 1);
    host().SetSetting("Bad Block Marker Offset", 3);
    mgr->Initialize();
    EXPECT_EQ(mgr->GetSpecialBBmark(), pattern);
    EXPECT_EQ(pattern[3], 0u) << "the mark settings are not read again";
    EXPECT_EQ(host().MemAllocCalls(), allocations) << "lists, maps and pattern all kept";
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(QmpTest, DestructorLinesAndMemory)
{
    SetLayout(Example());
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_GT(host().LiveAllocations(), 0u);
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(bbmtest::DebugText(),
              "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// --- the mark pattern ------------------------------------------------------

namespace {

// Codes up to and including the end code.
std::vector<u16> PatternCodes(const u16* p, size_t max = 1024)
{
    std::vector<u16> out;
    for (size_t i = 0; p != nullptr && i < max; ++i) {
        out.push_back(p[i]);
        if (p[i] == 15)
            break;
    }
    return out;
}

std::vector<u16> Codes(size_t n, std::map<size_t, u16> set)
{
    std::vector<u16> out(n, 0);
    out[n - 1] = 15;
    for (const auto& s : set)
        out[s.first] = s.second;
    return out;
}

}  // namespace

TEST_F(QmpTest, MarkPatternFromSettings)
{
    struct Row {
        u32 valid, offset, masks;
        std::vector<u16> codes;
        bool offsetError;
    };
    const std::vector<Row> rows = {
        {0, 0, 0, Codes(64, {{0, 1}}), false},
        {0, 7, 2, Codes(64, {{0, 1}}), false},  // not valid: offset and masks unused
        {1, 2, 0, Codes(64, {{0, 1}, {2, 1}}), false},
        {1, 2, 1, Codes(64, {{0, 3}, {2, 3}}), false},
        {1, 2, 2, Codes(64, {{0, 5}, {2, 5}}), false},
        {1, 2, 7, Codes(64, {{0, 1}, {2, 1}}), false},
        {1, 31, 0, Codes(64, {{0, 1}, {31, 1}}), false},  // last spare word
        // Past the 32 spare words, or onto the end code: refused.
        {1, 32, 0, Codes(64, {{0, 1}}), true},
        {1, 63, 2, Codes(64, {{0, 5}}), true},
        {1, 1000, 0, Codes(64, {{0, 1}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.valid) + " " + std::to_string(row.offset) + " " + std::to_string(row.masks));
        host().ClearRecords();
        SetLayout(Example());
        host().SetSetting("Special BB Mark Valid", row.valid);
        host().SetSetting("Bad Block Marker Offset", row.offset);
        host().SetSetting("Bad Block Mark Masks", row.masks);
        QmpPartitionCore* mgr = Create();
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
        EXPECT_EQ(PatternCodes(mgr->GetSpecialBBmark(), 64), row.codes);
        if (row.offsetError) {
            ASSERT_EQ(host().Errors().size(), 1u);
            EXPECT_EQ(host().Errors()[0].code, 553u);
            EXPECT_EQ(host().Errors()[0].line, 376);
            EXPECT_EQ(host().Errors()[0].file, "..\\BBMgr_QualcommMPF");
        } else {
            EXPECT_TRUE(host().Errors().empty());
        }
        mgr->DeleteObj();
    }
}

TEST_F(QmpTest, MarkPatternOnOtherGeometries)
{
    struct Row {
        u32 mainWords, spareWords;
        u8 bits;
        std::vector<u16> codes;
        std::vector<std::string> errors;
    };
    const std::vector<Row> rows = {
        {256, 8, 16, Codes(16, {{0, 1}, {5, 1}}), {}},     // 512-byte main area, 16 spare bytes
        {512, 16, 8, Codes(16, {{0, 3}, {5, 3}}), {}},     // 8-bit bus, 512-byte main area
        {2048, 64, 8, Codes(64, {{0, 3}}), {}},            // 8-bit bus, 2048 bytes
        {1024, 32, 32, Codes(128, {}),
         {ErrorText(553, 377, "..\\BBMgr_QualcommMPF", "device data width specified niether 16 nor 8!?")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mainWords);
        host().ClearRecords();
        SetLayout(Example());
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.page_size = row.mainWords;
        p.spare_sz = row.spareWords;
        p.dev_word_bits = row.bits;
        QmpPartitionCore* mgr = Create(0x1a, p);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(PatternCodes(mgr->GetSpecialBBmark()), row.codes);
        EXPECT_EQ(ErrorTexts(), row.errors);
        mgr->DeleteObj();
    }
}

// "Qualcomm MSM6100 style" is plain skipping under its own id.
TEST_F(QmpTest, QualcommBaseIsPlainSkip)
{
    host().SetSetting("Bad block handling type", 0x6);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 1000);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(typeid(*mgr), typeid(BBMgr_Qualcomm));
    mgr->Initialize();
    EXPECT_EQ(mgr->NumBlocksProgGet(), 1000u);
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    DutBadBlocks bad = ExampleDuts();
    EXPECT_FALSE(PowerUp(mgr, bad));
    for (u32 l : {0u, 5u, 99u, 100u, 999u}) {
        const std::array<u32, 4> phys = Translate(mgr, l);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], rig::KthGood(bad[d], l)) << d << " " << l;
    }
    EXPECT_TRUE(host().SelectChanges(1).empty());
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// Found by the partition fuzz target: a partition up to the device's last
// block with a bad block there gave the last logical block block 4096, past
// the device. It has no block now; the blocks before it keep theirs.
TEST_F(QmpTest, NoLogicalBlockMapsPastTheDevice)
{
    SetLayout({{0, 4095, 4000}});
    QmpPartitionCore* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[0] = {4095};
    bad[2] = {7, 4094};
    EXPECT_FALSE(PowerUp(mgr, bad));
    // Each DUT's map: logical l on the l-th good block, none past the end.
    for (u32 d = 0; d < 4; ++d) {
        const std::set<u32> badSet(bad[d].begin(), bad[d].end());
        u32 p = 0;
        for (u32 l = 0; l < 4096; ++l, ++p) {
            while (badSet.count(p) != 0)
                ++p;
            const u32 want = p < 4096 ? p : 0xFFFFFFFFu;
            ASSERT_EQ(Translate(mgr, l)[d], want) << "DUT " << d << " logical " << l;
        }
    }
    mgr->DeleteObj();
}
