// The bus layer against the FPGA and device models: discovery and variants,
// the self-tests, pins, address and data cycles, compares.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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

// Words in a page of the 16-bit device, the same number Rig::Up passes as PageSize; 1056 words are
// 2112 bytes in a PageBytes vector.
const u32 WORDS = 1056;

// --- discovery ---------------------------------------------------------------------

TEST(NandApi, InitializeWithoutHostDoesNothing)
{
    Rig r;
    // Building the rig may itself use the bus, so the counters start again here and the zero below
    // speaks for Initialize alone.
    r.fpga().ResetCounters();
    // A null host gives the return value 1 instead of the 0 of a normal start. With no bus access
    // made, the version and data width checked next cannot have been read from the FPGA by this
    // call.
    EXPECT_EQ(r.api->Initialize(nullptr, false), 1);
    EXPECT_EQ(r.fpga().Counters().BusAccesses(), 0u);
    EXPECT_EQ(r.api->m_FPGAVersion, 0x0C);
    EXPECT_EQ(r.api->m_DataWidth, 8);
}

// Runs discovery once for each version and revision pair and checks what it logs, raises and
// leaves in the object. An error does not always end in a reduced variant: 0xF110 revision 2 loses
// the state machine, whereas 0xF112 revision 1 keeps it and loses only ZP support.
TEST(NandApi, VariantsAreRecognised)
{
    const struct {
        u16 version;
        u8 revision;
        const char* line;  // posted after "FPGA version ..."; null: none
        std::vector<Err> errors;
        bool speedUp;
        bool zp;
        bool dutCe;
        // Usually the revision that was read, but the 0xF112 rows expect 0 whatever the FPGA
        // reports: revision 7 there still ends as 0.
        u8 revisionAfter;
    } cases[] = {
        {0x0005, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x5\n",
         {{553, 215, "wrong FPGA version"}}, false, false, false, 0},
        {0x0008, 0, "Using standard FPGA (0x8)\n", {}, false, false, false, 0},
        {0x0FFF, 9, "Using standard FPGA (0xFFF)\n", {}, false, false, false, 9},
        {0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", {}, false, false, false, 0},
        {0xF110, 2, "Using Nand accelerated FPGA (0xF110; revision 2)\n", {{32, 244, "obsolete FPGA revision 0x2"}},
         false, false, false, 2},
        {0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)\n", {}, true, false, false, 3},
        {0xF111, 4, "Using Nand accelerated FPGA (0xF111; revision 4)\n", {}, true, false, false, 4},
        {0xF110, 5, "Using Nand accelerated FPGA (0xF110; revision 5)\n", {}, true, false, true, 5},
        {0xF110, 6, "Using Nand accelerated FPGA (0xF110; revision 6)\n", {}, true, false, true, 6},
        {0xF112, 1, "Using Nand-ZP FPGA (0xF112; revision 1)\n", {{32, 260, "obsolete FPGA revision 0x1"}}, true,
         false, false, 0},
        {0xF112, 2, "Using Nand-ZP FPGA (0xF112; revision 2)\n", {}, true, true, false, 0},
        {0xF112, 7, "Using Nand-ZP FPGA (0xF112; revision 7)\n", {}, true, true, false, 0},
        {0xF200, 0, nullptr, {}, false, false, false, 0},
        {0x8001, 5, nullptr, {}, false, false, false, 5},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        // Starting from a value other than 8 makes the wait-state check at the end of the loop
        // meaningful: it can pass only if Initialize wrote the setting.
        r.prog.board().memctl().SetOR(3, 0xFFFF0030);  // wait states 3; the default is 8
        const std::string what = std::to_string(k.version) + "/" + std::to_string(k.revision);
        EXPECT_EQ(r.api->Initialize(&r.host(), false), 0) << what;
        // The whole log is compared, so an extra line or a changed order fails as well. Versions
        // 0xF200 and 0x8001 match no known variant and must stop after the first line.
        std::vector<std::string> log = {};
        char first[64];
        std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", k.version, k.revision);
        log.push_back(first);
        if (k.line != nullptr)
            log.push_back(k.line);
        EXPECT_EQ(r.host().EventLog(), log) << what;
        ExpectErrors(r.host(), k.errors, what);
        EXPECT_EQ(r.api->SpeedUpInstalled(), k.speedUp) << what;
        EXPECT_EQ(r.api->IsZPSupported(), k.zp) << what;
        EXPECT_EQ(r.api->IsDUTSpecificCESupported(), k.dutCe) << what;
        EXPECT_EQ(r.api->m_FPGARevision, k.revisionAfter) << what;
        EXPECT_EQ(r.api->m_FPGAVersion, k.version) << what;
        // The page RAM addresses depend on the version alone. Revision 1 of 0xF112 is refused ZP
        // support, yet still expects the 0x18000 and 0x1A400 offsets.
        const bool stream = k.version == 0xF112;
        EXPECT_EQ(r.api->m_FPGA_BRAM_p, B + (stream ? 0x18000u : 0x10000u)) << what;
        EXPECT_EQ(r.api->m_FPGA_BRAM3_p, B + (stream ? 0x1A400u : 0x14000u)) << what;
        EXPECT_EQ(r.prog.board().memctl().Scy(3), 8u) << what;  // default wait states restored
        // Probing must not stray outside the mapped windows, even for an FPGA without the
        // accelerated registers.
        EXPECT_TRUE(r.prog.board().Unmapped().empty()) << what;
        // Both self-tests run exactly on the variants with a state machine. The rig cleared the
        // debug lines after creating the object, so a match comes from this Initialize.
        EXPECT_TRUE(Rig::DebugHas("FPGARegisterTest\n") == k.speedUp) << what;
        EXPECT_TRUE(Rig::DebugHas("FPGATest_BRAM\n") == k.speedUp) << what;
    }
}

// Pins down the address map on a standard FPGA. The state machine addresses are filled in here
// too, although this variant has no state machine.
TEST(NandApi, RegisterAddressesComeFromTheHost)
{
    Rig r;
    r.api->Initialize(&r.host(), false);
    EXPECT_EQ(r.api->m_pGangDataPort, sim::FPGA_GANG_PORT);
    EXPECT_EQ(r.api->m_pSingleDataPort, sim::FPGA_SINGLE_PORT);
    EXPECT_EQ(r.api->m_pCompareDataReg, sim::FPGA_COMPARE_DATA_REG);
    EXPECT_EQ(r.api->m_pCtrlReg, FpgaRegAddr(4));
    // Each DUT has two registers: 0 to 3 to write its own data, 13 to 16 to read its data back.
    for (u32 d = 0; d < 4; ++d) {
        EXPECT_EQ(r.api->m_pDutReg[d], FpgaRegAddr(d));
        EXPECT_EQ(r.api->m_pDutReadReg[d], FpgaRegAddr(13 + d));
    }
    EXPECT_EQ(r.api->m_pPinCfgReg, FpgaRegAddr(21));
    EXPECT_EQ(r.api->m_SM_CTRL_REG, B + 0x80);
    EXPECT_EQ(r.api->m_SM_BUSYWAIT_REG, B + 0xAC);
    EXPECT_EQ(r.api->m_pExtPinReg, B + 0xA8);
    EXPECT_EQ(r.api->m_pNandAddrRegs, B + 0x12000);
    EXPECT_EQ(r.api->m_MS_CTRL_REG, 0xFA800218u);
    // The auxiliary registers are not evenly spaced: from index 1 to index 5 the address grows by
    // 0x18, from 5 to 7 by 0xC. An address can therefore not be computed as index times four.
    EXPECT_EQ(r.api->m_MS_AUX_REG[1], 0xFA800228u);
    EXPECT_EQ(r.api->m_MS_AUX_REG[5], 0xFA800240u);
    EXPECT_EQ(r.api->m_MS_AUX_REG[7], 0xFA80024Cu);
    EXPECT_EQ(r.api->m_MS_BRAM_ADDR_REG, B + 0x250);
    EXPECT_EQ(r.api->m_ZP_BRAM_OFFSET_REG, B + 0xB0);
}

// The object lives in the aligned buffer pool, so creating it takes one element and DeleteObj must
// give back exactly that one, after putting the hardware into its default state.
TEST(NandApi, PoolElementAndRestoreOnDelete)
{
    // Taken before the rig exists, because the rig's constructor already creates the object. The
    // inner scope lets the count be checked again once the destructor has run.
    const int before = AlignedBufCount();
    {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        EXPECT_EQ(AlignedBufCount(), before + 1);
        const u8* p = reinterpret_cast<const u8*>(r.api);
        EXPECT_TRUE(p >= AlignedBufPoolStart() && p < AlignedBufPoolStart() + PS_HEAP_SIZE);
        r.Up();
        // Legacy mode and a switch mask are set by hand so that DeleteObj has something to undo;
        // otherwise the zeros below could be left from before.
        BusWrite16(FpgaRegAddr(26), 0x0110);
        BusWrite32(B + 0x90, 0xFFFF);
        r.api->DeleteObj();
        // The rig's destructor deletes any object it still holds, so the pointer must be cleared
        // or the pool element would be released twice.
        r.api = nullptr;
        EXPECT_EQ(AlignedBufCount(), before);
        EXPECT_EQ(BusRead16(FpgaRegAddr(26)), 0);  // legacy mode and strobes off
        EXPECT_EQ(BusRead32(B + 0x90), 0u);        // switch masks off
        EXPECT_EQ(BusRead32(B + 0x80), 0u);        // state machine cleared
    }
    EXPECT_EQ(AlignedBufCount(), before);
}

// --- self-tests ----------------------------------------------------------------------

TEST(NandApi, SelfTestsFailOnACorruptRegisterOrPageRam)
{
    // Each row holds the bits under mask at value and names the one error expected. A bit held at
    // 0 is noticed only when the test writes 1 there, and the reverse, which is why the same RAM
    // byte can fail under different codes. Register codes seen here: 1 for the compare-data
    // register, 4 for register 2, 6 for register 7 and 7 for register 9.
    const struct {
        u16 version;
        u8 revision;
        BusAddr at;
        bool ram;
        u32 mask;
        u32 value;
        std::vector<Err> errors;
    } cases[] = {
        {0xF110, 4, sim::FPGA_COMPARE_DATA_REG, false, 0x10, 0, {{32, 2186, "FPGARegisterTest failed - code 1\n"}}},
        {0xF110, 4, FpgaRegAddr(2), false, 0x8000, 0x8000, {{32, 2186, "FPGARegisterTest failed - code 4\n"}}},
        {0xF111, 3, FpgaRegAddr(7), false, 0x1, 0x1, {{32, 2186, "FPGARegisterTest failed - code 6\n"}}},
        {0xF112, 2, FpgaRegAddr(9), false, 0x4, 0, {{32, 2186, "FPGARegisterTest failed - code 7\n"}}},
        {0xF110, 4, FpgaRegAddr(9), false, 0x100, 0x100, {}},  // only the low byte is compared
        // Word 72, low byte: 72 x r has bit 3 set at r = 1 (bits 0-2 never are).
        {0xF110, 4, B + 0x10123, true, 0x8, 0, {{32, 2365, "Reset to solve: BRAM failed - code 1"}}},
        {0xF110, 4, B + 0x10123, true, 0x4, 0, {{32, 2365, "Reset to solve: BRAM failed - code 50"}}},
        {0xF110, 3, B + 0x11000, true, 0x1, 1, {{32, 2365, "Reset to solve: BRAM failed - code 1"}}},
        {0xF110, 4, B + 0x14010, true, 0x80, 0x80, {{32, 2365, "Reset to solve: BRAM failed - code 2"}}},
        {0xF112, 2, B + 0x1C7FF, true, 0x2, 0x2, {{32, 2365, "Reset to solve: BRAM failed - code 1"}}},
        // Word 0 holds k x r = 0 in the first test; the buffer test finds it.
        {0xF110, 4, B + 0x10000, true, 0x10, 0, {{32, 2365, "Reset to solve: BRAM failed - code 50"}}},
        {0xF110, 4, B + 0x1203F, true, 0x1, 1, {{32, 2365, "Reset to solve: BRAM failed - code 51"}}},
        {0xF110, 4, B + 0x14000, true, 0x10, 0, {{32, 2365, "Reset to solve: BRAM failed - code 52"}}},
        {0xF112, 3, B + 0x18000, true, 0x10, 0, {{32, 2365, "Reset to solve: BRAM failed - code 3"}}},
    };
    for (const auto& k : cases) {
        // A new rig per row keeps one planned fault from reaching the next. The fault has to be
        // planned before Initialize, since the self-tests run inside it.
        Rig r(k.version, k.revision);
        if (k.ram)
            r.fpga().PlanRamFault(k.at, static_cast<u8>(k.mask), static_cast<u8>(k.value));
        else
            r.fpga().PlanRegisterFault(k.at, k.mask, k.value);
        r.api->Initialize(&r.host(), false);
        ExpectErrors(r.host(), k.errors, std::to_string(k.at));
        EXPECT_TRUE(Rig::DebugHas("FPGATest_BRAM\n"));  // runs after a failed register test too
        // Memory the self-tests take from the host must be returned on the failing paths as well.
        EXPECT_EQ(r.host().LiveAllocations(), 0u);
    }
}

TEST(NandApi, SelfTestsRestoreRegistersAndClearPageRam)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    // The register test overwrites these registers with patterns and has to put the old contents
    // back; distinct non-zero values show a missing or swapped restore.
    BusWrite16(sim::FPGA_COMPARE_DATA_REG, 0x1357);
    BusWrite16(FpgaRegAddr(7), 0x2468);
    BusWrite32(FpgaRegAddr(9), 0x5A);
    // The RAM is treated differently from the registers: its contents are not saved, and every
    // word probed below must read zero afterwards, this one included.
    BusWrite32(B + 0x10010, 0xFFFFFFFF);
    r.api->Initialize(&r.host(), false);
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(BusRead16(sim::FPGA_COMPARE_DATA_REG), 0x1357);
    EXPECT_EQ(BusRead16(FpgaRegAddr(7)), 0x2468);
    EXPECT_EQ(BusRead32(FpgaRegAddr(9)), 0x5Au);
    EXPECT_EQ(BusRead32(B + 0x10010), 0u);
    // One word each from the area at 0x14000 and from the address words at 0x12000, which are
    // cleared along with the page RAM.
    EXPECT_EQ(BusRead32(B + 0x14FFC), 0u);
    EXPECT_EQ(BusRead32(B + 0x1203C), 0u);
}

