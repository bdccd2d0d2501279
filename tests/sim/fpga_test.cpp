// The FPGA model through the controller's bus doors: register widths and
// variants, the gang and single-socket ports, chip enables, the page state
// machine's decoding, the loader and the counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/ByteOrder.h"
#include "platform/Board.h"
#include "sim/Programmer.h"

namespace {

using namespace platform;
using sim::FpgaRegAddr;
using sim::NandDevice;
using sim::NandFault;

const BusAddr B = sim::FPGA_WINDOW_B;
const BusAddr GANG = sim::FPGA_GANG_PORT;
// These bits drive the latch pins through register 4, and SmRig reuses them as the upper word of
// the bus switch mask.
const u32 ALE = 1u << 28;  // pin 188
const u32 CLE = 1u << 29;  // pin 189

// Drives the simulated programmer as the controller would. The Bus functions take no board
// argument, so a test that uses them builds a Rig first.
struct Rig {
    sim::Programmer prog;
    explicit Rig(u16 version = sim::FPGA_VERSION_STANDARD, u8 revision = 0)
    {
        prog.fpga().SetVersion(version, revision);
        prog.host().PinLevelSet(8, 0, 0, 0);  // chip enable low
    }
    NandDevice& dev(int d) { return prog.nand(d); }
    // Holds CLE high around one gang write, so the byte is latched as a command. Dropping it again
    // matters: a gang write with CLE still set would not count as data. Each write replaces the
    // whole of register 4, so ALE and CLE are not high together here.
    void Cmd(u8 c)
    {
        BusWrite32(FpgaRegAddr(4), CLE);
        BusWrite16(GANG, c);
        BusWrite32(FpgaRegAddr(4), 0);
    }
    void Addr(u8 a)
    {
        BusWrite32(FpgaRegAddr(4), ALE);
        BusWrite16(GANG, a);
        BusWrite32(FpgaRegAddr(4), 0);
    }
    // Sends two zero column bytes, then the row with its low byte first. Row 3 * 64 + 1 = 193 goes
    // out as 0, 0, 0xC1, 0, 0 and means block 3, page 1 with 64 pages per block.
    void Row5(u32 row)
    {
        Addr(0);
        Addr(0);
        Addr(static_cast<u8>(row));
        Addr(static_cast<u8>(row >> 8));
        Addr(static_cast<u8>(row >> 16));
    }
    // Sets what gang reads are checked against. A gang read returns one bit per DUT, set where the
    // DUT's word differs from data in a bit that mask leaves at 0; a result of 0 means that no DUT
    // differs.
    void Compare(u16 data, u16 mask)
    {
        BusWrite16(sim::FPGA_COMPARE_DATA_REG, data);
        BusWrite16(sim::FPGA_COMPARE_MASK_REG, mask);
    }
    // Polls the status of all DUTs at once: only bit 6 is compared, and a gang read of 0 means it
    // is set everywhere. Returns false after 100 reads. It overwrites the compare registers and
    // leaves the devices in status output, so a caller must send command 0x00 and set Compare
    // again before it reads data.
    bool WaitReady()
    {
        Compare(0x40, static_cast<u16>(~0x40));
        Cmd(0x70);
        for (int i = 0; i < 100; ++i)
            if (BusRead16(GANG) == 0)
                return true;
        return false;
    }
    std::vector<std::string> Unmapped() { return prog.board().Unmapped(); }
};

TEST(Fpga, SixteenBitAccessesReachTheLowHalf)
{
    Rig r;
    BusWrite32(FpgaRegAddr(21), 0x00AB1234);  // oscillator code 0xAB, strobe routing 0x1234
    // A narrow write at a register's address changes the low end and keeps the rest: 16 bits turn
    // 0x00AB1234 into 0x00AB5900, then 8 bits turn that into 0x00AB5977.
    BusWrite16(FpgaRegAddr(21), 0x5900);
    EXPECT_EQ(BusRead32(FpgaRegAddr(21)), 0x00AB5900u);
    EXPECT_EQ(BusRead16(FpgaRegAddr(21)), 0x5900);
    BusWrite8(FpgaRegAddr(21), 0x77);
    EXPECT_EQ(BusRead32(FpgaRegAddr(21)), 0x00AB5977u);
    BusWrite32(FpgaRegAddr(9), 0x12345678);
    EXPECT_EQ(BusRead32(FpgaRegAddr(9)), 0x78u);  // eight bits
    const u32 version = BusRead32(FpgaRegAddr(12));
    BusWrite32(FpgaRegAddr(12), 0);
    BusWrite16(FpgaRegAddr(13), 0x1111);
    EXPECT_EQ(BusRead32(FpgaRegAddr(12)), version);  // read-only
    EXPECT_EQ(BusRead16(FpgaRegAddr(13)), 0);
    EXPECT_TRUE(r.Unmapped().empty());
}

TEST(Fpga, GangWriteIsLatchedByTheStrobeBits)
{
    Rig r;
    // Bits 12 to 15 enable the strobes of DUTs 0 to 3, so 0x5000 sets bits 12 and 14.
    BusWrite16(FpgaRegAddr(6), 0x5000);  // DUTs 0 and 2
    r.Cmd(0x80);
    r.Row5(3 * 64 + 1);
    BusWrite16(GANG, 0xA55A);
    r.Cmd(0x10);
    for (int d = 0; d < 4; ++d) {
        const bool active = d == 0 || d == 2;
        // The enabled DUTs see commands 0x80 and 0x10 and the five cycles of Row5; the others see
        // nothing and their cell stays erased.
        EXPECT_EQ(r.dev(d).Counters().commands, active ? 2u : 0u) << d;
        EXPECT_EQ(r.dev(d).Counters().addresses, active ? 5u : 0u) << d;
        EXPECT_EQ(r.dev(d).Cell(3, 1, 0), active ? 0xA55A : 0xFFFF) << d;
    }
    const sim::FpgaCounters& c = r.prog.fpga().Counters();
    // The FPGA counts bus writes, not deliveries, so two listening DUTs do not double the figures.
    EXPECT_EQ(c.gangCommands, 2u);
    EXPECT_EQ(c.gangAddresses, 5u);
    EXPECT_EQ(c.gangDataWrites, 1u);
}

TEST(Fpga, LegacyStrobesAndChipEnable)
{
    Rig r;
    BusWrite16(FpgaRegAddr(26), 0x110);  // legacy mode and legacy strobes
    BusWrite32(FpgaRegAddr(4), 0x0F);    // all chip enables high
    // In this mode the low four bits of register 4 are active-low chip enables: 0x0A is binary
    // 1010, which leaves bits 0 and 2 low. Bits 4 and 5 take the place of CLE and ALE.
    BusWrite32(FpgaRegAddr(4), 0x0A | 0x10);  // DUTs 0 and 2 selected, CLE
    BusWrite16(GANG, 0x90);
    BusWrite32(FpgaRegAddr(4), 0x0A | 0x20);  // ALE
    BusWrite16(GANG, 0x00);
    BusWrite32(FpgaRegAddr(4), 0x0A);
    r.Compare(0x00AD, 0);
    EXPECT_EQ(BusRead16(GANG), 0x0A);  // DUTs 1 and 3 do not drive the bus
    // Registers 13 to 16 hold the last word read from DUTs 0 to 3. Deselected DUT 1 reads as all
    // ones, which is why its compare bit was set.
    EXPECT_EQ(BusRead16(FpgaRegAddr(14)), 0xFFFF);
    EXPECT_EQ(BusRead16(FpgaRegAddr(13)), 0x00AD);
}

TEST(Fpga, PerDutDataSelectAndPerDutCompare)
{
    Rig r;
    r.Cmd(0x80);
    r.Row5(0);
    // Registers 0 to 3 are loaded with 0x1000, 0x2001, 0x3002 and 0x4003, so a swapped DUT would
    // show.
    for (int d = 0; d < 4; ++d)
        BusWrite16(FpgaRegAddr(d), static_cast<u16>(0x1000 * (d + 1) + d));
    // With register 7 set, each DUT takes its word from its own data register and the gang write
    // only supplies the strobe. The 0 written next must therefore not appear in any cell.
    BusWrite16(FpgaRegAddr(7), 0xFFFF);
    BusWrite16(GANG, 0);
    BusWrite16(FpgaRegAddr(7), 0x0000);
    BusWrite16(GANG, 0x0F0F);  // the gang value again
    r.Cmd(0x10);
    ASSERT_TRUE(r.WaitReady());
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(r.dev(d).Cell(0, 0, 0), 0x1000 * (d + 1) + d);
        EXPECT_EQ(r.dev(d).Cell(0, 0, 1), 0x0F0F);
    }
    // Read back, each DUT against its own data register; DUT 3's register differs.
    r.Cmd(0x00);
    r.Row5(0);
    r.Cmd(0x30);
    ASSERT_TRUE(r.WaitReady());
    // WaitReady left the devices in status output; 0x00 switches them back to the page data.
    r.Cmd(0x00);
    // The common compare value is 0, which matches none of the stored words. Only a compare
    // against each DUT's own register can give 0x08 below.
    r.Compare(0, 0);
    BusWrite16(FpgaRegAddr(3), 0x4004);
    BusWrite16(FpgaRegAddr(26), 0x08);
    EXPECT_EQ(BusRead16(GANG), 0x08);
    EXPECT_EQ(BusRead16(FpgaRegAddr(16)), 0x4003);
}

