// 0x73, 0xb6 and the EFS schemes at the scheme's interface: the mark patterns
// per bus and "BB Mark position", the maps of the worked cases entry by entry
// (header blocks, the Welkram first partition, the EFS defaults and the gap
// of 0x2b), the settings asked for, the host's memory running out, and the
// fuzz harness as a seeded random test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Qmp21TestSupport.h"
#include "QmpTestSupport.h"
#include "fuzz/Qmp21EfsHarness.h"

namespace qmp21_efs {

using qmp21test::kNone;

class Qmp21EfsTest : public QmpTest {
protected:
    BadBlockMgr* Make(u32 id, u32 wordBits = 16, u32 mainWords = 1024, u32 spareWords = 32)
    {
        host().SetSetting("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.dev_word_bits = static_cast<u8>(wordBits);
        p.page_size = mainWords;
        p.spare_sz = spareWords;
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr != nullptr) {
            mgr->Initialize();
            mgr->NewImageDataNotify();
        }
        return mgr;
    }
    void Set(const std::map<std::string, u32>& settings)
    {
        for (const auto& s : settings)
            host().SetSetting(s.first, s.second);
    }
    std::vector<u32> Dut(BadBlockMgr* mgr, int d, u32 from, u32 to)
    {
        std::vector<u32> out;
        for (u32 l = from; l < to; ++l)
            out.push_back(Translate(mgr, l)[d]);
        return out;
    }
};

// The 64-entry patterns as the test writes them out: the positions set and
// their code, 15 at entry 63, 0 elsewhere; an out-of-range position raised
// with its line and the default kept.
TEST_F(Qmp21EfsTest, PatternsPerBusAndMarkPosition)
{
    struct Row {
        u32 id, wordBits, mainWords, spareWords;
        u32 position;  // kNone: no setting
        std::map<u32, u16> entries;
        std::string error;
    };
    const std::vector<Row> rows = {
        {0x73, 8, 512, 16, kNone, {{5, 3}}, ""},
        {0xb6, 8, 512, 16, kNone, {{5, 3}}, ""},
        {0x73, 8, 512, 16, 2, {{5, 3}, {2, 3}}, ""},
        {0x73, 8, 2048, 64, kNone, {{0, 3}}, ""},
        {0x73, 8, 2048, 64, 62, {{0, 3}, {62, 3}}, ""},
        {0x73, 8, 2048, 64, 63, {{0, 3}}, "553 394 ..\\BBMgr_QualcommMPF_21 BB Mark position 63 is outside the spare area (0 to 62)."},
        {0x73, 16, 1024, 32, kNone, {{0, 1}}, ""},
        {0x73, 16, 1024, 32, 10, {{0, 1}, {5, 1}}, ""},
        {0xb6, 16, 1024, 32, 10, {{0, 1}, {10, 1}}, ""},
        {0x73, 16, 1024, 32, 63, {{0, 1}, {31, 1}}, ""},
        {0x73, 16, 1024, 32, 64, {{0, 1}}, "553 394 ..\\BBMgr_QualcommMPF_21 BB Mark position 64 is outside the spare area (0 to 63)."},
        {0xb6, 16, 1024, 32, 32, {{0, 1}}, "553 323 ..\\BBMgr_WK_Q500_04 BB Mark position 32 is outside the spare area (0 to 31)."},
        {0x73, 16, 4096, 128, 126, {{0, 1}}, "553 394 ..\\BBMgr_QualcommMPF_21 BB Mark position 126 is outside the spare area (0 to 125)."},
        {0xb6, 16, 4096, 128, 63, {{0, 1}}, "553 323 ..\\BBMgr_WK_Q500_04 BB Mark position 63 is outside the spare area (0 to 62)."},
        {0x73, 32, 1024, 32, kNone, {}, "553 392 ..\\BBMgr_QualcommMPF_21 device data width specified niether 16 nor 8!?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " bus " + std::to_string(row.wordBits) + " position " +
                     std::to_string(row.position));
        host().ClearRecords();
        host().ClearSetting("BB Mark position");
        Set(qmp21test::Settings({{0, 9, 4}}, 0));
        if (row.position != kNone)
            host().SetSetting("BB Mark position", row.position);
        BadBlockMgr* mgr = Make(row.id, row.wordBits, row.mainWords, row.spareWords);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
        const u16* pattern = mgr->GetSpecialBBmark();
        ASSERT_NE(pattern, nullptr);
        for (u32 i = 0; i < 64; ++i) {
            const auto it = row.entries.find(i);
            const u16 want = i == 63 ? 15 : it != row.entries.end() ? it->second : 0;
            EXPECT_EQ(pattern[i], want) << "entry " << i;
        }
        EXPECT_EQ(ErrorTexts(), row.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.error});
        delete mgr;
    }
}

