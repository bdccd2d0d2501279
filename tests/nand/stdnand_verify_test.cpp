// Verify and read end to end: an image in place on four sockets with their
// own factory bad blocks, planned bit flips, on the software path (standard
// FPGA) and on the state machine (accelerated FPGA).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/VerifyFixture.h"

namespace stdnand_verify {

using testsupport::kBlockBytes;
using testsupport::kPageBytes;
using testsupport::kPageWords;
using testsupport::Path;
using testsupport::VerifyRig;
using Op = AlgorithmTypes::DEV_OP_E;

const std::array<std::set<u32>, 4> kBad = {{{1}, {0 + 2, 5}, {}, {3, 4}}};

u32 Addr(u32 block, u32 page) { return (block << 12) | page; }

class Verify : public VerifyRig, public ::testing::WithParamInterface<Path> {
protected:
    void Start(u32 allowance = 0)
    {
        if (allowance != 0)
            host().SetSetting("Error bits allowed in one page", allowance);
        StartEngine(GetParam(), 6, kBad);
        PlaceImage();
    }
};

TEST_P(Verify, ImageInPlacePassesWithoutReports)
{
    Start();
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(ViolationsTotal(), 0u);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
}

// Bit flips at and just above the page allowance, on one DUT.
struct FlipCase {
    const char* name;
    u32 allowance;
    u16 bits;  // flipped in one word
    bool fails;
};

const FlipCase kFlipCases[] = {
    {"ExactNoFlip", 0, 0x0000, false},  {"ExactOneBit", 0, 0x0001, true},
    {"TwoAllowedTwoBits", 2, 0x0003, false}, {"TwoAllowedThreeBits", 2, 0x0007, true},
    {"FourAllowedFourBits", 4, 0x0F00, false}, {"FourAllowedFiveBits", 4, 0x1F00, true},
};

TEST_P(Verify, StopAnswerEndsWithVerifyFail)
{
    Start();
    Flip(0, 1, 2, 3, 0x0010);
    Flip(1, 4, 0, 0, 0x0010);
    host().SetFailAnswer(false);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_VERIFY_FAIL));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x01);
    EXPECT_EQ(reports[0].address, Addr(1, 2));
}

// Allowance 2: DUT 1 with 2 bits passes silently, DUT 3 with 3 is reported
// once, and nothing is said of DUT 1 (socket 3).
TEST_P(Verify, AllowanceTwoPassesTwoBitsAndReportsThree)
{
    Start(2);
    Flip(1, 2, 4, 50, 0x0003);
    Flip(3, 2, 4, 60, 0x0007);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x08);
    EXPECT_EQ(LogCount("Skt3"), 0u);
    EXPECT_EQ(LogCount("fail Skt1 (3 bit-errors)"), 1u);
    if (GetParam() == Path::Software) {
        EXPECT_EQ(LogCount("Dut#3 found ErrorBits#3 till byte#60 (in one page), block=#2, page=#4"), 1u);
    }
}

// Per-DUT data are compared word by word: a DUT that fails at word 10 is
// reported once, at word 10, and another DUT's later mismatch names only it.
TEST_P(Verify, PerDutPageReportsEachFailingDutOnceAtItsWord)
{
    Start();
    scheme().perDutPages[{2, 4}] = 0x0F;
    Flip(0, 2, 4, 10, 0x0100);
    Flip(2, 2, 4, 20, 0x0001);
    Flip(2, 2, 4, 30, 0x0001);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dutMask, 0x01);
    EXPECT_EQ(reports[0].address, Addr(2, 4) + 10);
    EXPECT_EQ(reports[1].dutMask, 0x04);
    EXPECT_EQ(reports[1].address, Addr(2, 4) + 20);
}

// The same with an allowance and the host keeping the failed socket in the
// gang: the failed DUT is still not reported again.
TEST_P(Verify, PerDutFailureWithAllowanceIsReportedOnce)
{
    Start(1);
    host().SetDropFailedSockets(false);
    scheme().perDutPages[{2, 4}] = 0x0F;
    Flip(0, 2, 4, 10, 0x0003);
    Flip(0, 2, 4, 15, 0x0001);
    Flip(2, 2, 4, 20, 0x0001);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x01);
    EXPECT_EQ(reports[0].address, Addr(2, 4) + 10);
    EXPECT_EQ(LogCount("Dut#0 found ErrorBits#2 till byte#10 (in one page), block=#2, page =#4"), 1u);
}

// A per-DUT page whose pointers exist for DUTs 0 and 3 only compares them.
TEST_P(Verify, PerDutPageWithoutDataLeavesDutsOut)
{
    Start();
    scheme().perDutPages[{1, 0}] = 0x09;
    Flip(1, 1, 0, 0, 0xFFFF);
    Flip(3, 1, 0, 5, 0x0001);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x08);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x7);
}

