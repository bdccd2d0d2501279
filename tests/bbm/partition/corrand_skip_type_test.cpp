// "Mixed style Multiple Partition" (0xcb) at the scheme's interface: the
// host's selection and the budgets per length setting, the bus-width
// warning, the walk per DUT (entry by entry), the budget failures with their
// lines and reports, refused lengths, the host out of memory, the
// destructor.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "bbm/partition/BBMgr_CorrandSkipType.h"

namespace corrand_skip {

const char kFile[] = "..\\BBMgr_CorrandSkipType";
const char kWarning[] =
    "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit "
    "mode.\n";
const u32 kAbsent = 0xFFFFFFFEu;  // the setting left out (0xFFFFFFFF is a value of its own)

class CorrandTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        host().SelectAllBlocks(4096);
    }
    BBMgr_CorrandSkipType* Create(u32 length, u32 imageBlocks = 4096, u32 wordBits = 16, u32 badMax = 80)
    {
        host().SetSetting("Bad block handling type", 0xcb);
        if (length != kAbsent)
            host().SetSetting("Corrand FileSystem Partition Length", length);
        else
            host().ClearSetting("Corrand FileSystem Partition Length");
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), imageBlocks);
        p.dev_word_bits = wordBits;
        p.blk_bad_max = badMax;
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr != nullptr)
            mgr->Initialize();
        return static_cast<BBMgr_CorrandSkipType*>(mgr);
    }
    bool Warned()
    {
        for (const std::string& l : host().EventLog())
            if (l == kWarning)
                return true;
        return false;
    }
};

std::set<u32> Range(u32 from, u32 to)
{
    std::set<u32> s;
    for (u32 b = from; b < to; ++b)
        s.insert(b);
    return s;
}

// Per length: the file-system length, its budget (the spare blocks below
// 20 of them, else 80 but never more than the spare blocks) and blocks
// 0 .. length + 3 selected, with one commit.
TEST_F(CorrandTest, SelectionAndBudgetPerLength)
{
    struct Row {
        u32 setting;
        u32 length;
        u32 budget;
    };
    const Row rows[] = {
        {kAbsent, 4008, 80},  // the default: 4096 - 80 - 8
        {4070, 4070, 18},     // 18 spare
        {4088, 4088, 0},      // none spare
        {4000, 4000, 80},     // 88 spare
        {4060, 4060, 28},     // 28 spare: more than 20, fewer than 80
        {4068, 4068, 20},
        {0, 0, 80},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.setting);
        host().ClearRecords();
        host().SelectAllBlocks(4096);
        BBMgr_CorrandSkipType* mgr = Create(r.setting, 100);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(mgr->PartLength(0), 4u);
        EXPECT_EQ(mgr->PartMaxBad(0), 4u);
        EXPECT_EQ(mgr->PartLength(1), r.length);
        EXPECT_EQ(mgr->PartMaxBad(1), r.budget);
        EXPECT_EQ(Selected(), Range(0, r.length + 4));
        EXPECT_EQ(host().Commits(), 1u);
        EXPECT_EQ(mgr->NumBlocksProgGet(), 100u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 100u);
        EXPECT_TRUE(Warned());
        mgr->DeleteObj();
    }
}

// Program count min(device, image); the warning only on a 16-bit bus; the
// debug lines.
TEST_F(CorrandTest, CountWarningAndDebugLines)
{
    for (u32 image : {4096u, 5000u, 7u}) {
        host().ClearRecords();
        BBMgr_CorrandSkipType* mgr = Create(kAbsent, image, 8);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), image < 4096 ? image : 4096u);
        EXPECT_FALSE(Warned());
        mgr->DeleteObj();
    }
    sim::Ose::ClearDebug();
    BBMgr_CorrandSkipType* mgr = Create(kAbsent);
    ASSERT_NE(mgr, nullptr);
    const std::string debug = bbmtest::DebugText();
    EXPECT_NE(debug.find("BBMgr_CorrandSkipType: construct\n"), std::string::npos) << debug;
    const std::string built = "*******StdNand was built at ";
    const size_t at = debug.find(built);
    ASSERT_NE(at, std::string::npos) << debug;
    // hh:mm:ss, then the stars.
    EXPECT_EQ(debug.substr(at + built.size() + 8, 20), "*******************\n");
    mgr->DeleteObj();
    EXPECT_NE(bbmtest::DebugText().find("BBMgr_CorrandSkipType: dtor\n"), std::string::npos);
}

