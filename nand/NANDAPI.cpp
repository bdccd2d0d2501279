/*
 * Drives NAND devices on four sockets through FPGA registers, either by single bus cycles or by
 * handing whole pages to a state machine in the FPGA. Initialize must run first: it fetches the
 * register addresses from the host's API object, reads the FPGA version and sets the flags that
 * later choose a path. InitPins then derives the latch bits and strobe masks, and
 * SM_InitNandParameters the bus mask and second-buffer offsets. Page work loads the page RAM,
 * starts the machine and polls a result method that returns a byte of failure bits. Destruction
 * puts shared hardware settings back.
 */
#include "NANDAPI.h"

#include <cstdio>
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"

using platform::BusCopyFrom;
using platform::BusCopyTo;
using platform::BusRead16;
using platform::BusRead32;
using platform::BusWrite16;
using platform::BusWrite32;

namespace {

const char kFile[] = "..\\NANDAPI";

// FPGA versions.
const u16 VERSION_TSOP16 = 0xF019;
const u16 VERSION_ACCEL = 0xF110;
const u16 VERSION_ACCEL_B = 0xF111;
const u16 VERSION_STREAM = 0xF112;

// Places in window B (register 4's address with its low 16 bits cleared).
const u32 B_SM_CTRL = 0x80;
const u32 B_SM_COUNT = 0x84;
const u32 B_SM_START_ADDR = 0x88;
const u32 B_SM_COMP_Q = 0x8C;
const u32 B_SM_SWITCH_MASK = 0x90;
const u32 B_SM_PIN_ROUTE = 0xA0;
const u32 B_SM_BITERR = 0xA4;
const u32 B_EXT_PIN = 0xA8;
const u32 B_SM_BUSYWAIT = 0xAC;
const u32 B_ZP_BRAM_OFFSET = 0xB0;
const u32 B_MS_BRAM_ADDR = 0x250;
const u32 B_BRAM = 0x10000;
const u32 B_ADDR_REGS = 0x12000;
const u32 B_BRAM3 = 0x14000;
const u32 B_ZP_BRAM = 0x18000;
const u32 B_ZP_BRAM3 = 0x1A400;
// Distance in bytes from the first set of address registers to the second. A set is five 32-bit
// registers, 0x14 bytes, so the two do not overlap.
const u32 ADDR_SET2 = 0x20;

// Fixed places.
const BusAddr MS_CTRL_REG = 0xFA800218;
// The order matters: MS_COUNT_A and MS_COUNT_B index this table, and WriteStreamCount writes the
// byte count to both of those places.
const BusAddr MS_AUX_REGS[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                                0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};
const int MS_COUNT_A = 1;  // 0xFA800228
const int MS_COUNT_B = 5;  // 0xFA800240
const BusAddr ZP_PAGE_RAM = 0xFA824000;
// In bytes: 0x4800 is 18432, or the 4608 words that FPGATest_BRAM walks. Offsets into this RAM
// wrap modulo this size.
const u32 ZP_PAGE_RAM_SIZE = 0x4800;
const BusAddr FPGA_TICK_REG = 0xFA20099C;

// SM_CTRL_REG
const u32 SM_PROGRAM = 0x100;
const u32 SM_COMPARE_MODE = 0x200;
const u32 SM_COMPARE = 0x400;
const u32 SM_CLEAR = 0x10000;
const u32 SM_INPUT = 0x20000;
// SM_COUNT_REG
const u32 SM_TWO_CYCLE_READ = 0x10;
const u32 SM_INTERLEAVED = 0x20;
const u32 SM_BUS8 = 0x300;
const u32 SM_BUS16 = 0x400;
const u32 SM_SECOND = 0x20000000;
// MS_CTRL_REG
const u32 MS_BUSY = 0x400;
const u32 MS_BUFFER = 0x4000;
const u32 MS_START = 0x20000;
// Six-bit field from bit 24 that holds the page count less one, so it can express 1 to 64 pages.
const u32 MS_PAGES = 0x3F000000;
const u32 MS_WRAP = 0x800000;
const u32 MS_MUX = 0x80000000u;
const u32 MS_MUX_FIELD = 0xC0000000u;

// Legacy strobe bits of register 4.
const u32 LEGACY_CE = 0xF;
const u32 LEGACY_CLE = 0x10;
const u32 LEGACY_ALE = 0x20;
const u32 LEGACY_DATA = 0x40;

// Bounds of the waits that have none of their own.
const u32 TICK_WAIT_LIMIT = 1000000;

// v & (v - 1) drops the lowest set bit, so the loop runs once per set bit: 0x2C goes to 0x28,
// 0x20, 0 and gives 3. Zero gives 0.
u32 BitCount(u32 v)
{
    u32 n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// Gate for the buffer loops that fetch 32 bits at a time; other pointers take the
// element-by-element path.
bool Aligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3) == 0; }

// The line is a literal that the host sees in its report. It identifies the place of failure, so
// keep the numbers distinct when adding a call.
void Raise(u32 code, u16 line, const char* msg) { ExcErrorMsg(code, line, kFile, msg); }

}  // namespace

// --- object ----------------------------------------------------------------------

NANDHardwareAPI::NANDHardwareAPI()
    : m_pSingleDataPort(0),
      m_pGangDataPort(0),
      m_pCompareDataReg(0),
      m_pCtrlReg(0),
      m_pDutReg(),
      m_pDutReadReg(),
      m_pDutDataSelReg(0),
      m_pNandCfgReg(0),
      m_pPinCfgReg(0),
      m_pAuxCtrlReg(0),
      m_pAuxCtrlReg2(0),
      m_pModeReg(0),
      m_pExtPinReg(0),
      m_FPGA_BRAM_p(0),
      m_pNandAddrRegs(0),
      m_FPGA_BRAM3_p(0),
      m_SM_CTRL_REG(0),
      m_SM_COUNT_REG(0),
      m_SM_START_ADDR_REG(0),
      m_SM_SWITCH_MASK_REG(),
      m_SM_PIN_ROUTE_REG(0),
      m_SM_COMP_Q_REG(0),
      m_SM_BITERR_REG(0),
      m_SM_BUSYWAIT_REG(0),
      m_MS_CTRL_REG(0),
      m_MS_AUX_REG(),
      m_MS_BRAM_ADDR_REG(0),
      m_ZP_BRAM_OFFSET_REG(0),
      m_ZPBRAM2Offset(0),
      m_BusSwitchMask(0),
      m_StrobeSwitchMask(0),
      m_StrobeSwitchMask2(0),
      m_ALEBit(0),
      m_CLEBit(0),
      m_BRAM2Offset(0),
      m_flashapi_p(nullptr),
      m_pins(),
      m_FPGAVersion(0x0C),
      m_FPGARevision(0),
      m_ZPRevision(0),
      m_DataWidth(8),
      m_bLegacyMode(0),
      m_bSpeedUp(0)
{
}

