// The engine's steps as the FPGA and the NAND devices see them: address
// cycles, gang narrowing, ready waits, resets, failure reports, dies and the
// translation of blocks through the scheme.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "nand/NANDAPI.h"
#include "sim/NandDevice.h"
#include "support/BusRecorder.h"
#include "support/EngineFixture.h"

namespace stdnand_prim {

using testsupport::BusRecorder;
using testsupport::EngineTest;
using A = StdNandTestAccess;
using Cycles = std::vector<std::array<u8, 4>>;

// A scheme whose translation is a table, counting how often it is asked.
class MapScheme : public BadBlockMgr {
public:
    explicit MapScheme(FlashProgAPI* api) : BadBlockMgr(4096, 4096, 64, 80, 1024, 32, api, 16, 0, 0, 0, 0, 0, 0) {}
    u32 NumBlocksProgGet() override { return progBlocks; }
    u32 NumBlocksReadGet() override { return readBlocks; }
    int QueryExpOnChipECCState(int) override { return ecc; }

    std::map<u32, std::array<u32, 4>> map;
    u32 progBlocks = 100;
    u32 readBlocks = 200;
    int ecc = 0;
    int calls = 0;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        ++calls;
        const auto it = map.find(logical);
        for (int d = 0; d < 4; ++d)
            phys[d] = it != map.end() ? it->second[d] : logical;
    }
};

// Puts a scheme into the engine for the life of the object.
class SchemeSwap {
public:
    SchemeSwap(StdNand& n, BadBlockMgr* s) : n_(n), saved_(A::m_bb_mgr_p(n)) { A::m_bb_mgr_p(n) = s; }
    ~SchemeSwap() { A::m_bb_mgr_p(n_) = saved_; }

private:
    StdNand& n_;
    BadBlockMgr* saved_;
};

class Prim : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        n_ = BootAndInit();
        ASSERT_NE(n_, nullptr);
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        // The devices listen, as inside every operation.
        A::CELow(*n_);
        host().ClearRecords();
    }

    StdNand& n() { return *n_; }
    std::vector<u8> Commands(const BusRecorder& r) { return r.Commands(CleBit(n())); }
    Cycles Addresses(const BusRecorder& r) { return r.Addresses(AleBit(n())); }
    static std::array<u8, 4> All(u8 b) { return {b, b, b, b}; }

    StdNand* n_ = nullptr;
};

// --- address cycles -------------------------------------------------------------

TEST_F(Prim, Style3DieBlock5Page2GivesCycles00_00_42_01_00AndReadsThatPage)
{
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(5, 2, {static_cast<u16>(0x5A00 + d)});
    BusRecorder rec(prog.fpga());
    u32 dieblk[4] = {5, 5, 5, 5};
    ASSERT_EQ(A::BlkAddSet(n(), 0x00, false, 5, dieblk, 2, 30, false), 0u);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0x00}));
    EXPECT_EQ(Addresses(rec), (Cycles{All(0), All(0), All(0x42), All(0x01), All(0x00)}));

    // The devices took that address: 30h reads page 2 of block 5.
    A::CmdWrite(n(), 0x30);
    ASSERT_EQ(A::BusyWait(n(), 30, AlgorithmTypes::READ, 0, true), 0u);
    A::CmdWrite(n(), 0x00);
    A::CompareSet(n(), 0x5A00, 0x0003);
    EXPECT_EQ(A::GangRead(n()), 0);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.fpga().Reg(13 + d) & 0xFFFF, 0x5A00u + d);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }
}

TEST_F(Prim, EveryDutGetsTheAddressOfItsOwnBlock)
{
    const u32 blocks[4] = {5, 6, 700, 4095};
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(blocks[d], 9, {static_cast<u16>(0x1200 + d)});
    BusRecorder rec(prog.fpga());
    u32 dieblk[4] = {blocks[0], blocks[1], blocks[2], blocks[3]};
    ASSERT_EQ(A::ReadPageSetup(n(), 5, dieblk, 9, false, false), 0u);
    Cycles expect(5);
    for (int d = 0; d < 4; ++d) {
        const u32 row = blocks[d] * 64 + 9;
        expect[0][d] = 0;
        expect[1][d] = 0;
        expect[2][d] = static_cast<u8>(row);
        expect[3][d] = static_cast<u8>(row >> 8);
        expect[4][d] = static_cast<u8>(row >> 16);
    }
    EXPECT_EQ(Addresses(rec), expect);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0x00, 0x30, 0x70, 0x00}));
    A::GangRead(n());
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.fpga().Reg(13 + d) & 0xFFFF, 0x1200u + d);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }
}