TEST(Fpga, GangReadComparesOutsideTheMaskAndLatchesReadBack)
{
    Rig r;
    // DUTs 1, 2 and 3 differ from 0x1234 in bits 0x0001, 0x0100 and 0x8000. Mask 0x0001 hides DUT
    // 1's difference and leaves 0xC; mask 0x8101 hides all three.
    const u16 words[4] = {0x1234, 0x1235, 0x1334, 0x9234};
    for (int d = 0; d < 4; ++d)
        r.dev(d).Preload(0, 0, {words[d]});
    r.Cmd(0x00);
    r.Row5(0);
    r.Cmd(0x30);
    ASSERT_TRUE(r.WaitReady());
    r.Cmd(0x00);
    const struct {
        u16 mask;
        u16 expected;
    } cases[] = {{0x0000, 0xE}, {0x0001, 0xC}, {0x8101, 0x0}, {0xFFFF, 0x0}};
    for (const auto& k : cases) {
        // A gang read moves each device on to its next word, so every case loads the page again.
        r.Cmd(0x00);  // restart the output at column 0
        r.Row5(0);
        r.Cmd(0x30);
        ASSERT_TRUE(r.WaitReady());
        r.Cmd(0x00);
        r.Compare(0x1234, k.mask);
        EXPECT_EQ(BusRead16(GANG), k.expected) << std::hex << k.mask;
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(BusRead16(FpgaRegAddr(13 + d)), words[d]);
    }
    BusWrite16(FpgaRegAddr(6), 0x1000);  // only DUT 0 now
    BusWrite16(FpgaRegAddr(14), 0);
    // DUT 0 now gives its second word, which is erased; the 0 comes from the mask of 0xFFFF left
    // by the last case. The point is the next line: DUT 1 is not strobed, so its latch keeps the
    // old word.
    EXPECT_EQ(BusRead16(GANG), 0);
    EXPECT_EQ(BusRead16(FpgaRegAddr(14)), 0x1235);  // untouched
}

