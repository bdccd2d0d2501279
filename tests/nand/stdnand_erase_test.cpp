// Erase and blank check end to end: four sockets with their own factory bad
// blocks, planned erase failures and non-blank words, on the software path
// (standard FPGA) and on the state machine (accelerated FPGA).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/VerifyFixture.h"

namespace stdnand_erase {

using testsupport::kBlockBytes;
using testsupport::kPageWords;
using testsupport::Path;
using testsupport::VerifyRig;

u32 Addr(u32 block, u32 page) { return (block << 12) | page; }

const std::array<std::set<u32>, 4> kBad = {{{7}, {2, 9}, {}, {9}}};

class Erase : public VerifyRig, public ::testing::WithParamInterface<Path> {
protected:
    // A word in page 5 of `block` on DUT d, to see whether the block was erased.
    void Mark(int d, u32 block) { prog.nand(d).Preload(block, 5, {0x1234}); }
    bool Erased(int d, u32 block) { return prog.nand(d).Cell(block, 5, 0) == 0xFFFF; }
};

TEST_P(Erase, FullEraseLeavesInitialBadBlocksAlone)
{
    StartEngine(GetParam(), 6, kBad);
    for (int d = 0; d < 4; ++d)
        for (u32 b : {0u, 2u, 7u, 9u, 4095u})
            Mark(d, b);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        for (u32 b : {0u, 2u, 7u, 9u, 4095u}) {
            SCOPED_TRACE(std::to_string(d) + "/" + std::to_string(b));
            EXPECT_EQ(Erased(d, b), kBad[d].count(b) == 0);
        }
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
    EXPECT_EQ(ViolationsTotal(), 0u);
}

TEST_P(Erase, FullEraseWithSchemeNoneErasesInitialBadBlocksToo)
{
    StartEngine(GetParam(), 6, kBad, true);
    for (int d = 0; d < 4; ++d)
        for (u32 b : {2u, 7u, 9u})
            Mark(d, b);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d)
        for (u32 b : {2u, 7u, 9u})
            EXPECT_TRUE(Erased(d, b));
}

// Blocks below the scheme's image area are erased when selected; those
// above it always.
TEST_P(Erase, FullEraseFollowsTheEraseListInsideTheImageArea)
{
    StartEngine(GetParam(), 6, kBad);
    host().SetBlockSelected(0, 3, false);
    host().SetBlockSelected(0, 100, false);
    for (u32 b : {3u, 4u, 100u})
        Mark(2, b);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    EXPECT_FALSE(Erased(2, 3));
    EXPECT_TRUE(Erased(2, 4));
    EXPECT_TRUE(Erased(2, 100));
}

TEST_P(Erase, EraseFailureOnOneDutGoesOnWithoutIt)
{
    StartEngine(GetParam(), 6, kBad);
    prog.nand(2).AddFault(sim::NandFault::EraseFailAt(5));
    Mark(2, 6);
    Mark(1, 6);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x04);
    EXPECT_EQ(host().FailReports()[0].address, Addr(5, 0));
    EXPECT_FALSE(Erased(2, 6));  // out of the gang from block 5 on
    EXPECT_TRUE(Erased(1, 6));
}

TEST_P(Erase, EraseFailureWithStopFails)
{
    StartEngine(GetParam(), 6, kBad);
    prog.nand(2).AddFault(sim::NandFault::EraseFailAt(5));
    host().SetFailAnswer(false);
    Mark(1, 6);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_ERASE_FAIL));
    EXPECT_EQ(host().FailReports().size(), 1u);
    EXPECT_FALSE(Erased(1, 6));  // nothing after the failing block
}

// Block 9 is bad on DUTs 1 and 3 (they sit it out); DUT 2 fails to erase it
// and the host says stop: the erase fails there and goes no further.
TEST_P(Erase, StopOnABlockAnotherDutSatOutStillFails)
{
    StartEngine(GetParam(), 6, kBad);
    prog.nand(2).AddFault(sim::NandFault::EraseFailAt(9));
    host().SetFailAnswer(false);
    Mark(0, 10);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_ERASE_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x04);
    EXPECT_EQ(host().FailReports()[0].address, Addr(9, 0));
    EXPECT_FALSE(Erased(0, 10));
    EXPECT_EQ(prog.fpga().ActiveDutMask() & 0xA, 0xA);  // the sockets set aside are back
}

