// The bus layer's page state machine, streaming page RAM and mass-storage
// loader against the FPGA and device models.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BusLayerRig.h"

namespace {

using namespace nandtest;
using platform::BusRead16;
using platform::BusRead32;
using platform::BusWrite16;
using platform::BusWrite32;
using sim::FpgaRegAddr;
using sim::NandFault;

// A page here is 1056 words of 16 bits, so PAGE_BYTES is 2112. The same 2112 serves as the unit
// count when a test runs with an 8-bit data width.
const u32 WORDS = 1056;
const u32 PAGE_BYTES = 2 * WORDS;
// The tests use these fields of this register: bits 30-31 for the page-RAM mux, bits 24-29 for the
// page count minus one, bit 23 for address wrap and bit 14 for the current buffer.
const BusAddr MS_CTRL = 0xFA800218;
const BusAddr ZP_RAM = 0xFA824000;

// Turns a byte image into the word form that PageCells returns, so both sides of a comparison use
// the bus's byte order. A trailing odd byte would be dropped by the division.
std::vector<u16> Words(const std::vector<u8>& bytes)
{
    std::vector<u16> w(bytes.size() / 2);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] = BusWordGet(&bytes[2 * i]);
    return w;
}

// The address words of the state machine: DUT d's byte of each cycle in
// bits 8d-8d+7.
void SmAddressPerDut(const u32 rows[4], u32 cycles[5])
{
    // Cycles 0 and 1 stay zero, so each access starts at column 0; cycles 2 to 4 carry the row,
    // low byte first. Rows 0xC5, 0x1C0, 0x3FFFF and 1 give 0x01FFC0C5, 0x00FF0100 and 0x00030000.
    for (int c = 0; c < 5; ++c) {
        cycles[c] = 0;
        for (int d = 0; d < 4; ++d)
            if (c >= 2)
                cycles[c] |= ((rows[d] >> (8 * (c - 2))) & 0xFF) << (8 * d);
    }
}

// --- parameters, defaults, clear ---------------------------------------------------------

TEST(NandApiSm, InitNandParameters)
{
    // The count word packs the address bytes in the low nibble, the two-byte read flag in bit 4, 4
    // or 3 in bits 8-10 for width 16 or 8, and the wait states from bit 12. So {5, 16, 3, 1}
    // becomes 0x3415.
    const struct {
        u16 version;
        u8 revision;
        NAND_API_PARMS p;
        u32 count;  // SM_COUNT_REG as written
        u32 busMask;
        // Depends on both width and revision: at 16 bits, revision 3 of 0xF110 expects 0x800 and
        // revision 4 expects 0x1000.
        u32 bram2;
        // Counted in units of the data width: 0x1200 words and 0x2400 bytes are the same place,
        // the middle of the 0x4800-byte streaming RAM.
        u32 zpBram2;
        // Clocks at 48 MHz, so 10 microseconds become 480. The revision 5 case asks for 25 but
        // expects 0 together with the warning line.
        u32 busyWait;  // SM_BUSYWAIT_REG afterwards
        const char* busyLine;
    } cases[] = {
        {0xF110, 3, {1056, 5, 16, 3, 1, 0}, 0x3415, 0xFFFF, 0x800, 0x1200, 0, nullptr},
        {0xF110, 4, {1056, 5, 16, 0, 1, 0}, 0x0415, 0xFFFF, 0x1000, 0x1200, 0, nullptr},
        {0xF111, 3, {2112, 4, 8, 9, 0, 0}, 0x1304, 0xFF, 0x1000, 0x2400, 0, nullptr},
        {0xF110, 5, {2112, 3, 8, 7, 1, 25}, 0x7313, 0xFF, 0x4000, 0x2400, 0,
         "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #25!!!!!\n"},
        {0xF110, 6, {1056, 5, 16, 0, 1, 10}, 0x0415, 0xFFFF, 0x1000, 0x1200, 480,
         "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
        {0xF110, 6, {1056, 5, 16, 0, 1, 0}, 0x0415, 0xFFFF, 0x1000, 0x1200, 0, "*m_SM_BUSYWAIT_REG = #0(clks at 48Mhz)\n"},
        // The streaming FPGA keeps no revision of the accelerated kind.
        {0xF112, 7, {1056, 5, 16, 2, 1, 0}, 0x2415, 0xFFFF, 0x800, 0x1200, 0, nullptr},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        r.api->Initialize(&r.host(), false);
        // Initialize leaves its own errors and debug lines behind; both records are emptied so
        // that the checks below see what SM_InitNandParameters produced.
        r.host().ClearRecords();
        sim::Ose::ClearDebug();
        r.api->SM_InitNandParameters(&k.p);
        const std::string what = std::to_string(k.version) + "/" + std::to_string(k.revision);
        EXPECT_TRUE(r.host().Errors().empty()) << what;
        EXPECT_EQ(BusRead32(B + 0x84), k.count) << what;
        EXPECT_EQ(BusRead32(B + 0x88), k.p.PageSize) << what;
        EXPECT_EQ(r.api->m_BusSwitchMask, k.busMask) << what;
        EXPECT_EQ(r.api->m_BRAM2Offset, k.bram2) << what;
        EXPECT_EQ(r.api->m_ZPBRAM2Offset, k.zpBram2) << what;
        EXPECT_EQ(r.api->m_DataWidth, k.p.DataWidth) << what;
        EXPECT_EQ(BusRead32(B + 0xAC), k.busyWait) << what;
        char params[128];
        // Wait states are masked to three bits here as in the register: the case that asks for 9
        // prints 1 and has 0x1000 in its count word.
        std::snprintf(params, sizeof params,
                      "NandAPI params: PageSize=%u\tNumAddrBytes=%u\tTwoByteReadCmd=%u\tWaitStates=%u\n",
                      k.p.PageSize, k.p.NumAddrBytes, unsigned(k.p.TwoByteReadCmd), k.p.WaitStates & 7);
        EXPECT_TRUE(Rig::DebugHas(params)) << what;
        // A null line means that nothing is checked about the busy-wait message, not that the
        // message must be absent.
        if (k.busyLine != nullptr) {
            EXPECT_TRUE(Rig::DebugHas(k.busyLine)) << what;
        }
    }
}

// Bad parameters and registers that read back wrong both surface as host errors. Each case has its
// own Rig, so one error cannot hide or add to another.
TEST(NandApiSm, InitNandParametersRefusesAWidthAndChecksTheRegisters)
{
    {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.api->Initialize(&r.host(), false);
        const NAND_API_PARMS p = {1056, 5, 32, 0, 0, 0};
        r.api->SM_InitNandParameters(&p);
        ExpectErrors(r.host(), {{32, 1459, "unsupported data width"}}, "width 32");
    }
    const struct {
        BusAddr reg;
        Err error;
    } cases[] = {
        {B + 0x84, {32, 1467, "SM_COUNT_REG verify fail"}},
        {B + 0x88, {32, 1473, "m_SM_START_ADDR_REG verify fail"}},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.api->Initialize(&r.host(), false);
        // Bit 15 is clear in both values written, 0x0415 and 1056 (0x420), so forcing it high
        // makes the read-back differ, as 0x8415 or 0x8420.
        r.fpga().PlanRegisterFault(k.reg, 0x8000, 0x8000);
        const NAND_API_PARMS p = {1056, 5, 16, 0, 1, 0};
        r.api->SM_InitNandParameters(&p);
        ExpectErrors(r.host(), {k.error}, k.error.msg);
    }
}

TEST(NandApiSm, SetFpgaDefaultsZeroesTheMachine)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 5);
    r.Up();
    // Switch masks, extended pins and register 0xA0 are set first, so that the zeros found
    // afterwards come from SetFPGADefaults and not from a fresh FPGA.
    r.api->SM_SetSwitchMask(0, 0);
    r.api->ExtPinEnable(true);
    BusWrite32(B + 0xA0, 0x400000);
    r.api->SetFPGADefaults();
    EXPECT_TRUE(r.host().Errors().empty());
    for (u32 off : {0x80u, 0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u})
        EXPECT_EQ(BusRead32(B + off), 0u) << off;
    EXPECT_EQ(BusRead16(FpgaRegAddr(5)) & 0x4000, 0);  // extended pins off

    // Bit 0 of this register now reads as one whatever is written, so the second reset must notice
    // that its zero did not arrive.
    r.fpga().PlanRegisterFault(B + 0x98, 0x1, 0x1);
    r.api->SetFPGADefaults();
    ExpectErrors(r.host(), {{32, 1713, "SetFPGADefaults: Register reset fail"}}, "stuck switch mask");
}

