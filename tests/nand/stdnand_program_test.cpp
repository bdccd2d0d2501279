// Programming images end to end through the simulated programmer, by
// software on the standard FPGA and through the page state machine on the
// accelerated FPGA: device contents, the host's failure reports, the result
// codes, the gang after every exit, free pages and stop requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/ImageFixture.h"

namespace stdnand_program {

using testsupport::Path;
using testsupport::PathName;
using testsupport::ImageTest;
using testsupport::kPages;
using testsupport::StandInScheme;
using A = StdNandTestAccess;
using Pages = std::set<std::pair<u32, u32>>;

const u16 kStatusExpected = 0xC0;  // ready and not write-protected, fail bit clear

// Socket failures of DUT d as the host got them.
struct Report {
    AlgorithmTypes::DEV_OP_E op;
    u8 mask;
    u32 address;
};

// Base of the fixtures below. Tests call Start, then MakeImage, plan faults or scheme pages, run
// Program, and only then read the host's records, the device counters and the active mask. Host
// settings go in before Start, which carries them into the algorithm.
class ProgramPath : public ImageTest {
protected:
    // Brings the programmer up with a fixed set of factory bad blocks, one list per DUT: 1 and 40
    // on DUT 0, 3 and 7 on DUT 1, 0 on DUT 2, and 2, 9 and 11 on DUT 3. Tests that need blocks
    // good on every socket have to choose around these lists.
    void Start(Path kind)
    {
        BootOn(kind);
        FactoryBadBlocks({std::vector<u32>{1, 40}, std::vector<u32>{3, 7}, std::vector<u32>{0}, std::vector<u32>{2, 9, 11}});
        PowerUpState();
        // Drops what the bring-up left in the host's records, so that exact counts such as one
        // failure report belong to the test's own run.
        host().ClearRecords();
    }
    std::vector<Report> Reports()
    {
        std::vector<Report> out;
        for (const sim::FailReport& r : host().FailReports())
            out.push_back({r.op, r.dutMask, r.address});
        return out;
    }
    // Bit d stands for DUT d, so the full gang of four reads 0xF and a gang without DUT 2 reads
    // 0xB.
    u16 Active() { return prog.fpga().ActiveDutMask(); }
};

// --- one planned program failure: path x place x host answer ------------------------

enum class Place { MidBlock, LastPageOfBlock, LastPageOfOperation, AfterDeselectedBlock };

const char* PlaceName(Place p)
{
    switch (p) {
    case Place::MidBlock: return "MidBlock";
    case Place::LastPageOfBlock: return "LastPageOfBlock";
    case Place::LastPageOfOperation: return "LastPageOfOperation";
    case Place::AfterDeselectedBlock: return "BeforeDeselectedBlock";
    }
    return "";
}

struct FailCase {
    Path kind;
    Place place;
    // The host's answer to the failure report: true drops the failed DUT and carries on with the
    // others, false ends the operation with ALG_PROGRAM_FAIL.
    bool goOn;
};

// GoogleTest needs names that are unique within the suite, so all three fields go in; a software
// or state-machine name is followed by, for example, MidBlockGoOn.
std::string FailCaseName(const ::testing::TestParamInfo<FailCase>& i)
{
    return std::string(PathName(i.param.kind)) + PlaceName(i.param.place) + (i.param.goOn ? "GoOn" : "Stop");
}

class OneProgramFailure : public ProgramPath, public ::testing::WithParamInterface<FailCase> {};

// Builds the list of pages the run should program, finds the planned failure in it, and derives
// every expected count and page state from that position. The same arithmetic then serves both
// paths, all four places and both answers.
TEST_P(OneProgramFailure, IsReportedOnceForItsPageAndTheDutGetsNoFurtherProgram)
{
    const FailCase& c = GetParam();
    Start(c.kind);
    const u32 first = 0, num = 4;
    MakeImage(num);
    // The default is a failure in the middle of a block: block 1, page 5 is entry 64 + 5 = 69 of
    // the list, so the failing DUT sees 70 program commands.
    u32 failBlock = 1, failPage = 5;
    std::set<u32> deselected;
    switch (c.place) {
    case Place::MidBlock: break;
    case Place::LastPageOfBlock: failPage = 63; break;
    // The last page of the range, entry 255 of 256. No later page can bring its status to light,
    // so the end of the operation has to judge it; go on and stop give equal program counts here.
    case Place::LastPageOfOperation: failBlock = 3, failPage = 63; break;
    case Place::AfterDeselectedBlock:
        failPage = 63;
        // With block 2 out, the page after 1/63 is 3/0. The failure must still be reported for
        // block 1, although the next block in number is skipped.
        deselected.insert(2);
        break;
    }
    for (u32 b : deselected)
        host().SetBlockSelected(1, b, false);
    const int dut = 2;
    prog.nand(dut).AddFault(sim::NandFault::ProgramFailAt(failBlock, failPage));

    // The pages in the order they are programmed, and where the failure is.
    std::vector<std::pair<u32, u32>> order;
    for (u32 b = first; b < first + num; ++b)
        if (deselected.count(b) == 0)
            for (u32 p = 0; p < kPages; ++p)
                order.push_back({b, p});
    // Index of the failing page in programming order. The search has no end test, so the failing
    // block must be inside the range and selected.
    size_t k = 0;
    while (order[k] != std::make_pair(failBlock, failPage))
        ++k;

    // The answer has to be in place before Program, because the report is raised and answered
    // during the run.
    host().SetFailAnswer(c.goOn);
    const u32 result = Program(first, num);

    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.dutMask, 1u << dut);
    // A program failure address is the block shifted left by 12 with the page in the low bits:
    // block 1, page 5 gives 0x1005.
    EXPECT_EQ(r.address, (failBlock << 12) | failPage);
    // The report carries the status a good page gives, with the fail bit clear, as the expected
    // value.
    EXPECT_EQ(r.data, kStatusExpected);
    EXPECT_TRUE(host().Errors().empty());

