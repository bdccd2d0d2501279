// The steps every NAND operation is built from: block translation and die
// split, die selection, narrowing and restoring the gang, command and address
// cycles with one address per DUT, ready waits, resets, failure reports, and
// the state machine's parameter record.
#include <cstring>
#include <optional>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

// Address cycles of one page address by address-cycle style: how many are
// sent, and the first row cycle (the cycles before it carry column bytes,
// always 0: pages are addressed from their first byte).
struct AleStyle {
    u8 cycles;
    u8 rowStart;
};

const AleStyle kAleStyles[8] = {
    {3, 1},  // 0: column, row 0-7, row 8-15
    {4, 1},  // 1: column, row 0-7, 8-15, 16-23
    {4, 2},  // 2: column low, column high, row 0-7, 8-15
    {5, 2},  // 3: column low, column high, row 0-7, 8-15, 16-23
    {4, 2},  // 4: as 2
    {5, 2},  // 5: as 3
    {5, 2},  // 6: as 3
    {5, 2},  // 7: as 3
};

const u8 CMD_READ = 0x00;
const u8 CMD_READ_CONFIRM = 0x30;
const u8 CMD_PROGRAM = 0x80;
const u8 CMD_STATUS = 0x70;
const u8 CMD_RESET = 0xFF;

int PopCount4(u32 mask)
{
    int n = 0;
    for (int d = 0; d < 4; ++d)
        n += (mask >> d) & 1;
    return n;
}

}  // namespace

// --- bus steps ----------------------------------------------------------------

void StdNand::CmdWrite(u8 command)
{
    m_NandAPI_p->SetCLE(true);
    GangWrite(command);
    m_NandAPI_p->SetCLE(false);
}

void StdNand::CEHigh() { m_NandAPI_p->PinSet(m_pinCE, PIN_LEVEL_HIGH); }

void StdNand::CELow() { m_NandAPI_p->PinSet(m_pinCE, PIN_LEVEL_LOW); }

u16 StdNand::GangRead() { return platform::BusRead16(m_NandAPI_p->m_pGangDataPort); }

void StdNand::GangWrite(u16 value) { platform::BusWrite16(m_NandAPI_p->m_pGangDataPort, value); }

void StdNand::CompareSet(u16 expected, u16 mask)
{
    platform::BusWrite16(m_pCompareDataReg, expected);
    platform::BusWrite16(m_pCompareMaskReg, mask);
}

bool StdNand::SoftwarePathOnly()
{
    return (m_devparms_p->Flags3 & 0x4) != 0 || !m_NandAPI_p->SpeedUpInstalled();
}

StdNand::OpPath StdNand::PathFor(const ImagePageInfo& info)
{
    if (SoftwarePathOnly())
        return OP_PATH_SOFTWARE;
    if (IsSupported(ALG_SUPPORT_HW_STREAM, nullptr) && info.kind == IMAGE_KIND_STREAM)
        return OP_PATH_STREAM;
    return OP_PATH_SM;
}

void StdNand::SM_CompareSetUp()
{
    GangRead();
    CELow();
    m_NandAPI_p->SM_Clear();
    m_NandAPI_p->SM_SetSwitchMask(2, 1);
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
}

void StdNand::DutRegsLoad(u8* const* data, u32 w, bool wide)
{
    for (int d = 0; d < 4; ++d) {
        u16 v = wide ? 0xFFFF : 0xFF;
        if (data[d] != nullptr)
            v = wide ? BusWordGet(data[d] + 2 * w) : data[d][w];
        platform::BusWrite16(m_NandAPI_p->m_pDutReg[d], v);
    }
}

void StdNand::DutRegsClear()
{
    for (int d = 0; d < 4; ++d)
        platform::BusWrite16(m_NandAPI_p->m_pDutReg[d], 0);
}

u16 StdNand::DutRegsCompare()
{
    const BusAddr cfg = m_NandAPI_p->m_pNandCfgReg;
    const u16 saved = platform::BusRead16(cfg);
    platform::BusWrite16(cfg, static_cast<u16>(saved | 0x08));
    const u16 m = GangRead();
    platform::BusWrite16(cfg, saved);
    return m;
}

void StdNand::BusyDelay(u32 iterations)
{
    for (volatile u32 i = 0; i < iterations; i = i + 1) {
    }
}

// --- translation and dies -------------------------------------------------------