TEST(NandApiSm, ClearEndsResultsAndChecksThem)
{
    // Bit 0 of the control register is the busy flag, and it also breaks the check that the whole
    // register is zero, hence two errors. Bit 6 breaks just the second check.
    const struct {
        BusAddr reg;
        u32 mask;
        std::vector<Err> errors;
    } cases[] = {
        {0, 0, {}},
        {B + 0x80, 0x01, {{32, 1653, "Clear: SM busy fail"}, {32, 1656, "Clear: SM reset failed"}}},
        {B + 0x80, 0x40, {{32, 1656, "Clear: SM reset failed"}}},
        {B + 0x8C, 0x02, {{32, 1659, "Clear: Compare result reset failed"}}},
        {B + 0xA4, 0x30, {{32, 1662, "Clear: BitError result reset failed"}}},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.Up();
        // A compare that finds DUT 1 different, with bit errors.
        r.dev(1).AddFault(NandFault::BitFlipAt(0, 0, 3, 0x0101));
        // Nothing has been programmed, so the page reads as all ones. An erased image in the
        // buffer therefore matches on the other DUTs and differs just at the flipped word of DUT
        // 1.
        const std::vector<u8> erased(PAGE_BYTES, 0xFF);
        r.api->SM_SetSwitchMask(0, 0);
        r.api->CopyData2BRAM(erased.data(), false, PAGE_BYTES);
        u32 cyc[5];
        Rig::SmAddress(0, cyc);
        r.api->SM_SetNandAddr(cyc, false);
        r.api->SM_DataCompareBuff8(WORDS, false, true);
        EXPECT_EQ(r.api->SM_VerData_GetResult(), 0x02);
        // The bit-error register has one nibble per DUT. The mask 0x0101 flips two bits on DUT 1,
        // so 2 lands in bits 4-7.
        EXPECT_EQ(BusRead32(B + 0xA4), 0x20u);
        // Planned after the compare, so that the fault disturbs the clear and not the results
        // checked above it.
        if (k.reg != 0)
            r.fpga().PlanRegisterFault(k.reg, k.mask, k.mask);
        r.api->SM_Clear();
        ExpectErrors(r.host(), k.errors, std::to_string(k.reg));
        // Read from the model and not over the bus, so these two hold even where a stuck bit makes
        // the register itself look uncleared.
        EXPECT_EQ(r.fpga().SmCompareMask(), 0u);
        EXPECT_EQ(r.fpga().SmBitErrors(), 0u);
        EXPECT_EQ(BusRead32(B + 0x88), 0u);
    }
}

// Counts register reads to pin down the length of the pulse: a longer wait would show up as extra
// tick reads.
TEST(NandApiSm, ClearHoldsThePulseForOneTickAndNoLonger)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    r.fpga().ResetCounters();
    r.api->SM_Clear();
    // Read-modify-write of the control register, two tick reads, the
    // writes and the three checks.
    EXPECT_EQ(r.fpga().Counters().regReads, 1u + 2 + 3);
    EXPECT_EQ(BusRead32(B + 0x80), 0u);
}