// Cycles of every style, from the row of die block 0x1234 page 0x25 for all
// DUTs: the reference is the cycle table of the address formats.
struct StyleCase {
    u32 style;
    std::vector<u8> full;     // every cycle
    std::vector<u8> rowOnly;  // the row cycles
};

class AddressStyle : public Prim, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(AddressStyle, SendsItsCycles)
{
    const StyleCase& c = GetParam();
    A::m_AleStyle(n()) = c.style;
    u32 dieblk[4] = {0x123, 0x123, 0x123, 0x123};  // row 0x123 * 64 + 0x25 = 0x48E5
    for (bool rowOnly : {false, true}) {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x60, false, 7, dieblk, 0x25, 3, rowOnly), 0u);
        const std::vector<u8>& want = rowOnly ? c.rowOnly : c.full;
        Cycles expect;
        for (u8 b : want)
            expect.push_back(All(b));
        EXPECT_EQ(Addresses(rec), expect) << "rowOnly " << rowOnly;
        const std::vector<u8> cmds = c.style > 7 ? std::vector<u8>{0x70} : std::vector<u8>{0x70, 0x60};
        EXPECT_EQ(Commands(rec), cmds);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AddressStyle,
                         ::testing::Values(StyleCase{0, {0, 0xE5, 0x48}, {0xE5, 0x48}},
                                           StyleCase{1, {0, 0xE5, 0x48, 0}, {0xE5, 0x48, 0}},
                                           StyleCase{2, {0, 0, 0xE5, 0x48}, {0xE5, 0x48}},
                                           StyleCase{3, {0, 0, 0xE5, 0x48, 0}, {0xE5, 0x48, 0}},
                                           StyleCase{4, {0, 0, 0xE5, 0x48}, {0xE5, 0x48}},
                                           StyleCase{5, {0, 0, 0xE5, 0x48, 0}, {0xE5, 0x48, 0}},
                                           StyleCase{6, {0, 0, 0xE5, 0x48, 0}, {0xE5, 0x48, 0}},
                                           StyleCase{7, {0, 0, 0xE5, 0x48, 0}, {0xE5, 0x48, 0}},
                                           StyleCase{8, {}, {}}, StyleCase{99, {}, {}}));

TEST_F(Prim, StyleAbove7SendsOnlyTheWaitsAndTheRepeatedCommand)
{
    A::m_AleStyle(n()) = 8;
    BusRecorder rec(prog.fpga());
    u32 dieblk[4] = {1, 1, 1, 1};
    EXPECT_EQ(A::BlkAddSet(n(), 0x00, true, 1, dieblk, 0, 3, false), 0u);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0x70, 0x00}));
    EXPECT_TRUE(Addresses(rec).empty());
}

TEST_F(Prim, GenerateDevAddrPacksOneByteOfEachDutPerCycle)
{
    u32 dieblk[4] = {5, 6, 700, 4095};
    u32 rows[4];
    for (int d = 0; d < 4; ++d)
        rows[d] = dieblk[d] * 64 + 2;
    auto word = [&](int shift) {
        u32 w = 0;
        for (int d = 0; d < 4; ++d)
            w |= ((rows[d] >> shift) & 0xFF) << (8 * d);
        return w;
    };
    u32 cycles[5] = {9, 9, 9, 9, 9};
    A::GenerateDevAddr(n(), dieblk, 2, cycles);
    EXPECT_EQ(std::vector<u32>(cycles, cycles + 5), (std::vector<u32>{0, 0, word(0), word(8), word(16)}));

    A::m_AleStyle(n()) = 1;
    A::GenerateDevAddr(n(), dieblk, 2, cycles);
    EXPECT_EQ(std::vector<u32>(cycles, cycles + 5), (std::vector<u32>{0, word(0), word(8), word(16), 0}));

    u32 untouched[5] = {9, 9, 9, 9, 9};
    A::m_AleStyle(n()) = 8;
    A::GenerateDevAddr(n(), dieblk, 2, untouched);
    EXPECT_EQ(std::vector<u32>(untouched, untouched + 5), (std::vector<u32>{9, 9, 9, 9, 9}));
}