// --- pins ------------------------------------------------------------------------------

TEST(NandApi, GetAdxRegValue)
{
    Rig r;
    // Pins 160 to 191 map to bit pin minus 160, so 188 gives bit 28. The rows on both sides of the
    // range, 159 and 192, must give 0, which means no bit.
    const struct {
        u32 pin;
        u32 bit;
    } cases[] = {{0, 0}, {159, 0}, {160, 1}, {177, 1u << 17}, {188, 1u << 28}, {191, 1u << 31}, {192, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(r.api->GetAdxRegValue(Pin(k.pin)), k.bit) << k.pin;
}

TEST(NandApi, InitPinsOnAStandardFpga)
{
    Rig r;
    r.api->Initialize(&r.host(), false);
    // All ones beforehand show which bits InitPins clears: only 28 and 29 drop, giving 0xCFFFFFFF,
    // and the other pins keep their level.
    BusWrite32(FpgaRegAddr(4), 0xFFFFFFFF);
    r.api->InitPins(Pin(8), Pin(10), Pin(9), Pin(188), Pin(189));
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(r.api->m_ALEBit, 1u << 28);
    EXPECT_EQ(r.api->m_CLEBit, 1u << 29);
    // On this variant ALE and CLE do not enter the switch mask. The second mask holds the
    // dedicated strobes, bit 0 for OE on pin 9 and bit 1 for WE on pin 10.
    EXPECT_EQ(r.api->m_StrobeSwitchMask, 0u);
    EXPECT_EQ(r.api->m_StrobeSwitchMask2, 3u);
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)), 0xCFFFFFFFu);  // ALE and CLE low
    // m_pins must keep the argument order of InitPins: CE, WE, OE, ALE, CLE.
    const PIN_NAME_E pins[5] = {Pin(8), Pin(10), Pin(9), Pin(188), Pin(189)};
    EXPECT_EQ(std::memcmp(r.api->m_pins, pins, sizeof pins), 0);
}

