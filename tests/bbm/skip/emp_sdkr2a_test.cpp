// "EMP File System for SDKR2A" (0x92) at the scheme's interface: the mark
// pattern on each bus width, the refused bus width, no host memory for the
// pattern, the MBBS/IFBS checks after the base checks and the translation
// around a bad IFBS block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkipTestSupport.h"

namespace {

const u32 kCodes = 9;

// Low-order byte ANY (3) at spare words 0, 1 and 5, the end (15) at entry 6;
// the two entries past the end are not part of the list.
const std::vector<u16> kWantListed = {3, 3, 0, 0, 0, 3, 15};

std::vector<u16> Listed(BadBlockMgr* mgr)
{
    const u16* p = mgr->GetSpecialBBmark();
    if (p == nullptr)
        return {};
    return std::vector<u16>(p, p + kWantListed.size());
}

class EmpScheme : public SkipSchemeTest {
protected:
    BadBlockMgr* CreateOnBus(u32 bits)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.dev_word_bits = bits;
        if (bits == 8) {
            p.page_size = 2048;
            p.spare_sz = 64;
        }
        host().ClearRecords();
        return Create(0x92, p);
    }
};

TEST_F(EmpScheme, PatternIsTheSameOnEightAndSixteenBitBuses)
{
    for (u32 bits : {8u, 16u}) {
        BadBlockMgr* mgr = CreateOnBus(bits);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty()) << bits;
        EXPECT_EQ(mgr->HasSpecialBBmark(), 1) << bits;
        EXPECT_EQ(Listed(mgr), kWantListed) << bits;
        EXPECT_EQ(host().MemAllocSizes().back(), kCodes * 2) << bits;
        // A second Initialize keeps the pattern it built.
        const u16* first = mgr->GetSpecialBBmark();
        mgr->Initialize();
        EXPECT_EQ(mgr->GetSpecialBBmark(), first);
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

TEST_F(EmpScheme, OtherBusWidthRaisesLine216AndHandsNoPattern)
{
    BadBlockMgr* mgr = CreateOnBus(32);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 216 ..\\BBMgr_EMP_SDKR2A device\tdata width specified niether 16\tnor\t8!?"});
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Without host memory for the pattern the scheme answers 0, so the engine
// keeps its own factory-mark scan instead of being handed a null pattern.
TEST_F(EmpScheme, NoMemoryForThePatternAnswersNoSpecialMark)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    host().SetSetting("Bad block handling type", 0x92);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    host().FailMemAllocFrom(1);
    mgr->Initialize();
    host().FailMemAllocFrom(0);
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    // The next Initialize builds it.
    mgr->Initialize();
    EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
    EXPECT_EQ(Listed(mgr), kWantListed);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// DUT 2 with bad blocks 1 and 7: one IFBS line naming DUT 3, one READ
// report for that DUT alone with address 0 and data 0; logical 1 goes to
// block 2 there.
TEST_F(EmpScheme, BadIfbsBlockFailsItsDutAndIsSkipped)
{
    BadBlockMgr* mgr = Create(0x92);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    const skiptest::DutBadBlocks bad = {{{}, {5}, {1, 7}, {}}};
    EXPECT_FALSE(PowerUp(mgr, bad));
    std::vector<std::string> own;
    for (const std::string& l : host().EventLog())
        if (l.find("BS block of DUT") != std::string::npos || l.rfind("Block 0", 0) == 0)
            own.push_back(l);
    EXPECT_EQ(own, std::vector<std::string>{"\tIFBS block of DUT3\tis bad\n"});
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x04);
    EXPECT_EQ(host().FailReports()[0].address, 0u);
    EXPECT_EQ(host().FailReports()[0].data, 0);
    u32 phys[4] = {0, 0, 0, 0};
    mgr->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[2], 2u);
    mgr->BlockNumTranslate(6, phys);
    EXPECT_EQ(phys[2], 8u);
    EXPECT_EQ(phys[1], 7u);
    mgr->DeleteObj();
}

// A "stop" answer to the first report ends the power-up, but the walk goes
// on: every listed block 0 and 1 is still reported.
TEST_F(EmpScheme, StopAnswerStillReportsEveryListedBlock)
{
    BadBlockMgr* mgr = Create(0x92);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    host().SetFailAnswer(false);
    const skiptest::DutBadBlocks bad = {{{1}, {}, {}, {1, 9}}};
    EXPECT_TRUE(PowerUp(mgr, bad));
    ASSERT_EQ(host().FailReports().size(), 2u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(host().FailReports()[1].dutMask, 0x8);
    mgr->DeleteObj();
}

}  // namespace