// The state machine's address words carry nothing for a DUT without a
// physical block (that DUT is out of the gang for the block).
TEST_F(Prim, GenerateDevAddrLeavesADutWithoutBlockAtZero)
{
    u32 dieblk[4] = {5, StdNand::NO_DIE, 4096, 6};
    u32 cycles[5] = {9, 9, 9, 9, 9};
    A::GenerateDevAddr(n(), dieblk, 1, cycles);
    const u32 r0 = 5 * 64 + 1, r3 = 6 * 64 + 1;
    EXPECT_EQ(std::vector<u32>(cycles, cycles + 5),
              (std::vector<u32>{0, 0, (r0 & 0xFF) | (r3 & 0xFF) << 24, (r0 >> 8) | (r3 >> 8) << 24, 0}));
}

TEST_F(Prim, DeviceFlagsChangeTheCommandSequence)
{
    DEVPARMS& parms = *A::m_devparms_p(n());
    const DEVPARMS saved = parms;
    u32 dieblk[4] = {3, 3, 3, 3};

    // Reset before a program sequence, and before a read sequence.
    A::m_bResetBeforeProgram(n()) = 1;
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x80, false, 3, dieblk, 0, 5, false), 0u);
        EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0xFF, 0x70, 0x80}));
        A::GangWrite(n(), 0xFFFF);  // one data word, so the devices see a complete sequence
        A::CmdWrite(n(), 0xFF);
    }
    A::m_bResetBeforeProgram(n()) = 0;
    A::m_bResetBeforeRead(n()) = 1;
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x00, false, 3, dieblk, 0, 5, false), 0u);
        EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0xFF, 0x70, 0x00}));
    }
    A::m_bResetBeforeRead(n()) = 0;

    // Address cycles with the external interrupts masked.
    parms.Flags1 |= 0x100;
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x00, false, 3, dieblk, 0, 5, false), 0u);
        size_t masked = 0, addresses = 0;
        for (const testsupport::GangEvent& e : rec.Events()) {
            if (!e.read && (e.reg4 & AleBit(n()))) {
                ++addresses;
                masked += e.irqMasked;
            } else {
                EXPECT_FALSE(e.irqMasked);
            }
        }
        EXPECT_EQ(addresses, 5u);
        EXPECT_EQ(masked, 5u);
    }
    parms = saved;

    // The status command repeated before every further status read.
    parms.Flags3 |= 0x2;
    prog.nand(1).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Read, 3));
    ASSERT_EQ(A::ReadPageSetup(n(), 3, dieblk, 0, false, false), 0u);  // 00h, address, 30h, wait, 00h
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BusyWait(n(), 4, AlgorithmTypes::READ, 0, false), 0u);
        EXPECT_EQ(Commands(rec), (std::vector<u8>(5, 0x70)));
        EXPECT_EQ(rec.Reads(), 4u);
    }
    parms = saved;
}

// --- the gang ----------------------------------------------------------------------

TEST_F(Prim, SetDutsStateRestoresOnlyWhatItDisabled)
{
    host().SocketStateSet(SOCKET_STATE_OFF, 3);  // the host takes DUT 1 out
    ASSERT_EQ(prog.fpga().ActiveDutMask(), 0xD);

    EXPECT_TRUE(A::SetDutsState(n(), 0x1));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x1);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0xCu);

    EXPECT_TRUE(A::SetDutsState(n(), 0xFF));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xD);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);

    // Keeping only the DUT the host took out leaves no DUT at all.
    EXPECT_FALSE(A::SetDutsState(n(), 0x2));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x0);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0xDu);
    EXPECT_TRUE(A::SetDutsState(n(), 0xFF));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xD);
}

TEST_F(Prim, SetDutsStateFirstDrivesTheBusHighWhenTheDeviceAsks)
{
    DEVPARMS& parms = *A::m_devparms_p(n());
    const DEVPARMS saved = parms;
    parms.Flags2 |= 0x20;
    BusRecorder rec(prog.fpga());
    EXPECT_TRUE(A::SetDutsState(n(), 0x3));
    ASSERT_EQ(rec.Events().size(), 1u);
    EXPECT_FALSE(rec.Events()[0].read);
    EXPECT_EQ(rec.Events()[0].value, 0xFF);
    EXPECT_EQ(rec.Events()[0].active, 0xF);
    parms = saved;
    A::SetDutsState(n(), 0xFF);
}

TEST_F(Prim, DisableAllDutsExceptLeavesOneDutAndRestoresTheOthers)
{
    host().SocketStateSet(SOCKET_STATE_OFF, 1);  // DUT 3 out already
    bool wasOn[4];
    A::DisableAllDutsExcept(n(), 1, wasOn);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x2);
    EXPECT_EQ((std::vector<bool>(wasOn, wasOn + 4)), (std::vector<bool>{true, false, true, false}));
    A::EnableDutsExcept(n(), 1, wasOn);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x7);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);
}