// The last page of a block fails on one DUT; with the host keeping it in the
// gang the failure is reported once (not again at the next block's first
// page), and a shared page after a per-DUT page is not judged twice.
TEST_P(Verify, EachMismatchIsReportedOnce)
{
    Start();
    host().SetDropFailedSockets(false);
    Flip(1, 2, 63, 9, 0x0200);
    scheme().perDutPages[{4, 6}] = 0x0F;
    Flip(3, 4, 5, 9, 0x0200);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].dutMask, 0x02);
    EXPECT_EQ(reports[0].address, Addr(2, 63));
    EXPECT_EQ(reports[1].dutMask, 0x08);
    EXPECT_EQ(reports[1].address, Addr(4, 5));
}

// "Verify Level" 50: the state machine verifies the first 32 pages of each
// block; the software path verifies every page.
TEST_P(Verify, VerifyLevelFiftyOnTheStateMachineChecksTheFirstHalf)
{
    host().SetSetting("Verify Level", 50);
    Start();
    Flip(0, 1, 31, 0, 0x0001);
    Flip(2, 1, 32, 0, 0x0001);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    if (GetParam() == Path::StateMachine) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].address, Addr(1, 31));
        EXPECT_TRUE(testsupport::DebugHas("StdNand::Verify_SM() - Verifying 32 device pages per device block\n"));
    } else {
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].address, Addr(1, 32));
    }
}

// On-chip ECC blocks leave the spare area out.
TEST_P(Verify, SpareAreaOfOnChipEccBlocksIsLeftOut)
{
    Start();
    A::m_bHardwareECC(n()) = 1;
    Flip(0, 1, 3, kPageWords - 1, 0x0001);
    Flip(1, 1, 3, 1023, 0x0001);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x02);
}

// "Verify After Programming" in the verify step of a program job: the state
// machine compared every page it programmed, so its separate verify is
// skipped; with free pages left out (never compared) it runs. The software
// path always verifies.
struct AfterProgCase {
    const char* name;
    bool skipFree;
};