// The walk worked out by hand, per DUT: bad 2 and 5 on DUT 0; bad 8 on
// DUT 1; bad 1-4 on DUT 2 (the boot partition full); bad 100 and 4095 on
// DUT 3, so that its last logical blocks have no block in the device.
TEST_F(CorrandTest, TranslationPerDut)
{
    BBMgr_CorrandSkipType* mgr = Create(kAbsent);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{2, 5}, {8}, {1, 2, 3, 4}, {100, 4095}}}));
    const u32 no = 0xFFFFFFFFu;
    struct Case {
        u32 logical;
        u32 phys[4];
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 1, 5, 1}},
        {2, {3, 2, 6, 2}},
        {3, {4, 3, 7, 3}},
        {4, {8, 9, 8, 8}},
        {5, {9, 10, 9, 9}},
        {95, {99, 100, 99, 99}},
        {96, {100, 101, 100, 101}},
        {4011, {4015, 4016, 4015, 4016}},
        {4090, {4094, 4095, 4094, no}},
        {4091, {4095, no, 4095, no}},
        {4092, {no, no, no, no}},
        {4095, {no, no, no, no}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        u32 phys[4] = {};
        mgr->BlockNumTranslate(c.logical, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], c.phys[d]) << "DUT " << d;
    }
    EXPECT_EQ(mgr->PartBadCount(0, 0), 2u);
    EXPECT_EQ(mgr->PartBadCount(1, 1), 1u);
    EXPECT_EQ(mgr->PartBadCount(2, 0), 4u);
    EXPECT_EQ(mgr->PartBadCount(3, 1), 2u);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(host().FailReports().empty());
    mgr->DeleteObj();
}

// Budget failures: five bad blocks in 0-7 on DUT 3 ("partition 0 on skt 1",
// mask 0x08), not four; one more file-system bad block than the 28 spare
// blocks on DUT 1 ("partition 1 on skt 3", mask 0x02), not 28; both kinds on
// two DUTs with 18 spare. A stop answer makes the power-up fail; the maps
// are built either way.
TEST_F(CorrandTest, BudgetFailuresAndTheStopAnswer)
{
    std::vector<u32> fs29, fs28;
    for (u32 b = 200; b < 229; ++b)
        fs29.push_back(b);
    fs28.assign(fs29.begin(), fs29.end() - 1);
    struct Row {
        u32 setting;
        std::array<std::vector<u32>, 4> bad;
        std::vector<std::string> lines;
        std::vector<u8> masks;
    };
    const Row rows[] = {
        {kAbsent, {{{}, {}, {}, {1, 2, 3, 4, 5}}}, {"Not enough blocks in partition 0 on skt 1 \n"}, {0x08}},
        {kAbsent, {{{}, {}, {}, {1, 2, 3, 4}}}, {}, {}},
        {4060, {{{}, fs29, {}, {}}}, {"Not enough blocks in partition 1 on skt 3 \n"}, {0x02}},
        {4060, {{{}, fs28, {}, {}}}, {}, {}},
        {4070, {{{3, 4, 5, 6, 7}, fs28, {}, {}}},
         {"Not enough blocks in partition 0 on skt 4 \n", "Not enough blocks in partition 1 on skt 3 \n"},
         {0x01, 0x02}},
    };
    for (const Row& r : rows) {
        for (bool goOn : {true, false}) {
            SCOPED_TRACE(r.lines.empty() ? std::string("none") : r.lines[0]);
            host().ClearRecords();
                host().SetFailAnswer(goOn);
            BBMgr_CorrandSkipType* mgr = Create(r.setting);
            ASSERT_NE(mgr, nullptr);
            EXPECT_EQ(PowerUp(mgr, r.bad), !goOn && !r.lines.empty());
            std::vector<std::string> lines;
            for (const std::string& l : host().EventLog())
                if (l.rfind("Not enough", 0) == 0)
                    lines.push_back(l);
            EXPECT_EQ(lines, r.lines);
            std::vector<u8> masks;
            for (const sim::FailReport& f : host().FailReports()) {
                masks.push_back(f.dutMask);
                EXPECT_EQ(f.op, AlgorithmTypes::READ);
                EXPECT_EQ(f.address, 0u);
                EXPECT_EQ(f.data, 1u);
            }
            EXPECT_EQ(masks, r.masks);
            // DUT 0's map is built whatever the other DUTs did.
            u32 phys[4] = {};
            mgr->BlockNumTranslate(4, phys);
            EXPECT_NE(phys[0], 0xFFFFFFFFu);
            mgr->DeleteObj();
        }
    }
    host().SetFailAnswer(true);
}