    // No program after the failure on the failed DUT; with "go on" the
    // others get the whole image, with "stop" nobody gets more.
    EXPECT_EQ(prog.nand(dut).Counters().programs, k + 1);
    for (int d = 0; d < 4; ++d) {
        // The gang is programmed together, so the other DUTs also get the failing page before
        // anyone can stop. In the MidBlock case they end at 256 programs with go on and at 70 with
        // stop.
        const size_t done = (c.goOn && d != dut) ? order.size() : k + 1;
        if (d != dut) {
            EXPECT_EQ(prog.nand(d).Counters().programs, done) << d;
        }
        for (size_t i = 0; i < order.size(); ++i) {
            const u32 b = order[i].first, p = order[i].second;
            // The failing page counts as a program command on the failed DUT but must not hold
            // data there, so index k is left out for that DUT alone.
            const bool programmed = i < done && !(d == dut && i == k);
            if (programmed) {
                EXPECT_TRUE(HoldsImagePage(d, b, p)) << "DUT " << d << " " << b << "/" << p;
            } else {
                EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " " << b << "/" << p;
            }
        }
        // Deselected blocks are not in the list, so the loop above never looks at them and they
        // need their own check.
        for (u32 b : deselected)
            for (u32 p = 0; p < kPages; ++p)
                EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p));
    }
    if (c.goOn) {
        // With go on, a lost DUT does not turn the result into a failure. It shows only in the
        // report and in the active mask, which stays at 0xB after the operation.
        EXPECT_EQ(result, static_cast<u32>(ALG_PASS));
        EXPECT_EQ(Active(), 0xF & ~(1u << dut));
    } else {
        EXPECT_EQ(result, static_cast<u32>(ALG_PROGRAM_FAIL));
        // A stop puts the failed DUT back, so the gang is complete again for whatever runs next.
        EXPECT_EQ(Active(), 0xF);
    }
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);
    ExpectNoViolations();
}

