// Packages of more than one die: translation into die blocks, die selection
// with its chip enable and ID, resets of every die, and DUTs whose blocks lie
// on different dies. Built from a device record made for the test: two dies
// of 2048 blocks behind chip-enable pins 8 and 7.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/NandDevice.h"
#include "support/BusRecorder.h"
#include "support/EngineFixture.h"

namespace stdnand_dies {

using testsupport::BusRecorder;
using testsupport::EngineTest;
using A = StdNandTestAccess;

// Replaces the engine's own scheme manager in one test, so that a single logical block can lie on
// different dies for different DUTs.
class DieScheme : public BadBlockMgr {
public:
    explicit DieScheme(FlashProgAPI* api) : BadBlockMgr(4096, 4096, 64, 80, 1024, 32, api, 16, 0, 0, 0, 0, 0, 0) {}
    u32 NumBlocksProgGet() override { return 4096; }
    u32 NumBlocksReadGet() override { return 4096; }
    // Key is the logical block, value the physical block for DUTs 0 to 3.
    std::map<u32, std::array<u32, 4>> map;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        // A block without an entry translates to itself on all four DUTs, so a test lists only the
        // blocks it wants moved.
        const auto it = map.find(logical);
        for (int d = 0; d < 4; ++d)
            phys[d] = it != map.end() ? it->second[d] : logical;
    }
};

// Build describes the same package twice, once for the engine and once for the simulator, and the
// two descriptions have to agree on pins, IDs and block numbering.
class TwoDies : public EngineTest {
protected:
    // relative: the devices count the blocks of each die from 0 and the
    // engine subtracts the die's first block; otherwise every die sees the
    // whole block range.
    void Build(bool relative, bool onePhase = false)
    {
        parms_ = testsupport::H8KES0UU0MERParms();
        // Bit 0x100 makes the engine count two dies, and 0x1000 makes it number blocks from the
        // start of each die.
        parms_.Flags3 = 0x100 | (relative ? 0x1000 : 0);
        nand_ = testsupport::H8KES0UU0MERNand();
        // ID word, chip-enable pin, first and last block, the last one inclusive. The ID is what
        // SwitchToDie writes into parms_.DeviceID.
        dies_[0] = NandDieInfo{0x00BC, PIN_NAME_E(8), 0, 2047};
        dies_[1] = NandDieInfo{0x00BD, PIN_NAME_E(7), 2048, 4095};

        sim::NandConfig cfg = sim::NandConfig::H8KES0UU0MER();
        // Blocks per die, not per package: two times 2048 gives the 4096 of the engine's record.
        cfg.geometry.blocks = 2048;
        cfg.geometry.twoPhaseRead = !onePhase;
        sim::NandDieConfig die0;
        die0.cePin = 8;
        die0.ids = {0x00AD, 0x00BC};
        sim::NandDieConfig die1;
        die1.cePin = 7;
        // Has to match the numbering flag: with relative numbers die 1 is addressed from 0,
        // otherwise from 2048.
        die1.firstBlock = relative ? 0 : 2048;
        die1.ids = {0x00AD, 0x00BD};
        cfg.dies = {die0, die1};
        // The simulated parts are exchanged before the engine is built and initialised, so
        // Initialize already meets the two-die package.
        prog.ReplaceNand(cfg);

        n_ = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, nullptr, dies_, 0, 0, 0, 0, 0, false);
        ASSERT_NE(n_, nullptr);
        n_->ProgApiPtrSet(&host());
        n_->Initialize();
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        // Drops what Initialize reported, so tests see only their own records.
        host().ClearRecords();
    }

    void TearDown() override
    {
        if (n_ != nullptr)
            QVAlgorithm::AlgorithmDestruct(n_);
        EngineTest::TearDown();
    }

    StdNand& n() { return *n_; }

    // Read-ID on the gang: the mismatch mask of each of the two ID words.
    std::array<u16, 2> ReadIds(u16 maker, u16 device)
    {
        // Read-ID command, then one address byte of 0 while ALE is high. ALE has to be low again
        // before the data words are read.
        A::CmdWrite(n(), 0x90);
        A::m_NandAPI_p(n())->SetALE(true);
        A::GangWrite(n(), 0);
        A::m_NandAPI_p(n())->SetALE(false);
        // The expected word is loaded before each gang read, because the read compares while it
        // fetches. Hence the first result is saved before the second word is set; 0 means all DUTs
        // matched.
        A::CompareSet(n(), maker, 0);
        const u16 first = A::GangRead(n());
        A::CompareSet(n(), device, 0);
        return {first, A::GangRead(n())};
    }

    // The engine changes DeviceID in this object when it switches dies, so it is working state and
    // not just input.
    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    NandDieInfo dies_[2]{};
    StdNand* n_ = nullptr;
};