TEST(Fpga, SinglePortReadsTheSelectedDut)
{
    Rig r;
    for (int d = 0; d < 4; ++d)
        r.dev(d).Preload(2, 0, {static_cast<u16>(0x100 + d)});
    r.Cmd(0x00);
    r.Row5(2 * 64);
    r.Cmd(0x30);
    ASSERT_TRUE(r.WaitReady());
    r.Cmd(0x00);
    // Bits 8 and 9 choose the DUT behind the single-socket port. All four strobe bits stay set, so
    // the counters below show that the port clocks only the chosen DUT.
    BusWrite16(FpgaRegAddr(6), 0xF000 | (2 << 8));
    const u64 before2 = r.dev(2).Counters().dataOut;
    const u64 before0 = r.dev(0).Counters().dataOut;
    EXPECT_EQ(BusRead16(sim::FPGA_SINGLE_PORT), 0x102);
    EXPECT_EQ(r.dev(2).Counters().dataOut, before2 + 1);
    EXPECT_EQ(r.dev(0).Counters().dataOut, before0);
    EXPECT_EQ(BusRead16(FpgaRegAddr(15)), 0x102);
}

TEST(Fpga, ExtendedPinsGiveEachDutItsChipEnable)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 5);
    r.prog.host().PinLevelSet(8, 1, 0, 0);  // the host's pin is high
    // Bits 16 to 19 are the active-low chip enables of DUTs 0 to 3. The value comes to 0x00090000,
    // with bits 17 and 18 low.
    BusWrite32(B + sim::FPGA_EXT_PIN, 0x000F0000 & ~(0x6u << 16));  // DUTs 1 and 2 low
    // Bit 14 of register 5 puts the extended pins in charge of chip enable. DUTs 0 and 3 are then
    // deselected and miscompare, which gives 0x9.
    BusWrite16(FpgaRegAddr(5), 0x4000);
    r.Cmd(0x90);
    r.Addr(0);
    r.Compare(0x00AD, 0);
    EXPECT_EQ(BusRead16(GANG), 0x9);
    BusWrite16(FpgaRegAddr(5), 0);  // off: the host's level again
    EXPECT_FALSE(r.dev(1).Selected());
}