struct LifeCase {
    BadBlockMgr::DATA_MODE_E mode;
    u32 pointers;  // bit d: data[d] is set
    u32 active;    // DUTs in the gang
    u8 expect;
};

class DutLife : public Prim, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(DutLife, NamesTheDutsAPageConcerns)
{
    const LifeCase& c = GetParam();
    prog.fpga().SetReg(6, c.active << 12);
    u8 page[2] = {0, 0};
    u8* data[4];
    for (int d = 0; d < 4; ++d)
        data[d] = (c.pointers >> d) & 1 ? page : nullptr;
    EXPECT_EQ(A::CheckDutlife(n(), c.mode, data), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Table, DutLife,
                         ::testing::Values(LifeCase{BadBlockMgr::DATA_MODE_SHARED, 0x1, 0xF, 0xFF},
                                           LifeCase{BadBlockMgr::DATA_MODE_SHARED, 0xE, 0xF, 0x00},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0xF, 0x3, 0xFF},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0x0, 0xF, 0x00},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0x6, 0xF, 0x06},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0xE, 0xE, 0xFF},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0x5, 0x7, 0x05},
                                           LifeCase{BadBlockMgr::DATA_MODE_PER_DUT, 0x1, 0x6, 0x00}));

// --- failure reports ---------------------------------------------------------------

struct MisCase {
    const char* title;
    u8 mask;
    u32 disabled;  // DUTs the engine has out of the gang
    bool hostGoesOn;
    bool expect;
};

void PrintTo(const MisCase& c, std::ostream* os) { *os << c.title; }

class MisCompareCase : public Prim, public ::testing::WithParamInterface<MisCase> {};

TEST_P(MisCompareCase, ReportsAndAnswers)
{
    const MisCase& c = GetParam();
    if (c.disabled != 0)
        A::SetDutsState(n(), ~c.disabled & 0xF);
    host().SetFailAnswer(c.hostGoesOn);
    EXPECT_EQ(n().MisCompare(AlgorithmTypes::VERIFY, c.mask, 0x3006, 0xBEEF), c.expect);
    if (c.mask == 0) {
        EXPECT_TRUE(host().FailReports().empty());
        return;
    }
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(r.dutMask, c.mask);
    EXPECT_EQ(r.address, 0x3006u);
    EXPECT_EQ(r.data, 0xBEEF);
    for (int d = 0; d < 4; ++d) {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
        theLM_Phapi.SocketFailStatusGet(d, op, address);
        EXPECT_EQ(op, (c.mask >> d) & 1 ? AlgorithmTypes::VERIFY : AlgorithmTypes::NO_OP) << d;
        EXPECT_EQ(address, (c.mask >> d) & 1 ? 0x3006u : 0u) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MisCompareCase,
                         ::testing::Values(MisCase{"EmptyMask", 0, 0, true, false},
                                           MisCase{"EmptyMaskWithDutsDisabled", 0, 0x4, true, true},
                                           MisCase{"HostStops", 0x2, 0, false, false},
                                           MisCase{"HostGoesOn", 0x2, 0, true, true},
                                           MisCase{"HostStopsWhileDutsDisabled", 0x2, 0x4, false, false},
                                           MisCase{"TwoDuts", 0x9, 0, true, true}),
                         [](const ::testing::TestParamInfo<MisCase>& i) { return std::string(i.param.title); });

// --- ready waits ---------------------------------------------------------------------

TEST_F(Prim, BusyWaitWithNoPollsSendsTheStatusCommandAndReadsNothing)
{
    BusRecorder rec(prog.fpga());
    EXPECT_EQ(A::BusyWait(n(), 0, AlgorithmTypes::READ, 0x42, true), 0u);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70}));
    EXPECT_EQ(rec.Reads(), 0u);
    EXPECT_EQ(prog.fpga().CompareData(), 0x40);
    EXPECT_EQ(prog.fpga().CompareMask(), 0xFFBF);
    EXPECT_EQ(A::BusyWait(n(), -3, AlgorithmTypes::READ, 0x42, true), 0u);
    EXPECT_EQ(rec.Reads(), 0u);
    EXPECT_TRUE(host().FailReports().empty());
}