TEST_F(TwoDies, SwitchSelectsTheDieItsChipEnableAndItsId)
{
    Build(false);
    EXPECT_EQ(A::NumDies(n()), 2u);
    // A null die list means that every DUT takes part in the switch.
    ASSERT_TRUE(n().SwitchToDie(1, nullptr));
    EXPECT_EQ(A::m_pinCE(n()), PIN_NAME_E(7));
    // Chip enable is active low: the die being left has to go to 1 while the new one is at 0, or
    // both would drive the bus.
    EXPECT_EQ(host().PinLevel(8), 1u);
    EXPECT_EQ(host().PinLevel(7), 0u);
    EXPECT_EQ(parms_.DeviceID, 0xBD);
    // Asks the simulated parts themselves, so a switch that only updated the engine's members
    // would fail here.
    EXPECT_EQ(ReadIds(0xAD, 0xBD), (std::array<u16, 2>{0, 0}));

    ASSERT_TRUE(n().SwitchToDie(0, nullptr));
    EXPECT_EQ(A::m_pinCE(n()), PIN_NAME_E(8));
    EXPECT_EQ(host().PinLevel(7), 1u);
    EXPECT_EQ(host().PinLevel(8), 0u);
    EXPECT_EQ(parms_.DeviceID, 0xBC);
    EXPECT_EQ(ReadIds(0xAD, 0xBC), (std::array<u16, 2>{0, 0}));
    // Valid indexes are 0 and 1; the first one past the end is refused.
    EXPECT_FALSE(n().SwitchToDie(2, nullptr));
}

TEST_F(TwoDies, ResetDeviceResetsEveryDieAndEndsOnDieZeroDeselected)
{
    Build(false);
    // Starting on die 1 shows that the reset returns to die 0 by itself and not because it was
    // there already.
    n().SwitchToDie(1, nullptr);
    EXPECT_EQ(A::ResetDevice(n()), 0u);
    for (int d = 0; d < 4; ++d) {
        // One reset for each of the two dies, on each DUT.
        EXPECT_EQ(prog.nand(d).Counters().resets, 2u);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }
    EXPECT_EQ(A::m_pinCE(n()), PIN_NAME_E(8));
    EXPECT_EQ(parms_.DeviceID, 0xBC);
    EXPECT_EQ(host().PinLevel(8), 1u);
    EXPECT_EQ(host().PinLevel(7), 1u);
}

TEST_F(TwoDies, AFailingDieEndsTheResetAndLaterDiesAreNotReset)
{
    Build(false, true);
    prog.nand(0).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Read, 0, 0, 0));
    host().SetFailAnswer(false);
    // The fault sits on DUT 0 alone, and the result names it with bit 0.
    EXPECT_EQ(A::ResetDevice(n()), 1u);
    // The reset of die 0 went to the whole gang, so the DUTs without a fault also show one. A
    // count of 2 would mean that die 1 was reset after the failure.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().resets, 1u);
    EXPECT_EQ(A::m_pinCE(n()), PIN_NAME_E(8));
    EXPECT_EQ(host().PinLevel(8), 1u);
}

struct DieCase {
    bool relative;
    u32 logical;
    u32 die;
    // Expected block number as sent to the die: counted from the die's start when relative is set,
    // otherwise equal to the logical number.
    u32 dieblk;
};

class DieTranslation : public TwoDies, public ::testing::WithParamInterface<DieCase> {};

TEST_P(DieTranslation, SplitsTheBlockAndReadsItFromItsDie)
{
    const DieCase& c = GetParam();
    Build(c.relative);
    u32 phys[4], dieblk[4], die[4];
    ASSERT_TRUE(n().BlockNumTranslate(c.logical, phys, dieblk, die));
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(phys[d], c.logical);
        EXPECT_EQ(die[d], c.die);
        EXPECT_EQ(dieblk[d], c.dieblk);
    }
    // The devices number the blocks of a die from 0.
    const u32 local = c.logical - (c.die == 1 ? 2048 : 0);
    // Each DUT holds its own value, 0x7700 to 0x7703, so data from a wrong DUT or die cannot pass.
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(local, 3, {static_cast<u16>(0x7700 + d)}, c.die);
    // The order a page access follows: check that some DUT has its block on this die, select the
    // die, then set up the read with the die block numbers.
    ASSERT_TRUE(n().CheckDieExist(c.die, die));
    ASSERT_TRUE(n().SwitchToDie(c.die, die));
    ASSERT_EQ(A::ReadPageSetup(n(), c.logical, dieblk, 3, false, false), 0u);
    // One read fetches a word from all four DUTs at once; the words are then found in FPGA
    // registers 13 to 16.
    A::GangRead(n());
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.fpga().Reg(13 + d) & 0xFFFF, 0x7700u + d);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }
}

// With relative numbering 3000 becomes 3000 - 2048 = 952. Blocks 2048 and 4095 are the edges of
// die 1 and become 0 and 2047.
INSTANTIATE_TEST_SUITE_P(Table, DieTranslation,
                         ::testing::Values(DieCase{false, 100, 0, 100}, DieCase{false, 3000, 1, 3000},
                                           DieCase{true, 100, 0, 100}, DieCase{true, 3000, 1, 952},
                                           DieCase{true, 2048, 1, 0}, DieCase{true, 4095, 1, 2047}));

