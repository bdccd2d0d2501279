// Power sequences and ID checks of the NAND engine.
#include <cstdio>
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

// The adapter of this device code has no power-sequence pin 179.
const u32 kDeviceCodeNoPin179 = 531;
const u32 kPinPowerSeq = 12;
const u32 kPinPowerSeq2 = 179;

}  // namespace

bool StdNand::EngineReady(const char* who)
{
    if (m_bBBMReady && m_api_p != nullptr && m_NandAPI_p != nullptr && m_bb_mgr_p != nullptr &&
        m_PrimaryBadBlockInfo_p != nullptr && m_SecondaryBadBlockInfo_p != nullptr)
        return true;
    // Without a successful Initialize there is no bus layer or scheme to
    // drive, or a table or buffer the operations write into is missing;
    // nothing is touched.
    char line[96];
    std::snprintf(line, sizeof line, "%s called before a successful Initialize", who);
    Raise(EXC_ALG_USAGE, 3990, line);
    return false;
}

// --- power-up -----------------------------------------------------------------

void StdNand::PowerUp()
{
    ose::dbg_print("StdNand::PowerUp\n");
    if (!EngineReady("StdNand::PowerUp"))
        return;
    SetUpPrePowerUp();
    if (m_devparms_p->Flags3 & 0x80000000u) {
        m_api_p->Supply3Set(m_devparms_p->Supply3Level, false);
        m_api_p->Supply1Set(m_devparms_p->Supply1Level, false);
    } else {
        m_api_p->Supply1Set(m_devparms_p->Supply1Level, false);
        m_api_p->Supply3Set(m_devparms_p->Supply3Level, false);
    }
    m_api_p->Supply2Set(m_devparms_p->Supply2Level, true);
    SetUpPostPowerUp();
    m_LastStreamPos = ~static_cast<u64>(0);
}

void StdNand::SetUpPrePowerUp()
{
    ose::dbg_print("StdNand::SetUpPrePowerUp\n");
    if (!EngineReady("StdNand::SetUpPrePowerUp"))
        return;
    m_DutsDisabledMask = 0;
    m_PowerUpFlags = 0xFF;
    m_ChipECCState = 0xF0;
    for (int d = 0; d < 4; ++d)
        m_ErrBitsLeftInBlock[d] = -1;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

    if (m_NandAPI_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_NandAPI_p->SetFPGADefaults();
        m_NandAPI_p->SM_InitNandParameters(&parms);
    }
    m_NandAPI_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
    if (m_api_p->PinAvailable(m_pinSE))
        m_api_p->PinLevelSet(m_pinSE, 0, 0, 0);
    m_api_p->PinLevelSet(kPinPowerSeq, 0, 0, 0);
    if (m_devparms_p->DeviceCode != kDeviceCodeNoPin179)
        m_api_p->PinLevelSet(kPinPowerSeq2, 0, 0, 0);
    CEHigh();
}