// v2.1, a header of three blocks, Start 10, End 30, Length 5, DUT 1 with bad
// block 11: logical 10-12 keep blocks 7-9 (never selected), 13-17 go to the
// good blocks from 10; only 13-17 stay selected.
TEST_F(Qmp21EfsTest, V21HeaderBlocksAndDataBlocks)
{
    Set(qmp21test::Settings({{10, 30, 5}}, 3));
    BadBlockMgr* mgr = Make(0x73);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {11}, {}, {}}}));
    EXPECT_EQ(Dut(mgr, 0, 10, 18), (std::vector<u32>{7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(Dut(mgr, 1, 10, 18), (std::vector<u32>{7, 8, 9, 10, 12, 13, 14, 15}));
    EXPECT_EQ(Selected(), (std::set<u32>{13, 14, 15, 16, 17}));
    EXPECT_EQ(Translate(mgr, 9)[0], kNone);
    EXPECT_TRUE(ErrorTexts().empty());
    delete mgr;
}

// Welkram partition 0, kept as it is: Start 0, End 7, no header, DUT 0 with
// bad block 3: logical 0-6 to 0, 1, 2, none, 4, 5, 6; 7 (End) none. A
// partition 0 with Start -1 is unused: no entry, nothing selected.
TEST_F(Qmp21EfsTest, WelkramFirstPartitionOneToOne)
{
    Set(qmp21test::Settings({{0, 7, 8}, {10, 19, 4}}, 0));
    BadBlockMgr* mgr = Make(0xb6);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{3}, {}, {}, {}}}));
    EXPECT_EQ(Dut(mgr, 0, 0, 8), (std::vector<u32>{0, 1, 2, kNone, 4, 5, 6, kNone}));
    EXPECT_EQ(Dut(mgr, 1, 0, 8), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, kNone}));
    EXPECT_TRUE(ErrorTexts().empty());
    delete mgr;

    host().ClearRecords();
    host().SelectAllBlocks(qmptest::kBlocks);
    Set(qmp21test::Settings({{kNone, 5, 3}, {10, 19, 4}}, 0));
    mgr = Make(0xb6);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
    for (u32 l = 0; l < 10; ++l)
        EXPECT_EQ(Translate(mgr, l)[0], kNone) << l;
    EXPECT_EQ(Selected(), (std::set<u32>{10, 11, 12, 13}));
    EXPECT_TRUE(ErrorTexts().empty());
    delete mgr;
}

// "QMP Max Partitions" 3: the settings of partitions 0, 1 and 2 are asked
// for, and none of partition 3.
TEST_F(Qmp21EfsTest, CountBoundsTheSettingsRead)
{
    Set(qmp21test::Settings({{0, 9, 4}, {10, 19, 4}, {20, 29, 4}, {30, 39, 4}}, 0, 3));
    BadBlockMgr* mgr = Make(0x73);
    ASSERT_NE(mgr, nullptr);
    const std::set<std::string>& asked = host().SettingsAsked();
    for (int i = 0; i < 4; ++i)
        for (const char* kind : {"Start", "End", "Length"}) {
            const std::string name = "QMP Partition " + std::to_string(i) + " " + kind;
            EXPECT_EQ(asked.count(name), i < 3 ? 1u : 0u) << name;
        }
    EXPECT_EQ(asked.count("QMP Partition 16 Start"), 0u);
    delete mgr;
}

