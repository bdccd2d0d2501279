// Edge cases of the bus layer against the FPGA and device models: the pin
// calls it makes to the host, every group of the extended pins, which
// register the register test reports, the defaults of the state machine on
// each variant, and the bit-error counting compare on its element path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BusLayerRig.h"

namespace nandapi_edge_test {
namespace {

using namespace nandtest;
using platform::BusRead16;
using platform::BusRead32;
using platform::BusWrite16;
using platform::BusWrite32;
using sim::FpgaRegAddr;
using sim::NandFault;

// A host that also records the pin set-up calls.
struct PinCallRecord {
    std::string op;
    // The call's arguments in order, widened to u32 so that calls with different signatures can
    // share one list.
    std::vector<u32> args;
    // Needed by the comparison of whole vectors below, which also checks the order of the calls.
    bool operator==(const PinCallRecord& o) const { return op == o.op && args == o.args; }
};

// The overrides record the call and do not pass it on, so the base host never sees these three.
// Everything else still behaves like the simulated host on the same FPGA.
class PinRecordingHost : public sim::Host {
public:
    explicit PinRecordingHost(sim::Fpga* fpga) : sim::Host(fpga) {}
    void PinConfigure(u32 pin, u32 mode, u32 level) override { calls.push_back({"PinConfigure", {pin, mode, level}}); }
    void PinGroupSetup(u32 group, const u32* pins) override
    {
        // Reads four pins from the array, so the caller must supply at least that many.
        calls.push_back({"PinGroupSetup", {group, pins[0], pins[1], pins[2], pins[3]}});
    }
    void PinOptionSet(int option) override { calls.push_back({"PinOptionSet", {static_cast<u32>(option)}}); }
    std::vector<PinCallRecord> calls;
};

// Turns the calls into text for failure messages, for example "PinConfigure(8,1,1) "; an empty
// list gives an empty string.
std::string Show(const std::vector<PinCallRecord>& calls)
{
    std::string s;
    for (const PinCallRecord& c : calls) {
        s += c.op + "(";
        for (size_t i = 0; i < c.args.size(); ++i)
            s += (i != 0 ? "," : "") + std::to_string(c.args[i]);
        s += ") ";
    }
    return s;
}

TEST(NandApiEdge, PinSetUpCallsToTheHost)
{
    const struct {
        u16 version;
        bool legacy;
        u32 ce, we, oe, ale, cle;
        // The order is part of the expectation. ALE and CLE are configured first with level 0,
        // then CE, WE and OE with level 1, so every line starts out inactive.
        std::vector<PinCallRecord> want;
    } cases[] = {
        // Group set-up with WE, OE, ALE, CLE, then the five pins configured.
        {sim::FPGA_VERSION_STANDARD, false, 8, 10, 9, 188, 189,
         {{"PinGroupSetup", {16, 10, 9, 188, 189}},
          {"PinConfigure", {188, 1, 0}},
          {"PinConfigure", {189, 1, 0}},
          {"PinConfigure", {8, 1, 1}},
          {"PinConfigure", {10, 4, 1}},
          {"PinConfigure", {9, 4, 1}}}},
        {sim::FPGA_VERSION_ACCEL, false, 4, 186, 187, 190, 177,
         {{"PinGroupSetup", {16, 186, 187, 190, 177}},
          {"PinConfigure", {190, 1, 0}},
          {"PinConfigure", {177, 1, 0}},
          {"PinConfigure", {4, 1, 1}},
          {"PinConfigure", {186, 4, 1}},
          {"PinConfigure", {187, 4, 1}}}},
        // Legacy strobes: the group set-up only.
        {sim::FPGA_VERSION_STANDARD, true, 8, 0xA6, 0xA7, 0xA5, 0xA4, {{"PinGroupSetup", {16, 0xA6, 0xA7, 0xA5, 0xA4}}}},
    };
    for (const auto& k : cases) {
        Rig r(k.version, 4);
        // Takes the place of the rig's own host but drives the same FPGA. It is declared after the
        // rig and so destroyed before it, which is why the rig's host is registered again at the
        // end of the loop.
        PinRecordingHost host(&r.fpga());
        LM_Phapi::LMRegisterAPI(&host);
        r.api->Initialize(&host, k.legacy);
        // Forgets the calls made by Initialize; only those of InitPins are compared.
        host.calls.clear();
        r.api->InitPins(Pin(k.ce), Pin(k.we), Pin(k.oe), Pin(k.ale), Pin(k.cle));
        EXPECT_TRUE(host.Errors().empty()) << Show(host.calls);
        EXPECT_EQ(host.calls, k.want) << Show(host.calls);

        // Deleting the object restores the defaults: pin option 0, no
        // legacy mode or strobes, the state machine cleared.
        BusWrite32(B + 0x94, 0x1234);
        host.calls.clear();
        r.api->DeleteObj();
        // Keeps the rig's destructor from deleting the object a second time.
        r.api = nullptr;
        EXPECT_EQ(host.calls, std::vector<PinCallRecord>({{"PinOptionSet", {0}}})) << Show(host.calls);
        EXPECT_EQ(BusRead16(FpgaRegAddr(26)) & 0x110, 0);
        if (k.version == sim::FPGA_VERSION_ACCEL) {
            EXPECT_EQ(BusRead32(B + 0x94), 0u);
        }
        EXPECT_TRUE(host.Errors().empty());
        LM_Phapi::LMRegisterAPI(&r.host());
    }
}

TEST(NandApiEdge, ExtPinEnableRaisesTheFieldOfEveryGroupThatIsOn)
{
    // Six bits of register 5 are groups: 2 to 6 and 15. Each that is set raises its four-bit field
    // for all DUTs, and 0x807C sets them all, hence 0xFFFFFF.
    const struct {
        u16 groups;  // register 5 bits
        u32 ext;     // EXT_PIN_REG afterwards
    } cases[] = {
        {0x0000, 0x000000},
        {0x0004, 0x0F0000},  // pins 4 and 8
        {0x0008, 0x00000F},  // 225
        {0x0010, 0x0000F0},  // 226
        {0x0020, 0x000F00},  // 227
        {0x0040, 0x00F000},  // 228
        {0x8000, 0xF00000},  // 26
        {0x807C, 0xFFFFFF},
        {0x0283, 0x000000},  // other bits of register 5 are no groups
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 5);
        r.Up();
        // The register gets the union, not the union added to what it held.
        BusWrite32(B + 0xA8, 0x0A000005);
        BusWrite16(FpgaRegAddr(5), k.groups);
        r.api->ExtPinEnable(true);
        EXPECT_EQ(BusRead32(B + 0xA8), k.ext) << k.groups;
        // Enabling adds bit 14 and leaves the group bits alone; disabling takes the same bit off
        // again.
        EXPECT_EQ(BusRead16(FpgaRegAddr(5)), static_cast<u16>(k.groups | 0x4000)) << k.groups;
        r.api->ExtPinEnable(false);
        EXPECT_EQ(BusRead16(FpgaRegAddr(5)), k.groups) << k.groups;
        EXPECT_EQ(BusRead32(B + 0xA8), k.ext) << k.groups;  // off leaves the levels
        EXPECT_TRUE(r.host().Errors().empty());
    }
}

// The register test goes on after a failure and keeps the last code, so one error is raised
// however many registers are bad. The order checked is the compare-data register, registers 0 to
// 3, register 7, then register 9, with codes 1 to 7.
TEST(NandApiEdge, RegisterTestReportsTheLastFailingRegister)
{
    struct Fault {
        BusAddr reg;
        u32 mask;
        u32 value;
    };
    // The faults of the fifth row are planted in the opposite order to the checks: the result is
    // still 7, since the order of checking decides and not the order of planting.
    const struct {
        std::vector<Fault> faults;
        int code;
    } cases[] = {
        {{{FpgaRegAddr(0), 0x8000, 0x8000}}, 2},
        {{{FpgaRegAddr(1), 0x0001, 0x0000}}, 3},
        {{{FpgaRegAddr(3), 0x0100, 0x0100}}, 5},
        // Two bad registers: the one checked later is reported.
        {{{sim::FPGA_COMPARE_DATA_REG, 0x8000, 0x8000}, {FpgaRegAddr(3), 0x8000, 0x8000}}, 5},
        {{{FpgaRegAddr(9), 0x0004, 0x0000}, {sim::FPGA_COMPARE_DATA_REG, 0x0001, 0x0000}}, 7},
        {{{FpgaRegAddr(0), 0x0002, 0x0002}, {FpgaRegAddr(1), 0x0002, 0x0002}}, 3},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        for (const Fault& f : k.faults)
            r.fpga().PlanRegisterFault(f.reg, f.mask, f.value);
        r.api->Initialize(&r.host(), false);
        const std::vector<sim::RaisedError>& e = r.host().Errors();
        // Exactly one error, even for the rows with two bad registers.
        ASSERT_EQ(e.size(), 1u) << k.code;
        EXPECT_EQ(e[0].code, 32u);
        EXPECT_EQ(e[0].line, 2186);
        EXPECT_EQ(e[0].file, "..\\NANDAPI");
        EXPECT_EQ(e[0].msg, "FPGARegisterTest failed - code " + std::to_string(k.code) + "\n");
        EXPECT_TRUE(Rig::DebugHas("FPGATest_BRAM\n"));
    }
}

TEST(NandApiEdge, FpgaDefaultsOnEveryStateMachineVariant)
{
    const struct {
        u16 version;
        u8 revision;
        // True from revision 5 on for 0xF110 and 0xF111, the variants with DUT-specific chip
        // enable. Elsewhere bit 14 of register 5 must be left as it is.
        bool extPinsOff;  // the extended pins are switched off
    } cases[] = {
        {0xF110, 3, false}, {0xF111, 4, false}, {0xF110, 5, true}, {0xF111, 6, true}, {0xF112, 2, false},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        r.api->Initialize(&r.host(), false);
        r.host().ClearRecords();
        // The switch bit 14 together with group bit 3: turning the extended pins off must give
        // 0x0008, keeping the group.
        BusWrite16(FpgaRegAddr(5), 0x4008);
        // Fills the registers with a non-zero pattern first, so the zeros below come from
        // SetFPGADefaults and not from Initialize.
        for (u32 off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u})
            BusWrite32(B + off, 0x5A5A);
        r.api->SetFPGADefaults();
        const std::string what = std::to_string(k.version) + "/" + std::to_string(k.revision);
        EXPECT_TRUE(r.host().Errors().empty()) << what;
        for (u32 off : {0x80u, 0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u})
            EXPECT_EQ(BusRead32(B + off), 0u) << what << " " << off;
        EXPECT_EQ(BusRead16(FpgaRegAddr(5)), k.extPinsOff ? 0x0008 : 0x4008) << what;
    }
}