// A tick counter that never moves must not hang the controller: the wait
// for it is bounded.
TEST(NandApiSm, ClearDoesNotWaitForEverOnAStoppedTick)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    r.fpga().StopTick(true);
    r.fpga().ResetCounters();
    r.api->SM_Clear();
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(BusRead32(B + 0x80), 0u);
    // The lower bound shows that the clear really waits for the tick; the upper one allows a
    // million polls plus the handful of other reads. Giving up is not an error: the pulse still
    // ends and no error is recorded.
    EXPECT_GT(r.fpga().Counters().regReads, 1000u);
    EXPECT_LE(r.fpga().Counters().regReads, 1000000u + 6);
}

// --- page program and compare ------------------------------------------------------------

struct Variant {
    u16 version;
    u8 revision;
};
// Covers both second-buffer offsets of 0xF110 (revisions 3 and 4), the revision with the busy-wait
// register and the streaming FPGA.
const Variant kSmVariants[] = {{0xF110, 3}, {0xF110, 4}, {0xF111, 5}, {0xF110, 6}, {0xF112, 2}};

// Runs program and compare over each variant and buffer with a different row on each DUT, so an
// address byte sent to the wrong DUT would program the wrong page and show up in PageCells.
TEST(NandApiSm, PageProgramAndCompareThroughBothBuffers)
{
    for (const Variant& v : kSmVariants) {
        for (bool second : {false, true}) {
            Rig r(v.version, v.revision);
            r.Up();
            const std::string what = std::to_string(v.version) + "/" + std::to_string(v.revision) + "/" +
                                     std::to_string(second);
            // A row is block * 64 + page. Block 4095, page 63 is row 0x3FFFF, which needs all
            // three row bytes; the small rows check that the upper bytes stay zero for their DUTs.
            const u32 rows[4] = {3 * 64 + 5, 7 * 64 + 0, 4095 * 64 + 63, 1};
            const std::vector<u8> page = PageBytes(WORDS, second ? 11 : 12);
            // The other buffer holds a different page: the machine must
            // take the one it was told.
            const std::vector<u8> other = PageBytes(WORDS, 99);
            u32 cyc[5];
            SmAddressPerDut(rows, cyc);
            // Sends all four DUTs to block 0, page 9. No row under test is that page, so taking
            // the wrong address set would miss the expected page.
            u32 otherCyc[5] = {0, 0, 0x09090909, 0, 0};
            // As the engine's state-machine paths select it.
            r.api->SM_SetSwitchMask(2, 1);
            r.api->CopyData2BRAM(page.data(), second, PAGE_BYTES);
            r.api->CopyData2BRAM(other.data(), !second, PAGE_BYTES);
            r.api->SM_SetNandAddr(cyc, second);
            r.api->SM_SetNandAddr(otherCyc, !second);
            r.api->SM_DataWriteBuff8(WORDS, second);
            EXPECT_EQ(r.api->SM_ProgData_GetResult(), 0) << what;
            for (int d = 0; d < 4; ++d) {
                EXPECT_EQ(r.dev(d).PageCells(rows[d] / 64, rows[d] % 64), Words(page)) << what << " DUT " << d;
                // One page per device: a second program, for instance one from the other buffer,
                // would raise this count.
                EXPECT_EQ(r.dev(d).ProgrammedPages(), 1u) << what;
                EXPECT_TRUE(r.dev(d).Violations().empty()) << what;
            }
            // Compare the same page with and without counting; then with a
            // DUT that reads three bits wrong.
            for (bool mode : {true, false}) {
                // A first compare on good cells must find nothing in either mode, so the
                // mismatches below can be put down to the planned fault.
                EXPECT_EQ(r.api->SM_DataCompareBuff8(WORDS, second, mode), 0u);
                EXPECT_EQ(r.api->SM_VerData_GetResult(), 0) << what;
            }
            // Block 4095, page 63 is the row that DUT 2 was given above. The mask 0x0700 flips
            // three bits, which gives 3 in bits 8-11 of the bit-error register, or 0x300.
            r.dev(2).AddFault(NandFault::BitFlipAt(4095, 63, 17, 0x0700));
            r.api->SM_DataCompareBuff8(WORDS, second, true);
            EXPECT_EQ(r.api->SM_VerData_GetResult(), 0x04) << what;
            EXPECT_EQ(BusRead32(B + 0xA4), 0x300u) << what;
            // The clear also ends the input selection: select again.
            r.api->SM_Clear();
            r.api->SM_SetSwitchMask(2, 1);
            // Without counting, the mismatch of DUT 2 is still flagged but the error register
            // stays zero. This depends on the clear just above, which removed the 0x300 of the
            // previous compare.
            r.api->SM_DataCompareBuff8(WORDS, second, false);
            EXPECT_EQ(r.api->SM_VerData_GetResult(), 0x04) << what;
            EXPECT_EQ(BusRead32(B + 0xA4), 0u) << what;
            r.api->SM_ResetSwitchMask();
            r.api->SM_Clear();
            EXPECT_TRUE(r.host().Errors().empty()) << what;
            EXPECT_TRUE(r.prog.board().Unmapped().empty()) << what;
        }
    }
}