// Builds the object inside a buffer from AlignedBufGet, so it must be released with DeleteObj and
// not with delete. Returns null when there is no buffer.
NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    void* where = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (where == nullptr)
        return nullptr;
    return new (where) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj()
{
    // The destructor has to run before the buffer goes, because it still reads the register
    // addresses held in the object. The object must not be used after this call.
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

bool NANDHardwareAPI::IsStreamFPGA() const { return m_FPGAVersion == VERSION_STREAM; }

bool NANDHardwareAPI::IsAccelFPGA() const
{
    return m_FPGAVersion == VERSION_ACCEL || m_FPGAVersion == VERSION_ACCEL_B;
}

// Initialize stores revision 0 for the streaming FPGA and keeps the real one in m_ZPRevision, so
// that FPGA needs its own test here.
bool NANDHardwareAPI::HasSecondBRAM() const { return m_FPGARevision >= 4 || IsStreamFPGA(); }

void NANDHardwareAPI::PostLine(const char* text)
{
    if (m_flashapi_p != nullptr)
        m_flashapi_p->EventLogLinePost(text);
}

// Clears before it sets, so a bit named in both masks ends up set: 0xF3 with clear 0xF0 and set
// 0x30 becomes 0x33. The read and the write are two separate bus accesses.
void NANDHardwareAPI::Modify32(BusAddr reg, u32 clear, u32 set)
{
    BusWrite32(reg, (BusRead32(reg) & ~clear) | set);
}

void NANDHardwareAPI::Modify16(BusAddr reg, u16 clear, u16 set)
{
    BusWrite16(reg, static_cast<u16>((BusRead16(reg) & ~clear) | set));
}

// Goes to the host's object once Initialize has stored one, and to LM_Phapi before that, so errors
// can be raised at both stages.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg)
{
    if (m_flashapi_p != nullptr)
        m_flashapi_p->ExceptionThrow(code, line, file, msg);
    else
        LM_Phapi::ExceptionThrow(code, line, file, msg);
}

// --- discovery ---------------------------------------------------------------------

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy)
{
    // A null API returns 1 and leaves m_flashapi_p as it was; the methods that test that pointer
    // then still see an object that was not initialised.
    if (api == nullptr)
        return 1;
    m_flashapi_p = api;
    m_bLegacyMode = legacy ? 1 : 0;

    m_pSingleDataPort = api->SingleSktBaseAddrGet();
    m_pGangDataPort = api->GangSktBaseAddrGet();
    m_pCompareDataReg = api->CompareDataRegGet();
    m_pCtrlReg = api->FPGARegAddrGet(4);
    for (u32 d = 0; d < 4; ++d)
        m_pDutReg[d] = api->FPGARegAddrGet(d);
    for (u32 d = 0; d < 4; ++d)
        m_pDutReadReg[d] = api->FPGARegAddrGet(13 + d);
    m_pDutDataSelReg = api->FPGARegAddrGet(7);
    m_pNandCfgReg = api->FPGARegAddrGet(26);
    m_pPinCfgReg = api->FPGARegAddrGet(21);
    m_pAuxCtrlReg = api->FPGARegAddrGet(8);
    m_pAuxCtrlReg2 = api->FPGARegAddrGet(9);
    m_pModeReg = api->FPGARegAddrGet(5);

    // The window's base is the 64 KB block that holds register 4. If that register sat at
    // 0xFA200010, the base would be 0xFA200000 and SM_CTRL_REG would be at 0xFA200080.
    const BusAddr b = m_pCtrlReg & 0xFFFF0000u;
    m_pExtPinReg = b + B_EXT_PIN;
    m_FPGA_BRAM_p = b + B_BRAM;
    m_pNandAddrRegs = b + B_ADDR_REGS;
    m_FPGA_BRAM3_p = b + B_BRAM3;
    m_SM_CTRL_REG = b + B_SM_CTRL;
    m_SM_COUNT_REG = b + B_SM_COUNT;
    m_SM_START_ADDR_REG = b + B_SM_START_ADDR;
    for (u32 i = 0; i < 3; ++i)
        m_SM_SWITCH_MASK_REG[i] = b + B_SM_SWITCH_MASK + 4 * i;
    m_SM_PIN_ROUTE_REG = b + B_SM_PIN_ROUTE;
    m_SM_COMP_Q_REG = b + B_SM_COMP_Q;
    m_SM_BITERR_REG = b + B_SM_BITERR;
    m_SM_BUSYWAIT_REG = b + B_SM_BUSYWAIT;
    m_MS_CTRL_REG = MS_CTRL_REG;
    for (u32 i = 0; i < 8; ++i)
        m_MS_AUX_REG[i] = MS_AUX_REGS[i];
    m_MS_BRAM_ADDR_REG = b + B_MS_BRAM_ADDR;
    m_ZP_BRAM_OFFSET_REG = b + B_ZP_BRAM_OFFSET;

    // The low 16 bits are the version and the top 8 the revision: 0x0600F110 is version 0xF110,
    // revision 6. The bits between are ignored.
    const u32 ver = BusRead32(api->FPGARegAddrGet(12));
    m_FPGAVersion = static_cast<u16>(ver & 0xFFFF);
    m_FPGARevision = static_cast<u8>(ver >> 24);
    const u8 revision = m_FPGARevision;
    char text[128];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, revision);
    dbgprintf("%s", text);
    PostLine(text);

    m_bSpeedUp = 0;
    m_ZPRevision = 0;
    const u16 v = m_FPGAVersion;
    // A zero top nibble, that is a version below 0x1000, marks a standard FPGA. It leaves
    // m_bSpeedUp at 0, so the state machine tests further down are skipped.
    if ((v >> 12) == 0) {
        if (v < 8) {
            std::snprintf(text, sizeof text,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
            PostLine(text);
            Raise(EXC_ALG_ERROR, 215, "wrong FPGA version");
        } else {
            std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", v);
            PostLine(text);
        }
    } else if (v == VERSION_TSOP16) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", v);
        PostLine(text);
    } else if (v == VERSION_ACCEL || v == VERSION_ACCEL_B) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", v, revision);
        PostLine(text);
        m_bSpeedUp = 1;
        if (revision < 3) {
            // Cleared before raising, so an obsolete revision is not treated as having the state
            // machine.
            m_bSpeedUp = 0;
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", revision);
            dbgprintf("%s\n", text);
            Raise(EXC_ASSERT, 244, text);
        }
    } else if (v == VERSION_STREAM) {
        std::snprintf(text, sizeof text, "Using Nand-ZP FPGA (0x%X; revision %d)\n", v, revision);
        PostLine(text);
        m_ZPRevision = revision;
        // Zeroed so that the revision checks meant for the accelerated FPGA, such as the choice of
        // m_BRAM2Offset, do not match this one's separate numbering.
        m_FPGARevision = 0;
        // This FPGA has its page RAM at other places in the window. Both addresses must be
        // replaced before the register test below, which goes on to write through them.
        m_FPGA_BRAM_p = b + B_ZP_BRAM;
        m_FPGA_BRAM3_p = b + B_ZP_BRAM3;
        m_bSpeedUp = 1;
        if (revision < 2) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", revision);
            Raise(EXC_ASSERT, 260, text);
        }
    }

    theLM_Phapi.SetFPGAAccessWS(-1);
    if (m_bSpeedUp)
        FPGARegisterTest();
    return 0;
}