TEST_F(Prim, BusyWaitTimeOut)
{
    // DUT 2 never gets ready after the read of block 7.
    prog.nand(2).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Read, 7));
    u32 dieblk[4] = {7, 7, 7, 7};
    ASSERT_EQ(A::BlkAddSet(n(), 0x00, false, 7, dieblk, 0, 30, false), 0u);
    A::CmdWrite(n(), 0x30);
    A::BusyWait(n(), 2, AlgorithmTypes::READ, 0, false);  // the others get ready

    // Without report: not a failure, and nothing reported.
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BusyWait(n(), 5, AlgorithmTypes::READ, 0x7000, false), 0u);
        EXPECT_EQ(rec.Reads(), 5u);
        for (const testsupport::GangEvent& e : rec.Events()) {
            if (e.read) {
                EXPECT_EQ(e.value, 0x4);
            }
        }
        EXPECT_TRUE(host().FailReports().empty());
    }
    // With report, the host decides.
    host().QueueFailAnswer(true);
    EXPECT_EQ(A::BusyWait(n(), 5, AlgorithmTypes::READ, 0x7000, true), 0u);
    host().QueueFailAnswer(false);
    EXPECT_EQ(A::BusyWait(n(), 5, AlgorithmTypes::PROGRAM, 0x7001, true), 1u);
    ASSERT_EQ(host().FailReports().size(), 2u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
    EXPECT_EQ(host().FailReports()[0].address, 0x7000u);
    EXPECT_EQ(host().FailReports()[1].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().FailReports()[1].address, 0x7001u);
}

// --- resets ------------------------------------------------------------------------------

TEST_F(Prim, ResetDieResetsReadsPageZeroAndEndsDeselected)
{
    BusRecorder rec(prog.fpga());
    EXPECT_EQ(A::ResetDie(n()), 0u);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0xFF, 0x70, 0x70, 0x00, 0x70, 0x00}));
    EXPECT_EQ(Addresses(rec), (Cycles(5, All(0))));
    EXPECT_EQ(host().PinLevel(8), 1u);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.nand(d).Counters().resets, 1u);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }

    rec.Clear();
    EXPECT_EQ(A::ResetDevice(n()), 0u);
    EXPECT_EQ(Commands(rec), (std::vector<u8>{0xFF, 0x70, 0x70, 0x00, 0x70, 0x00}));
    EXPECT_EQ(host().PinLevel(8), 1u);
}

TEST_F(Prim, ResetDieFailsWhenTheHostStopsOnAStuckDie)
{
    // A device that fetches the page right after the address; on DUT 0 the
    // read of block 0 page 0 never ends.
    sim::NandConfig onePhase = sim::NandConfig::H8KES0UU0MER();
    onePhase.geometry.twoPhaseRead = false;
    prog.ReplaceNand(onePhase);
    prog.nand(0).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Read, 0, 0));
    host().SetFailAnswer(false);
    EXPECT_EQ(A::ResetDie(n()), 1u);
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x1);
    EXPECT_EQ(host().FailReports()[0].address, 0u);
    EXPECT_EQ(A::ResetDevice(n()), 1u);
}

// --- translation and the die selection ---------------------------------------------------

TEST_F(Prim, TranslationWithoutPhysNeverAsksTheScheme)
{
    MapScheme scheme(&host());
    scheme.map[10] = {20, 21, 22, 23};
    SchemeSwap swap(n(), &scheme);
    u32 dieblk[4];
    EXPECT_TRUE(n().BlockNumTranslate(10, nullptr, dieblk, nullptr));
    EXPECT_EQ(scheme.calls, 0);
    EXPECT_EQ((std::vector<u32>(dieblk, dieblk + 4)), (std::vector<u32>{10, 10, 10, 10}));

    u32 phys[4] = {0, 0, 0, 0};
    u32 die[4] = {9, 9, 9, 9};
    EXPECT_TRUE(n().BlockNumTranslate(10, phys, dieblk, die));
    EXPECT_EQ(scheme.calls, 1);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{20, 21, 22, 23}));
    EXPECT_EQ((std::vector<u32>(dieblk, dieblk + 4)), (std::vector<u32>{20, 21, 22, 23}));
    EXPECT_EQ((std::vector<u32>(die, die + 4)), (std::vector<u32>{0, 0, 0, 0}));

    // Beyond both of the scheme's ranges the caller's blocks stand.
    u32 mine[4] = {300, 301, 302, 303};
    EXPECT_TRUE(n().BlockNumTranslate(250, mine, dieblk, die));
    EXPECT_EQ(scheme.calls, 1);
    EXPECT_EQ((std::vector<u32>(mine, mine + 4)), (std::vector<u32>{300, 301, 302, 303}));
    EXPECT_EQ((std::vector<u32>(dieblk, dieblk + 4)), (std::vector<u32>{300, 301, 302, 303}));

    // Between the two ranges (a read range) the scheme translates.
    EXPECT_TRUE(n().BlockNumTranslate(150, mine, dieblk, die));
    EXPECT_EQ(scheme.calls, 2);
    EXPECT_EQ(mine[0], 150u);
}