// What each variant decodes: true = the access is answered.
TEST(Fpga, VariantsDecodeTheirOwnWindows)
{
    const BusAddr places[] = {B + 0x10000, B + 0x12000, B + 0x14000, B + 0x18000,
                              B + 0x1A400, sim::FPGA_ZP_PAGE_RAM, sim::FPGA_MS_CTRL_REG, B + 0x250};
    const struct {
        u16 version;
        u8 revision;
        // One flag for each entry of places, in the same order.
        bool mapped[8];
    } variants[] = {
        {sim::FPGA_VERSION_STANDARD, 0, {false, false, false, false, false, false, false, false}},
        {sim::FPGA_VERSION_TSOP16, 0, {false, false, false, false, false, false, false, false}},
        {sim::FPGA_VERSION_ACCEL, 3, {true, true, false, false, false, false, true, false}},
        {sim::FPGA_VERSION_ACCEL_B, 4, {true, true, true, false, false, false, true, false}},
        {sim::FPGA_VERSION_STREAM, 2, {false, true, false, true, true, true, true, true}},
    };
    for (const auto& v : variants) {
        // A bare FPGA is asked directly, because the return value of Read tells whether the
        // address was decoded; the value read is not checked.
        sim::Fpga fpga;
        fpga.SetVersion(v.version, v.revision);
        for (int i = 0; i < 8; ++i) {
            u32 value;
            EXPECT_EQ(fpga.Read(places[i], 4, &value), v.mapped[i]) << std::hex << v.version << " " << places[i];
        }
        // The state-machine window always decodes (the pin set-up clears its
        // pin-route register on every FPGA).
        EXPECT_TRUE(fpga.Write(B + sim::FPGA_SM_PIN_ROUTE, 4, 0));
    }
}

TEST(Fpga, PageRamKeepsBusAddressOrder)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    // Page RAM is big-endian, with the top byte at the lowest address. This differs from the
    // registers, where a byte access at the base address reaches the low byte.
    BusWrite32(B + 0x10000, 0x11223344);
    EXPECT_EQ(BusRead8(B + 0x10000), 0x11);
    EXPECT_EQ(BusRead16(B + 0x10002), 0x3344);
    const u8 bytes[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    BusCopyTo(B + 0x14000, bytes, 4);
    EXPECT_EQ(BusRead32(B + 0x14000), 0xDEADBEEFu);
    u8 back[4];
    BusCopyFrom(back, B + 0x14000, 4);
    EXPECT_EQ(BusLongGet(back), 0xDEADBEEFu);
}