// Setting the pins up again with an unsupported pin leaves that pin's strobe
// bits unset, whatever the set-up before gave it.
TEST(NandApiEdge, PinsSetUpAgainForgetTheStrobesOfARefusedPin)
{
    const struct {
        u32 we, oe, ale, cle;
        u16 line;
        // In the first mask each routed pin appears as bit pin minus 160: 186 is 0x4000000, 187 is
        // 0x8000000. A refused pin is missing from all its fields while the others are still set
        // up, as in the last row, where WE fails and only bit 0, for OE on pin 9, is left in
        // mask2.
        u32 aleBit, cleBit, mask, mask2, route;
    } cases[] = {
        {186, 187, 150, 189, 648, 0, 1u << 29, 0x8000000u | 0x4000000u | (1u << 29), 0, 0x400000u | 0xC000000u},
        {186, 187, 188, 150, 666, 1u << 28, 0, 0x8000000u | 0x4000000u | (1u << 28), 0, 0x400000u | 0x2000000u},
        {186, 7, 190, 189, 586, 0x40000000u, 1u << 29, 0x4000000u | 0x40000000u | (1u << 29), 0,
         0x20000000u | 0xC000000u},
        {11, 9, 178, 177, 606, 0x40000, 0x20000, 0x40000u | 0x20000u, 0x1, 0},
    };
    for (const auto& k : cases) {
        Rig r(sim::FPGA_VERSION_ACCEL, 4);
        r.api->Initialize(&r.host(), false);
        // Two valid set-ups come first, one on routed and one on dedicated WE and OE pins.
        // Anything carried over from either, such as a second mask of 3 or an old ALE bit, would
        // show in the values expected after the third.
        r.api->InitPins(Pin(8), Pin(186), Pin(187), Pin(190), Pin(189));
        r.api->InitPins(Pin(8), Pin(10), Pin(9), Pin(188), Pin(177));
        ASSERT_TRUE(r.host().Errors().empty());
        r.api->InitPins(Pin(8), Pin(k.we), Pin(k.oe), Pin(k.ale), Pin(k.cle));
        // One error only: a refused pin does not stop the remaining pins from being handled, nor
        // does it raise follow-on errors.
        ASSERT_EQ(r.host().Errors().size(), 1u) << k.line;
        EXPECT_EQ(r.host().Errors()[0].line, k.line);
        EXPECT_EQ(r.api->m_ALEBit, k.aleBit) << k.line;
        EXPECT_EQ(r.api->m_CLEBit, k.cleBit) << k.line;
        EXPECT_EQ(r.api->m_StrobeSwitchMask, k.mask) << k.line;
        EXPECT_EQ(r.api->m_StrobeSwitchMask2, k.mask2) << k.line;
        EXPECT_EQ(BusRead32(B + 0xA0), k.route) << k.line;
    }
}