TEST_F(TwoDies, DutsOnOtherDiesStayOutUntilTheirDieIsSelected)
{
    Build(true);
    DieScheme scheme(&host());
    // DUTs 0 and 3 find block 10 on die 0, DUTs 1 and 2 on die 1.
    scheme.map[10] = {100, 3000, 3001, 200};
    // The scheme is a local object, so the engine's own manager is kept here and put back at the
    // end, before TearDown destroys the engine.
    BadBlockMgr* saved = A::m_bb_mgr_p(n());
    A::m_bb_mgr_p(n()) = &scheme;

    u32 phys[4], dieblk[4], die[4];
    n().BlockNumTranslate(10, phys, dieblk, die);
    EXPECT_EQ((std::vector<u32>(die, die + 4)), (std::vector<u32>{0, 1, 1, 0}));
    EXPECT_EQ((std::vector<u32>(dieblk, dieblk + 4)), (std::vector<u32>{100, 952, 953, 200}));
    EXPECT_TRUE(n().CheckDieExist(0, die));
    EXPECT_TRUE(n().CheckDieExist(1, die));

    ASSERT_TRUE(n().SwitchToDie(0, die));
    // One bit per DUT: 0x9 is DUTs 0 and 3, and the switch to die 1 turns it into the complement
    // 0x6.
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x9);
    ASSERT_TRUE(n().SwitchToDie(1, die));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x6);
    EXPECT_EQ(host().PinLevel(7), 0u);

    // A page narrowed and restored on die 1 leaves the DUTs of die 0 out.
    A::SetDutsState(n(), 0x2);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x2);
    // 0xFF asks for everybody, yet only 0x6 returns: DUTs left out by the die choice are not
    // brought back by widening the page mask.
    A::SetDutsState(n(), 0xFF);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x6);

    // Addresses go to the DUTs of the selected die only, each its own block.
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x00, false, 10, dieblk, 0, 30, false), 0u);
        const auto cycles = rec.Addresses(A::m_NandAPI_p(n())->m_ALEBit);
        ASSERT_EQ(cycles.size(), 5u);
        // 952 * 64 is 0xEE00, so DUT 1 gets 0x00 and then 0xEE in the row cycles. The first index
        // is the cycle, the second the DUT; the row starts at cycle 2.
        EXPECT_EQ(cycles[2][1], static_cast<u8>(952 * 64));
        EXPECT_EQ(cycles[3][1], static_cast<u8>((952 * 64) >> 8));
        EXPECT_EQ(cycles[3][2], static_cast<u8>((953 * 64) >> 8));
        for (const testsupport::GangEvent& e : rec.Events())
            EXPECT_EQ(e.active, 0x6);
        // 0xFF is the NAND reset command. It ends the read sequence that was opened without
        // fetching any data.
        A::CmdWrite(n(), 0xFF);
    }

    // No DUT on die 1 for this block: nobody is left in the gang.
    u32 allOnDie0[4] = {0, 0, 0, 0};
    EXPECT_FALSE(n().CheckDieExist(1, allOnDie0));
    // A refused switch still changes the gang: it leaves no DUT active, so a caller has to select
    // a usable die before going on.
    EXPECT_FALSE(n().SwitchToDie(1, allOnDie0));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x0);

    // Die 0 for everybody brings every DUT back.
    ASSERT_TRUE(n().SwitchToDie(0, nullptr));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
    // The mask of DUTs kept out by the die choice is empty again, so later page masks are no
    // longer narrowed.
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);
    A::m_bb_mgr_p(n()) = saved;
}

TEST_F(EngineTest, SeveralDiesWithoutDieRecordsRaiseAndUseOneDie)
{
    DEVPARMS parms = testsupport::H8KES0UU0MERParms();
    parms.Flags3 = 0x100;
    StdNandParamsPins nand = testsupport::H8KES0UU0MERNand();
    // This overload takes no die table, although Flags3 announces two dies.
    StdNand* n = StdNand::CreateObj(&parms, nullptr, nullptr, &nand, 0, 0, 0, 0, 0, false);
    ASSERT_NE(n, nullptr);
    n->ProgApiPtrSet(&host());
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1857, "Error: No die info while die numbers > 1"));
    EXPECT_TRUE(Posted("Disable ZP as Multi-Dies not supported yet\n"));
    EXPECT_TRUE(testsupport::DebugHas("StdNand::Initialize DieNumber = #2\n"));
    EXPECT_EQ(A::NumDies(*n), 1u);
    const NandDieInfo* die = A::m_NandDieInfo_p(*n);
    // In place of the absent table the engine has a record of its own, whose die reaches to the
    // last block of the device.
    EXPECT_EQ(die[0].LastBlock, 4095u);
    // With the count reduced to one, index 1 is accepted, unlike index 2 on the real two-die
    // package.
    EXPECT_TRUE(n->SwitchToDie(1, nullptr));
    EXPECT_EQ(A::ResetDevice(*n), 0u);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().resets, 1u);
    QVAlgorithm::AlgorithmDestruct(n);
}

}  // namespace stdnand_dies