TEST(Fpga, TickCounterMovesOnEveryReadAndWraps)
{
    Rig r;
    const u16 first = BusRead16(sim::FPGA_TICK_REG);
    EXPECT_EQ(BusRead16(sim::FPGA_TICK_REG), static_cast<u16>(first + 1));
    // Two reads are already done, so 65534 more make 65536 and the next one is back at the first
    // value.
    for (int i = 0; i < 0x10000 - 2; ++i)
        BusRead16(sim::FPGA_TICK_REG);
    EXPECT_EQ(BusRead16(sim::FPGA_TICK_REG), first);
    r.prog.fpga().StopTick(true);
    EXPECT_EQ(BusRead16(sim::FPGA_TICK_REG), BusRead16(sim::FPGA_TICK_REG));
}

// --- page state machine decoding --------------------------------------------------

struct SmRig : Rig {
    // Prepares the state machine for either bus width. The switch mask must cover the data lines,
    // 16 or 8 of them, and the ALE and CLE bits; with its first word at 0 an operation never
    // finishes.
    explicit SmRig(u16 version = sim::FPGA_VERSION_ACCEL, u8 revision = 4, bool bus16 = true) : Rig(version, revision)
    {
        BusWrite32(B + sim::FPGA_SM_COUNT, 5 | 0x10 | (bus16 ? 0x400 : 0x300));
        BusWrite32(B + sim::FPGA_SM_SWITCH_MASK, bus16 ? 0xFFFF : 0xFF);
        BusWrite32(B + sim::FPGA_SM_SWITCH_MASK + 4, ALE | CLE);
    }
    // Fills one set of the address table: sets are 0x20 bytes apart and use five words, two for
    // the column and three for the row. The multiplication repeats the byte in all four lanes, so
    // row 5 stores 0x05050505 in the third word.
    void SetRow(int set, u32 row)
    {
        const u32 bytes[5] = {0, 0, row & 0xFF, (row >> 8) & 0xFF, (row >> 16) & 0xFF};
        for (int c = 0; c < 5; ++c)
            BusWrite32(B + 0x12000 + 0x20 * set + 4 * c, bytes[c] * 0x01010101u);
    }
    // Starts an operation and polls for its status byte: 0 is success, 1 is still busy, and bits 4
    // to 7 flag DUTs 0 to 3 as failed. The op bit is ORed in, so control bits set earlier, such as
    // the input select, survive. A failure code is not 0, so it is returned only after all ten
    // reads.
    u32 Start(u32 start, u32 op)
    {
        BusWrite32(B + sim::FPGA_SM_START_ADDR, start);
        BusWrite32(B + sim::FPGA_SM_CTRL, BusRead32(B + sim::FPGA_SM_CTRL) | op);
        u32 status = 0;
        for (int i = 0; i < 10; ++i)
            if ((status = BusRead32(B + sim::FPGA_SM_CTRL) & 0xFF) == 0)
                break;
        return status;
    }
};

TEST(Fpga, SecondBufferOffsetDecoding)
{
    // (revision, bus width, offset units) -> where the page comes from.
    const struct {
        u8 revision;
        bool bus16;
        // The size of a unit depends on revision and width. Revision 4 counts 4 bytes on a 16-bit
        // bus (0x1000 * 4 = 0x4000) and 1 byte on an 8-bit bus; revision 3 counts 2 bytes and 1
        // byte.
        u32 units;
        BusAddr source;
    } cases[] = {
        {4, true, 0x1000, B + 0x14000},       {4, false, 0x4000, B + 0x14000},
        {3, true, 0x800, B + 0x10000 + 4096}, {3, false, 0x1000, B + 0x10000 + 4096},
    };
    for (const auto& k : cases) {
        SmRig r(sim::FPGA_VERSION_ACCEL, k.revision, k.bus16);
        if (!k.bus16)
            r.prog.ReplaceNand([] {
                sim::NandConfig c;
                c.geometry.busWidth = 8;
                return c;
            }());
        // ReplaceNand may have put in other devices since the Rig lowered chip enable, so the
        // level is set again.
        r.prog.host().PinLevelSet(8, 0, 0, 0);
        // A different word at the start of the first buffer shows up in the cells if the offset is
        // ignored.
        BusWrite32(B + 0x10000, 0x01020304);
        BusWrite32(k.source, 0xA1B2C3D4);
        r.SetRow(1, 5);
        // The low bits count bus transfers, here 2: two words or two bytes. Bit 29 takes the row
        // from address set 1, the one just filled.
        EXPECT_EQ(r.Start(0x20000000 | (k.units << 16) | 2, 0x100), 0u);
        const u16 want0 = k.bus16 ? 0xA1B2 : 0xA1;
        const u16 want1 = k.bus16 ? 0xC3D4 : 0xB2;
        EXPECT_EQ(r.dev(2).Cell(0, 5, 0), want0) << int(k.revision) << k.bus16;
        EXPECT_EQ(r.dev(2).Cell(0, 5, 1), want1);
        EXPECT_EQ(r.dev(2).Cell(0, 5, 2), k.bus16 ? 0xFFFF : 0xFF);
    }
}