// Checks the word that selects a buffer: bit 29 picks the second one, the offset sits from bit 16
// up and the count is in the low bits. Revision 3 at 16 bits gives 0x28000420.
TEST(NandApiSm, StartRegisterOfEachBuffer)
{
    const struct {
        u16 version;
        u8 revision;
        u32 width;
        bool second;
        u32 start;
        u32 zpOffset;
    } cases[] = {
        {0xF110, 3, 16, false, 1056, 0},
        {0xF110, 3, 16, true, 0x20000000u | (0x800u << 16) | 1056, 0},
        {0xF110, 4, 16, true, 0x20000000u | (0x1000u << 16) | 1056, 0},
        {0xF110, 3, 8, true, 0x20000000u | (0x1000u << 16) | 2112, 0},
        {0xF110, 4, 8, true, 0x20000000u | (0x4000u << 16) | 2112, 0},
        {0xF112, 2, 16, true, 0x20000000u | (0x800u << 16) | 1056, 0x1200},
        {0xF112, 2, 16, false, 1056, 0},
        {0xF112, 2, 8, true, 0x20000000u | (0x1000u << 16) | 2112, 0x2400},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        r.Up(k.width);
        // A nonzero leftover, so that on the streaming FPGA the first buffer's offset of 0 must
        // actually have been written. On the other versions this address is expected to read 0 in
        // any case.
        BusWrite32(B + 0xB0, 0x777);
        r.api->SM_DataWriteBuff8(k.width == 16 ? 1056 : 2112, k.second);
        EXPECT_EQ(BusRead32(B + 0x88), k.start) << k.version << "/" << int(k.revision) << "/" << k.width;
        EXPECT_EQ(BusRead32(B + 0xB0), k.version == 0xF112 ? k.zpOffset : 0u);
    }
}

TEST(NandApiSm, InterleavedVerifyBit)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    r.api->SM_SetInterleavedVerify(true);
    // Interleaving adds bit 5 (0x20) to the count word 0x415 and leaves the other fields as they
    // were.
    EXPECT_EQ(BusRead32(B + 0x84), 0x435u);
    r.api->SM_SetInterleavedVerify(false);
    EXPECT_EQ(BusRead32(B + 0x84), 0x415u);
}

TEST(NandApiSm, ProgramResultWithDutTimeouts)
{
    // DUT 0's program fails, DUT 1 never gets ready: status 0x30, which is
    // reported as both halves of the mask.
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    // A low limit lets the model give up on the stuck DUT after few polls.
    r.fpga().SetStateMachinePollLimit(20);
    r.dev(0).AddFault(NandFault::ProgramFailNth(1));
    r.dev(1).AddFault(NandFault::StuckBusyNth(sim::NandOp::Program, 1));
    const std::vector<u8> page = PageBytes(WORDS, 5);
    u32 cyc[5];
    // Row 64 is block 1, page 0, the page checked on DUT 2 at the end.
    Rig::SmAddress(64, cyc);
    r.api->SM_SetSwitchMask(0, 0);
    r.api->CopyData2BRAM(page.data(), false, PAGE_BYTES);
    r.api->SM_SetNandAddr(cyc, false);
    r.api->SM_DataWriteBuff8(WORDS, false);
    EXPECT_EQ(r.fpga().SmStatus(), 0x30u);
    // The DUT bits sit in the status's upper nibble. Shifted down they are 0x3, and the result
    // repeats them in both nibbles: 0x3 | 0x30 = 0x33.
    EXPECT_EQ(r.api->SM_ProgData_GetResult(), 0x33);
    EXPECT_TRUE(Rig::DebugHas("ProgData_GetResult: DUT timeout, mask 0x3\n"));
    EXPECT_EQ(r.fpga().SmStatus(), 0u);  // cleared by the pulse
    EXPECT_EQ(BusRead32(B + 0x80) & 0x10000, 0u);
    // A failure on two DUTs must not stop the others from being programmed.
    EXPECT_TRUE(r.dev(2).IsProgrammed(1, 0));
    EXPECT_TRUE(r.host().Errors().empty());
}

TEST(NandApiSm, ResultPollsAreBounded)
{
    // Programming allows ten times as many polls as verifying. A machine still busy reports a
    // timeout, other low status bits an unexpected failure, and the upper nibble names DUTs: 0xC0
    // gives mask 0xC and result 0xCC.
    const struct {
        bool verify;
        u32 faultBits;  // status bits that never go away (0: a hung machine)
        u8 result;
        const char* line;
        u64 polls;
    } cases[] = {
        {false, 0, 0xFF, "ProgData_GetResult: SM timeout\n", 1000001},
        {true, 0, 0xFF, "VerData_GetResult: SM timeout\n", 100001},
        {false, 0x02, 0xFF, "ProgData_GetResult: unexpected failure \n", 1000001},
        {true, 0x08, 0xFF, "VerData_GetResult: unexpected failure \n", 100001},
        {true, 0xC0, 0xCC, "VerData_GetResult: DUT timeout, mask 0xC\n", 100001},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.Up();
        if (k.faultBits != 0) {
            r.fpga().PlanRegisterFault(B + 0x80, k.faultBits, k.faultBits);
        } else {
            // Without the switch masks the machine cannot reach the bus.
            r.api->SM_ResetSwitchMask();
            r.api->SM_DataWriteBuff8(WORDS, false);
        }
        // Reset after the setup so that the count below holds just the result call.
        r.fpga().ResetCounters();
        const u8 got = k.verify ? r.api->SM_VerData_GetResult() : r.api->SM_ProgData_GetResult();
        EXPECT_EQ(got, k.result) << k.line;
        EXPECT_TRUE(Rig::DebugHas(k.line)) << k.line;
        // The polls, the two reads of the clear pulse and, for a compare,
        // the compare mask.
        EXPECT_EQ(r.fpga().Counters().regReads, k.polls + 2 + (k.verify ? 1 : 0)) << k.line;
        // Timeouts are reported through the return value and the debug line, not as host errors.
        EXPECT_TRUE(r.host().Errors().empty());
    }
}