// --- pins ----------------------------------------------------------------------------

u32 NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E pin) const
{
    // Pins 160 to 191 map to bits 0 to 31: pin 178 gives bit 18, 0x40000. Other pins give 0, which
    // InitPins takes as unsupported.
    return (pin >= 160 && pin <= 191) ? (1u << (pin - 160)) : 0;
}

// Needs Initialize to have run. The masks and the route register are reset first because the code
// below mostly ORs bits into them, so a second call with other pins does not keep old ones. It
// ends with both latches low.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    if (m_flashapi_p == nullptr)
        return;  // not initialised
    m_pins[0] = ce;
    m_pins[1] = we;
    m_pins[2] = oe;
    m_pins[3] = ale;
    m_pins[4] = cle;
    m_StrobeSwitchMask = 0;
    m_StrobeSwitchMask2 = 0;
    m_ALEBit = 0;
    m_CLEBit = 0;
    BusWrite32(m_SM_PIN_ROUTE_REG, 0);
    // The group order is WE, OE, ALE, CLE, which differs from the order of the parameters and of
    // m_pins.
    const u32 group[4] = {we, oe, ale, cle};
    m_flashapi_p->PinGroupSetup(16, group);

    if (m_bLegacyMode) {
        theLM_Phapi.SetNandLegacyMode(true);
        Modify32(m_pAuxCtrlReg, 0xC0, 0xF | 0x30);
        Modify32(m_pAuxCtrlReg2, 0x3, 0);
        Modify16(m_pNandCfgReg, 0, 0x100);
        m_CLEBit = LEGACY_CLE;
        m_ALEBit = LEGACY_ALE;
        // The four legacy pins 164 to 167 are bits 4 to 7 by the rule of GetAdxRegValue, which
        // makes 0xF0. CLE at 164 is thus 0x10 and ALE at 165 is 0x20, so pins other than these
        // four are refused below.
        m_StrobeSwitchMask = 0xF0;
        m_StrobeSwitchMask2 = 0;
        if (we != 0xA6 || oe != 0xA7 || ale != 0xA5 || cle != 0xA4)
            Raise(EXC_ASSERT, 561, nullptr);
    } else {
        // Read strobe.
        if (oe == 5 || oe == 9) {
            m_StrobeSwitchMask2 |= 0x1;
        } else if (oe == 187) {
            // Clears the low 12 bits of the pin register before setting 0x800. This must come
            // before the write strobe's setting, because it would wipe the 0x100 written there.
            BusWrite16(m_pPinCfgReg, static_cast<u16>((BusRead16(m_pPinCfgReg) & 0xF000) | 0x800));
            m_StrobeSwitchMask |= 0x8000000;
            Modify32(m_SM_PIN_ROUTE_REG, 0, 0x400000);
        } else {
            Raise(EXC_NOT_SUPPORTED, 586, "unsupported setting for OE pin");
        }
        // Write strobe.
        if (we == 6 || we == 10) {
            m_StrobeSwitchMask2 |= 0x2;
        } else if (we == 186) {
            // Keeps bits 10 to 15, and with them the 0x800 that the read strobe may just have set.
            BusWrite16(m_pPinCfgReg, static_cast<u16>((BusRead16(m_pPinCfgReg) & 0xFC00) | 0x100));
            m_StrobeSwitchMask |= 0x4000000;
        } else {
            Raise(EXC_NOT_SUPPORTED, 606, "unsupported setting for WE pin");
        }
        // Address and command latches.
        if (m_bSpeedUp) {
            // With the state machine present, the latches work just on the pins listed here, since
            // some also need a route bit. The bits join m_StrobeSwitchMask, which SM_SetSwitchMask
            // later writes to the FPGA.
            if (ale == 178) {
                m_ALEBit = 0x40000;
            } else if (ale == 188) {
                m_ALEBit = 0x10000000;
                Modify32(m_SM_PIN_ROUTE_REG, 0, 0x2000000);
            } else if (ale == 190) {
                m_ALEBit = 0x40000000;
                Modify32(m_SM_PIN_ROUTE_REG, 0, 0x20000000);
            } else {
                Raise(EXC_NOT_SUPPORTED, 648, "unsupported setting for ALE pin");
            }
            m_StrobeSwitchMask |= m_ALEBit;
            if (cle == 177) {
                m_CLEBit = 0x20000;
            } else if (cle == 189) {
                m_CLEBit = 0x20000000;
                Modify32(m_SM_PIN_ROUTE_REG, 0, 0xC000000);
            } else {
                Raise(EXC_NOT_SUPPORTED, 666, "unsupported setting for CLE pin");
            }
            m_StrobeSwitchMask |= m_CLEBit;
        } else {
            // Without the state machine the latches are driven through register 4 alone, so pins
            // 160 to 191 all serve and no switch mask is needed.
            m_ALEBit = GetAdxRegValue(ale);
            if (m_ALEBit == 0)
                Raise(EXC_NOT_SUPPORTED, 616, "unsupported setting for ALE pin");
            m_CLEBit = GetAdxRegValue(cle);
            if (m_CLEBit == 0)
                Raise(EXC_NOT_SUPPORTED, 622, "unsupported setting for CLE pin");
        }
        // The last argument is the resting level: low for the latches, which act when high, and
        // high for CE, WE and OE, which act when low.
        m_flashapi_p->PinConfigure(ale, 1, 0);
        m_flashapi_p->PinConfigure(cle, 1, 0);
        m_flashapi_p->PinConfigure(ce, 1, 1);
        m_flashapi_p->PinConfigure(we, 4, 1);
        m_flashapi_p->PinConfigure(oe, 4, 1);
    }
    Modify32(m_pCtrlReg, m_CLEBit | m_ALEBit, 0);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    // In legacy mode pin 8 is chip enable, held as four bits of register 4. Going low touches just
    // the active DUTs, so idle sockets stay deselected; going high releases all four.
    if (m_bLegacyMode && pin == 8) {
        if (level == PIN_LEVEL_LOW)
            Modify32(m_pCtrlReg, ActiveDUTMaskGet() & LEGACY_CE, 0);
        else if (level == PIN_LEVEL_HIGH)
            Modify32(m_pCtrlReg, 0, LEGACY_CE);
        else
            Raise(EXC_ALG_ERROR, 420, nullptr);
        return;
    }
    if (m_flashapi_p != nullptr)
        m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

// Uses the bit found by InitPins. Before that the bit is 0 and the register is written back
// unchanged.
void NANDHardwareAPI::SetCLE(bool on) { Modify32(m_pCtrlReg, on ? 0 : m_CLEBit, on ? m_CLEBit : 0); }

void NANDHardwareAPI::SetALE(bool on) { Modify32(m_pCtrlReg, on ? 0 : m_ALEBit, on ? m_ALEBit : 0); }