// On the accelerated FPGA the strobes may use pins 186 to 190, which need routing bits and appear
// in the first switch mask by their pin bit. Strobes on dedicated pins go to the second mask.
TEST(NandApi, InitPinsRoutedStrobesOnTheAcceleratedFpga)
{
    Rig r(sim::FPGA_VERSION_ACCEL, 4);
    r.api->Initialize(&r.host(), false);
    BusWrite32(FpgaRegAddr(21), 0x00AB5123);  // oscillator code 0xAB above the routing bits
    r.api->InitPins(Pin(8), Pin(186), Pin(187), Pin(188), Pin(189));
    EXPECT_TRUE(r.host().Errors().empty());
    // Only the low 12 bits change, from 0x123 to 0x900; the 0xAB5 above them is kept. Writing the
    // register without reading it first would lose the oscillator code.
    EXPECT_EQ(BusRead32(FpgaRegAddr(21)), 0x00AB5900u);
    // Route bits by pin: 0x400000 for OE on 187, 0x2000000 for ALE on 188 and 0xC000000 for CLE on
    // 189.
    EXPECT_EQ(BusRead32(B + 0xA0), 0x400000u | 0x2000000u | 0xC000000u);
    EXPECT_EQ(r.api->m_StrobeSwitchMask, 0x8000000u | 0x4000000u | (1u << 28) | (1u << 29));
    EXPECT_EQ(r.api->m_StrobeSwitchMask2, 0u);

    // Setting up again must drop the earlier routes. ALE on 190 needs 0x20000000 and CLE on 177
    // adds nothing, so that single bit remains. WE on 6 and OE on 5 fill the second mask just as
    // 10 and 9 do.
    r.api->InitPins(Pin(8), Pin(6), Pin(5), Pin(190), Pin(177));
    EXPECT_EQ(r.api->m_ALEBit, 0x40000000u);
    EXPECT_EQ(r.api->m_CLEBit, 0x20000u);
    EXPECT_EQ(BusRead32(B + 0xA0), 0x20000000u);
    EXPECT_EQ(r.api->m_StrobeSwitchMask2, 3u);
    r.api->InitPins(Pin(8), Pin(6), Pin(5), Pin(178), Pin(177));
    EXPECT_EQ(r.api->m_ALEBit, 0x40000u);
}