TEST(Fpga, CompareModesCountOrNot)
{
    SmRig r;
    for (int d = 0; d < 4; ++d)
        r.dev(d).Preload(0, 0, {0x0000, 0x0000, 0x0000});
    r.dev(1).AddFault(NandFault::BitFlipAt(0, 0, 1, 0x0007));               // 3 bits
    r.dev(3).AddFault(NandFault::BitFlipAt(0, 0, 0, 0xFFFF));               // 16 bits ...
    r.dev(3).AddFault(NandFault::BitFlipAt(0, 0, 2, 0x00F0));               // ... and 4 more
    for (u32 i = 0; i < 3; ++i)
        BusWrite16(B + 0x10000 + 2 * i, 0);
    r.SetRow(0, 0);
    EXPECT_EQ(r.Start(3, 0x200), 0u);
    // One bit per DUT: 0xA is DUTs 1 and 3.
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_COMP_Q), 0xAu);
    // Four bits per DUT: DUT 1 has 3 wrong bits, and DUT 3 has 16 + 4 = 20, held at 15.
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_BITERR), 0xF030u);  // saturated at 15
    EXPECT_EQ(r.Start(3, 0x400), 0u);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_COMP_Q), 0xAu);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_BITERR), 0u);  // no counting
    // The compare mask hides bits from the compare.
    BusWrite16(sim::FPGA_COMPARE_MASK_REG, 0xFFFF);
    EXPECT_EQ(r.Start(3, 0x200), 0u);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_COMP_Q), 0u);
    // The clear pulse clears the results.
    BusWrite16(sim::FPGA_COMPARE_MASK_REG, 0);
    r.Start(3, 0x200);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x10000);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_COMP_Q), 0u);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_BITERR), 0u);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_CTRL), 0x10000u);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(r.dev(d).Violations().empty()) << d;
}

TEST(Fpga, StateMachineStatusByte)
{
    SmRig r;
    // Keeps the wait for the stuck DUT short, so the operation ends with a timeout.
    r.prog.fpga().SetStateMachinePollLimit(50);
    r.dev(0).AddFault(NandFault::StuckBusyNth(sim::NandOp::Program, 1));
    r.dev(2).AddFault(NandFault::ProgramFailNth(1));
    r.SetRow(0, 1);
    BusWrite32(B + sim::FPGA_SM_START_ADDR, 4);
    // Started by hand, because Start would swallow the busy read that is checked next.
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x100);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_CTRL), 0x1u);  // busy for one read
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_CTRL), 0x50u);  // DUT 0 timed out, DUT 2 failed
    EXPECT_TRUE(r.dev(1).IsProgrammed(0, 1));
    // Without the bus switch the machine hangs.
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x10000);
    // The clear bit stays set once written, so it is taken away before the next start.
    BusWrite32(B + sim::FPGA_SM_CTRL, 0);
    BusWrite32(B + sim::FPGA_SM_SWITCH_MASK, 0);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x400);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BusRead32(B + sim::FPGA_SM_CTRL) & 0xFF, 1u);
    // Two start bits at once hang it too.
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x10000);
    BusWrite32(B + sim::FPGA_SM_SWITCH_MASK, 0xFFFF);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x300);
    // The first read after a start shows busy even when all is well; only the second one tells a
    // hang.
    BusRead32(B + sim::FPGA_SM_CTRL);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_CTRL) & 0xFF, 1u);
}