TEST(NandApiSm, ResultWaitsOutABusyMachine)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    r.fpga().SetStateMachineBusyReads(5000);
    const std::vector<u8> page = PageBytes(WORDS, 5);
    u32 cyc[5];
    Rig::SmAddress(0, cyc);
    r.api->SM_SetSwitchMask(0, 0);
    r.api->CopyData2BRAM(page.data(), false, PAGE_BYTES);
    r.api->SM_SetNandAddr(cyc, false);
    r.api->SM_DataWriteBuff8(WORDS, false);
    r.fpga().ResetCounters();
    EXPECT_EQ(r.api->SM_ProgData_GetResult(), 0);
    // 5000 busy reads and one that finds the machine idle. The exact count also shows that a good
    // result costs no further register reads, so no clear pulse follows it.
    EXPECT_EQ(r.fpga().Counters().regReads, 5001u);
}

TEST(NandApiSm, VerifyResultRefusesAWideCompareMask)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.Up();
    // Bit 8 lies above the four DUT bits and outside a u8 result, so it has to be reported instead
    // of being cut off. No compare is needed, as the fault alone sets the bit.
    r.fpga().PlanRegisterFault(B + 0x8C, 0x100, 0x100);
    r.api->SM_VerData_GetResult();
    ExpectErrors(r.host(), {{32, 2026, "VerData_GetResult: invalid SM_COMP_Q_REG"}}, "0x100");
    EXPECT_TRUE(Rig::DebugHas("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
}

TEST(NandApiSm, CopyData2BramRoundsUpToWholeWords)
{
    // The word count is the byte count divided by four, rounded up: 6 bytes take 2 words, 1 byte
    // takes 1 and 2111 bytes take 528. The destinations show where each variant keeps its two
    // buffers.
    const struct {
        u16 version;
        u8 revision;
        bool second;
        u32 bytes;
        BusAddr dest;
        u32 words;
    } cases[] = {
        {0xF110, 4, false, 6, B + 0x10000, 2},       {0xF110, 4, false, 8, B + 0x10000, 2},
        {0xF110, 4, false, 1, B + 0x10000, 1},       {0xF110, 3, true, 6, B + 0x11000, 2},
        {0xF110, 4, true, 6, B + 0x14000, 2},        {0xF112, 2, false, 6, B + 0x18000, 2},
        {0xF112, 2, true, 2111, B + 0x1A400, 528},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        r.Up();
        std::vector<u8> src(k.bytes);
        // The step of 7 is odd, so values repeat just every 256 bytes and a shifted or swapped
        // copy is noticed.
        for (u32 i = 0; i < k.bytes; ++i)
            src[i] = static_cast<u8>(0x31 + 7 * i);
        const u32 after = k.dest + 4 * k.words;
        // A marker in the word right after the rounded length, which would be overwritten if the
        // copy ran one word too far.
        BusWrite32(after, 0xA5A5A5A5);
        r.fpga().ResetCounters();
        r.api->CopyData2BRAM(src.data(), k.second, k.bytes);
        const std::string what = std::to_string(k.bytes) + "@" + std::to_string(k.dest);
        EXPECT_EQ(r.fpga().Counters().copyWords, k.words) << what;
        for (u32 i = 0; i < k.bytes; ++i)
            ASSERT_EQ(platform::BusRead8(k.dest + i), src[i]) << what << " byte " << i;
        EXPECT_EQ(BusRead32(after), 0xA5A5A5A5u) << what;
        EXPECT_TRUE(r.prog.board().Unmapped().empty()) << what;
    }
}

// --- streaming page RAM ------------------------------------------------------------------

TEST(NandApiZp, StartOpOffsetCountsAndStart)
{
    using DEV_OP_E = AlgorithmTypes::DEV_OP_E;
    // The byte offset is taken modulo 0x4800 and then divided by the bytes per word: 0x4804
    // becomes 4, so 2 at 16 bits and 4 at 8 bits. The stream count is in bytes: 1056 words give
    // 2112.
    const struct {
        u32 width;
        DEV_OP_E op;
        u32 count;
        u32 ramOffset;
        bool mode;
        bool setCount;
        bool second;
        u32 start;
        u32 zpOffset;
        u32 streamCount;  // 0xFFFF: left alone
        u64 programs;
        u64 compares;
    } cases[] = {
        {16, AlgorithmTypes::PROGRAM, 1056, 0x4804, false, false, false, 1056, 2, 0xFFFF, 1, 0},
        {8, AlgorithmTypes::PROGRAM, 2112, 0x4804, false, true, false, 2112, 4, 2112, 1, 0},
        {16, AlgorithmTypes::VERIFY, 1056, 0x2400, true, true, true, 0x20000000u | 1056, 0x1200, 2112, 0, 1},
        {16, AlgorithmTypes::BLANKCHECK, 1056, 0x840, false, true, false, 1056, 0x420, 2112, 0, 1},
        {16, AlgorithmTypes::ERASE, 1056, 8, false, false, false, 1056, 4, 0xFFFF, 0, 0},
        {16, AlgorithmTypes::READ, 0x12345, 0x9000 + 6, false, true, false, 0x2345, 3, 0x2468A, 0, 0},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_STREAM, 2);
        // The 8-bit cases need a device of that width. Its page is 2048 + 64 = 2112 bytes, which
        // matches their count.
        if (k.width == 8)
            r.prog.ReplaceNand([] {
                sim::NandConfig c;
                c.geometry.busWidth = 8;
                c.geometry.mainWords = 2048;
                c.geometry.spareWords = 64;
                return c;
            }());
        r.Up(k.width);
        r.api->SM_SetSwitchMask(2, 0);
        // Both counters start from a known value, so a call with setCount false can be seen to
        // leave them alone.
        BusWrite32(0xFA800228, 0xFFFF);
        BusWrite32(0xFA800240, 0xFFFF);
        r.fpga().ResetCounters();
        r.api->ZP_StartOp(k.op, k.count, k.ramOffset, k.mode, k.setCount, k.second);
        const std::string what = std::to_string(k.op) + "/" + std::to_string(k.ramOffset);
        EXPECT_EQ(BusRead32(B + 0x88), k.start) << what;
        EXPECT_EQ(BusRead32(B + 0xB0), k.zpOffset) << what;
        EXPECT_EQ(BusRead32(0xFA800228), k.streamCount) << what;
        EXPECT_EQ(BusRead32(0xFA800240), k.streamCount) << what;
        EXPECT_EQ(r.fpga().Counters().smPrograms, k.programs) << what;
        EXPECT_EQ(r.fpga().Counters().smCompares, k.compares) << what;
        EXPECT_TRUE(r.host().Errors().empty()) << what;
    }
}