// The two variants judge ALE and CLE differently. The standard FPGA accepts what GetAdxRegValue
// can map, so 150 and 192 fail; the accelerated one has a shorter list and refuses 187 as ALE and
// 188 as CLE, although both map to a bit.
TEST(NandApi, InitPinsRefusesUnsupportedPins)
{
    const struct {
        bool accelerated;
        u32 we, oe, ale, cle;
        Err error;
    } cases[] = {
        {false, 10, 7, 188, 189, {33, 586, "unsupported setting for OE pin"}},
        {false, 11, 9, 188, 189, {33, 606, "unsupported setting for WE pin"}},
        {false, 10, 9, 150, 189, {33, 616, "unsupported setting for ALE pin"}},
        {false, 10, 9, 188, 192, {33, 622, "unsupported setting for CLE pin"}},
        {true, 10, 9, 187, 189, {33, 648, "unsupported setting for ALE pin"}},
        {true, 10, 9, 188, 188, {33, 666, "unsupported setting for CLE pin"}},
    };
    for (const auto& k : cases) {
        Rig r(k.accelerated ? sim::FPGA_VERSION_ACCEL : sim::FPGA_VERSION_STANDARD, 4);
        r.api->Initialize(&r.host(), false);
        // Drops what Initialize logged, so the one error expected below belongs to InitPins.
        r.host().ClearRecords();
        r.api->InitPins(Pin(8), Pin(k.we), Pin(k.oe), Pin(k.ale), Pin(k.cle));
        ExpectErrors(r.host(), {k.error}, std::to_string(k.error.line));
        if (k.error.line == 616 || k.error.line == 648) {
            EXPECT_EQ(r.api->m_ALEBit, 0u);
        }
        if (k.error.line == 622 || k.error.line == 666) {
            EXPECT_EQ(r.api->m_CLEBit, 0u);
        }
    }
}