TEST_F(Prim, OneDieSwitchChangesNothingAndEveryDieExists)
{
    BusRecorder rec(prog.fpga());
    const size_t pins = host().PinCalls().size();
    u32 dies[4] = {0, 0, 0, 0};
    for (u32 die : {0u, 1u, 7u}) {
        EXPECT_TRUE(n().SwitchToDie(die, nullptr));
        EXPECT_TRUE(n().SwitchToDie(die, dies));
        EXPECT_TRUE(n().CheckDieExist(die, dies));
        EXPECT_TRUE(n().CheckDieExist(die, nullptr));
    }
    EXPECT_TRUE(rec.Events().empty());
    EXPECT_EQ(host().PinCalls().size(), pins);
    EXPECT_EQ(A::m_devparms_p(n())->DeviceID, 0xBC);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
}

// A block the scheme cannot place on a DUT (its "no block", or beyond the
// device) keeps that DUT out of the gang for the block and never reaches its
// address cycles.
TEST_F(Prim, DutWithoutPhysicalBlockStaysOutOfTheGangForThatBlock)
{
    MapScheme scheme(&host());
    scheme.map[10] = {10, 11, 0xFFFFFFFF, 5000};
    SchemeSwap swap(n(), &scheme);

    u32 phys[4], dieblk[4], die[4];
    n().BlockNumTranslate(10, phys, dieblk, die);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{10, 11, 0xFFFFFFFF, 5000}));
    EXPECT_EQ(die[0], 0u);
    EXPECT_EQ(die[1], 0u);
    EXPECT_EQ(die[2], StdNand::NO_DIE);
    EXPECT_EQ(die[3], StdNand::NO_DIE);

    ASSERT_TRUE(n().CheckDieExist(0, die));
    ASSERT_TRUE(n().SwitchToDie(0, die));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x3);

    // A page narrowed and restored inside the block does not bring them back.
    A::SetDutsState(n(), 0x1);
    A::SetDutsState(n(), 0xFF);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x3);

    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::BlkAddSet(n(), 0x00, false, 10, dieblk, 1, 30, false), 0u);
        const Cycles cycles = Addresses(rec);
        ASSERT_EQ(cycles.size(), 5u);
        for (const testsupport::GangEvent& e : rec.Events())
            EXPECT_EQ(e.active, 0x3);
        EXPECT_EQ(cycles[2][0], static_cast<u8>(10 * 64 + 1));
        EXPECT_EQ(cycles[2][1], static_cast<u8>(11 * 64 + 1));
        for (const std::array<u8, 4>& c : cycles) {
            EXPECT_EQ(c[2], 0);
            EXPECT_EQ(c[3], 0);
        }
        A::CmdWrite(n(), 0xFF);
    }

    // The next block has a block on every DUT: all four are back.
    n().BlockNumTranslate(11, phys, dieblk, die);
    ASSERT_TRUE(n().SwitchToDie(0, die));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);

    // No DUT with a block: the block is left out.
    scheme.map[12] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    n().BlockNumTranslate(12, phys, dieblk, die);
    EXPECT_FALSE(n().SwitchToDie(0, die));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x0);
    // Every operation starts and ends with die 0 selected for all DUTs.
    EXPECT_TRUE(n().SwitchToDie(0, nullptr));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
    EXPECT_EQ(A::m_DutsDisabledMask(n()), 0u);
}