TEST_P(Erase, StopRequestStopsTheErase)
{
    StartEngine(GetParam(), 6, kBad);
    host().StopAfterChecks(3);
    Mark(0, 3);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_STOPPED));
    EXPECT_FALSE(Erased(0, 3));
}

// Flags3 bit 0: the logical blocks of the image are erased at each DUT's
// physical blocks, and nothing else.
TEST_P(Erase, EraseThroughTheSchemeErasesThePhysicalBlocksOfTheImage)
{
    StartEngine(GetParam(), 6, kBad);
    Parms().Flags3 |= 0x1;
    for (int d = 0; d < 4; ++d)
        for (u32 b = 0; b < 12; ++b)
            Mark(d, b);
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        std::set<u32> image;
        for (u32 l = 0; l < 6; ++l)
            image.insert(PhysOf(d, l));
        for (u32 b = 0; b < 12; ++b)
            EXPECT_EQ(Erased(d, b), image.count(b) != 0) << d << "/" << b;
    }
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
}

INSTANTIATE_TEST_SUITE_P(Paths, Erase, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

// --- blank check ------------------------------------------------------------------------

class Blank : public VerifyRig, public ::testing::WithParamInterface<Path> {
protected:
    void Start()
    {
        StartEngine(GetParam(), 6, kBad);
        for (u32 b = 0; b < 6; ++b)
            host().SetBlockSelected(1, b, true);
    }
    // Word `word` of page `page` of logical block `l` on DUT d is not blank.
    void Dirty(int d, u32 l, u32 page, u32 word)
    {
        std::vector<u16> words(word + 1, 0xFFFF);
        words[word] = 0xFFFE;
        prog.nand(d).Preload(PhysOf(d, l), page, words);
    }
    bool Sm() const { return GetParam() == Path::StateMachine; }
};

TEST_P(Blank, BlankDevicesPass)
{
    Start();
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(ViolationsTotal(), 0u);
}

// Word 5 of page 3 of block 1 on DUT 2 reads 0xFFFE.
TEST_P(Blank, NonBlankWordOnOneDutGoOn)
{
    Start();
    Dirty(2, 1, 3, 5);
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(r.dutMask, 0x04);
    EXPECT_EQ(r.address, Sm() ? Addr(1, 3) : Addr(1, 3) + 5);
    EXPECT_EQ(r.data, 0xFFFF);
}

TEST_P(Blank, NonBlankWordOnOneDutStop)
{
    Start();
    Dirty(2, 1, 3, 5);
    Dirty(0, 2, 0, 0);
    host().SetFailAnswer(false);
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_BLANKCHECK_FAIL));
    EXPECT_EQ(host().FailReports().size(), 1u);
}

TEST_P(Blank, SparePartCountsToo)
{
    Start();
    Dirty(3, 4, 63, kPageWords - 1);
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x08);
}

// "Verify Level" 50: the state machine checks the first 32 pages only.
TEST_P(Blank, VerifyLevelFiftyOnTheStateMachineChecksTheFirstHalf)
{
    host().SetSetting("Verify Level", 50);
    Start();
    Dirty(1, 0, 40, 0);
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(host().FailReports().size(), Sm() ? 0u : 1u);
}

// The scheme names DUT 0 only for block 2: DUT 1's dirty page there is not
// its concern, DUT 0's is. The scheme sees a window of a whole block that is
// really there.
TEST_P(Blank, SchemeRestrictionNamesTheDutsThatMustBeBlank)
{
    Start();
    scheme().blankDuts[2] = 0x01;
    scheme().blankDuts[3] = 0x0F;
    Dirty(1, 2, 0, 0);
    Dirty(0, 2, 1, 0);
    const size_t live = host().LiveAllocations();
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x01);
    EXPECT_EQ(scheme().windowBytes, kBlockBytes);
    EXPECT_EQ(scheme().windowSum, 0xFFu * kBlockBytes);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xE);  // all back but the failed one
    EXPECT_EQ(host().LiveAllocations(), live);  // the window was given back
}

INSTANTIATE_TEST_SUITE_P(Paths, Blank, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

}  // namespace stdnand_erase