// With true as its second argument Initialize selects legacy mode, in which the strobes sit on
// pins 0xA4 to 0xA7. Less 160 these are bits 4 to 7: CLE is 0x10, ALE 0x20, and all four together
// make the switch mask 0xF0.
TEST(NandApi, LegacyPins)
{
    Rig r;
    r.api->Initialize(&r.host(), true);
    // Chosen so that set, cleared and untouched bits can be told apart: 0x1C0 becomes 0x13F,
    // meaning bits 0 to 5 are set, bits 6 and 7 cleared and bit 8 kept.
    BusWrite32(FpgaRegAddr(8), 0x1C0);
    BusWrite32(FpgaRegAddr(9), 0x3);
    r.api->InitPins(Pin(8), Pin(0xA6), Pin(0xA7), Pin(0xA5), Pin(0xA4));
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(BusRead32(FpgaRegAddr(8)), 0x13Fu);
    EXPECT_EQ(BusRead32(FpgaRegAddr(9)), 0u);
    EXPECT_EQ(BusRead16(FpgaRegAddr(26)), 0x110);
    EXPECT_EQ(r.api->m_CLEBit, 0x10u);
    EXPECT_EQ(r.api->m_ALEBit, 0x20u);
    EXPECT_EQ(r.api->m_StrobeSwitchMask, 0xF0u);
    // The pins that are right for the normal mode are refused in legacy mode, with one error that
    // carries no message.
    r.api->InitPins(Pin(8), Pin(10), Pin(9), Pin(188), Pin(189));
    ExpectErrors(r.host(), {{32, 561, nullptr}}, "legacy pins");
}

TEST(NandApi, LegacyChipEnableFollowsTheActiveDuts)
{
    Rig r;
    r.api->Initialize(&r.host(), true);
    r.api->InitPins(Pin(8), Pin(0xA6), Pin(0xA7), Pin(0xA5), Pin(0xA4));
    // The active DUTs are bits 12 to 15 of register 6, so 0x5000 names bits 12 and 14.
    BusWrite16(FpgaRegAddr(6), 0x5000);  // DUTs 0 and 2
    r.api->PinSet(Pin(8), PIN_LEVEL_HIGH);
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)) & 0xF, 0xFu);
    r.api->PinSet(Pin(8), PIN_LEVEL_LOW);
    // Chip enable is active low. Going low clears only the bits of the active DUTs, 0xF to 0xA, so
    // DUTs 1 and 3 stay deselected.
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)) & 0xF, 0xAu);
    EXPECT_TRUE(r.dev(0).Selected());
    EXPECT_FALSE(r.dev(1).Selected());
    r.api->PinSet(Pin(8), static_cast<PIN_LEVEL_E>(2));
    ExpectErrors(r.host(), {{553, 420, nullptr}}, "level 2");
    // In legacy mode pin 8 is driven through register 4, so neither the valid levels nor the
    // refused level 2 may reach the host.
    EXPECT_TRUE(r.host().PinCalls().empty());
    r.api->PinSet(Pin(12), PIN_LEVEL_HIGH);  // other pins go to the host
    ASSERT_EQ(r.host().PinCalls().size(), 1u);
    EXPECT_EQ(r.host().PinCalls()[0].pin, 12u);
}

// Outside legacy mode the same PinSet call is passed to the host, and one level selects or
// deselects all four devices together.
TEST(NandApi, ChipEnableThroughTheHost)
{
    Rig r;
    r.api->Initialize(&r.host(), false);
    r.api->PinSet(Pin(8), PIN_LEVEL_LOW);
    EXPECT_EQ(r.host().PinLevel(8), 0u);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(r.dev(d).Selected());
    r.api->PinSet(Pin(8), PIN_LEVEL_HIGH);
    EXPECT_FALSE(r.dev(3).Selected());
}

