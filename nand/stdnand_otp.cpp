// One-time-programmable areas and the protection entries of the NAND engine.
//
// A device whose definition hands the engine a NAND_OTP_Info reaches its OTP
// sectors by a command sequence of its own; the engine programs, verifies,
// reads and blank-checks them after the main array. For each sector and die:
// reset, the entry commands, the read (00h) or program (80h) command with the
// sector's address, then the data. The OTP area is left by the next reset.
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

const u8 CMD_READ = 0x00;
const u8 CMD_PROGRAM = 0x80;

// Address cycles of a style and the cycle the row starts at.
struct OtpStyle {
    u32 cycles;
    u32 rowStart;
};
OtpStyle StyleOf(u32 ale)
{
    switch (ale) {
    case 0:
        return {3, 1};
    case 1:
        return {4, 1};
    case 2:
    case 4:
        return {4, 2};
    default:
        return {5, 2};
    }
}

}  // namespace

bool StdNand::SectorSpan(u32 index, u64* firstWord, u32* words)
{
    *firstWord = 0;
    *words = 0;
    if (m_devsectors_p != nullptr) {
        if (index >= m_devparms_p->NumSectors)
            return false;
        const DEVSECTOR& s = m_devsectors_p[index];
        if (s.last_word < s.first_word)
            return false;
        *firstWord = s.first_word;
        *words = s.last_word - s.first_word + 1;
        return true;
    }
    // The group that holds the sector: its start plus the sectors of the
    // group before it.
    u32 before = 0;
    for (const DEVSECTORGROUP* g = m_devsectorgroups_p; g != nullptr && g->num_sectors != 0; ++g) {
        if (index - before < g->num_sectors) {
            const u64 start = (static_cast<u64>(g->first_word_hi) << 32) | g->first_word_lo;
            *firstWord = start + static_cast<u64>(index - before) * g->sector_words;
            *words = g->sector_words;
            return g->sector_words != 0;
        }
        before += g->num_sectors;
        if (before > index)
            break;  // the count wrapped
    }
    return false;
}

// Size in bus words and byte offset in the request's window of sector
// `index`; false when the sector has no place in the window.
bool StdNand::OtpSectorPlace(const ImagePageInfo& info, u32 index, u32* words, u8** data)
{
    *words = 0;
    *data = nullptr;
    u64 sectorWord = 0;
    u64 first = 0;
    u32 firstWords = 0;
    if (!SectorSpan(index, &sectorWord, words) || !SectorSpan(info.first_blk, &first, &firstWords)) {
        *words = 0;
        return false;
    }
    const u64 bytesPerWord = m_DataWidth / 8 == 0 ? 1 : m_DataWidth / 8;
    if (sectorWord < first || info.beg_data_p == nullptr || info.end_data_p < info.beg_data_p)
        return false;
    const u64 offset = (sectorWord - first) * bytesPerWord;
    const u64 bytes = *words * bytesPerWord;
    const u64 window = static_cast<u64>(info.end_data_p - info.beg_data_p) + 1;
    if (offset > window || window - offset < bytes)
        return false;
    *data = info.beg_data_p + offset;
    return true;
}

// The sequence up to the data: reset, entry commands, first command and the
// sector's address (and the read confirm). 0, or 1 when the reset failed.
u32 StdNand::OtpEnter(const NAND_OTP_Sector& sec, bool program, u32* dieblk)
{
    if (ResetDie() != 0)
        return 1;
    CELow();
    const u32 enters = m_OtpInfo_p->NumEnterCmds <= 14 ? m_OtpInfo_p->NumEnterCmds : 14;
    for (u32 i = 0; i < enters; ++i)
        CmdWrite(m_OtpInfo_p->EnterCmds[i]);
    CmdWrite(program ? CMD_PROGRAM : CMD_READ);
    if (m_devparms_p->Flags1 & 0x10000) {
        CEHigh();
        CELow();
    }
    if (m_AleStyle < 8) {
        const OtpStyle st = StyleOf(m_AleStyle);
        u32 row[4];
        for (int d = 0; d < 4; ++d)
            row[d] = dieblk[d] * m_PagesPerBlock + sec.Page;
        for (u32 c = 0; c < st.cycles; ++c) {
            u16 bytes[4];
            for (int d = 0; d < 4; ++d) {
                if (c < st.rowStart)
                    bytes[d] = static_cast<u16>((sec.Column >> (8 * c)) & 0xFF);
                else
                    bytes[d] = static_cast<u16>((row[d] >> (8 * (c - st.rowStart))) & 0xFF);
            }
            if (m_devparms_p->Flags1 & 0x100) {
                platform::InterruptLock lock;
                m_NandAPI_p->AddrWriteSet(bytes);
            } else {
                m_NandAPI_p->AddrWriteSet(bytes);
            }
        }
    }
    if (!program) {
        if (m_OtpInfo_p->ConfirmFlags & 1)
            CmdWrite(m_OtpInfo_p->ReadConfirmCmd);
        CELow();
        m_api_p->ShortDelay(5);
    }
    return 0;
}