bool StdNand::BlockNumTranslate(u32 logical, u32* phys, u32* dieblk, u32* die)
{
    bool inRange = false;
    if (m_bb_mgr_p != nullptr)
        inRange = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();

    u32 t[4];
    for (int d = 0; d < 4; ++d) {
        t[d] = (phys != nullptr && !inRange) ? phys[d] : logical;
        dieblk[d] = t[d];
        if (phys != nullptr)
            phys[d] = t[d];
        if (die != nullptr)
            die[d] = 0;
    }
    if (phys != nullptr && inRange)
        m_bb_mgr_p->BlockNumTranslate(logical, t);

    const bool relative = (m_devparms_p->Flags3 & 0x1000) != 0;
    const u32 dies = m_NandDieInfo_p != nullptr ? NumDies() : 0;
    for (int d = 0; d < 4; ++d) {
        if (phys != nullptr)
            phys[d] = t[d];
        bool onDie = false;
        for (u32 j = 0; j < dies; ++j) {
            const NandDieInfo& info = m_NandDieInfo_p[j];
            if (info.FirstBlock <= t[d] && t[d] <= info.LastBlock) {
                if (die != nullptr)
                    die[d] = j;
                dieblk[d] = relative ? t[d] - info.FirstBlock : t[d];
                onDie = true;
                break;
            }
        }
        // A block beyond the device (the scheme's "no block" 0xFFFFFFFF among
        // them) must not be addressed: any row built from it would select
        // some other block of the DUT. The DUT gets no die and no die block,
        // so the die selection keeps it out of the gang for this block and
        // BlkAddSet refuses to address it.
        if (t[d] >= m_DevBlocks || (dies != 0 && !onDie)) {
            dieblk[d] = NO_DIE;
            if (die != nullptr)
                die[d] = NO_DIE;
            dbgprintf("StdNand::BlockNumTranslate: block %u has no physical block on DUT%d (0x%X)\n",
                      static_cast<unsigned>(logical), d + 1, static_cast<unsigned>(t[d]));
        }
    }
    return true;
}

bool StdNand::CheckDieExist(u32 die, u32* dieOfDut)
{
    if (NumDies() <= 1 || dieOfDut == nullptr)
        return true;
    for (int d = 0; d < 4; ++d)
        if (dieOfDut[d] == die)
            return true;
    return false;
}

bool StdNand::SwitchToDie(u32 die, u32* dieOfDut)
{
    if (NumDies() <= 1) {
        // One die: nothing to select, but DUTs without a physical block for
        // this logical block stay out of the gang until the next selection.
        u32 off = 0;
        if (dieOfDut != nullptr)
            for (int d = 0; d < 4; ++d)
                if (dieOfDut[d] == NO_DIE)
                    off |= 1u << d;
        if (off == 0 && m_DutsOffDieMask == 0)
            return true;
        const int count = GangUpdate(off, m_DutsOffDieMask & ~off);
        m_DutsOffDieMask = off;
        return count > 0;
    }
    if (die >= NumDies())
        return false;

    CEHigh();
    u32 mask = 0xFF;
    if (dieOfDut != nullptr) {
        mask = 0;
        for (int d = 0; d < 4; ++d)
            if (dieOfDut[d] == die)
                mask |= 1u << d;
    }
    m_DutsOffDieMask = ~mask & 0xF;
    if (!SetDutsState(mask))
        return false;
    const NandDieInfo& info = m_NandDieInfo_p[die];
    m_pinCE = info.PinCE;
    CELow();
    // The record the host reads is written here on purpose: the ID checks
    // compare each die against its own ID.
    m_devparms_p->DeviceID = static_cast<u16>(info.DeviceID);
    return true;
}

// --- the gang ---------------------------------------------------------------------

int StdNand::GangUpdate(u32 disable, u32 enable)
{
    if (m_devparms_p->Flags2 & 0x20)
        GangWrite(0xFF);
    const u32 active = ActiveDUTMaskGet() & 0xFF;
    int count = PopCount4(active);
    for (int d = 0; d < 4; ++d) {
        const u32 bit = 1u << d;
        const u32 socket = GetSocketEnumFromWord(static_cast<u16>(4 - d));
        if ((disable & bit) && (active & bit)) {
            m_api_p->SocketStateSet(SOCKET_STATE_OFF, socket);
            m_DutsDisabledMask |= bit;
            --count;
            if (m_bLegacyNandMode) {
                CEHigh();
                CELow();
            }
        } else if ((enable & bit) && !(active & bit) && (m_DutsDisabledMask & bit)) {
            m_api_p->SocketStateSet(SOCKET_STATE_ON, socket);
            m_DutsDisabledMask &= ~bit;
            ++count;
            if (m_bLegacyNandMode)
                CELow();
        }
    }
    return count;
}

bool StdNand::SetDutsState(u32 keepMask)
{
    // DUTs the host took out are never brought back here, and neither are
    // those the current die selection keeps out.
    return GangUpdate(~keepMask & 0xF, keepMask & ~m_DutsOffDieMask & 0xF) > 0;
}