void NANDHardwareAPI::SetDataPins(u16 value, bool write)
{
    // Outside legacy mode this does nothing. In it, one port access is framed by LEGACY_DATA in
    // the auxiliary register, while the same bit in register 4 stays set afterwards. For a read
    // the access itself counts and the value is dropped.
    if (!m_bLegacyMode)
        return;
    Modify32(m_pCtrlReg, 0, LEGACY_DATA);
    Modify32(m_pAuxCtrlReg, 0, LEGACY_DATA);
    if (write)
        BusWrite16(m_pGangDataPort, value);
    else
        (void)BusRead16(m_pGangDataPort);
    Modify32(m_pAuxCtrlReg, LEGACY_DATA, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask)
{
    if (!IsDUTSpecificCESupported()) {
        Raise(EXC_ASSERT, 334, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    // A pin owns a field of four bits, one per DUT. Pin 226 with dutMask 0x5 gives 0x5 << 4, or
    // 0x50, which is cleared for low and set for high. Pins 4 and 8 share one field.
    u32 shift;
    switch (static_cast<u32>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default:
        Raise(EXC_PARAM_RANGE, 345, nullptr);
        return;
    }
    const u32 bits = static_cast<u32>(dutMask & 0xF) << shift;
    if (level == PIN_LEVEL_LOW)
        Modify32(m_pExtPinReg, bits, 0);
    else if (level == PIN_LEVEL_HIGH)
        Modify32(m_pExtPinReg, 0, bits);
    else
        Raise(EXC_PARAM_RANGE, 360, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    if (!IsDUTSpecificCESupported()) {
        Raise(EXC_ASSERT, 372, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!on) {
        Modify16(m_pModeReg, 0x4000, 0);
        return;
    }
    // The four DUT bits of every pin field whose pin group is on.
    static const struct {
        u16 group;
        u32 field;
    } kGroups[] = {{0x4, 0xF0000}, {0x8, 0xF}, {0x10, 0xF0}, {0x20, 0xF00}, {0x40, 0xF000}, {0x8000, 0xF00000}};
    // Preloads the fields of the active groups with ones, the high level of ExtPinSet. Mode
    // 0x000C, for example, gives 0xF0000 | 0xF = 0xF000F.
    const u16 mode = BusRead16(m_pModeReg);
    u32 value = 0;
    for (const auto& g : kGroups)
        if (mode & g.group)
            value |= g.field;
    BusWrite32(m_pExtPinReg, value);
    // The enable bit is set last, so the register already holds its starting levels when it takes
    // over the pins.
    Modify16(m_pModeReg, 0, 0x4000);
}

void NANDHardwareAPI::RestoreHWDefaults()
{
    if (m_flashapi_p == nullptr)
        return;  // never initialised: there is nothing of ours to restore
    // The shared LM_Phapi object is touched just while its static flag says it is initialised,
    // since this also runs from the destructor.
    if (LM_Phapi::m_initialized) {
        theLM_Phapi.SetNandLegacyMode(false);
        theLM_Phapi.SetFPGAAccessWS(-1);
    }
    m_flashapi_p->PinOptionSet(0);
    Modify16(m_pNandCfgReg, 0x100, 0);
    // The switch masks and the clear belong to the state machine, which is used when m_bSpeedUp is
    // set; on other FPGAs they are left alone.
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// --- cycles --------------------------------------------------------------------------

void NANDHardwareAPI::AddrWriteSet(const u16 addr[4])
{
    // Loads a separate address value for each DUT. One gang write with ALE high then latches four
    // different addresses in a single cycle; the 0 on the gang port is not the address.
    for (int d = 0; d < 4; ++d)
        BusWrite16(m_pDutReg[d], addr[d]);
    const u16 sel = BusRead16(m_pDutDataSelReg);
    BusWrite16(m_pDutDataSelReg, 0xFFFF);
    SetALE(true);
    BusWrite16(m_pGangDataPort, 0);
    SetALE(false);
    // The old selection is restored and the DUT data zeroed, so that later gang writes are not
    // affected by these addresses.
    BusWrite16(m_pDutDataSelReg, sel);
    for (int d = 0; d < 4; ++d)
        BusWrite16(m_pDutReg[d], 0);
}

void NANDHardwareAPI::DataWriteBuff8(const u8* data, u32 bytes)
{
    const BusAddr port = m_pGangDataPort;
    // The quick path needs a multiple of four bytes and an aligned pointer. It sends the high byte
    // first: 0x11223344 goes out as 0x11, 0x22, 0x33, 0x44. Zero bytes write nothing.
    if (bytes % 4 == 0 && Aligned4(data)) {
        for (u32 i = 0; i < bytes; i += 4) {
            const u32 w = BusLongGet(data + i);
            BusWrite16(port, static_cast<u16>(w >> 24));
            BusWrite16(port, static_cast<u16>((w >> 16) & 0xFF));
            BusWrite16(port, static_cast<u16>((w >> 8) & 0xFF));
            BusWrite16(port, static_cast<u16>(w & 0xFF));
        }
        return;
    }
    for (u32 i = 0; i < bytes; ++i)
        BusWrite16(port, data[i]);
}

void NANDHardwareAPI::DataWriteBuff16(const u8* data, u32 words)
{
    const BusAddr port = m_pGangDataPort;
    // The count is in 16-bit words, so the buffer must hold twice as many bytes. Each pass takes
    // two words: at i = 2 it reads from byte 4.
    if (words % 4 == 0 && Aligned4(data)) {
        for (u32 i = 0; i < words; i += 2) {
            const u32 w = BusLongGet(data + 2 * i);
            BusWrite16(port, static_cast<u16>(w >> 16));
            BusWrite16(port, static_cast<u16>(w));
        }
        return;
    }
    for (u32 i = 0; i < words; ++i)
        BusWrite16(port, BusWordGet(data + 2 * i));
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 bytes)
{
    const BusAddr port = m_pGangDataPort;
    const BusAddr cmp = m_pCompareDataReg;
    // The expected value goes to the compare register first; the port read that follows then
    // yields a mask of the DUTs that differ. The masks are ORed, so one mismatch sticks, and 0
    // means that no DUT differed.
    u16 mask = 0;
    if (bytes % 4 == 0 && Aligned4(expected)) {
        for (u32 i = 0; i < bytes; i += 4) {
            const u32 w = BusLongGet(expected + i);
            for (int shift = 24; shift >= 0; shift -= 8) {
                BusWrite16(cmp, static_cast<u16>((w >> shift) & 0xFF));
                mask = static_cast<u16>(mask | BusRead16(port));
            }
        }
        return mask;
    }
    for (u32 i = 0; i < bytes; ++i) {
        BusWrite16(cmp, expected[i]);
        mask = static_cast<u16>(mask | BusRead16(port));
    }
    return mask;
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* expected, u32 words)
{
    const BusAddr port = m_pGangDataPort;
    const BusAddr cmp = m_pCompareDataReg;
    u16 mask = 0;
    if (words % 4 == 0 && Aligned4(expected)) {
        for (u32 i = 0; i < words; i += 2) {
            // One fetch supplies two expected words, high half first, and each needs its own
            // compare write followed by its own port read.
            const u32 w = BusLongGet(expected + 2 * i);
            BusWrite16(cmp, static_cast<u16>(w >> 16));
            mask = static_cast<u16>(mask | BusRead16(port));
            BusWrite16(cmp, static_cast<u16>(w));
            mask = static_cast<u16>(mask | BusRead16(port));
        }
        return mask;
    }
    for (u32 i = 0; i < words; ++i) {
        BusWrite16(cmp, BusWordGet(expected + 2 * i));
        mask = static_cast<u16>(mask | BusRead16(port));
    }
    return mask;
}

// Bit-error counting compare of bytes or words: each DUT's differing bits are
// counted until they pass `allowed`; the element where they do is recorded.
u16 NANDHardwareAPI::CompareCounting(const u8* expected, u32 count, bool words, int allowed, u32* firstFail)
{
    const BusAddr port = m_pGangDataPort;
    const BusAddr cmp = m_pCompareDataReg;
    const u32 width = words ? 0xFFFF : 0xFF;
    const u32 perLong = words ? 2 : 4;
    const bool fast = count % 4 == 0 && Aligned4(expected);
    // A negative allowance counts as 0, so the first wrong bit already fails the DUT.
    const u32 limit = allowed > 0 ? static_cast<u32>(allowed) : 0;
    u32 errors[4] = {0, 0, 0, 0};
    u16 result = 0;
    u32 w32 = 0;
    for (u32 i = 0; i < count; ++i) {
        u16 e;
        if (fast) {
            // Read as 32-bit words, sent high part first.
            if (i % perLong == 0)
                w32 = BusLongGet(expected + (words ? 2 * i : i));
            // Picks element i out of the 32-bit word. For bytes, i = 5 is place 1 and shifts by (4
            // - 1 - 1) * 8 = 16; for words, i = 3 is the low half and shifts by 0.
            e = static_cast<u16>((w32 >> ((perLong - 1 - i % perLong) * (words ? 16 : 8))) & width);
        } else {
            e = words ? BusWordGet(expected + 2 * i) : expected[i];
        }
        BusWrite16(cmp, e);
        const u16 m = BusRead16(port);
        // The usual case: no DUT differs, so the slower reads of the single DUT registers are
        // saved.
        if (m == 0)
            continue;
        for (u32 d = 0; d < 4; ++d) {
            // A DUT already past its limit is skipped, which keeps its record at the first
            // failure.
            if (((m >> d) & 1) == 0 || errors[d] > limit)
                continue;
            // The bits that differ are counted from the DUT's own data: 0xF5 read against 0xFF
            // adds 2.
            errors[d] += BitCount((BusRead16(m_pDutReadReg[d]) ^ e) & width);
            if (errors[d] > limit) {
                result = static_cast<u16>(result | (1u << d));
                // Packs the element index with the error count in the top byte: element 0x210 with
                // 5 errors is 0x05000210. Entries of DUTs that pass are not written, so the caller
                // has to preset them.
                if (firstFail != nullptr)
                    firstFail[d] = i | (errors[d] << 24);
            }
        }
    }
    return result;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 bytes, int allowed, u32* firstFail)
{
    return CompareCounting(expected, bytes, false, allowed, firstFail);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u8* expected, u32 words, int allowed, u32* firstFail)
{
    return CompareCounting(expected, words, true, allowed, firstFail);
}

// --- self-tests ------------------------------------------------------------------------

void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    // Compare data, DUT data 0-3, data select (16 bits) and register 9 (32
    // bits, of which only the low byte holds).
    const BusAddr regs[7] = {m_pCompareDataReg, m_pDutReg[0], m_pDutReg[1], m_pDutReg[2],
                             m_pDutReg[3],      m_pDutDataSelReg, m_pAuxCtrlReg2};
    // The test overwrites working registers, so their contents are saved here and put back before
    // a failure is raised.
    u16 saved16[6];
    for (int k = 0; k < 6; ++k)
        saved16[k] = BusRead16(regs[k]);
    const u32 saved9 = BusRead32(regs[6]);

    static const u16 kTestWords[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                       0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    u16 words[11];
    // A working copy, because the words are incremented after each round while the table must stay
    // as it is for the next call.
    std::memcpy(words, kTestWords, sizeof words);
    int code = 0;
    for (int round = 0; round < 1000; ++round) {
        // Shifts the pattern across the registers. The highest index used is 3 + 6 = 9, within the
        // 11 words.
        for (int start = 0; start < 4; ++start) {
            // The whole set is written before the first read, so a write that disturbs another
            // register shows up too.
            for (int k = 0; k < 6; ++k)
                BusWrite16(regs[k], words[start + k]);
            BusWrite32(regs[6], words[start + 6]);
            for (int k = 0; k < 6; ++k)
                if (BusRead16(regs[k]) != words[start + k])
                    code = k + 1;
            if ((BusRead32(regs[6]) & 0xFF) != (words[start + 6] & 0xFFu))
                code = 7;
        }
        // Gives each round new values; 0xFFFF wraps to 0.
        for (u16& w : words)
            ++w;
    }
    for (int k = 0; k < 6; ++k)
        BusWrite16(regs[k], saved16[k]);
    BusWrite32(regs[6], saved9);
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        Raise(EXC_ASSERT, 2186, text);
    }
    FPGATest_BRAM();
}

// Destroys the contents of the page RAM and the NAND address registers and leaves them zero, so it
// must run before a page or an address is loaded.
void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    const bool zp = IsStreamFPGA();
    const bool second = HasSecondBRAM();
    const u32 ramWords = zp ? 4608 : 2048;
    const u32 ram3Words = 2048;
    // The buffer covers the whole page RAM, on the streaming FPGA 4608 words.
    const u32 bufBytes = zp ? 4608 * 4 : 16384;
    u8* buf = m_flashapi_p != nullptr ? static_cast<u8*>(m_flashapi_p->MemAlloc(bufBytes)) : nullptr;
    static const u32 kPattern[8] = {0x12345678, 0, 0xFFFFFFFF, 0x55555555,
                                    0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    if (buf != nullptr)
        for (u32 i = 0; i < bufBytes / 4; ++i)
            BusLongPut(buf + 4 * i, kPattern[i % 8]);

    int err = 0;
    for (u32 r = 0; r < 1000 && err == 0; ++r) {
        // Fills the RAM with a multiple of the word's place before reading any of it back: in
        // round 3 word 5 holds 15. Apart from word 0 the contents change with the round, so stale
        // data and mixed-up addresses are noticed.
        for (u32 k = 0; k < ramWords; ++k)
            BusWrite32(m_FPGA_BRAM_p + 4 * k, k * r);
        for (u32 k = 0; k < ramWords && err == 0; ++k)
            if (BusRead32(m_FPGA_BRAM_p + 4 * k) != k * r)
                err = 1;
        if (err != 0 || !second)
            continue;
        for (u32 k = 0; k < ram3Words; ++k)
            BusWrite32(m_FPGA_BRAM3_p + 4 * k, k * (r + 1));
        for (u32 k = 0; k < ram3Words && err == 0; ++k)
            if (BusRead32(m_FPGA_BRAM3_p + 4 * k) != k * (r + 1))
                err = 2;
    }

    // A fixed seed makes the sequence the same on each run, so a failure can be repeated.
    u32 seed = 0x2545F491u;
    for (u32 r = 0; r < 100 && err == 0 && buf != nullptr; ++r) {
        if (zp) {
            // Written as a block but read back word by word, which checks the block copy along
            // with the RAM.
            BusCopyTo(m_FPGA_BRAM_p, buf, ramWords * 4);
            for (u32 k = 0; k < ramWords && err == 0; ++k)
                if (BusRead32(m_FPGA_BRAM_p + 4 * k) != BusLongGet(buf + 4 * k))
                    err = 3;
        } else {
            BusCopyTo(m_FPGA_BRAM_p, buf, ramWords * 4);
            BusCopyTo(m_pNandAddrRegs, buf, 16 * 4);
            // The second RAM takes the second half of the buffer, from byte 2048 * 4 = 8192.
            if (second)
                BusCopyTo(m_FPGA_BRAM3_p, buf + ramWords * 4, ram3Words * 4);
            for (u32 k = 0; k < ramWords && err == 0; ++k)
                if (BusRead32(m_FPGA_BRAM_p + 4 * k) != BusLongGet(buf + 4 * k))
                    err = 50;
            for (u32 k = 0; k < 16 && err == 0; ++k)
                if (BusRead32(m_pNandAddrRegs + 4 * k) != BusLongGet(buf + 4 * k))
                    err = 51;
            for (u32 k = 0; k < ram3Words && err == 0 && second; ++k)
                if (BusRead32(m_FPGA_BRAM3_p + 4 * k) != BusLongGet(buf + 4 * (ramWords + k)))
                    err = 52;
        }
        for (u32 i = 0; i < bufBytes / 4; ++i) {
            // A linear congruential step modulo 2 to the 32. The shift by 8 drops its low bits,
            // which vary least.
            seed = seed * 1103515245u + 12345u;
            BusLongPut(buf + 4 * i, BusLongGet(buf + 4 * i) + (seed >> 8));
        }
    }

    // Zeroing the RAM and freeing the buffer come before the error is raised, so they happen on
    // failure too.
    for (u32 k = 0; k < ramWords; ++k)
        BusWrite32(m_FPGA_BRAM_p + 4 * k, 0);
    if (second)
        for (u32 k = 0; k < ram3Words; ++k)
            BusWrite32(m_FPGA_BRAM3_p + 4 * k, 0);
    for (u32 k = 0; k < 16; ++k)
        BusWrite32(m_pNandAddrRegs + 4 * k, 0);
    if (buf != nullptr)
        m_flashapi_p->MemFree(buf);
    if (err != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", err);
        Raise(EXC_ASSERT, 2365, text);
    }
}

// --- page state machine ----------------------------------------------------------------

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p)
{
    // Builds the count register: address bytes in bits 0 to 2, two-byte read in bit 4, bus width,
    // and wait states from bit 12. Five address bytes, a two-byte read, an 8-bit bus and 2 wait
    // states give 0x5 + 0x10 + 0x300 + 0x2000 = 0x2315.
    u32 count = p->NumAddrBytes & 7;
    if (p->TwoByteReadCmd)
        count += SM_TWO_CYCLE_READ;
    m_DataWidth = static_cast<u8>(p->DataWidth);
    if (p->DataWidth == 8) {
        m_BusSwitchMask = 0xFF;
        // Up to revision 3 the second page starts at byte 4096, where CopyData2BRAM puts it:
        // 0x1000 in bytes, or 0x800 on the 16-bit bus.
        m_BRAM2Offset = m_FPGARevision > 3 ? 0x4000 : 0x1000;
        // Half of the streaming page RAM, 0x4800 / 2. The 16-bit case below names the same place
        // in words, 0x1200.
        m_ZPBRAM2Offset = 0x2400;
        count |= SM_BUS8;
    } else if (p->DataWidth == 16) {
        m_BusSwitchMask = 0xFFFF;
        m_BRAM2Offset = m_FPGARevision > 3 ? 0x1000 : 0x800;
        m_ZPBRAM2Offset = 0x1200;
        count |= SM_BUS16;
    } else {
        Raise(EXC_ASSERT, 1459, "unsupported data width");
    }
    count |= (p->WaitStates << 12) & 0x7000;

    BusWrite32(m_SM_COUNT_REG, count);
    // Puts another value on the bus before the register is read back, so the check does not just
    // see the last value written. It clears the first word of the page RAM, so load page data
    // after this call.
    BusWrite32(m_FPGA_BRAM_p, 0);
    if (BusRead32(m_SM_COUNT_REG) != count)
        Raise(EXC_ASSERT, 1467, "SM_COUNT_REG verify fail");
    const u32 start = p->PageSize & 0xFFFF;
    BusWrite32(m_SM_START_ADDR_REG, start);
    BusWrite32(m_FPGA_BRAM_p, 0);
    if (BusRead32(m_SM_START_ADDR_REG) != start)
        Raise(EXC_ASSERT, 1473, "m_SM_START_ADDR_REG verify fail");

    const u32 c = BusRead32(m_SM_COUNT_REG);
    const u32 s = BusRead32(m_SM_START_ADDR_REG);
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(s & 0xFFFF), static_cast<int>(c & 7), static_cast<int>((c >> 4) & 1),
              static_cast<int>((c >> 12) & 7));
    if (IsAccelFPGA() && m_FPGARevision >= 6) {
        // 48 clocks make one microsecond at 48 MHz, so a delay of 10 is written as 480. Other
        // FPGAs ignore the delay and a nonzero one is just logged.
        const u32 clocks = p->uSdelayBusyPoll * 48;
        BusWrite32(m_SM_BUSYWAIT_REG, clocks);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(clocks));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SetFPGADefaults()
{
    BusWrite32(m_SM_COUNT_REG, 0);
    BusWrite32(m_SM_START_ADDR_REG, 0);
    for (BusAddr r : m_SM_SWITCH_MASK_REG)
        BusWrite32(r, 0);
    BusWrite32(m_SM_START_ADDR_REG, 0);
    BusWrite32(m_SM_PIN_ROUTE_REG, 0);
    SM_Clear();
    if (IsAccelFPGA() && m_FPGARevision >= 5)
        ExtPinEnable(false);
    // Reads the zeroed registers back and raises one error for the lot if a bit is still set in
    // one of them.
    const BusAddr regs[6] = {m_SM_COUNT_REG,         m_SM_START_ADDR_REG,    m_SM_SWITCH_MASK_REG[0],
                             m_SM_SWITCH_MASK_REG[1], m_SM_SWITCH_MASK_REG[2], m_SM_PIN_ROUTE_REG};
    bool nonzero = false;
    for (BusAddr r : regs)
        if (BusRead32(r) != 0)
            nonzero = true;
    if (nonzero)
        Raise(EXC_ASSERT, 1713, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::SM_Clear()
{
    Modify32(m_SM_CTRL_REG, 0, SM_CLEAR);
    // Hold the clear for one tick of the FPGA's counter (bounded: a counter
    // that never moves must not hang the controller).
    const u16 t0 = BusRead16(FPGA_TICK_REG);
    for (u32 i = 0; i < TICK_WAIT_LIMIT; ++i)
        if (BusRead16(FPGA_TICK_REG) != t0)
            break;
    // Ends the clear by writing the whole register to zero, which also drops the start, compare
    // and input-select bits. The control and result registers must then read as zero.
    BusWrite32(m_SM_CTRL_REG, 0);
    BusWrite32(m_SM_START_ADDR_REG, 0);
    const u32 ctrl = BusRead32(m_SM_CTRL_REG);
    if (ctrl & 1)
        Raise(EXC_ASSERT, 1653, "Clear: SM busy fail");
    if (ctrl != 0)
        Raise(EXC_ASSERT, 1656, "Clear: SM reset failed");
    if (BusRead32(m_SM_COMP_Q_REG) != 0)
        Raise(EXC_ASSERT, 1659, "Clear: Compare result reset failed");
    if (BusRead32(m_SM_BITERR_REG) != 0)
        Raise(EXC_ASSERT, 1662, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second)
{
    // All five registers are written whatever the device's address length, which the count
    // register holds. With the second set, the last one lies at offset 0x20 + 0x10 = 0x30.
    const BusAddr base = m_pNandAddrRegs + (second ? ADDR_SET2 : 0);
    for (u32 i = 0; i < 5; ++i)
        BusWrite32(base + 4 * i, addr[i]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    // Call this after SM_InitNandParameters, which writes the whole count register and so clears
    // this bit.
    Modify32(m_SM_COUNT_REG, on ? 0 : SM_INTERLEAVED, on ? SM_INTERLEAVED : 0);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    // Names the pins given over to the state machine. The masks come from SM_InitNandParameters
    // and InitPins, so both must have run before. SM_ResetSwitchMask takes the pins back.
    BusWrite32(m_SM_SWITCH_MASK_REG[0], m_BusSwitchMask);
    BusWrite32(m_SM_SWITCH_MASK_REG[1], m_StrobeSwitchMask);
    BusWrite32(m_SM_SWITCH_MASK_REG[2], m_StrobeSwitchMask2);
    ZP_DataInputSel(input);
    ZP_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    for (BusAddr r : m_SM_SWITCH_MASK_REG)
        BusWrite32(r, 0);
    ZP_DataInputSel(0);
    ZP_SetBRAM_Mux(0);
}

void NANDHardwareAPI::CopyData2BRAM(const u8* src, bool second, u32 bytes)
{
    BusAddr dst = m_FPGA_BRAM_p;
    // Without a second RAM the page goes 4096 bytes into the first one, so there the first page
    // must not be longer than that.
    if (second)
        dst = HasSecondBRAM() ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 4096;
    // Whole 32-bit words, rounded up; the source is read no further than its
    // last byte (the rest of the last word is padded with 0xFF).
    const u32 whole = bytes & ~3u;
    if (whole != 0)
        BusCopyTo(dst, src, whole);
    // With 2050 bytes, 2048 have been copied and the last two go out with two bytes of 0xFF, the
    // erased state of NAND, which programs nothing.
    if ((bytes & 3) != 0) {
        u8 tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(tail, src + whole, bytes & 3);
        BusCopyTo(dst + whole, tail, 4);
    }
}

void NANDHardwareAPI::SMStart(u32 count, bool second, u32 startBit)
{
    // The count must fit in 16 bits. For the second buffer its offset goes into the upper half
    // beside SM_SECOND: 2112 elements at offset 0x1000 give 0x10000000 | 0x20000000 | 0x840 =
    // 0x30000840.
    u32 start = count & 0xFFFF;
    if (second)
        start |= SM_SECOND | (m_BRAM2Offset << 16);
    BusWrite32(m_SM_START_ADDR_REG, start);
    if (IsStreamFPGA())
        BusWrite32(m_ZP_BRAM_OFFSET_REG, second ? m_ZPBRAM2Offset : 0);
    // The start bit comes last because it sets the machine going with the values written above.
    Modify32(m_SM_CTRL_REG, 0, startBit);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second) { SMStart(count, second, SM_PROGRAM); }

u32 NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool mode)
{
    // This just starts the compare; the 0 returned is no verdict. The outcome comes from
    // SM_VerData_GetResult.
    SMStart(count, second, mode ? SM_COMPARE_MODE : SM_COMPARE);
    return 0;
}

u8 NANDHardwareAPI::SMResult(bool verify)
{
    // The limits count register reads and not time; programming is given ten times as many as
    // verifying.
    const u32 polls = verify ? 100001 : 1000001;
    const char* who = verify ? "VerData_GetResult" : "ProgData_GetResult";
    u32 status = 0;
    for (u32 i = 0; i < polls; ++i) {
        // A low byte of 0 means finished without error. Other values are polled again until the
        // limit and then sorted out below.
        status = BusRead32(m_SM_CTRL_REG) & 0xFF;
        if (status == 0)
            break;
    }
    u32 result = 0;
    if (status != 0) {
        // Bit 0 still set means that the machine itself did not finish, so all DUTs are reported
        // as failed.
        if (status & 1) {
            dbgprintf("%s: SM timeout\n", who);
            result = 0xFF;
        } else if (status & 0xF0) {
            const u32 m = (status >> 4) & 0xF;
            dbgprintf("%s: DUT timeout, mask 0x%X\n", who, m);
            // Copies the DUT mask into both halves of the result byte: 0x5 becomes 0x55.
            result = m * 0x11;
        } else {
            dbgprintf("%s: unexpected failure \n", who);
            result = 0xFF;
        }
        // Pulses the clear bit so that the stuck operation does not block the next one.
        Modify32(m_SM_CTRL_REG, 0, SM_CLEAR);
        Modify32(m_SM_CTRL_REG, SM_CLEAR, 0);
    }
    if (verify) {
        // The compare result is added to a timeout, so a DUT that timed out fails even if its data
        // matched. Bits above the low byte cannot be returned and raise an error.
        result |= BusRead32(m_SM_COMP_Q_REG);
        if (result > 0xFF) {
            dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
            Raise(EXC_ASSERT, 2026, "VerData_GetResult: invalid SM_COMP_Q_REG");
        }
    }
    return static_cast<u8>(result);
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() { return SMResult(false); }

u8 NANDHardwareAPI::SM_VerData_GetResult() { return SMResult(true); }

// --- streaming page RAM ------------------------------------------------------------------

void NANDHardwareAPI::WriteStreamCount(u32 bytes)
{
    BusWrite32(m_MS_AUX_REG[MS_COUNT_A], bytes);
    BusWrite32(m_MS_AUX_REG[MS_COUNT_B], bytes);
}

void NANDHardwareAPI::ZP_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramOffset, bool mode, bool setCount,
                                 bool second)
{
    // Checked before the registers are touched, since an operation in progress depends on them.
    if (BusRead32(m_SM_CTRL_REG) & 1)
        Raise(EXC_ASSERT, 1798, "ZP_StartOp: SM is busy!");
    const bool bus16 = m_DataWidth == 16;
    if (setCount)
        WriteStreamCount(bus16 ? count * 2 : count);
    BusWrite32(m_SM_START_ADDR_REG, (count & 0xFFFF) | (second ? SM_SECOND : 0));
    const u32 offset = ramOffset % ZP_PAGE_RAM_SIZE;
    // The offset wraps at the end of the RAM and is given in bus elements: 0x5000 becomes 0x800,
    // and 0x400 on a 16-bit bus.
    BusWrite32(m_ZP_BRAM_OFFSET_REG, bus16 ? offset / 2 : offset);
    // Operations other than program, verify and blank check load the registers but start nothing.
    if (op == AlgorithmTypes::PROGRAM)
        Modify32(m_SM_CTRL_REG, 0, SM_PROGRAM);
    else if (op == AlgorithmTypes::VERIFY || op == AlgorithmTypes::BLANKCHECK)
        Modify32(m_SM_CTRL_REG, 0, mode ? SM_COMPARE_MODE : SM_COMPARE);
}

void NANDHardwareAPI::ZP_CopyBRAMBuffer(u8* dest, u32 nBytes, u32 byte_addr, bool setCount)
{
    if (nBytes % 4 != 0)
        Raise(EXC_ASSERT, 1866, "assert failed: (nBytes%4)==0");
    if (byte_addr % 4 != 0)
        Raise(EXC_ASSERT, 1867, "assert failed: (byte_addr%4)==0");
    if (setCount)
        WriteStreamCount(nBytes);
    // Whole words from word places only, so no access runs off the RAM's end.
    u32 bytes = nBytes & ~3u;
    u32 addr = (byte_addr & ~3u) % ZP_PAGE_RAM_SIZE;
    while (bytes != 0) {
        // Treats the RAM as a ring. For 0x1000 bytes from 0x4000, the first pass copies 0x800 up
        // to the end and the second 0x800 from the start.
        const u32 chunk = bytes < ZP_PAGE_RAM_SIZE - addr ? bytes : ZP_PAGE_RAM_SIZE - addr;
        BusCopyFrom(dest, ZP_PAGE_RAM + addr, chunk);
        dest += chunk;
        bytes -= chunk;
        addr = (addr + chunk) % ZP_PAGE_RAM_SIZE;
    }
}

void NANDHardwareAPI::ZP_SetBRAM_Mux(int m)
{
    // Both bits of the field are cleared, then 2 sets the top one. Other values are written like
    // 0, and those except 0 itself then raise an error.
    u32 v = BusRead32(m_MS_CTRL_REG) & ~MS_MUX_FIELD;
    if (m == 2)
        v |= MS_MUX;
    BusWrite32(m_MS_CTRL_REG, v);
    if (m != 0 && m != 2)
        Raise(EXC_ASSERT, 2580, "assert failed: false");
}

void NANDHardwareAPI::ZP_DataInputSel(int s)
{
    if (s == 0)
        Modify32(m_SM_CTRL_REG, SM_INPUT, 0);
    else if (s == 1)
        Modify32(m_SM_CTRL_REG, 0, SM_INPUT);
    else
        Raise(EXC_ASSERT, 2657, "assert failed: false");
}

void NANDHardwareAPI::ZP_MassStorageSetAddrWrapMode(bool on)
{
    Modify32(m_MS_CTRL_REG, on ? 0 : MS_WRAP, on ? MS_WRAP : 0);
}

// Bit 14 is MS_BUFFER, the bit that SD_MassStorageLoad(bool) sets, so the result is 0 or 1.
u32 NANDHardwareAPI::ZP_MassStorageGetCurrentBRAMBuffer() { return (BusRead32(m_MS_CTRL_REG) >> 14) & 1; }

void NANDHardwareAPI::ZP_MassStorageSetBRAMAddr(u32 addr)
{
    if (BusRead32(m_MS_CTRL_REG) & MS_BUSY)
        Raise(EXC_ALG_ERROR, 2615, "SM_BUSY\n");
    // The register holds twice the address: 0x2400 is written as 0x4800. The read-back below
    // ignores its low three bits, so addr must be a multiple of 4 to match.
    const u32 value = addr * 2;
    BusWrite32(m_MS_BRAM_ADDR_REG, value);
    char text[32];
    // Each check reports its first failure only.
    for (int i = 0; i < 10; ++i) {
        // Setting the address must not set the loader going, so the busy bit is watched for a few
        // reads.
        if (BusRead32(m_MS_CTRL_REG) & MS_BUSY) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            Raise(EXC_ALG_ERROR, 2628, text);
            break;
        }
    }
    for (int i = 0; i < 10000; ++i) {
        // Read many times over, so a value that does not hold steady is caught as well as one that
        // was not taken.
        if ((BusRead32(m_MS_BRAM_ADDR_REG) & ~7u) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            Raise(EXC_ALG_ERROR, 2638, text);
            break;
        }
    }
}

void NANDHardwareAPI::ZP_Reset()
{
    ZP_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}

// --- mass-storage loader ---------------------------------------------------------------

void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    u32 v = BusRead32(m_MS_CTRL_REG);
    if (v & MS_BUSY)
        Raise(EXC_ALG_ERROR, 2506, nullptr);
    // Page count and start bit go out in one write. 16 pages are stored as 15, 0x0F000000, and the
    // valid range is 1 to 64, as 0 would give the same bits as 64.
    v = (v & ~MS_PAGES) | ((static_cast<u32>(pages - 1) << 24) & MS_PAGES) | MS_START;
    BusWrite32(m_MS_CTRL_REG, v);
}

// Loads into the chosen buffer with the page count already in the register. The argument's type
// picks the overload: true selects this one, while a literal 1 is taken as a number of pages.
void NANDHardwareAPI::SD_MassStorageLoad(bool buffer)
{
    // The buffer is selected in a write of its own, so it is settled before the start bit is set.
    Modify32(m_MS_CTRL_REG, MS_BUFFER, buffer ? MS_BUFFER : 0);
    Modify32(m_MS_CTRL_REG, 0, MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    // Stores the count less one without starting a load; it holds for later loads that give no
    // count.
    Modify32(m_MS_CTRL_REG, MS_PAGES, (static_cast<u32>(pages - 1) << 24) & MS_PAGES);
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    for (u32 i = 0; i < 750000; ++i) {
        const u32 v = BusRead32(m_MS_CTRL_REG);
        // The three error bits are looked at once the busy bit has cleared. They carry no message,
        // so the line number tells which one was set.
        if ((v & MS_BUSY) == 0) {
            if (v & 0x800)
                Raise(EXC_ALG_ERROR, 2550, nullptr);
            if (v & 0x1000)
                Raise(EXC_ALG_ERROR, 2555, nullptr);
            if (v & 0x2000)
                Raise(EXC_ALG_ERROR, 2560, nullptr);
            return;
        }
    }
    // Reached when the loader is still busy after 750000 reads.
    Raise(EXC_ALG_ERROR, 2543, nullptr);
}