TEST_P(Verify, VerifyAfterProgrammingSkipsOnlyComparedPages)
{
    for (const AfterProgCase c : {AfterProgCase{"AllCompared", false}, AfterProgCase{"FreePagesLeftOut", true}}) {
        SCOPED_TRACE(c.name);
        if (n_ == nullptr)
            Start();
        host().ClearRecords();
        A::m_bVerifyAfterProg(n()) = 1;
        A::m_bSkipFreePages(n()) = c.skipFree ? 1 : 0;
        host().currentOp_ = 10;
        host().SetDropFailedSockets(false);
        prog.nand(3).ClearFaults();
        Flip(3, 5, 9, 9, 0x0001);
        EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
        const bool skipped = GetParam() == Path::StateMachine && !c.skipFree;
        EXPECT_EQ(Reports(AlgorithmTypes::VERIFY).size(), skipped ? 0u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Verify, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

class VerifyFlips : public VerifyRig, public ::testing::WithParamInterface<std::tuple<Path, FlipCase>> {};

TEST_P(VerifyFlips, BitFlipsAtAndAboveThePageAllowance)
{
    const FlipCase& c = std::get<1>(GetParam());
    if (c.allowance != 0)
        host().SetSetting("Error bits allowed in one page", c.allowance);
    StartEngine(std::get<0>(GetParam()), 6, kBad);
    PlaceImage();
    if (c.bits != 0)
        Flip(2, 3, 7, 100, c.bits);
    host().SetFailAnswer(true);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    if (!c.fails) {
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dutMask, 0x04);
    EXPECT_EQ(reports[0].address, Addr(3, 7));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xB);  // the host dropped socket 2
}

INSTANTIATE_TEST_SUITE_P(Table, VerifyFlips,
                         ::testing::Combine(::testing::Values(Path::Software, Path::StateMachine),
                                            ::testing::ValuesIn(kFlipCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Path, FlipCase>>& i) {
                             return std::string(testsupport::PathName(std::get<0>(i.param))) +
                                    std::get<1>(i.param).name;
                         });

// --- block budget ----------------------------------------------------------------------

class VerifyBudget : public VerifyRig {};

struct BudgetCase {
    const char* name;
    u16 page0;
    u16 page1;
    bool fails;
};

// Page allowance 4, block budget 5.
const BudgetCase kBudgetCases[] = {
    {"ThreeAndTwoFitTheBudget", 0x0007, 0x0003, false},
    {"ThreeAndThreePassTheBudget", 0x0007, 0x0007, true},
};

class VerifyBudgetTable : public VerifyRig, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(VerifyBudgetTable, StateMachineChargesEachPageOnceAgainstTheBlockBudget)
{
    const BudgetCase& c = GetParam();
    host().SetSetting("Error bits allowed in one page", 4);
    StartEngine(Path::StateMachine, 3, {});
    PlaceImage();
    scheme().perBlock = 5;
    Flip(1, 2, 0, 10, c.page0);
    Flip(1, 2, 1, 10, c.page1);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    const auto reports = Reports(AlgorithmTypes::VERIFY);
    EXPECT_EQ(A::m_ErrBitsLeftInBlock(n())[1], 0);
    if (!c.fails) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].address, Addr(2, 1));
    EXPECT_EQ(LogCount("Verify blk 2 page 1 - fail Skt3 (3 bit-errors, only 2 bit-errors left allowed in this "
                       "block)"),
              1u);
}

INSTANTIATE_TEST_SUITE_P(Table, VerifyBudgetTable, ::testing::ValuesIn(kBudgetCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& i) { return std::string(i.param.name); });

TEST_F(VerifyBudget, SoftwarePathRefusesASchemeBudgetAndVerifiesOn)
{
    host().SetSetting("Error bits allowed in one page", 4);
    StartEngine(Path::Software, 3, {});
    PlaceImage();
    scheme().perBlock = 100;
    Flip(1, 2, 0, 10, 0x0007);
    Flip(1, 2, 1, 10, 0x0007);
    EXPECT_EQ(VerifyAll(), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports(AlgorithmTypes::VERIFY).empty());
    size_t raised = 0;
    for (const sim::RaisedError& e : host().Errors())
        raised += e.code == 552 && e.line == 8372 && e.msg == "TotallyErrorBitsAllowedInBlock not supported on KBX";
    EXPECT_EQ(raised, 3u);
}

// --- read --------------------------------------------------------------------------------

class Read : public VerifyRig, public ::testing::WithParamInterface<Path> {
protected:
    // Only DUT d active and selected for single-socket reads.
    void SelectReadDut(int d)
    {
        for (int k = 0; k < 4; ++k)
            host().SocketStateSet(k == d ? SOCKET_STATE_ON : SOCKET_STATE_OFF, static_cast<u32>(4 - k));
        prog.fpga().SetReg(6, (prog.fpga().Reg(6) & ~0x300u) | (static_cast<u32>(d) << 8));
    }
};

TEST_P(Read, ReturnsTheImageOfEverySocketExactly)
{
    StartEngine(GetParam(), 6, kBad);
    PlaceImage();
    const std::vector<u8> expected = image_;
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        std::fill(image_.begin(), image_.end(), 0);
        SelectReadDut(d);
        ImagePageInfo info = Window(0, 6);
        EXPECT_EQ(n().Read(info), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(image_ == expected);
        EXPECT_EQ(A::m_bReadDone(n()), 1);
    }
    EXPECT_EQ(ViolationsTotal(), 0u);
}

// Logical blocks that a DUT has no good block for are not read there, and
// nothing is addressed past the device.
TEST_P(Read, NeverAddressesPastTheDevice)
{
    StartEngine(GetParam(), 4096, {{{}, {100, 200}, {}, {}}});
    scheme().readBlocks = 4096;
    BuildImage(4);
    image_.assign(static_cast<size_t>(4) * kBlockBytes, 0x5A);
    for (u32 p = 0; p < 64; ++p) {
        prog.nand(1).Preload(4092, p, ImagePage(4090, p));
        prog.nand(1).Preload(4093, p, ImagePage(4091, p));
        prog.nand(1).Preload(4094, p, ImagePage(4092, p));
        prog.nand(1).Preload(4095, p, ImagePage(4093, p));
    }
    SelectReadDut(1);
    ImagePageInfo info{};
    info.beg_data_p = image_.data();
    info.end_data_p = image_.data() + image_.size() - 1;
    info.data_offset = 4092 * kBlockBytes;
    info.first_blk = 4092;
    info.num_blks = 10;  // past the scheme's read range
    info.kind = IMAGE_KIND_MEMORY;
    EXPECT_EQ(n().Read(info), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(prog.nand(1).ViolationCount(sim::NandViolationKind::RowPastDevice), 0u);
    EXPECT_EQ(ViolationsTotal(), 0u);
    // Logical 4092 and 4093 are physical 4094 and 4095; 4094 and 4095 have
    // no block and keep the window's contents.
    for (u32 w = 0; w < kPageWords; ++w) {
        EXPECT_EQ(BusWordGet(&image_[2 * w]), testsupport::VerifyImageWord(4092, 0, w));
        EXPECT_EQ(BusWordGet(&image_[kBlockBytes + 2 * w]), testsupport::VerifyImageWord(4093, 0, w));
    }
    EXPECT_EQ(image_[2 * kBlockBytes], 0x5A);
    EXPECT_EQ(image_[4 * kBlockBytes - 1], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Paths, Read, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

}  // namespace stdnand_verify