// Extended pins give each DUT its own level for one pin. They exist from revision 5 of the
// accelerated FPGA; on revision 4 both calls must raise their assertion error.
TEST(NandApi, ExtendedPins)
{
    {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.api->Initialize(&r.host(), false);
        r.api->ExtPinEnable(true);
        r.api->ExtPinSet(Pin(8), PIN_LEVEL_LOW, 1);
        ExpectErrors(r.host(), {{32, 372, "assert failed: IsDUTSpecificCESupported()==true"},
                                {32, 334, "assert failed: IsDUTSpecificCESupported()==true"}},
                     "revision 4");
    }
    Rig r(sim::FPGA_VERSION_ACCEL, 5);
    r.Up();
    // Each pin owns a field of four bits in the extended pin register, one bit per DUT, starting
    // at shift. Pins 4 and 8 share the field at bit 16.
    const struct {
        u32 pin;
        u32 shift;
    } fields[] = {{225, 0}, {226, 4}, {227, 8}, {228, 12}, {4, 16}, {8, 16}, {26, 20}};
    for (const auto& f : fields) {
        BusWrite32(B + 0xA8, 0);
        // The last argument selects DUTs, and only their bits may change: high on 0x5 gives 5,
        // then low on 0x1 leaves 4, so DUT 2 stays high.
        r.api->ExtPinSet(Pin(f.pin), PIN_LEVEL_HIGH, 0x5);
        EXPECT_EQ(BusRead32(B + 0xA8), 0x5u << f.shift) << f.pin;
        r.api->ExtPinSet(Pin(f.pin), PIN_LEVEL_LOW, 0x1);
        EXPECT_EQ(BusRead32(B + 0xA8), 0x4u << f.shift) << f.pin;
    }
    // Pin 9 has no field and 3 is no level; each is refused with an error of its own.
    r.api->ExtPinSet(Pin(9), PIN_LEVEL_HIGH, 1);
    r.api->ExtPinSet(Pin(8), static_cast<PIN_LEVEL_E>(3), 1);
    ExpectErrors(r.host(), {{39, 345, nullptr}, {39, 360, nullptr}}, "ext pins");

    // Groups 0x4 (pins 4/8) and 0x8 (pin 225) on: their DUT bits go high.
    BusWrite16(FpgaRegAddr(5), 0x000C);
    r.api->ExtPinEnable(true);
    // The register is replaced, not added to: the 0x400000 left over from pin 26 in the loop is
    // gone.
    EXPECT_EQ(BusRead32(B + 0xA8), 0xF000Fu);
    // Bit 14 of register 5 switches the extended pins on; the group bits below it stay as they
    // were.
    EXPECT_EQ(BusRead16(FpgaRegAddr(5)), 0x400C);
    // Chip enable low on DUTs 1 and 2 only: they answer the read-ID.
    r.api->ExtPinSet(Pin(8), PIN_LEVEL_LOW, 0x6);
    r.Cmd(0x90);
    r.api->SetALE(true);
    BusWrite16(r.api->m_pGangDataPort, 0);
    r.api->SetALE(false);
    r.Compare(0x00AD, 0);
    // A gang read returns one bit for each DUT whose data differs from the compare register. DUTs
    // 1 and 2 are selected and answer 0xAD; 0 and 3 do not, which gives binary 1001.
    EXPECT_EQ(BusRead16(r.api->m_pGangDataPort), 0x9);
    r.api->ExtPinEnable(false);
    EXPECT_EQ(BusRead16(FpgaRegAddr(5)), 0x000C);
}

TEST(NandApi, SetDataPinsOnlyDrivesThePinsInLegacyMode)
{
    {
        Rig r;
        r.api->Initialize(&r.host(), false);
        r.fpga().ResetCounters();
        // Without legacy mode the call must return without touching the bus at all.
        r.api->SetDataPins(0xFFFF, true);
        EXPECT_EQ(r.fpga().Counters().BusAccesses(), 0u);
    }
    Rig r;
    r.api->Initialize(&r.host(), true);
    r.api->InitPins(Pin(8), Pin(0xA6), Pin(0xA7), Pin(0xA5), Pin(0xA4));
    r.api->PinSet(Pin(8), PIN_LEVEL_LOW);
    // Between them the two calls make one gang write and one gang read. The devices must not take
    // these as data, hence the zero data-in counts and the empty violation lists below.
    r.api->SetDataPins(0x0000, true);
    r.api->SetDataPins(0xFFFF, false);
    EXPECT_EQ(r.fpga().Counters().gangDataWrites, 1u);
    EXPECT_EQ(r.fpga().Counters().gangReads, 1u);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(r.dev(d).Counters().dataIn, 0u);
        EXPECT_TRUE(r.dev(d).Violations().empty());
    }
    // Bit 0x40 is the one pin 0xA6 maps to, the WE strobe of this set-up; it must end high in
    // register 4, its idle level.
    EXPECT_EQ(BusRead32(FpgaRegAddr(8)) & 0x40, 0u);
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)) & 0x40, 0x40u);
}

// --- cycles -------------------------------------------------------------------------------

TEST(NandApi, AddrWriteSetGivesEachDutItsOwnAddress)
{
    Rig r;
    r.Up();
    // AddrWriteSet uses register 7 for its own purposes and must restore it, so it gets a
    // recognisable value first.
    BusWrite16(FpgaRegAddr(7), 0x1234);
    // Rows are block times 64 plus page. The third is 262143, or 0x3FFFF, and goes out as the row
    // cycles 0xFF, 0xFF, 0x03, which exercises all three row bytes; the four rows differ so that a
    // mixed-up DUT shows.
    const u32 rows[4] = {5 * 64 + 1, 9 * 64 + 2, 4095 * 64 + 63, 0};
    const std::vector<u8> page = PageBytes(WORDS, 7);
    r.Cmd(0x80);
    r.AddressPerDut(rows);
    r.api->DataWriteBuff16(page.data(), WORDS);
    r.Cmd(0x10);
    ASSERT_TRUE(r.WaitReady());
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(r.dev(d).IsProgrammed(rows[d] / 64, rows[d] % 64)) << d;
        EXPECT_EQ(r.dev(d).ProgrammedPages(), 1u);
        // Word 1 starts at byte 2 of the page. The data is the same for all DUTs, only the address
        // differs.
        EXPECT_EQ(r.dev(d).Cell(rows[d] / 64, rows[d] % 64, 1), BusWordGet(&page[2])) << d;
        EXPECT_EQ(BusRead16(FpgaRegAddr(d)), 0);  // zeroed
        EXPECT_TRUE(r.dev(d).Violations().empty()) << d;
    }
    EXPECT_EQ(BusRead16(FpgaRegAddr(7)), 0x1234);  // restored
}