std::vector<FailCase> AllFailCases()
{
    // Two paths, four places and two answers give 16 cases.
    std::vector<FailCase> v;
    for (Path k : {Path::Software, Path::StateMachine})
        for (Place p : {Place::MidBlock, Place::LastPageOfBlock, Place::LastPageOfOperation, Place::AfterDeselectedBlock})
            for (bool goOn : {true, false})
                v.push_back({k, p, goOn});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Table, OneProgramFailure, ::testing::ValuesIn(AllFailCases()), FailCaseName);

// --- whole images ---------------------------------------------------------------------

class BothPaths : public ProgramPath, public ::testing::WithParamInterface<Path> {};

std::string KindName(const ::testing::TestParamInfo<Path>& i) { return PathName(i.param); }

TEST_P(BothPaths, ProgramsTheImageOnAllFourSocketsAndClearsTheFirstProgramFlag)
{
    Start(GetParam());
    // The image covers blocks 0 to 5 while the run starts at block 1, so a path that began at
    // block 0 would be caught by the blank check below.
    MakeImage(6);
    EXPECT_EQ(Program(1, 5), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        ExpectImage(d, 1, 5);
        for (u32 p = 0; p < kPages; ++p)
            EXPECT_FALSE(prog.nand(d).IsProgrammed(0, p));
        EXPECT_EQ(prog.nand(d).Counters().programs, 5u * kPages);
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(A::m_PowerUpFlags(n()) & 1, 0);
    // Only the software path leaves this flag set after a pass; the state-machine path leaves it
    // at 0.
    EXPECT_EQ(A::m_bProgramPassed(n()), GetParam() == Path::Software ? 1 : 0);
    EXPECT_EQ(Active(), 0xF);
    ExpectNoViolations();
}

TEST_P(BothPaths, StopRequestEndsTheOperationWithStoppedAndProgramsNoFurtherBlock)
{
    Start(GetParam());
    MakeImage(5);
    // The state-machine path asks once before its first block.
    const u32 extra = GetParam() == Path::StateMachine ? 1 : 0;
    // The argument counts the check that is refused: with 3, the first two are allowed and the
    // third says stop. The state-machine path needs 4 to reach the same block.
    host().StopAfterChecks(3 + extra);  // blocks 0 and 1 go, block 2 is refused
    EXPECT_EQ(Program(0, 5), static_cast<u32>(ALG_STOPPED));
    for (int d = 0; d < 4; ++d) {
        ExpectImage(d, 0, 2);
        for (u32 b = 2; b < 5; ++b)
            for (u32 p = 0; p < kPages; ++p)
                EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p));
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(Active(), 0xF);
}

// Page 63 of block 0 is the last one programmed before the refused check, so its status has to be
// evaluated on the way out. The result stays ALG_STOPPED even though a failure was reported.
TEST_P(BothPaths, StatusOfTheLastPageBeforeAStopIsStillJudged)
{
    Start(GetParam());
    MakeImage(3);
    const u32 extra = GetParam() == Path::StateMachine ? 1 : 0;
    host().StopAfterChecks(2 + extra);  // block 0 goes, block 1 is refused
    prog.nand(1).AddFault(sim::NandFault::ProgramFailAt(0, 63));
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_STOPPED));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
    EXPECT_EQ(host().FailReports()[0].address, 63u);
}

TEST_P(BothPaths, StopBeforeTheFirstBlockProgramsNothing)
{
    Start(GetParam());
    MakeImage(2);
    // Refuses the very first check: the one for block 0 on the software path, the extra one ahead
    // of it on the state-machine path.
    host().StopAfterChecks(1);
    EXPECT_EQ(Program(0, 2), static_cast<u32>(ALG_STOPPED));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().programs, 0u);
}