void StdNand::DisableAllDutsExcept(int dut, bool wasOn[4])
{
    for (int d = 0; d < 4; ++d) {
        const u32 socket = GetSocketEnumFromWord(static_cast<u16>(4 - d));
        const u32 state = m_api_p->SocketStateGet(socket);
        wasOn[d] = false;
        if (d != dut && state == SOCKET_STATE_ON) {
            m_api_p->SocketStateSet(SOCKET_STATE_OFF, socket);
            wasOn[d] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int dut, bool wasOn[4])
{
    for (int d = 0; d < 4; ++d) {
        const u32 socket = GetSocketEnumFromWord(static_cast<u16>(4 - d));
        m_api_p->SocketStateGet(socket);
        if (d != dut && wasOn[d])
            m_api_p->SocketStateSet(SOCKET_STATE_ON, socket);
    }
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data)
{
    if (mode != BadBlockMgr::DATA_MODE_PER_DUT)
        return data[0] != nullptr ? 0xFF : 0;
    u32 missing = 0;
    for (int d = 0; d < 4; ++d)
        if (data[d] == nullptr)
            missing |= 1u << d;
    if (missing == 0)
        return 0xFF;
    if (missing == 0xF)
        return 0;
    const u32 active = ActiveDUTMaskGet() & 0xFF;
    const u32 m = active & ~missing;
    return m == active ? 0xFF : static_cast<u8>(m);
}

// --- address cycles -----------------------------------------------------------------

u32 StdNand::BlkAddSet(u8 command, bool waitAndRepeat, u32 block, u32* dieblk, u32 page, u32 polls, bool rowOnly)
{
    // Never address a DUT that has no block here (see BlockNumTranslate).
    u32 noBlock = 0;
    for (int d = 0; d < 4; ++d)
        if (dieblk[d] >= m_DevBlocks)
            noBlock |= 1u << d;
    if (noBlock != 0 && (noBlock & ActiveDUTMaskGet()) != 0) {
        dbgprintf("StdNand::BlkAddSet: no physical block for block %u on DUT mask 0x%X\n",
                  static_cast<unsigned>(block), static_cast<unsigned>(noBlock & ActiveDUTMaskGet()));
        return 1;
    }

    const int rep = static_cast<int>(DeviceAddrCompute(block, page));
    if (BusyWait(static_cast<int>(polls), READ, rep, true))
        return 1;

    if ((m_bResetBeforeProgram && command == CMD_PROGRAM) ||
        (m_bResetBeforeRead && (command == CMD_READ || command == CMD_READ_CONFIRM))) {
        CEHigh();
        CELow();
        CmdWrite(CMD_RESET);
        if (BusyWait(static_cast<int>(m_ResetTimeout), READ, 0, true))
            return 1;
    }

    if (m_AleStyle < 8) {
        const AleStyle& style = kAleStyles[m_AleStyle];
        u32 row[4];
        for (int d = 0; d < 4; ++d)
            row[d] = (noBlock >> d) & 1 ? 0 : dieblk[d] * m_PagesPerBlock + static_cast<u16>(page);

        CmdWrite(command);
        if (m_devparms_p->Flags1 & 0x10000) {
            CEHigh();
            CELow();
        }
        for (u32 c = rowOnly ? style.rowStart : 0; c < style.cycles; ++c) {
            u16 bytes[4];
            for (int d = 0; d < 4; ++d)
                bytes[d] = c < style.rowStart ? 0 : static_cast<u16>((row[d] >> (8 * (c - style.rowStart))) & 0xFF);
            if (m_devparms_p->Flags1 & 0x100) {
                platform::InterruptLock lock;
                m_NandAPI_p->AddrWriteSet(bytes);
            } else {
                m_NandAPI_p->AddrWriteSet(bytes);
            }
        }
    }

    if (waitAndRepeat) {
        if (BusyWait(static_cast<int>(polls), READ, rep, true))
            return 1;
        CmdWrite(command);
    }
    return 0;
}

u32 StdNand::BlkAddSet(u8 command, bool waitAndRepeat, u32 block, u32 page, u32 polls, bool rowOnly)
{
    u32 phys[4] = {block, block, block, block};
    u32 dieblk[4];
    u32 die[4];
    BlockNumTranslate(block, phys, dieblk, die);
    return BlkAddSet(command, waitAndRepeat, block, dieblk, page, polls, rowOnly);
}

void StdNand::GenerateDevAddr(u32* dieblk, u32 page, u32 cycles[5])
{
    if (m_AleStyle > 7)
        return;
    const u32 first = kAleStyles[m_AleStyle].rowStart == 1 ? 1 : 2;
    for (int c = 0; c < 5; ++c)
        cycles[c] = 0;
    for (int d = 0; d < 4; ++d) {
        if (dieblk[d] >= m_DevBlocks)
            continue;  // no block on this DUT: its address bytes stay 0
        const u32 row = dieblk[d] * m_PagesPerBlock + static_cast<u16>(page);
        for (u32 k = 0; k < 3 && first + k < 5; ++k)
            cycles[first + k] |= ((row >> (8 * k)) & 0xFF) << (8 * d);
    }
}

// --- waits and resets -----------------------------------------------------------------

u32 StdNand::BusyWait(int polls, DEV_OP_E op, int address, bool report)
{
    CompareSet(m_ReadyBitMask, static_cast<u16>(~m_ReadyBitMask));
    CmdWrite(CMD_STATUS);
    if (polls <= 0)
        return 0;
    const u16 m = StatusPollLoop(static_cast<u32>(polls));
    if (m == 0)
        return 0;
    // The DUTs in m are still busy.
    if (report && !MisCompare(op, static_cast<u8>(m & 0xFF), static_cast<u32>(address), 0))
        return 1;
    return 0;
}

u16 StdNand::StatusPollLoop(u32 polls)
{
    u16 m = 0;
    for (u32 i = 0; i < polls; ++i) {
        m = GangRead();
        if (m == 0)
            return 0;
        if (m_devparms_p->Flags3 & 0x2)
            CmdWrite(CMD_STATUS);
        BusyDelay(10);
    }
    return m;
}

u32 StdNand::ResetDie()
{
    CEHigh();
    CELow();
    CmdWrite(CMD_RESET);
    if (BusyWait(static_cast<int>(m_ResetTimeout), READ, 0, true))
        return 1;
    u32 zero[4] = {0, 0, 0, 0};
    const u32 result = BlkAddSet(CMD_READ, true, 0, zero, 0, m_read_timeout, false);
    CEHigh();
    return result;
}

u32 StdNand::ResetDevice()
{
    u32 failure = 0;
    for (u32 j = 0; j < NumDies() && failure == 0; ++j) {
        SwitchToDie(j, nullptr);
        failure |= ResetDie();
    }
    SwitchToDie(0, nullptr);
    CEHigh();
    return failure;
}

u32 StdNand::ReadPageSetup(u32 block, u32* dieblk, u32 page, bool again30, bool lockSetup)
{
    if ((m_devparms_p->Flags1 & 0x11) == 0)
        return BlkAddSet(CMD_READ, true, block, dieblk, page, m_read_timeout, false);
    {
        // Optionally the address set-up and its 30h go out with the external
        // interrupts masked, so that nothing delays the confirm.
        std::optional<platform::InterruptLock> lock;
        if (lockSetup)
            lock.emplace();
        if (BlkAddSet(CMD_READ, false, block, dieblk, page, m_read_timeout, false))
            return 1;
        CmdWrite(CMD_READ_CONFIRM);
    }
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(DeviceAddrCompute(block, page)), true))
        return 2;
    CmdWrite(CMD_READ);
    if (again30 && (m_devparms_p->Flags1 & 0x10))
        CmdWrite(CMD_READ_CONFIRM);
    BusyDelay(10);
    return 0;
}