TEST(Fpga, InterleavedVerifyFailsADutThatReadsBackWrong)
{
    SmRig r;
    // Bit 0x20 makes the program operation read each page back and compare it.
    BusWrite32(B + sim::FPGA_SM_COUNT, BusRead32(B + sim::FPGA_SM_COUNT) | 0x20);
    r.dev(3).AddFault(NandFault::BitFlipAt(0, 7, 0, 0x0100));
    BusWrite32(B + 0x10000, 0x12345678);
    r.SetRow(0, 7);
    EXPECT_EQ(r.Start(2, 0x100), 0x80u);
    EXPECT_EQ(BusRead32(B + sim::FPGA_SM_COMP_Q), 0x8u);
    // The flip acts on reads only: the cell holds 0x1234 while the verify sees 0x1334.
    EXPECT_EQ(r.dev(3).Cell(0, 7, 0), 0x1234);  // programmed all the same
}

TEST(Fpga, StreamingInputSelectAndMux)
{
    SmRig r(sim::FPGA_VERSION_STREAM, 2);
    BusWrite32(B + 0x18000 + 0x100, 0x11112222);    // controller page RAM
    BusWrite32(sim::FPGA_ZP_PAGE_RAM + 0x100, 0x33334444);  // stream page RAM
    // 0x80 words are 0x100 bytes, the place both page RAMs were filled at.
    BusWrite32(B + sim::FPGA_ZP_BRAM_OFFSET, 0x80);  // words
    r.SetRow(0, 1);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x20000);  // input: the controller's page RAM
    EXPECT_EQ(r.Start(2, 0x100), 0u);
    EXPECT_EQ(r.dev(0).Cell(0, 1, 0), 0x1111);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0);  // input: the stream, but the mux is off
    r.SetRow(0, 2);
    EXPECT_EQ(r.Start(2, 0x100), 1u);
    EXPECT_FALSE(r.dev(0).IsProgrammed(0, 2));
    // Frees the machine from the hung operation before the next start.
    BusWrite32(B + sim::FPGA_SM_CTRL, 0x10000);
    BusWrite32(B + sim::FPGA_SM_CTRL, 0);
    // Bit 31 turns the mux on, and the same start now gets its data from the stream page RAM.
    BusWrite32(sim::FPGA_MS_CTRL_REG, 0x80000000u);
    EXPECT_EQ(r.Start(2, 0x100), 0u);
    EXPECT_EQ(r.dev(0).Cell(0, 2, 1), 0x4444);
}

// --- loader ---------------------------------------------------------------------------