TEST_P(BothPaths, AFailureOnEverySocketWithGoOnLeavesNoSocketAndPassesNothingFurther)
{
    Start(GetParam());
    MakeImage(2);
    // The faults sit on pages 10 to 13, one DUT each, so the gang shrinks by one socket per page
    // and the reports arrive in DUT order.
    for (int d = 0; d < 4; ++d)
        prog.nand(d).AddFault(sim::NandFault::ProgramFailAt(0, static_cast<u32>(10 + d)));
    Program(0, 2);
    ASSERT_EQ(host().FailReports().size(), 4u);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(host().FailReports()[d].dutMask, 1u << d);
        EXPECT_EQ(host().FailReports()[d].address, static_cast<u32>(10 + d));
        // Pages 0 up to the failing one were sent: 11 programs on DUT 0, 14 on DUT 3. Block 1
        // would push these counts higher.
        EXPECT_EQ(prog.nand(d).Counters().programs, static_cast<u64>(11 + d));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BothPaths, ::testing::Values(Path::Software, Path::StateMachine), KindName);

// --- the software path on an FPGA with a state machine ------------------------------------

TEST_F(ProgramPath, SoftwarePathOnTheAcceleratedFpgaJudgesTheStatusByte)
{
    Start(Path::StateMachine);
    A::m_devparms_p(n())->Flags3 |= 0x4;  // this device: software paths only
    MakeImage(2);
    prog.nand(3).AddFault(sim::NandFault::ProgramFailAt(1, 20));
    // An unchanged counter shows that the flag really kept the state machine out, as the failure
    // report alone would look the same on either path.
    const u64 smBefore = prog.fpga().Counters().smPrograms;
    EXPECT_EQ(Program(0, 2), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(prog.fpga().Counters().smPrograms, smBefore);
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x8);
    EXPECT_EQ(host().FailReports()[0].address, (1u << 12) | 20);
    // All of block 0, then pages 0 to 20 of block 1, after which DUT 3 is out.
    EXPECT_EQ(prog.nand(3).Counters().programs, 64u + 21u);
    A::m_devparms_p(n())->Flags3 &= ~0x4u;
}

TEST_F(ProgramPath, APreProgrammedBlockOnTheAcceleratedFpgaIsJudgedByItsStatusByte)
{
    // Pre-programmed blocks always take the software path.
    Start(Path::StateMachine);
    MakeImage(8);
    StandInScheme& s = UseStandIn(8);
    s.preProg = {5};
    // The slot count is set by hand and must match the number of blocks listed in preProg.
    A::m_PreProgSlots(n()) = 1;
    prog.nand(3).AddFault(sim::NandFault::ProgramFailAt(5, 20));
    Program(0, 8);
    ASSERT_GE(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x8);
    EXPECT_EQ(host().FailReports()[0].address, (5u << 12) | 20);
    // Block 5 goes first, so DUT 3 is dropped before the normal range starts and gets nothing
    // beyond pages 0 to 20 of that block.
    EXPECT_EQ(prog.nand(3).Counters().programs, 21u);
}

// --- per-DUT pages -----------------------------------------------------------------------

class PerDutPages : public ProgramPath, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        ProgramPath::SetUp();
        Start(GetParam());
        MakeImage(3);
        s_ = &UseStandIn(3);
    }
    StandInScheme* s_ = nullptr;
};

TEST_P(PerDutPages, APageForDuts0And2IsWrittenWithTheOthersOutAndTheGangComesBack)
{
    // The mask names the DUTs that get the page: 0x5 is DUTs 0 and 2. The 0xF page right after it
    // shows that DUTs 1 and 3 are back in the gang.
    s_->PerDutPage(1, 6, 0x5);
    s_->PerDutPage(1, 7, 0xF);
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        // The two per-DUT pages are excluded because they hold the scheme's data, not the image's.
        ExpectImage(d, 0, 3, Pages{{1, 6}, {1, 7}});
        if (d == 0 || d == 2)
            EXPECT_TRUE(HoldsPerDutPage(d, 1, 6)) << d;
        else
            EXPECT_FALSE(prog.nand(d).IsProgrammed(1, 6)) << d;
        EXPECT_TRUE(HoldsPerDutPage(d, 1, 7)) << d;
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(Active(), 0xF);
    ExpectNoViolations();
}