// EFS defaults (code 900, FS 1023 on both, padding 123): the gap 900-1022
// off list 1 and without a place; DUT 0 with bad block 5 holds code block 899
// at 900, FS block 1023 at 1023.
TEST_F(Qmp21EfsTest, EfsDefaults)
{
    for (u32 id : {0x9u, 0x38u, 0x2bu}) {
        SCOPED_TRACE(id);
        host().ClearRecords();
        host().SelectAllBlocks(qmptest::kBlocks);
        BadBlockMgr* mgr = Make(id);
        ASSERT_NE(mgr, nullptr);
        EXPECT_FALSE(PowerUp(mgr, {{{5}, {}, {}, {}}}));
        std::set<u32> selected;
        for (u32 b = 0; b < qmptest::kBlocks; ++b)
            if (b < 900 || b >= 1023)
                selected.insert(b);
        EXPECT_EQ(Selected(), selected);
        EXPECT_EQ(Translate(mgr, 4)[0], 4u);
        EXPECT_EQ(Translate(mgr, 5)[0], 6u);
        EXPECT_EQ(Translate(mgr, 899)[0], 900u);
        EXPECT_EQ(Translate(mgr, 899)[1], 899u);
        EXPECT_EQ(Translate(mgr, 1023)[0], 1023u);
        EXPECT_EQ(Translate(mgr, 4015)[1], 4015u);
        if (id != 0x2b) {
            EXPECT_EQ(Translate(mgr, 900)[1], kNone);
        }
        EXPECT_EQ(Translate(mgr, 1022)[0], kNone);
        EXPECT_TRUE(ErrorTexts().empty());
        delete mgr;
    }
}

// 0x2b with code 10, FS 14 on both (padding 4) and bad block 3: logical 0-2
// to 0-2, 3-9 to 4-10, the gap 10-12 to 11-13, 13 no place and off the erase
// list, FS 14 to 14.
TEST_F(Qmp21EfsTest, SkipEfsGap)
{
    Set({{"EFS: Boot/Code Partition Size", 10}, {"EFS: Image Start block", 14}, {"EFS: Device Start block", 14}});
    BadBlockMgr* mgr = Make(0x2b);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{3}, {}, {}, {}}}));
    EXPECT_EQ(Dut(mgr, 0, 0, 15), (std::vector<u32>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, kNone, 14}));
    EXPECT_EQ(host().SelectChanges(0), (std::vector<std::pair<u32, bool>>{{13, false}}));
    EXPECT_FALSE(host().BlockSelectGet(0, 13));
    EXPECT_TRUE(ErrorTexts().empty());
    delete mgr;
}

// The host without memory: each map (and the pattern) raises its error, the
// scheme maps and translates nothing, and returns what it took.
TEST_F(Qmp21EfsTest, NoMemoryForTheMaps)
{
    struct Row {
        u32 id;
        std::string error;
    };
    const std::vector<Row> rows = {
        {0x73, "553 255 ..\\BBMgr_QualcommMPF_21 Not Enough Available Memory."},
        {0xb6, "553 246 ..\\BBMgr_WK_Q500_04 Not Enough Available Memory."},
        {0x9, "553 131 ..\\BBMgr_QualcommEFS Not Enough Available Memory."},
        {0x38, "553 131 ..\\BBMgr_QualcommEFS Not Enough Available Memory."},
        {0x2b, "553 137 ..\\BBMgr_QualcommSkipEFS Not Enough Available Memory."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        host().ClearRecords();
        Set(qmp21test::Settings({{0, 9, 4}}, 0));
        Set({{"EFS: Boot/Code Partition Size", 4}, {"EFS: Image Start block", 6}, {"EFS: Device Start block", 8}});
        host().FailMemAllocFrom(1);
        BadBlockMgr* mgr = Make(row.id);
        ASSERT_NE(mgr, nullptr);
        PowerUp(mgr, {{{1}, {}, {}, {}}});
        for (u32 l = 0; l < 10; ++l)
            EXPECT_EQ(Translate(mgr, l), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
        // After the framework's own (its lists), one per DUT's map.
        const std::vector<std::string> errors = ErrorTexts();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), row.error), 4);
        host().FailMemAllocFrom(0);
        delete mgr;
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// The fuzz harness on seeded random inputs: random settings and bad blocks
// for all five schemes, the property of Qmp21EfsHarness.h kept.
TEST(Qmp21EfsSeeded, RandomSettingsKeepTheProperty)
{
    sim::Programmer prog;
    std::mt19937 rng(20);
    for (int run = 0; run < 1000; ++run) {
        std::vector<uint8_t> data(40 + rng() % 200);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(rng());
        const std::string fault = qmp21efs_harness::Run(prog.host(), data.data(), data.size());
        ASSERT_EQ(fault, "") << "run " << run;
    }
}

}  // namespace qmp21_efs