// --- failure reports -------------------------------------------------------------------

bool StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    if (dutMask == 0)
        return m_DutsDisabledMask != 0;
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
    theLM_Phapi.SocketFailStatusSet(op, dutMask, address);
    const u32 answer = m_api_p->SocketFailReport(op, dutMask, address, data);
    // The host's answer stands also while the engine has DUTs out of the
    // gang: every operation restores the gang on its way out.
    return (answer & 0xFF) != 0;
}

// --- on-chip ECC and the state machine's parameters -------------------------------------

u8 StdNand::QueryExpOnChipECCState(int block)
{
    const int scheme = m_bb_mgr_p != nullptr ? m_bb_mgr_p->QueryExpOnChipECCState(block) : 0;
    return static_cast<u8>((m_bHardwareECC ? 0x0F : 0) | scheme);
}

void StdNand::SetChipECC(u8 state) { m_ChipECCState = state; }

void StdNand::InitAPIParams(NAND_API_PARMS* p)
{
    std::memset(p, 0, sizeof *p);
    p->PageSize = m_MainWords + m_SpareWords;
    if (m_AleStyle < 8)
        p->NumAddrBytes = kAleStyles[m_AleStyle].cycles;
    else
        Raise(EXC_ALG_USAGE, 3947, "m_AleStyle invalid");
    p->TwoByteReadCmd = (m_devparms_p->Flags1 & 0x11) ? 1 : 0;
    p->DataWidth = m_DataWidth;
    p->WaitStates = m_NandWaitStates;
    p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}