TEST_P(PerDutPages, ADutTakenOutForTheNextPageIsStillJudgedForItsPage)
{
    // DUT 1 fails page 5; page 6 is for DUTs 0 and 2 only.
    s_->PerDutPage(1, 6, 0x5);
    // DUT 1 has to leave the gang for page 6, so its status for page 5 must be judged before it is
    // switched out, or the failure would be lost.
    prog.nand(1).AddFault(sim::NandFault::ProgramFailAt(1, 5));
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
    EXPECT_EQ(host().FailReports()[0].address, (1u << 12) | 5);
    // Block 0 and pages 0 to 5 of block 1. The mask below is 0xF without bit 1.
    EXPECT_EQ(prog.nand(1).Counters().programs, 64u + 6u);
    EXPECT_EQ(Active(), 0xD);
}

TEST_P(PerDutPages, AFailureOfThePerDutPageItselfIsReportedForThatPage)
{
    s_->PerDutPage(1, 6, 0x5);
    prog.nand(2).AddFault(sim::NandFault::ProgramFailAt(1, 6));
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
    EXPECT_EQ(host().FailReports()[0].address, (1u << 12) | 6);
    EXPECT_EQ(prog.nand(2).Counters().programs, 64u + 7u);
    // DUT 0 gets all 192 pages. DUTs 1 and 3 get 191, since page 6 of block 1 was not meant for
    // them.
    for (int d : {0, 1, 3})
        EXPECT_EQ(prog.nand(d).Counters().programs, 3u * 64u - (d == 0 ? 0u : 1u)) << d;
    EXPECT_EQ(Active(), 0xB);
}

// At the moment of the stop the gang is reduced twice, by the page's mask and by the failed DUT.
// Both reductions have to be undone, so the active mask must read 0xF and the disabled mask 0.
TEST_P(PerDutPages, StopOnThePerDutPageHonoursTheStopAndRestoresTheGang)
{
    s_->PerDutPage(1, 6, 0x5);
    prog.nand(2).AddFault(sim::NandFault::ProgramFailAt(1, 6));
    host().SetFailAnswer(false);
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PROGRAM_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().programs, 64u + (d == 0 || d == 2 ? 7u : 6u)) << d;
    EXPECT_EQ(Active(), 0xF);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);
}