// Legacy strobes: CLE and ALE of register 4 end low, chip enables untouched.
TEST(NandApiEdge, LegacyPinSetUpEndsWithTheStrobesLow)
{
    Rig r;
    r.api->Initialize(&r.host(), true);
    // Both strobes high, bits 4 and 5, over chip enables of 0x5. InitPins must clear just the
    // strobes, which leaves 0x05.
    BusWrite32(FpgaRegAddr(4), 0x35);
    r.api->InitPins(Pin(8), Pin(0xA6), Pin(0xA7), Pin(0xA5), Pin(0xA4));
    EXPECT_TRUE(r.host().Errors().empty());
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)), 0x05u);
    r.api->SetCLE(true);
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)), 0x15u);
    // For a moment both strobes are high, so each call has to change its own bit and keep the
    // other: 0x15, then 0x35, then 0x25.
    r.api->SetALE(true);
    r.api->SetCLE(false);
    EXPECT_EQ(BusRead32(FpgaRegAddr(4)), 0x25u);
}

// The switch masks carry the bus width and the strobes InitPins chose; the
// address words go to their set, five 32-bit registers, the second set 0x20
// bytes further.
TEST(NandApiEdge, SwitchMasksAndAddressSets)
{
    const struct {
        u16 version;
        u8 revision;
        u32 width;
        u32 we, oe, ale, cle;
        // The third row mixes both kinds of strobe: WE on the dedicated pin 6 gives bit 1 of the
        // second mask, while OE on 187, ALE on 178 and CLE on 189 give their pin bits in the
        // first.
        u32 bus, strobe, strobe2;
    } cases[] = {
        {0xF110, 4, 16, 10, 9, 188, 189, 0xFFFF, (1u << 28) | (1u << 29), 0x3},
        {0xF111, 3, 8, 186, 187, 190, 177, 0xFF, 0x4000000u | 0x8000000u | 0x40000000u | 0x20000u, 0},
        {0xF112, 2, 16, 6, 187, 178, 189, 0xFFFF, 0x8000000u | 0x40000u | (1u << 29), 0x2},
    };
    for (const auto& k : cases) {
        Rig r(k.version, k.revision);
        r.Up(k.width);
        // Up has already set up the default pins, so this call replaces them; the masks written
        // next must follow the latest choice.
        r.api->InitPins(Pin(8), Pin(k.we), Pin(k.oe), Pin(k.ale), Pin(k.cle));
        ASSERT_TRUE(r.host().Errors().empty()) << k.version;
        r.api->SM_SetSwitchMask(2, 1);
        EXPECT_EQ(BusRead32(B + 0x90), k.bus) << k.version;
        EXPECT_EQ(BusRead32(B + 0x94), k.strobe) << k.version;
        EXPECT_EQ(BusRead32(B + 0x98), k.strobe2) << k.version;
        // Besides the three masks, setting them switches on a bit in the state machine's control
        // register and puts 2 into the top two bits of another register. The reset has to undo all
        // of it.
        EXPECT_EQ(BusRead32(B + 0x80) & 0x20000, 0x20000u) << k.version;
        EXPECT_EQ(BusRead32(0xFA800218) & 0xC0000000u, 0x80000000u) << k.version;
        r.api->SM_ResetSwitchMask();
        for (u32 off : {0x90u, 0x94u, 0x98u})
            EXPECT_EQ(BusRead32(B + off), 0u) << k.version;
        EXPECT_EQ(BusRead32(B + 0x80) & 0x20000, 0u) << k.version;
        EXPECT_EQ(BusRead32(0xFA800218) & 0xC0000000u, 0u) << k.version;

        // The values differ in every position and use different numbers of bytes, so a wrong order
        // or a register cut to 16 bits would be noticed.
        const u32 first[5] = {0x11, 0x2222, 0x333333, 0x44444444, 0x55};
        const u32 second[5] = {0xA1A2A3A4, 0xB1, 0xC1C2, 0xD1, 0xE1E2E3E4};
        r.api->SM_SetNandAddr(first, false);
        r.api->SM_SetNandAddr(second, true);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(BusRead32(B + 0x12000 + 4 * c), first[c]) << c;
            EXPECT_EQ(BusRead32(B + 0x12020 + 4 * c), second[c]) << c;
        }
        // A sixth word written by mistake would land here, five registers of four bytes after the
        // start of the first set.
        EXPECT_EQ(BusRead32(B + 0x12014), 0u);  // between the sets
        EXPECT_EQ(BusRead32(B + 0x12034), 0u);  // after the second
        EXPECT_TRUE(r.prog.board().Unmapped().empty());
    }
}