TEST(NandApiZp, StartOpRefusesABusyMachine)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    // The first start finds the machine idle and makes it busy for ten status reads, so the second
    // start comes while it is still running.
    r.fpga().SetStateMachineBusyReads(10);
    r.api->SM_SetSwitchMask(2, 0);
    r.api->ZP_StartOp(AlgorithmTypes::PROGRAM, WORDS, 0, false, true, false);
    EXPECT_TRUE(r.host().Errors().empty());
    r.api->ZP_StartOp(AlgorithmTypes::PROGRAM, WORDS, 0, false, true, false);
    ExpectErrors(r.host(), {{32, 1798, "ZP_StartOp: SM is busy!"}}, "busy");
}

TEST(NandApiZp, StartOpCompareModes)
{
    // Mode true counts bit errors, mode false only compares.
    for (bool mode : {true, false}) {
        Rig r(sim::FPGA_VERSION_STREAM, 3);
        r.Up();
        r.dev(3).AddFault(NandFault::BitFlipAt(0, 0, 0, 0x0003));
        r.api->SM_SetSwitchMask(2, 0);
        // Erased cells read as all ones, so this fill matches everywhere but in the two bits
        // flipped on DUT 3, which give 0x08 as the mask and 0x2000 as the count.
        for (u32 i = 0; i < PAGE_BYTES; i += 4)
            BusWrite32(ZP_RAM + 0x100 + i, 0xFFFFFFFF);
        u32 cyc[5];
        Rig::SmAddress(0, cyc);
        r.api->SM_SetNandAddr(cyc, false);
        r.api->ZP_StartOp(AlgorithmTypes::VERIFY, WORDS, 0x100, mode, true, false);
        EXPECT_EQ(r.api->SM_VerData_GetResult(), 0x08) << mode;
        EXPECT_EQ(BusRead32(B + 0xA4), mode ? 0x2000u : 0u);
    }
}

TEST(NandApiZp, CopyBramBufferWrapsAndChecksAlignment)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    // Each word holds its own byte offset, with bits 8-15 of it repeated in the top byte: offset
    // 0x1234 holds 0x12001234. A read from the wrong place therefore differs.
    for (u32 i = 0; i < 0x4800; i += 4)
        BusWrite32(ZP_RAM + i, 0x01000000u * (i >> 8 & 0xFF) + i);
    const struct {
        u32 bytes;
        u32 addr;
        bool setCount;
        std::vector<Err> errors;
    } cases[] = {
        {0x200, 0x4700, true, {}},
        {8, 0x4800 + 8, false, {}},
        {16, 0x10, false, {}},
        {6, 0x10, false, {{32, 1866, "assert failed: (nBytes%4)==0"}}},
        {8, 0x12, false, {{32, 1867, "assert failed: (byte_addr%4)==0"}}},
    };
    for (const auto& k : cases) {
        r.host().ClearRecords();
        BusWrite32(0xFA800228, 0);
        // Eight guard bytes follow the destination; the first of them is checked to catch a copy
        // that runs on.
        std::vector<u8> dest(k.bytes + 8, 0xEE);
        r.api->ZP_CopyBRAMBuffer(dest.data(), k.bytes, k.addr, k.setCount);
        ExpectErrors(r.host(), k.errors, std::to_string(k.addr));
        // A misaligned size or address is tested for its error alone; nothing is expected of the
        // destination.
        if (!k.errors.empty())
            continue;
        for (u32 i = 0; i < k.bytes; ++i) {
            const u32 at = (k.addr + i) % 0x4800;
            ASSERT_EQ(dest[i], r.fpga().StreamPageRam()[at]) << k.addr << " byte " << i;
        }
        EXPECT_EQ(dest[k.bytes], 0xEE);
        EXPECT_EQ(BusRead32(0xFA800228), k.setCount ? k.bytes : 0u);
    }
}

TEST(NandApiZp, MuxInputWrapAndBufferBits)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    // Starts with the other mux bit and the wrap bit set: choosing mux 2 must replace the first
    // and keep the second, giving 0x80800000.
    BusWrite32(MS_CTRL, 0x40000000u | 0x00800000u);
    r.api->ZP_SetBRAM_Mux(2);
    EXPECT_EQ(BusRead32(MS_CTRL), 0x80800000u);
    r.api->ZP_SetBRAM_Mux(0);
    EXPECT_EQ(BusRead32(MS_CTRL), 0x00800000u);
    // Mux 1 is refused and leaves the register as it was. Its error stays recorded and is checked
    // below, ahead of the one from the bad input selection.
    r.api->ZP_SetBRAM_Mux(1);
    EXPECT_EQ(BusRead32(MS_CTRL), 0x00800000u);
    r.api->ZP_DataInputSel(1);
    EXPECT_EQ(BusRead32(B + 0x80) & 0x20000, 0x20000u);
    r.api->ZP_DataInputSel(0);
    EXPECT_EQ(BusRead32(B + 0x80) & 0x20000, 0u);
    r.api->ZP_DataInputSel(2);
    ExpectErrors(r.host(), {{32, 2580, "assert failed: false"}, {32, 2657, "assert failed: false"}}, "bad args");

    r.api->ZP_MassStorageSetAddrWrapMode(false);
    EXPECT_EQ(BusRead32(MS_CTRL) & 0x800000, 0u);
    r.api->ZP_MassStorageSetAddrWrapMode(true);
    EXPECT_EQ(BusRead32(MS_CTRL) & 0x800000, 0x800000u);
    EXPECT_EQ(r.api->ZP_MassStorageGetCurrentBRAMBuffer(), 0u);
    BusWrite32(MS_CTRL, BusRead32(MS_CTRL) | 0x4000);
    EXPECT_EQ(r.api->ZP_MassStorageGetCurrentBRAMBuffer(), 1u);

    r.api->SM_SetSwitchMask(2, 1);
    // Leaves 2 in the page-count field, so the 15 expected after ZP_Reset must have been written
    // by the reset.
    r.api->SD_MassStorageSetNumPages(3);
    r.api->ZP_Reset();
    EXPECT_EQ(BusRead32(MS_CTRL) & 0xBF800000u, 15u << 24);  // no wrap, no mux, 16 pages
    EXPECT_EQ(BusRead32(B + 0x80) & 0x20000, 0u);
    for (u32 off : {0x90u, 0x94u, 0x98u})
        EXPECT_EQ(BusRead32(B + off), 0u);
}