TEST_P(PerDutPages, AFullPerDutPageThatFailsIsReported)
{
    // With mask 0xF no DUT is switched out around the page, and it is the first page of its block;
    // its failure must still be reported at 0x2000.
    s_->PerDutPage(2, 0, 0xF);
    prog.nand(0).AddFault(sim::NandFault::ProgramFailAt(2, 0));
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(host().FailReports()[0].address, 2u << 12);
    EXPECT_EQ(prog.nand(0).Counters().programs, 2u * 64u + 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, PerDutPages, ::testing::Values(Path::Software, Path::StateMachine), KindName);

// --- compare after programming on the state-machine path ------------------------------------

class VerifyAfterProgramming : public ProgramPath {
protected:
    void SetUp() override
    {
        ProgramPath::SetUp();
        // Set before Start, because the bring-up copies it into m_bVerifyAfterProg. The assertion
        // below ends the setup if the setting did not arrive, as the tests would then compare
        // nothing.
        host().SetSetting("Verify After Programming", 1);
        Start(Path::StateMachine);
        ASSERT_EQ(A::m_bVerifyAfterProg(n()), 1);
        MakeImage(7);  // blocks 4-6 are good on every socket
    }
};

TEST_F(VerifyAfterProgramming, EveryStateMachinePageIsComparedUnderTheDataMask)
{
    // A flipped bit outside the status bits on a page after the first.
    prog.nand(1).AddFault(sim::NandFault::BitFlipAt(5, 9, 100, 0x0010));
    EXPECT_EQ(Program(4, 3), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
    // On this path the address names only block and page, 0x5009; the column of the flipped bit,
    // 100, is not part of it.
    EXPECT_EQ(host().FailReports()[0].address, (5u << 12) | 9);
}

TEST_F(VerifyAfterProgramming, PerDutPagesWrittenBySoftwareAreComparedToo)
{
    StandInScheme& s = UseStandIn(7);
    s.PerDutPage(5, 4, 0xF);
    prog.nand(3).AddFault(sim::NandFault::BitFlipAt(5, 4, 17, 0x0100));
    EXPECT_EQ(Program(4, 3), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x8);
    // The software compare adds the column of the mismatch to the page address: 0x5004 + 17 =
    // 0x5015.
    EXPECT_EQ(host().FailReports()[0].address, ((5u << 12) | 4) + 17);
    for (int d = 0; d < 3; ++d)
        EXPECT_TRUE(HoldsPerDutPage(d, 5, 4));
    EXPECT_EQ(prog.nand(3).Counters().programs, 64u + 5u);  // block 4, then block 5 to page 4
}

TEST_F(VerifyAfterProgramming, CleanPerDutPagesPass)
{
    StandInScheme& s = UseStandIn(7);
    s.PerDutPage(5, 4, 0xF);
    // Mask 0x6 leaves DUTs 0 and 3 without this page, so the compare must not report them for
    // missing data.
    s.PerDutPage(5, 5, 0x6);
    EXPECT_EQ(Program(4, 3), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(HoldsPerDutPage(d, 5, 4));
    ExpectNoViolations();
}

// --- free pages ----------------------------------------------------------------------------

struct FreeCase {
    const char* title;
    Path kind;
    // Name of the host setting to switch on; the test also derives from it which free pages should
    // be skipped.
    const char* setting;
};

class FreePages : public ProgramPath, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreePages, ProgramExactlyThePagesWithData)
{
    const FreeCase& c = GetParam();
    host().SetSetting(c.setting, 1);
    Start(c.kind);
    // Block 0: pages 3 and 10 free, and 40-63 (a trailing run); block 1: a
    // free page in the middle, data in its last page; block 2: all free.
    Pages freePages{{0, 3}, {0, 10}, {1, 30}};
    for (u32 p = 40; p < kPages; ++p)
        freePages.insert({0, p});
    for (u32 p = 0; p < kPages; ++p)
        freePages.insert({2, p});
    MakeImage(3, freePages);
    EXPECT_EQ(Program(0, 3), static_cast<u32>(ALG_PASS));

    // One setting skips every free page, the other only the run of free pages that reaches the end
    // of a block.
    const bool all = std::string(c.setting) == "Skip Free Pages";
    Pages skipped;
    for (const auto& fp : freePages) {
        // A block that is free throughout counts as a trailing run from page 0, so block 2 is
        // skipped under both settings.
        const bool trailing = fp.first == 2 || (fp.first == 0 && fp.second >= 40);
        if (all || trailing)
            skipped.insert(fp);
    }
    for (int d = 0; d < 4; ++d) {
        for (u32 b = 0; b < 3; ++b)
            for (u32 p = 0; p < kPages; ++p) {
                if (skipped.count({b, p}) != 0) {
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << b << "/" << p;
                } else if (freePages.count({b, p}) != 0) {
                    // A free page that is not skipped still gets a program command with 0xFFFF, so
                    // it counts as programmed although its cells look erased.
                    EXPECT_TRUE(prog.nand(d).IsProgrammed(b, p)) << b << "/" << p;
                    EXPECT_EQ(prog.nand(d).Cell(b, p, 0), 0xFFFF);
                } else {
                    EXPECT_TRUE(HoldsImagePage(d, b, p)) << b << "/" << p;
                }
            }
        // There are 91 free pages among 192. Skipping all of them leaves 101 programs; skipping
        // only the trailing 24 + 64 leaves 104.
        EXPECT_EQ(prog.nand(d).Counters().programs, 3u * kPages - skipped.size());
    }
    // 0xFFFF means no trailing run is recorded. Block 0 has its run from page 40 noted only under
    // the last-free-space setting, and block 1 has none because its last page holds data.
    EXPECT_EQ(A::m_pBlockLastFreeSpaceBgnPage(n())[0], all ? 0xFFFF : 40);
    EXPECT_EQ(A::m_pBlockLastFreeSpaceBgnPage(n())[1], 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FreePages,
    ::testing::Values(FreeCase{"SoftwareSkipFreePages", Path::Software, "Skip Free Pages"},
                      FreeCase{"SoftwareSkipLastFreeSpace", Path::Software, "Skip Last Free Space"},
                      FreeCase{"StateMachineSkipFreePages", Path::StateMachine, "Skip Free Pages"},
                      FreeCase{"StateMachineSkipLastFreeSpace", Path::StateMachine, "Skip Last Free Space"}),
    [](const ::testing::TestParamInfo<FreeCase>& i) { return std::string(i.param.title); });

TEST_F(ProgramPath, ASecondRunScansNoBlockAgain)
{
    host().SetSetting("Skip Free Pages", 1);
    Start(Path::Software);
    MakeImage(4);
    StandInScheme& s = UseStandIn(4);
    ASSERT_EQ(Program(0, 4), static_cast<u32>(ALG_PASS));
    const int firstRun = s.pageDataCalls;
    EXPECT_EQ(firstRun, 2 * 4 * 64);  // the scan and the program
    ASSERT_EQ(Program(0, 4), static_cast<u32>(ALG_PASS));
    // The scan result is kept between runs, so the second run fetches each page once, for
    // programming: 256 calls instead of 512.
    EXPECT_EQ(s.pageDataCalls - firstRun, 4 * 64);
}

// --- pre-programmed blocks ------------------------------------------------------------------

TEST_F(ProgramPath, AShortImageReadOfAPreProgrammedBlockProgramsNothing)
{
    Start(Path::Software);
    MakeImage(2);
    host().SetImageSpan(2 * testsupport::kBlockBytes);  // the host's image ends before block 3
    StandInScheme& s = UseStandIn(8);
    s.preProg = {3};
    A::m_PreProgSlots(n()) = 1;
    // Taken after all setup, so that a difference at the end can come only from Program.
    const size_t live = host().LiveAllocations();
    const u32 r = Program(0, 2);
    EXPECT_EQ(r, static_cast<u32>(ALG_PROGRAM_FAIL));
    EXPECT_TRUE(Raised(552, 5770, "ImageBufGet Failed"));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().programs, 0u);
    // Block 3 was never programmed, so it must stay selected, and bit 0 of the power-up flags must
    // still mark the first program as pending.
    EXPECT_TRUE(host().SelectChanges(1).empty());
    EXPECT_EQ(A::m_PowerUpFlags(n()) & 1, 1);
    EXPECT_EQ(host().LiveAllocations(), live);  // the block buffer went back
}

TEST_F(ProgramPath, APreProgrammedBlockIsReadFromItsPlaceInTheImage)
{
    Start(Path::Software);
    MakeImage(8);
    StandInScheme& s = UseStandIn(8);
    s.preProg = {5};
    A::m_PreProgSlots(n()) = 1;
    Program(0, 8);
    // Block 5 was programmed first, from image block 5, and taken out of
    // the selection.
    for (int d = 0; d < 4; ++d)
        for (u32 p = 0; p < kPages; ++p)
            EXPECT_TRUE(HoldsImagePage(d, 5, p)) << d << " " << p;
    ASSERT_FALSE(host().SelectChanges(1).empty());
    // Each record pairs a block with its new selection state, so this one says block 5 was
    // deselected.
    EXPECT_EQ(host().SelectChanges(1)[0], std::make_pair(5u, false));
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(ProgramPath, FlagsOfPreProgrammedBlocksAreKeptToTheCountTheyWereMadeFor)
{
    Start(Path::Software);
    StandInScheme& s = UseStandIn(8);
    s.preProg = {1, 2};
    // As Initialize leaves them for two blocks, both taken out.
    A::m_PreProgSlots(n()) = 2;
    // One flag byte per slot; a 1 marks a block that was taken out of the selection and has to be
    // put back.
    A::m_pPreProgBlocks(n()) = static_cast<u8*>(host().MemAlloc(2));
    A::m_pPreProgBlocks(n())[0] = 1;
    A::m_pPreProgBlocks(n())[1] = 1;
    s.preProgGrows = true;  // the scheme now answers 1, 2, 3, ... 
    s.preProgCountCalls = 40;
    n().PreProgVeriBlocksFlagRestore();
    // The slot count limits the restore, not the longer list the scheme now gives. A third block
    // would need a flag beyond the two-byte array.
    ASSERT_EQ(host().SelectChanges(1).size(), 2u);
    EXPECT_EQ(host().SelectChanges(1)[0], std::make_pair(1u, true));
    EXPECT_EQ(host().SelectChanges(1)[1], std::make_pair(2u, true));
}

}  // namespace stdnand_program

namespace stdnand_program {

// --- the first program after a power-up ---------------------------------------------------

struct FillCase {
    const char* title;
    bool setting;  // "Fill bad block with zero" = 1
    // The expected outcome, held apart from the setting that should cause it.
    bool fill;
};

class FirstProgram : public ProgramPath, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FirstProgram, FillsTheInitialBadBlocksWithZerosOnlyWhenAsked)
{
    const FillCase& c = GetParam();
    if (c.setting)
        host().SetSetting("Fill bad block with zero", 1);
    Start(Path::Software);
    MakeImage(1);
    ASSERT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    // DUT 1's bad blocks are 3 and 7, DUT 3's 2, 9 and 11: pages 0 and 1
    // zero on that DUT alone.
    for (int d = 0; d < 4; ++d)
        for (u32 b : {2u, 3u, 7u, 9u, 11u, 40u}) {
            // bad_ holds the lists given in Start. The fill must reach a block only on the DUT
            // where it is bad: block 3 becomes zero on DUT 1 and stays blank on the other three.
            const bool bad = std::find(bad_[d].begin(), bad_[d].end(), b) != bad_[d].end();
            for (u32 p = 0; p < 2; ++p) {
                EXPECT_EQ(prog.nand(d).IsProgrammed(b, p), c.fill && bad) << d << " " << b << " " << p;
                if (c.fill && bad) {
                    EXPECT_EQ(prog.nand(d).Cell(b, p, 5), 0u);
                }
            }
        }
    // A second program is not the first one.
    const u64 before = prog.nand(1).Counters().programs;
    ASSERT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    // Exactly the 64 pages of block 0. Another fill would write pages 0 and 1 of blocks 3 and 7
    // again and raise the count.
    EXPECT_EQ(prog.nand(1).Counters().programs - before, 64u);
}

INSTANTIATE_TEST_SUITE_P(Table, FirstProgram,
                         ::testing::Values(FillCase{"NoSetting", false, false}, FillCase{"Setting", true, true}),
                         [](const ::testing::TestParamInfo<FillCase>& i) { return std::string(i.param.title); });

}  // namespace stdnand_program