u32 StdNand::OtpWalk(ImagePageInfo* info, OtpOp op)
{
    if (m_OtpInfo_p == nullptr || m_OtpInfo_p->Sectors == nullptr)
        return 0;
    const bool wide = m_DataWidth != 8;
    u32 result = 0;
    for (int i = 0; i < m_OtpInfo_p->NumSectors && result == 0; ++i) {
        const NAND_OTP_Sector& sec = m_OtpInfo_p->Sectors[i];
        bool handled;
        if (op == OTP_BLANKCHECK) {
            handled = m_api_p->BlockSelectGet(1, sec.SectorIndex) || m_bForceOTPBlankCheck;
        } else {
            handled = sec.SectorIndex >= info->first_blk &&
                      static_cast<u64>(sec.SectorIndex) < static_cast<u64>(info->first_blk) + info->num_blks &&
                      m_api_p->BlockSelectGet(1, sec.SectorIndex);
        }
        if (!handled)
            continue;
        switch (op) {
        case OTP_PROGRAM:
            dbgprintf("StdNand::ProgramOTP() sector #%d\n", i);
            break;
        case OTP_READ:
            dbgprintf("StdNand::ReadOTP() sector #%d\n", i);
            break;
        case OTP_VERIFY:
            dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", i);
            break;
        case OTP_BLANKCHECK:
            break;
        }
        u32 words = 0;
        u8* data = nullptr;
        if (info != nullptr) {
            if (!OtpSectorPlace(*info, sec.SectorIndex, &words, &data)) {
                // No image data for the sector in the window: nothing is
                // sent to the devices for it.
                dbgprintf("StdNand: OTP sector #%d lies outside the window\n", i);
                continue;
            }
        } else {
            u64 firstWord = 0;
            SectorSpan(sec.SectorIndex, &firstWord, &words);
        }

        u32 phys[4];
        u32 dieblk[4];
        u32 die[4];
        BlockNumTranslate(sec.Block, nullptr, dieblk, die);
        (void)phys;
        const u32 failAddr = ((dieblk[0] << 12) | sec.Page) + sec.Column;
        for (u32 j = 0; j < NumDies() && result == 0; ++j) {
            if (!CheckDieExist(j, die) || !SwitchToDie(j, die))
                continue;
            if (OtpEnter(sec, op == OTP_PROGRAM, dieblk) != 0) {
                result = op == OTP_PROGRAM ? ALG_PROGRAM_FAIL : ALG_READ_FAIL;
                break;
            }
            if (op == OTP_READ && i == 0)
                m_api_p->Delay(50000);
            if (op == OTP_PROGRAM) {
                CELow();
                if (wide)
                    m_NandAPI_p->DataWriteBuff16(data, words);
                else
                    m_NandAPI_p->DataWriteBuff8(data, words);
                if (m_OtpInfo_p->ConfirmFlags & 2)
                    CmdWrite(m_OtpInfo_p->ProgConfirmCmd);
                CELow();
                m_api_p->ShortDelay(5);
                // The program must end before the next sector's reset could
                // abort it; its status is judged like a page program's.
                if (m_OtpInfo_p->ConfirmFlags & 2)
                    result = OtpProgramWait(failAddr);
            } else if (op == OTP_READ) {
                for (u32 w = 0; w < words; ++w) {
                    const u16 v = platform::BusRead16(m_NandAPI_p->m_pSingleDataPort);
                    if (wide)
                        BusWordPut(data + 2 * w, v);
                    else
                        data[w] = static_cast<u8>(v);
                }
            } else {
                platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
                for (u32 w = 0; w < words && result == 0; ++w) {
                    u16 expected = 0xFFFF;
                    if (op == OTP_VERIFY)
                        expected = wide ? BusWordGet(data + 2 * w) : data[w];
                    platform::BusWrite16(m_pCompareDataReg, expected);
                    const u16 m = GangRead();
                    if (m == 0)
                        continue;
                    const DEV_OP_E what = op == OTP_VERIFY ? VERIFY : BLANKCHECK;
                    if (!MisCompare(what, static_cast<u8>(m & 0xFF), failAddr + w, expected))
                        result = op == OTP_VERIFY ? ALG_VERIFY_FAIL : ALG_BLANKCHECK_FAIL;
                }
            }
        }
    }
    if (op == OTP_BLANKCHECK)
        dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

u32 StdNand::OtpProgramWait(u32 failAddr)
{
    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    CompareSet(expected, static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    const u16 m = ProgStatusPoll();
    if (m == 0)
        return 0;
    dbgprintf("ProgramOTP fail, address 0x%X\n", failAddr);
    return MisCompare(PROGRAM, static_cast<u8>(m & 0x0F), failAddr, expected) ? 0u
                                                                              : static_cast<u32>(ALG_PROGRAM_FAIL);
}

u32 StdNand::ProgramOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_PROGRAM); }

u32 StdNand::VerifyOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_VERIFY); }

u32 StdNand::ReadOTP(ImagePageInfo& info) { return OtpWalk(&info, OTP_READ); }

u32 StdNand::BlankCheckOTP()
{
    dbgprintf("StdNand::BlankCheckOTP()\n");
    return OtpWalk(nullptr, OTP_BLANKCHECK);
}

// This engine protects nothing: the entries only leave die 0 selected.
u32 StdNand::Protect()
{
    ose::dbg_print("StdNand::Protect()\n");
    if (!EngineReady("StdNand::Protect"))
        return ALG_FAIL;
    SwitchToDie(0, nullptr);
    return ALG_PASS;
}

u32 StdNand::VerifySecProt()
{
    if (!EngineReady("StdNand::VerifySecProt"))
        return ALG_FAIL;
    SwitchToDie(0, nullptr);
    return 0;
}

u32 StdNand::ReadSecProt()
{
    if (!EngineReady("StdNand::ReadSecProt"))
        return ALG_FAIL;
    SwitchToDie(0, nullptr);
    return 0;
}