TEST(NandApiZp, SetBramAddr)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    r.api->ZP_MassStorageSetBRAMAddr(0x2400);
    EXPECT_TRUE(r.host().Errors().empty());
    // The address register holds twice the byte address, 2 * 0x2400 = 0x4800, while the loader's
    // position is in bytes.
    EXPECT_EQ(BusRead32(B + 0x250), 0x4800u);
    EXPECT_EQ(r.fpga().LoaderPosition(), 0x2400u);
}

// A loader that stays busy, or an address register that does not take the
// value, is reported once per check, not at every one of its reads.
TEST(NandApiZp, SetBramAddrReportsEachFaultOnce)
{
    {
        Rig r(sim::FPGA_VERSION_STREAM, 2);
        r.Up();
        r.host().SetStreamData(std::vector<u8>(16 * 512, 0));
        // The load below keeps the loader busy long enough for both busy checks in
        // ZP_MassStorageSetBRAMAddr to fail, one report each.
        r.fpga().SetLoaderBusyReads(50);
        r.api->SD_MassStorageLoad(1);
        r.api->ZP_MassStorageSetBRAMAddr(0x200);
        ExpectErrors(r.host(), {{553, 2615, "SM_BUSY\n"}, {553, 2628, "SM_BUSY: i=000\n"}}, "busy");
    }
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    // Address 0x200 is written as 0x400, where bit 4 is clear; with the bit stuck high it reads
    // back as 0x410.
    r.fpga().PlanRegisterFault(B + 0x250, 0x10, 0x10);
    r.api->ZP_MassStorageSetBRAMAddr(0x200);
    ExpectErrors(r.host(), {{553, 2638, "i=000\n"}}, "stuck address bit");
}

// --- mass-storage loader -------------------------------------------------------------------

TEST(NandApiSd, LoadFillsSectorsFromTheStream)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    std::vector<u8> stream(8 * 512);
    // 13 * i alone repeats every 256 bytes and would make all sectors alike. Adding the sector
    // number i >> 9 tells them apart, so sectors loaded in the wrong order are caught.
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = static_cast<u8>(i * 13 + (i >> 9));
    r.host().SetStreamData(stream);
    r.api->ZP_MassStorageSetAddrWrapMode(true);
    // Just 0x400 bytes remain up to the RAM's end, so two of the four sectors land there and the
    // other two go to offset 0. The position ends at 0x400.
    r.api->ZP_MassStorageSetBRAMAddr(0x4400);
    // Set beforehand to show that loading a number of pages does not touch the buffer bit.
    BusWrite32(MS_CTRL, BusRead32(MS_CTRL) | 0x4000);
    r.api->SD_MassStorageLoad(4);
    EXPECT_EQ(BusRead32(MS_CTRL) & 0x3F004000u, (3u << 24) | 0x4000);  // pages - 1, other bits kept
    r.api->SD_MassStorageWaitDone();
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(r.fpga().Counters().loaderSectors, 4u);
    for (u32 i = 0; i < 4 * 512; ++i)
        ASSERT_EQ(r.fpga().StreamPageRam()[(0x4400 + i) % 0x4800], stream[i]) << i;
    EXPECT_EQ(r.fpga().LoaderPosition(), (0x4400u + 2048) % 0x4800);
}

TEST(NandApiSd, LoaderErrorsAndTimeOut)
{
    // Each case breaks one condition of a four-sector load: two sectors of data for four, 0x4400 +
    // 2048 running past 0x4800 without wrap, a second start during the first, and 800000 busy
    // reads against a wait of at most 750000.
    const struct {
        const char* what;
        u32 streamSectors;
        bool wrap;
        u32 busyReads;
        int loads;
        std::vector<Err> errors;
    } cases[] = {
        {"stream runs dry", 2, true, 1, 1, {{553, 2550, nullptr}}},
        {"past the end without wrap", 64, false, 1, 1, {{553, 2555, nullptr}}},
        {"start while busy", 64, true, 3, 2, {{553, 2506, nullptr}, {553, 2560, nullptr}}},
        {"stays busy", 64, true, 800000, 1, {{553, 2543, nullptr}}},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_STREAM, 2);
        r.Up();
        r.host().SetStreamData(std::vector<u8>(k.streamSectors * 512, 0x3C));
        // The stream ends with its data (else it would read erased beyond).
        r.host().SetStreamEnd(k.streamSectors * 512);
        r.fpga().SetLoaderBusyReads(k.busyReads);
        r.api->ZP_MassStorageSetAddrWrapMode(k.wrap);
        // Sets the loader to byte address 0x4400 directly, in the register's doubled form.
        BusWrite32(B + 0x250, 2 * 0x4400);
        for (int i = 0; i < k.loads; ++i)
            r.api->SD_MassStorageLoad(4);
        // Loads are not counted, so the limit below applies to SD_MassStorageWaitDone alone.
        r.fpga().ResetCounters();
        r.api->SD_MassStorageWaitDone();
        ExpectErrors(r.host(), k.errors, k.what);
        EXPECT_LE(r.fpga().Counters().regReads, 750000u) << k.what;
    }
}