TEST(NandApi, WriteLoopsKeepTheTargetByteOrderOnEveryPath)
{
    // The same words through the 32-bit path and the element path.
    alignas(4) u8 storage[2 * WORDS + 4];
    const std::vector<u8> page = PageBytes(WORDS, 3);
    const struct {
        u32 offset;  // 0: 4-byte aligned
        u32 words;
    } cases[] = {{0, WORDS}, {2, WORDS}, {0, WORDS - 2}, {0, 6}};
    // Offset 2 breaks the 4-byte alignment and forces the element path. The shorter buffers make
    // 527 and 3 32-bit words, odd numbers, against 528 for a full page.
    for (const auto& k : cases) {
        Rig r;
        r.Up();
        std::memcpy(storage + k.offset, page.data(), 2 * k.words);
        r.Cmd(0x80);
        // Row 64 is page 0 of block 1, the cell address read back below.
        r.Address(64);
        r.api->DataWriteBuff16(storage + k.offset, k.words);
        r.Cmd(0x10);
        r.WaitReady();
        // Words past the end of the buffer must still read 0xFFFF, the erased value, which shows
        // that the loop does not run on.
        for (u32 i = 0; i < WORDS; ++i)
            ASSERT_EQ(r.dev(1).Cell(1, 0, i), i < k.words ? BusWordGet(&page[2 * i]) : 0xFFFF)
                << k.offset << "/" << k.words << " word " << i;
        // Counted in 16-bit cycles on both paths, so a 32-bit write counts as two. The command
        // writes to the same port are not included.
        EXPECT_EQ(r.fpga().Counters().gangDataWrites, k.words);
        // And the compare loops agree with what was written.
        r.ReadSetup(64);
        r.Compare(0, 0);
        EXPECT_EQ(r.api->DataCompareBuff16(storage + k.offset, k.words), 0) << k.offset << "/" << k.words;
    }
}

// An 8-bit device with 2048 plus 64 columns, the 2112 that Rig::Up uses for width 8. Install it
// with ReplaceNand and pass 8 to Up, so both sides agree on the width.
sim::NandConfig EightBit()
{
    sim::NandConfig c;
    c.geometry.busWidth = 8;
    c.geometry.mainWords = 2048;
    c.geometry.spareWords = 64;
    return c;
}

TEST(NandApi, ByteWriteLoop)
{
    alignas(4) u8 storage[16];
    const u8 bytes[8] = {0x01, 0x82, 0x43, 0xC4, 0x25, 0xA6, 0x67, 0xE8};
    // Offset 1 takes the byte path, offset 0 allows 32-bit writes. All eight bytes differ, so a
    // swap within a 32-bit word cannot go unnoticed.
    for (u32 offset : {0u, 1u}) {
        Rig r;
        r.prog.ReplaceNand(EightBit());
        r.Up(8);
        std::memcpy(storage + offset, bytes, 8);
        r.Cmd(0x80);
        r.Address(0);
        r.api->DataWriteBuff8(storage + offset, 8);
        r.Cmd(0x10);
        r.WaitReady();
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(r.dev(0).Cell(0, 0, i), bytes[i]) << offset << " " << i;
        // The byte after the buffer is still erased.
        EXPECT_EQ(r.dev(0).Cell(0, 0, 8), 0xFF);
    }
}

TEST(NandApi, UnalignedByteCompareIsTheOrOfEachByte)
{
    Rig r;
    r.prog.ReplaceNand(EightBit());
    r.Up(8);
    // A DUT that differs early must stay reported although its later bytes match. DUT 1 differs in
    // byte 0 alone, so its bit survives only if the results are combined rather than overwritten.
    const u16 expected[4] = {0x11, 0x22, 0x33, 0x44};
    const u16 got[4][4] = {
        {0x11, 0x22, 0x33, 0x44},  // DUT 0: same
        {0x10, 0x22, 0x33, 0x44},  // DUT 1: byte 0
        {0x11, 0x22, 0x73, 0x44},  // DUT 2: byte 2
        {0x11, 0x22, 0x33, 0x04},  // DUT 3: byte 3 only
    };
    for (int d = 0; d < 4; ++d)
        r.dev(d).Preload(0, 0, std::vector<u16>(got[d], got[d] + 4));
    // Holds two copies of the expected bytes, one at offset 1 and one at the aligned offset 8,
    // which do not overlap.
    alignas(4) u8 storage[16];
    for (int i = 0; i < 4; ++i) {
        storage[1 + i] = static_cast<u8>(expected[i]);
        storage[8 + i] = static_cast<u8>(expected[i]);
    }
    const struct {
        const u8* data;
        u32 bytes;
        // One bit per DUT. With three bytes DUT 3 still matches and the mask is 0x06; the fourth
        // byte adds its bit and gives 0x0E.
        u16 mask;
    } cases[] = {
        {storage + 1, 3, 0x06},  // unaligned, 3 bytes: byte by byte
        {storage + 8, 4, 0x0E},  // aligned, as 32-bit words
        {storage + 1, 4, 0x0E},  // unaligned, 4 bytes
    };
    for (const auto& k : cases) {
        r.ReadSetup(0);
        r.Compare(0, 0xFF00);  // the upper data lines of the 8-bit bus do not count
        r.fpga().ResetCounters();
        EXPECT_EQ(r.api->DataCompareBuff8(k.data, k.bytes), k.mask) << k.bytes;
        EXPECT_EQ(r.fpga().Counters().gangReads, k.bytes);
        EXPECT_EQ(r.fpga().Counters().regWrites, k.bytes);  // one compare-data write each
    }
}