void StdNand::SetUpPostPowerUp()
{
    ose::dbg_print("StdNand::SetUpPostPowerUp\n");
    if (!EngineReady("StdNand::SetUpPostPowerUp"))
        return;
    BusyDelay(10000);
    SwitchToDie(0, nullptr);
    m_api_p->PinLevelSet(kPinPowerSeq, 1, 0, 0);
    if (m_devparms_p->DeviceCode != kDeviceCodeNoPin179)
        m_api_p->PinLevelSet(kPinPowerSeq2, 0, 0, 0);
    CEHigh();
    m_api_p->DevicePoweredSet(true);
    ose::delay(10);

    if (ResetDevice() != 0)
        Raise(EXC_ALG_ERROR, 4052, "Unknown error calling ResetDie");
    if (!m_bSafetyIDCheckOff)
        IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        Raise(EXC_ALG_ERROR, 4061, "Unknown error calling BadBlockMemUpdate");

    m_MarkBadPages = 0;
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_pNewBadCount, m_pNewBadBlocks, m_pPageBuf, &m_MarkBadPages);
    if (m_MarkBadResult != 2) {
        if (m_pBadBlockInfoCopy == nullptr) {
            m_pBadBlockInfoCopy = new u8[m_DevBlocks];
            std::memcpy(m_pBadBlockInfoCopy, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        } else {
            Raise(EXC_ALG_ERROR, 4077, "Memory Leak Detected");
        }
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 mask = m_PrimaryBadBlockInfo_p[b];
        if (mask != 0 && m_bb_mgr_p->ReportBadBlock(mask, b) != 0) {
            Raise(EXC_ALG_ERROR, 4092, "Unknown error calling ReportBadBlock");
            break;
        }
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Raise(EXC_ALG_ERROR, 4107, "unexpected number or position of bad blocks see eventlog");
    if (ResetDevice() != 0)
        Raise(EXC_ALG_ERROR, 4111, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

// --- power-down ---------------------------------------------------------------

void StdNand::PowerDown()
{
    ose::dbg_print("StdNand::PowerDown()\n");
    if (!EngineReady("StdNand::PowerDown"))
        return;
    SwitchToDie(0, nullptr);
    ResetDevice();

    u32 changed = 0;
    if (m_bCheckBBMarkInData && m_api_p->SysEvtChk() == 0 && BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_MarkBadResult != 2 && (m_MarkBadResult == 1 || m_bReadDone == 1))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadDone = 0;
        const u32 active = ActiveDUTMaskGet() & 0xFF;
        char line[112];
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            const u32 d = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
            if (d == 0)
                continue;
            std::snprintf(line, sizeof line, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                          static_cast<int>(b), static_cast<unsigned>(m_PrimaryBadBlockInfo_p[b]),
                          static_cast<unsigned>(m_SecondaryBadBlockInfo_p[b]));
            Post(line);
            changed |= d;
        }
    }
    if (changed != 0)
        MisCompare(READ, static_cast<u8>(changed), 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_pBadBlockInfoCopy;
    m_pBadBlockInfoCopy = nullptr;
    if (m_pPageBuf != nullptr)
        std::memset(m_pPageBuf, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_pNewBadCount, m_pNewBadBlocks);

    CEHigh();
    m_api_p->PinLevelSet(kPinPowerSeq, 0, 0, 0);
    BusyDelay(1000);
    m_api_p->DevicePoweredSet(false);
    m_api_p->Supply1Set(0, false);
    m_api_p->Supply2Set(0, false);
    m_api_p->Supply3Set(0, true);
    if (m_NandAPI_p->SpeedUpInstalled())
        m_NandAPI_p->ZP_Reset();
}

// --- ID checks ------------------------------------------------------------------

bool StdNand::IDCheck()
{
    ose::dbg_print("StdNand::IDCheck()\n");
    if (!EngineReady("StdNand::IDCheck"))
        return false;
    SwitchToDie(0, nullptr);
    bool pass = true;
    const u32 extra = m_NumExtraIDs <= 10 ? m_NumExtraIDs : 10;
    for (u32 die = 0; die < NumDies() && pass; ++die) {
        SwitchToDie(die, nullptr);
        CELow();
        ReadIDSequence();
        CompareSet(m_devparms_p->ManufacturerID, m_DefBBMarkCompMask);
        u16 m = GangRead() & 0xF;
        if (m != 0 && !MisCompare(IDCHECK, static_cast<u8>(m), 0, m_devparms_p->ManufacturerID))
            pass = false;
        if (pass) {
            const u16 id = m_devparms_p->DeviceID;
            platform::BusWrite16(m_pCompareDataReg, id);
            m = GangRead() & 0xF;
            if (m != 0 && !MisCompare(IDCHECK, static_cast<u8>(m), 0, id))
                return false;
        }
        for (u32 j = 0; j < extra && pass; ++j) {
            platform::BusWrite16(m_pCompareDataReg, m_ExtraIDs[j]);
            m = GangRead() & 0xF;
            if (m != 0 && !MisCompare(IDCHECK, static_cast<u8>(m), 0xED00 + j, m_ExtraIDs[j]))
                return false;
        }
    }
    if (ResetDevice() != 0)
        pass = false;
    return pass;
}

bool StdNand::IDCheckLoop(int count)
{
    char line[96];
    std::snprintf(line, sizeof line, "StdNand::IDCheckLoop: count = %d", count);
    Post(line);
    if (!EngineReady("StdNand::IDCheckLoop"))
        return false;
    SwitchToDie(0, nullptr);
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    bool pass = true;
    for (u32 die = 0; die < NumDies() && pass; ++die) {
        SwitchToDie(die, nullptr);
        for (int j = 0; j < count; ++j) {
            CELow();
            ReadIDSequence();
            m_NandAPI_p->SetDataPins((j & 1) ? 0x0000 : 0xFFFF, true);
            u16 expected = m_devparms_p->ManufacturerID;
            platform::BusWrite16(m_pCompareDataReg, expected);
            u16 m = GangRead() & 0xF;
            if (m == 0) {
                expected = m_devparms_p->DeviceID;
                platform::BusWrite16(m_pCompareDataReg, expected);
                m = GangRead() & 0xF;
            }
            if (m != 0) {
                if (!MisCompare(IDCHECK, static_cast<u8>(m), 0, expected))
                    pass = false;
                std::snprintf(line, sizeof line, "StdNand::IDCheckLoop(): failed on socket(s): ");
                for (int d = 3; d >= 0; --d)
                    if (m & (1u << d)) {
                        const size_t at = std::strlen(line);
                        std::snprintf(line + at, sizeof line - at, "%d, ", 4 - d);
                    }
                Post(line);
            }
            if ((m_devparms_p->Flags2 & 0x2) && ResetDie() != 0)
                pass = false;
            if (!pass)
                break;
            CEHigh();
        }
    }
    CEHigh();
    if (ResetDevice() != 0)
        pass = false;
    return pass;
}