// Lengths that do not fit from block 8 to the device end: the error, no
// block selected, nothing to program, no map.
TEST_F(CorrandTest, RefusedLengths)
{
    const std::string e = "553 110 " + std::string(kFile) + " Corrand FileSystem Partition Length ";
    struct Row {
        u32 setting;
        u32 badMax;
        std::string error;
    };
    const Row rows[] = {
        {4089, 80, e + "4089 does not fit the 4088 blocks from block 8 to the device end."},
        {0xFFFFFFFFu, 80, e + "4294967295 does not fit the 4088 blocks from block 8 to the device end."},
        {0x80000000u, 80, e + "2147483648 does not fit the 4088 blocks from block 8 to the device end."},
        {kAbsent, 4090, e + "-2 does not fit the 4088 blocks from block 8 to the device end."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.error);
        host().ClearRecords();
        host().SelectAllBlocks(4096);
        const size_t live = host().LiveAllocations();
        BBMgr_CorrandSkipType* mgr = Create(r.setting, 4096, 16, r.badMax);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{r.error});
        EXPECT_TRUE(Selected().empty());
        EXPECT_EQ(mgr->NumBlocksProgGet(), 0u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), 0u);
        EXPECT_FALSE(PowerUp(mgr, {{{3}, {}, {}, {}}}));
        u32 phys[4] = {};
        mgr->BlockNumTranslate(0, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], 0xFFFFFFFFu);
        EXPECT_TRUE(host().FailReports().empty());
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), live);
    }
}

// The host without memory for the maps: each raised, no block translated;
// the maps of a good run go back to the host with the object.
TEST_F(CorrandTest, NoMemoryForTheMapsAndTheMapsFreed)
{
    const size_t live = host().LiveAllocations();
    host().SetSetting("Bad block handling type", 0xcb);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().FailMemAllocFrom(1);
    mgr->Initialize();
    host().FailMemAllocFrom(0);
    const std::vector<std::string> want(4, "553 111 " + std::string(kFile) + " Not Enough Available Memory.");
    const std::vector<std::string> got = ErrorTexts();
    // The framework's own lists may fail first.
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.end() - want.size(), got.end()), want);
    u32 phys[4] = {};
    mgr->BlockNumTranslate(0, phys);
    for (u32 d = 0; d < 4; ++d)
        EXPECT_EQ(phys[d], 0xFFFFFFFFu);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), live);

    BBMgr_CorrandSkipType* good = Create(kAbsent);
    ASSERT_NE(good, nullptr);
    EXPECT_GE(host().LiveAllocations(), live + 4);
    good->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), live);
}

}  // namespace corrand_skip