// Reference: per DUT, the element at which the running count of differing
// bits first passes the allowance, with that count.
struct Flip {
    u32 element;
    // The data lines inverted at that element; each set bit is one bit error.
    u16 bits;
};

u32 PopCount(u32 v)
{
    u32 n = 0;
    for (; v != 0; v >>= 1)
        n += v & 1;
    return n;
}

TEST(NandApi, BitErrorCountingWithFirstFail)
{
    const int allowed = 2;
    // In both widths DUT 1 stays at the allowance and passes, while DUTs 2 and 3 exceed it. The
    // expected mask is therefore 0x0C, and the plain compare, which allows nothing, gives 0x0E.
    const std::vector<Flip> flips[4] = {
        {},                           // exact
        {{3, 0x0003}},                // exactly 2 bits: passes
        {{1, 0x0001}, {4, 0x0030}},   // 1, then 3 at element 4
        {{5, 0x0007}, {6, 0x00FF}},   // 3 at element 5; element 6 no longer counted
    };
    const u32 n = 8;
    for (bool words : {true, false}) {
        Rig r;
        if (!words)
            r.prog.ReplaceNand(EightBit());
        r.Up(words ? 16 : 8);
        const u16 width = words ? 0xFFFF : 0xFF;
        std::vector<u16> data(n);
        alignas(4) u8 expected[2 * n];
        for (u32 i = 0; i < n; ++i) {
            data[i] = static_cast<u16>((0x5A00 + 0x11 * i) & width);
            if (words)
                BusWordPut(expected + 2 * i, data[i]);
            else
                expected[i] = static_cast<u8>(data[i]);
        }
        u32 wantFail[4];
        u16 wantMask = 0;
        u32 wantReadBacks = 0;
        for (int d = 0; d < 4; ++d) {
            r.dev(d).Preload(0, 0, data);
            // A marker no result can equal here: a DUT that passes must leave its firstFail entry
            // untouched.
            wantFail[d] = 0xDEADBEEF;
            u32 count = 0;
            for (const Flip& f : flips[d]) {
                r.dev(d).AddFault(NandFault::BitFlipAt(0, 0, f.element, f.bits));
                // The flip is still planted, but a DUT already over the allowance is not counted
                // further. For DUT 3 the eight bits at element 6 must not raise its count above 3.
                if (count > static_cast<u32>(allowed))
                    continue;
                // Finding out how many bits differ takes one read of that DUT's read-back
                // register, and only while the DUT is still being counted: 1 for DUT 1, 2 for DUT
                // 2 and 1 for DUT 3, so 4 in all.
                ++wantReadBacks;
                count += PopCount(f.bits & width);
                if (count > static_cast<u32>(allowed)) {
                    // The count sits above bit 24 and the element below it: three errors reached
                    // at element 4 read 0x03000004.
                    wantFail[d] = f.element | (count << 24);
                    wantMask = static_cast<u16>(wantMask | (1u << d));
                }
            }
        }
        r.ReadSetup(0);
        r.Compare(0, words ? 0 : 0xFF00);
        r.fpga().ResetCounters();
        u32 firstFail[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
        const u16 mask = words ? r.api->DataCompareBuff16(expected, n, allowed, firstFail)
                               : r.api->DataCompareBuff8(expected, n, allowed, firstFail);
        EXPECT_EQ(mask, wantMask) << words;
        EXPECT_EQ(mask, 0x0C);
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(firstFail[d], wantFail[d]) << words << " DUT " << d;
        EXPECT_EQ(firstFail[3], 5u | (3u << 24));
        EXPECT_EQ(r.fpga().Counters().regReads, wantReadBacks);  // read-back registers read
        // Without firstFail the mask is the same. (The status poll of the
        // read set-up leaves the compare mask on the ready bit: set it again.)
        r.ReadSetup(0);
        r.Compare(0, words ? 0 : 0xFF00);
        EXPECT_EQ(words ? r.api->DataCompareBuff16(expected, n, allowed, nullptr)
                        : r.api->DataCompareBuff8(expected, n, allowed, nullptr),
                  wantMask);
        // The plain compare sees every difference.
        r.ReadSetup(0);
        r.Compare(0, words ? 0 : 0xFF00);
        EXPECT_EQ(words ? r.api->DataCompareBuff16(expected, n) : r.api->DataCompareBuff8(expected, n), 0x0E);
    }
}

}  // namespace