TEST(Fpga, LoaderFillsSectorsAndWraps)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    std::vector<u8> stream(64 * 512);
    // i * 7 repeats every 256 bytes, so the sector number is added to make neighbouring sectors
    // differ.
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<u8>(i * 7 + (i >> 9));
    r.prog.host().SetStreamData(stream);
    BusWrite32(B + 0x250, 2 * 0x4600);  // half a sector before the end
    // The field at bit 24 holds the sector count less one, so 1 loads two sectors.
    BusWrite32(sim::FPGA_MS_CTRL_REG, 0x800000 | (1u << 24) | 0x20000);  // wrap, 2 sectors, start
    EXPECT_EQ(BusRead32(sim::FPGA_MS_CTRL_REG) & 0x3C00, 0x400u);  // busy once
    EXPECT_EQ(BusRead32(sim::FPGA_MS_CTRL_REG) & 0x3C00, 0u);
    const u8* ram = r.prog.fpga().StreamPageRam();
    // The register at 0x250 takes twice the byte position. From 0x4600 the first sector ends
    // exactly at 0x4800, the end of the RAM, and the second goes to 0, leaving the position at
    // 0x200.
    for (u32 i = 0; i < 1024; ++i)
        ASSERT_EQ(ram[(0x4600 + i) % 0x4800], stream[i]) << i;
    EXPECT_EQ(r.prog.fpga().LoaderPosition(), 0x200u);
    EXPECT_EQ(r.prog.host().StreamReadPos(), 1024u);
    EXPECT_EQ(r.prog.fpga().Counters().loaderSectors, 2u);

    // Without wrap mode a sector past the end stops the load.
    BusWrite32(B + 0x250, 2 * 0x4600);
    BusWrite32(sim::FPGA_MS_CTRL_REG, (1u << 24) | 0x20000);
    BusRead32(sim::FPGA_MS_CTRL_REG);
    EXPECT_EQ(BusRead32(sim::FPGA_MS_CTRL_REG) & 0x3C00, 0x1000u);
    // A stream that runs dry (it ends with its data).
    r.prog.host().SetStreamEnd(stream.size());
    r.prog.host().SetStreamReadPos(stream.size() - 512);
    BusWrite32(B + 0x250, 0);
    // Four sectors are asked for, but the stream has only one left.
    BusWrite32(sim::FPGA_MS_CTRL_REG, (3u << 24) | 0x20000);
    BusRead32(sim::FPGA_MS_CTRL_REG);
    EXPECT_EQ(BusRead32(sim::FPGA_MS_CTRL_REG) & 0x3C00, 0x800u);
    // A start while busy.
    r.prog.host().SetStreamReadPos(0);
    BusWrite32(sim::FPGA_MS_CTRL_REG, 0x20000);
    // No status read comes between the two writes, so the first load still counts as busy.
    BusWrite32(sim::FPGA_MS_CTRL_REG, 0x20000);
    BusRead32(sim::FPGA_MS_CTRL_REG);
    EXPECT_EQ(BusRead32(sim::FPGA_MS_CTRL_REG) & 0x3C00, 0x2000u);
}

TEST(Fpga, PreloadFillsTheChosenHalf)
{
    Rig r(sim::FPGA_VERSION_STREAM, 3);
    std::vector<u8> stream(16 * 512, 0x5A);
    stream[0] = 0x01;
    r.prog.host().SetStreamData(stream);
    // Sixteen sectors are 0x2000 bytes, so the second half runs from 0x2000 to 0x3FFF. The start
    // bit 0x20000 is not set; the call below does the loading.
    BusWrite32(sim::FPGA_MS_CTRL_REG, (15u << 24) | 0x4000);  // 16 sectors, second half
    r.prog.fpga().MassStoragePreload();
    EXPECT_EQ(r.prog.fpga().StreamPageRam()[0x2000], 0x01);
    EXPECT_EQ(r.prog.fpga().StreamPageRam()[0x3FFF], 0x5A);
    EXPECT_EQ(r.prog.fpga().LoaderPosition(), 0x4000u);
}

TEST(Fpga, CountersAddUpBusAccesses)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    // Drops whatever the set-up counted, so the exact figures below hold.
    r.prog.fpga().ResetCounters();
    BusWrite32(FpgaRegAddr(0), 1);
    BusRead16(FpgaRegAddr(0));
    BusRead16(GANG);
    BusWrite32(B + 0x10000, 0);
    u8 page[2112] = {};
    BusCopyTo(B + 0x10000, page, sizeof page);
    const sim::FpgaCounters& c = r.prog.fpga().Counters();
    EXPECT_EQ(c.regWrites, 1u);
    EXPECT_EQ(c.regReads, 1u);
    EXPECT_EQ(c.gangReads, 1u);
    EXPECT_EQ(c.ramWrites, 1u);
    EXPECT_EQ(c.copiesTo, 1u);
    // A copy counts by 32-bit words: 2112 / 4 = 528. The total adds these words and not the copy
    // call itself.
    EXPECT_EQ(c.copyWords, 528u);
    EXPECT_EQ(c.BusAccesses(), 1u + 1 + 1 + 1 + 528);
}

}  // namespace