TEST_F(Prim, BlkAddSetRefusesToAddressAnActiveDutWithoutBlock)
{
    u32 dieblk[4] = {1, StdNand::NO_DIE, 4096, 2};
    BusRecorder rec(prog.fpga());
    EXPECT_EQ(A::BlkAddSet(n(), 0x80, false, 1, dieblk, 0, 30, false), 1u);
    EXPECT_TRUE(rec.Events().empty());
    // The same from the second form, through a scheme that has no block.
    MapScheme scheme(&host());
    scheme.map[3] = {3, 3, 0xFFFFFFFF, 3};
    SchemeSwap swap(n(), &scheme);
    EXPECT_EQ(A::BlkAddSet(n(), 0x80, false, 3, 0, 30, false), 1u);
    EXPECT_TRUE(rec.Events().empty());
    // With those DUTs out of the gang the others are addressed.
    host().SocketStateSet(SOCKET_STATE_OFF, 2);
    EXPECT_EQ(A::BlkAddSet(n(), 0x00, false, 3, 0, 30, false), 0u);
    EXPECT_EQ(Addresses(rec).size(), 5u);
}

// --- on-chip ECC, parameters, sockets ------------------------------------------------------

TEST_F(Prim, OnChipEccStateCombinesTheSettingAndTheScheme)
{
    MapScheme scheme(&host());
    SchemeSwap swap(n(), &scheme);
    EXPECT_EQ(A::QueryExpOnChipECCState(n(), 3), 0);
    scheme.ecc = 0x30;
    EXPECT_EQ(A::QueryExpOnChipECCState(n(), 3), 0x30);
    A::m_bHardwareECC(n()) = 1;
    EXPECT_EQ(A::QueryExpOnChipECCState(n(), 3), 0x3F);
    BusRecorder rec(prog.fpga());
    A::SetChipECC(n(), 0x3F);
    EXPECT_EQ(A::m_ChipECCState(n()), 0x3F);
    EXPECT_TRUE(rec.Events().empty());
}

TEST_F(Prim, StateMachineParametersByStyle)
{
    const u32 cycles[8] = {3, 4, 4, 5, 4, 5, 5, 5};
    for (u32 style = 0; style < 8; ++style) {
        A::m_AleStyle(n()) = style;
        NAND_API_PARMS p;
        std::memset(&p, 0xA5, sizeof p);
        A::InitAPIParams(n(), &p);
        EXPECT_EQ(p.NumAddrBytes, cycles[style]) << style;
        EXPECT_EQ(p.PageSize, 1056u);
        EXPECT_EQ(p.TwoByteReadCmd, 1);
        EXPECT_EQ(p.DataWidth, 16u);
        EXPECT_EQ(p.WaitStates, 0u);
        EXPECT_EQ(p.uSdelayBusyPoll, 0u);
    }
    EXPECT_EQ(EngineErrors(), 0u);
    A::m_AleStyle(n()) = 8;
    NAND_API_PARMS p;
    A::InitAPIParams(n(), &p);
    EXPECT_EQ(p.NumAddrBytes, 0u);
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 3947, "m_AleStyle invalid"));
}

// The gang writes of a sequence with the number of host pin calls made
// before each, so that chip-enable changes can be placed between cycles.
class PinTimeline : public platform::BoardPort {
public:
    PinTimeline(sim::Fpga& fpga, sim::Host& host) : fpga_(fpga), host_(host), next_(platform::g_board)
    {
        platform::g_board = this;
    }
    ~PinTimeline() { platform::g_board = next_; }
    PinTimeline(const PinTimeline&) = delete;
    PinTimeline& operator=(const PinTimeline&) = delete;

    struct Write {
        u32 reg4;
        u16 value;
        size_t pinCallsBefore;
    };
    std::vector<Write> writes;

    u8 Read8(BusAddr a) override { return next_->Read8(a); }
    u16 Read16(BusAddr a) override { return next_->Read16(a); }
    u32 Read32(BusAddr a) override { return next_->Read32(a); }
    void Write8(BusAddr a, u8 v) override { next_->Write8(a, v); }
    void Write16(BusAddr a, u16 v) override
    {
        if (a == sim::FPGA_GANG_PORT)
            writes.push_back(Write{fpga_.Reg(4), v, host_.PinCalls().size()});
        next_->Write16(a, v);
    }
    void Write32(BusAddr a, u32 v) override { next_->Write32(a, v); }
    void CopyToBus(BusAddr dst, const u8* src, u32 bytes) override { next_->CopyToBus(dst, src, bytes); }
    void CopyFromBus(u8* dst, BusAddr src, u32 bytes) override { next_->CopyFromBus(dst, src, bytes); }
    u32 SprRead(u32 spr) override { return next_->SprRead(spr); }
    void InterruptsMask(bool masked) override { next_->InterruptsMask(masked); }
    void DataCacheFlushLine(u32 address) override { next_->DataCacheFlushLine(address); }

private:
    sim::Fpga& fpga_;
    sim::Host& host_;
    platform::BoardPort* next_;
};