// Reference for the counting compare: per DUT, the element at which the
// running count of differing bits first passes the allowance, with that
// count; elements after it are not looked at.
struct Flip {
    u32 element;
    // The data lines inverted at that element. On the 8-bit bus only the low byte counts, so a
    // flip such as 0x0100 has no effect there.
    u16 bits;
};

u32 CountBits(u32 v)
{
    u32 n = 0;
    for (; v != 0; v >>= 1)
        n += v & 1;
    return n;
}

TEST(NandApiEdge, BitErrorCountingOnEveryPathOfTheBuffer)
{
    const u32 n = 12;
    // Planned around the ends of the buffer. DUT 2 exceeds an allowance of 2 only at element 11,
    // the last of twelve, so with a count of 11 it passes.
    const std::vector<Flip> flips[4] = {
        {{0, 0x0001}},                             // one bit in the first element
        {{2, 0x0100}, {9, 0x0003}},                // a high-byte bit, then two more
        {{10, 0x0001}, {11, 0x0006}},              // passes in the last element
        {{1, 0x00F0}, {5, 0x000F}, {7, 0x0001}},   // four bits at once
    };
    const struct {
        bool words;
        // Offsets other than 0 take the element path. A count of 11 does not fill whole 32-bit
        // words either. An allowance of 0 makes the first differing bit fail the DUT.
        u32 offset;  // into a 4-byte aligned buffer
        u32 count;
        int allowed;
    } cases[] = {
        {true, 0, 12, 2},  {true, 2, 12, 2}, {true, 0, 11, 2}, {true, 0, 12, 0},
        {false, 0, 12, 2}, {false, 1, 12, 2}, {false, 3, 11, 1}, {false, 0, 12, 0},
    };
    for (const auto& k : cases) {
        Rig r;
        if (!k.words) {
            sim::NandConfig c;
            c.geometry.busWidth = 8;
            c.geometry.mainWords = 2048;
            c.geometry.spareWords = 64;
            r.prog.ReplaceNand(c);
        }
        r.Up(k.words ? 16 : 8);
        const u16 width = k.words ? 0xFFFF : 0xFF;
        std::vector<u16> data(n);
        // Room for twelve words plus the largest offset.
        alignas(4) u8 buffer[2 * n + 8];
        u8* expected = buffer + k.offset;
        for (u32 i = 0; i < n; ++i) {
            // The expected data stays as preloaded; the planted faults change only what the
            // devices return.
            data[i] = static_cast<u16>((0xC3A5 ^ (0x0F1E * i)) & width);
            if (k.words)
                BusWordPut(expected + 2 * i, data[i]);
            else
                expected[i] = static_cast<u8>(data[i]);
        }
        u32 wantFail[4];
        u16 wantMask = 0;
        u16 wantPlain = 0;
        for (int d = 0; d < 4; ++d) {
            r.dev(d).Preload(0, 0, data);
            wantFail[d] = 0xDEADBEEF;
            u32 errors = 0;
            for (const Flip& f : flips[d]) {
                r.dev(d).AddFault(NandFault::BitFlipAt(0, 0, f.element, f.bits));
                // Skips flips the compare cannot see, beyond the count or on masked data lines.
                // DUT 1 shows the effect with an allowance of 2: as words it reaches 1 + 2 = 3 at
                // element 9 and fails, as bytes its first flip vanishes and 2 errors pass.
                if (f.element >= k.count || (f.bits & width) == 0)
                    continue;
                wantPlain = static_cast<u16>(wantPlain | (1u << d));
                if (errors > static_cast<u32>(k.allowed))
                    continue;
                errors += CountBits(f.bits & width);
                if (errors > static_cast<u32>(k.allowed)) {
                    // DUT 3 has four errors at element 1, so its entry is 0x04000001; the later
                    // flips must not change it.
                    wantFail[d] = f.element | (errors << 24);
                    wantMask = static_cast<u16>(wantMask | (1u << d));
                }
            }
        }
        const std::string what = std::string(k.words ? "words" : "bytes") + " offset " + std::to_string(k.offset) +
                                 " count " + std::to_string(k.count) + " allowed " + std::to_string(k.allowed);
        u32 firstFail[4] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
        r.ReadSetup(0);
        r.Compare(0, k.words ? 0 : 0xFF00);
        r.fpga().ResetCounters();
        const u16 mask = k.words ? r.api->DataCompareBuff16(expected, k.count, k.allowed, firstFail)
                                 : r.api->DataCompareBuff8(expected, k.count, k.allowed, firstFail);
        EXPECT_EQ(mask, wantMask) << what;
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(firstFail[d], wantFail[d]) << what << " DUT " << d;
        // One read per element, even once every DUT has failed. With an allowance of 0 that
        // happens at element 10, yet all twelve are read, so the loop does not stop early.
        EXPECT_EQ(r.fpga().Counters().gangReads, k.count) << what;
        // The plain compare over the same elements sees every difference.
        r.ReadSetup(0);
        r.Compare(0, k.words ? 0 : 0xFF00);
        EXPECT_EQ(k.words ? r.api->DataCompareBuff16(expected, k.count) : r.api->DataCompareBuff8(expected, k.count),
                  wantPlain)
            << what;
        // Bit errors are reported through the returned mask and firstFail; they must not raise an
        // error with the host.
        EXPECT_TRUE(r.host().Errors().empty()) << what;
    }
}

}  // namespace
}  // namespace nandapi_edge_test