TEST(NandApiSd, LoadOfABufferAndPageCount)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    r.host().SetStreamData(std::vector<u8>(64 * 512, 0x11));
    r.api->SD_MassStorageSetNumPages(16);
    EXPECT_EQ(BusRead32(MS_CTRL) & 0x3F000000u, 15u << 24);
    // The argument's type decides the meaning: a bool picks the buffer and uses the page count
    // already set, here 16, whereas a number is itself the page count. Passing 1 for true would
    // load one page.
    r.api->SD_MassStorageLoad(true);
    EXPECT_EQ(r.api->ZP_MassStorageGetCurrentBRAMBuffer(), 1u);
    EXPECT_EQ(r.fpga().Counters().loaderSectors, 16u);
    r.api->SD_MassStorageLoad(false);
    EXPECT_EQ(r.api->ZP_MassStorageGetCurrentBRAMBuffer(), 0u);
}

TEST(NandApiZp, StreamedPageIsProgrammedAndVerified)
{
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    r.Up();
    const std::vector<u8> page = PageBytes(WORDS, 21);
    std::vector<u8> stream(page);
    // The loader works in whole sectors, so the 2112-byte page is padded to 5 * 512 = 2560 bytes.
    stream.resize(5 * 512, 0xFF);
    r.host().SetStreamData(stream);
    r.api->ZP_MassStorageSetAddrWrapMode(true);
    // 0x4000 + 2112 is 0x4840, so the last 64 bytes of the page lie at the start of the RAM.
    r.api->ZP_MassStorageSetBRAMAddr(0x4000);  // the page wraps round the RAM's end
    r.api->SD_MassStorageLoad(5);
    r.api->SD_MassStorageWaitDone();
    r.api->SM_SetSwitchMask(2, 0);
    u32 cyc[5];
    // Row 130 is block 2, page 2.
    Rig::SmAddress(130, cyc);
    r.api->SM_SetNandAddr(cyc, false);
    r.api->ZP_StartOp(AlgorithmTypes::PROGRAM, WORDS, 0x4000, false, true, false);
    EXPECT_EQ(r.api->SM_ProgData_GetResult(), 0);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(r.dev(d).PageCells(2, 2), Words(page)) << d;
    // Word 1055 is the page's last and lies in the wrapped part, so finding this single bit shows
    // that the compare follows the wrap as well. One error on DUT 1 reads as 0x10.
    r.dev(1).AddFault(NandFault::BitFlipAt(2, 2, 1055, 0x8000));
    r.api->ZP_StartOp(AlgorithmTypes::VERIFY, WORDS, 0x4000, true, true, false);
    EXPECT_EQ(r.api->SM_VerData_GetResult(), 0x02);
    EXPECT_EQ(BusRead32(B + 0xA4), 0x10u);
    r.api->SM_ResetSwitchMask();
    r.api->SM_Clear();
    EXPECT_TRUE(r.host().Errors().empty());
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(r.dev(d).Violations().empty()) << d;
}

// --- self-tests on every variant ---------------------------------------------------------

TEST(NandApiSelfTest, PassOnEveryVariantAndKeepTheHostBufferInBounds)
{
    const Variant all[] = {{0xF110, 3}, {0xF110, 4}, {0xF111, 5}, {0xF110, 6}, {0xF112, 2}, {0xF112, 3}};
    for (const Variant& v : all) {
        Rig r(v.version, v.revision);
        // Initialize runs the register and page-RAM tests itself; no device parameters are set up
        // beforehand.
        r.api->Initialize(&r.host(), false);
        const std::string what = std::to_string(v.version) + "/" + std::to_string(v.revision);
        EXPECT_TRUE(r.host().Errors().empty()) << what;
        EXPECT_TRUE(Rig::DebugHas("FPGARegisterTest\n")) << what;
        EXPECT_TRUE(Rig::DebugHas("FPGATest_BRAM\n")) << what;
        // The buffer covers every word the page-RAM test copies: on the
        // streaming FPGA 4608 words, more than the 16384 bytes elsewhere.
        ASSERT_EQ(r.host().MemAllocSizes().size(), 1u) << what;
        // 4608 * 4 is 18432 bytes, or 0x4800, the full size of the streaming page RAM.
        EXPECT_EQ(r.host().MemAllocSizes()[0], v.version == 0xF112 ? 4608u * 4 : 16384u) << what;
        // The buffer must be given back by the time Initialize returns.
        EXPECT_EQ(r.host().LiveAllocations(), 0u) << what;
        EXPECT_TRUE(r.prog.board().Unmapped().empty()) << what;
    }
}

TEST(NandApiSelfTest, TheTopOfTheStreamingPageRamIsTestedWithTheBuffer)
{
    // Word 4352 (0x1100) holds k x r with a clear low byte in the first
    // test; the buffer's pattern word 0x12345678 has bit 3 set there.
    Rig r(sim::FPGA_VERSION_STREAM, 2);
    // Byte 3 is the word's low byte on this bus, 0x78 in the pattern. With bit 3 stuck at zero it
    // reads 0x70. Word 4352 starts at byte 17408, beyond the 16384 bytes that the other FPGAs'
    // buffer covers.
    r.fpga().PlanRamFault(B + 0x18000 + 4 * 4352 + 3, 0x08, 0);
    r.api->Initialize(&r.host(), false);
    ExpectErrors(r.host(), {{32, 2365, "Reset to solve: BRAM failed - code 3"}}, "top of the RAM");
}

}  // namespace