TEST_F(Prim, ChipEnablePulseBetweenCommandAndAddressWhenTheDeviceAsks)
{
    DEVPARMS& parms = *A::m_devparms_p(n());
    const DEVPARMS saved = parms;
    u32 dieblk[4] = {5, 6, 7, 8};
    for (const bool pulse : {false, true}) {
        parms.Flags1 = pulse ? (saved.Flags1 | 0x10000) : saved.Flags1;
        const size_t before = host().PinCalls().size();
        PinTimeline t(prog.fpga(), host());
        ASSERT_EQ(A::BlkAddSet(n(), 0x00, false, 5, dieblk, 2, 30, false), 0u);
        // The ready wait's 70h, then 00h and five address cycles.
        std::vector<PinTimeline::Write> seq;
        for (const PinTimeline::Write& w : t.writes)
            if (w.reg4 & (CleBit(n()) | AleBit(n())))
                seq.push_back(w);
        ASSERT_EQ(seq.size(), 7u) << pulse;
        EXPECT_EQ(seq[0].value, 0x70);
        EXPECT_EQ(seq[1].value, 0x00);
        EXPECT_TRUE(seq[1].reg4 & CleBit(n()));
        for (size_t i = 2; i < seq.size(); ++i)
            EXPECT_TRUE(seq[i].reg4 & AleBit(n())) << i;
        // No pin call up to the command; with the flag exactly chip enable
        // high, then low, between the command and the first address cycle.
        EXPECT_EQ(seq[1].pinCallsBefore, before);
        const size_t pins = pulse ? 2 : 0;
        EXPECT_EQ(seq[2].pinCallsBefore, before + pins);
        EXPECT_EQ(seq[6].pinCallsBefore, before + pins);
        ASSERT_EQ(host().PinCalls().size(), before + pins);
        if (pulse) {
            EXPECT_EQ(host().PinCalls()[before].pin, 8u);
            EXPECT_EQ(host().PinCalls()[before].level, static_cast<u32>(PIN_LEVEL_HIGH));
            EXPECT_EQ(host().PinCalls()[before + 1].pin, 8u);
            EXPECT_EQ(host().PinCalls()[before + 1].level, static_cast<u32>(PIN_LEVEL_LOW));
        }
        A::CmdWrite(n(), 0xFF);
    }
    parms = saved;
}

TEST_F(Prim, SocketNumbersAndAddresses)
{
    for (u16 s = 0; s <= 4; ++s)
        EXPECT_EQ(A::GetSocketEnumFromWord(n(), s), s);
    EXPECT_EQ(A::GetSocketEnumFromWord(n(), 5), 0u);
    EXPECT_EQ(A::GetSocketEnumFromWord(n(), 0xFFFF), 0u);
    EXPECT_EQ(A::DeviceAddrCompute(n(), 3, 6), 0x3006u);
    EXPECT_EQ(A::DeviceAddrCompute(n(), 4095, 63), 0xFFF03Fu);
}

TEST_F(Prim, ReadSetupOfTwoPhaseAndOnePhaseDevices)
{
    DEVPARMS& parms = *A::m_devparms_p(n());
    const DEVPARMS saved = parms;
    u32 dieblk[4] = {2, 2, 2, 2};
    parms.Flags1 = 0x11;
    {
        BusRecorder rec(prog.fpga());
        EXPECT_EQ(A::ReadPageSetup(n(), 2, dieblk, 0, true, true), 0u);
        EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0x00, 0x30, 0x70, 0x00, 0x30}));
        // The address set-up and its 30h go out with the interrupts masked.
        size_t masked = 0;
        for (const testsupport::GangEvent& e : rec.Events())
            masked += e.irqMasked;
        // The ready wait's 70h and read, 00h, five address cycles and 30h.
        EXPECT_EQ(masked, 1u + 1u + 1u + 5u + 1u);
        EXPECT_EQ(A::ReadPageSetup(n(), 2, dieblk, 0, false, false), 0u);
    }
    // A one-phase device: 00h, address, ready wait, 00h.
    parms.Flags1 = 0;
    {
        BusRecorder rec(prog.fpga());
        A::ReadPageSetup(n(), 2, dieblk, 0, true, false);
        EXPECT_EQ(Commands(rec), (std::vector<u8>{0x70, 0x00, 0x70, 0x00}));
    }
    parms = saved;
}

}  // namespace stdnand_prim
