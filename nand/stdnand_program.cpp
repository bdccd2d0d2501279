// Program paths of the NAND engine: software and state machine, free pages,
// pre-programmed blocks and the single-DUT page program.
//
// Status of a page program. While the devices program page n the engine
// already fetches page n + 1's data; page n's status is judged just before
// page n + 1's address set-up, always with the gang page n was programmed
// on, and the failure names page n. A block's last page is judged before the
// block is left (the next block may select another die or another gang), and
// a page programmed on a narrowed gang is judged before the gang is restored.
// m_ProgPending records the page whose status is still open and how it was
// started, so that a software-started page is judged by its status byte also
// on an FPGA with a state machine.
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

const u8 CMD_PROGRAM = 0x80;
const u8 CMD_PROGRAM_CONFIRM = 0x10;
const u8 CMD_STATUS = 0x70;

// Free-page bits: one per image page.
bool FreeBit(const u8* table, u32 index) { return (table[index / 8] >> (index % 8)) & 1; }
void FreeBitSet(u8* table, u32 index) { table[index / 8] = static_cast<u8>(table[index / 8] | (1u << (index % 8))); }

}  // namespace

// --- Program --------------------------------------------------------------------

u32 StdNand::Program(ImagePageInfo& info)
{
    if (!EngineReady("StdNand::Program"))
        return ALG_PROGRAM_FAIL;
    SwitchToDie(0, nullptr);
    if ((m_PowerUpFlags & 1) && m_MarkBadResult == 0)
        WriteNewBadBlocks();
    if (ResetDevice())
        return ALG_PROGRAM_FAIL;
    CELow();

    if (m_PowerUpFlags & 1) {
        u32 fill = 0;
        if (!Setting("Fill bad block with zero", &fill))
            fill = 0;
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        u32 type = 0;
        if (Setting("Bad block handling type", &type) && type == 0x58)
            MarkBadBlock();
        const u32 r = PreProgVeriBlocks();
        if (r != 0)
            return r;
    }

    const OpPath path = PathFor(info);
    u32 result = path == OP_PATH_SOFTWARE ? Program_Std(info)
                 : path == OP_PATH_STREAM ? PV_ZP(info, PROGRAM)
                                          : Program_SM(info);

    if (result == ALG_PASS && m_OtpInfo_p != nullptr) {
        result = ProgramOTP(info);
        if (result == ALG_PASS && ResetDevice())
            result = ALG_PROGRAM_FAIL;
    }
    m_PowerUpFlags = static_cast<u8>(m_PowerUpFlags & ~1u);
    return result;
}

u32 StdNand::ProgBlockEnd(const ImagePageInfo& info)
{
    const u64 end = static_cast<u64>(info.first_blk) + info.num_blks;
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    return end < limit ? static_cast<u32>(end) : limit;
}

u32 StdNand::Program_Std(ImagePageInfo& info)
{
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(info.first_blk),
              static_cast<int>(info.first_blk + info.num_blks - 1));
    const u32 end = ProgBlockEnd(info);
    u32 result = ResetDevice() ? static_cast<u32>(ALG_PROGRAM_FAIL) : 0u;
    CELow();
    m_bProgramPassed = 0;
    m_ProgPending = PROG_PENDING_NONE;

    if (result == 0)
        result = ForSelectedBlockDies(
            info.first_blk, end, BLOCK_LIST_PROGRAM, [&](u32 block) { SetChipECCFor(block); },
            [&](u32 block, u32* dieblk, u32*) {
                return ProgramBlock_Std(info, block, dieblk) != 0 ? static_cast<u32>(ALG_PROGRAM_FAIL) : 0u;
            });

    // Every block judges its own pages.
    result = ProgPathEnd(result);
    if (result == ALG_PASS)
        m_bProgramPassed = 1;
    return result;
}

u32 StdNand::Program_SM(ImagePageInfo& info)
{
    const u32 end = ProgBlockEnd(info);
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(info.first_blk), static_cast<int>(end - 1));
    if (end <= info.first_blk)
        return ALG_PASS;

    u32 result = ResetDevice() ? static_cast<u32>(ALG_PROGRAM_FAIL) : 0u;
    CELow();
    m_ProgPending = PROG_PENDING_NONE;
    if (result == 0 && m_api_p->SysEvtChk())
        result = ALG_STOPPED;
    if (result == 0) {
        GangRead();
        m_NandAPI_p->SM_Clear();
        m_NandAPI_p->SM_SetInterleavedVerify(m_bVerifyAfterProg != 0);
        platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    }

    // The same selection as the software path asks for.
    if (result == 0)
        result = ForSelectedBlockDies(
            info.first_blk, end, BLOCK_LIST_PROGRAM,
            [&](u32 block) {
                m_NandAPI_p->SM_ResetSwitchMask();
                SetChipECCFor(block);
            },
            [&](u32 block, u32* dieblk, u32*) {
                return ProgramBlock_SM(info, block, dieblk) != 0 ? static_cast<u32>(ALG_PROGRAM_FAIL) : 0u;
            });

    m_NandAPI_p->SM_ResetSwitchMask();
    return ProgPathEnd(result);
}

u32 StdNand::ProgPathEnd(u32 result)
{
    if (m_ProgPending != PROG_PENDING_NONE) {
        const u32 r = ProgStatusCheck();
        if (result == 0)
            result = r;
    }
    if (ResetDevice())
        result = ALG_PROGRAM_FAIL;
    return result;
}

// --- the page loops -------------------------------------------------------------

void StdNand::ProgMarkCheck(u32 block, u32 page, u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode)
{
    if (!m_bCheckBBMarkInData || m_bProgramPassed)
        return;
    const int pages = GetBBMarkPages(static_cast<int>(block));
    bool markPage = false;
    for (int j = 0; j < pages && !markPage; ++j)
        markPage = GetRealBBMarkPage(static_cast<int>(block), j) == static_cast<int>(page);
    if (!markPage)
        return;
    u16* pattern = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark())
        pattern = m_bb_mgr_p->GetSpecialBBmark();
    else if (m_DataWidth == 16 && words < 1024)
        pattern = default_BBmark_16bitsmallpage;
    CheckImageBadBlkmark(words, data, mode, block, page, pattern);
}

void StdNand::PageStepFetch(ImagePageInfo& info, u32 block, u32 page, PageStep& p)
{
    p.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    m_bb_mgr_p->PageDataGet(block, page, p.mode, p.data, info);
    p.life = static_cast<u8>(CheckDutlife(p.mode, p.data) & 0x0F);
}

bool StdNand::ProgPageBegin(ImagePageInfo& info, u32 block, u32* dieblk, u32 page, PageStep& p, u32& result)
{
    if (SkipPageAsFree(block, page))
        return false;
    PageStepFetch(info, block, page, p);
    if (p.life == 0)
        return false;
    if (p.life != 0x0F) {
        // The page before is judged on the gang it was programmed on, before
        // the gang changes under it.
        result = ProgPendingSettle(dieblk);
        if (result != 0)
            return false;
        if (!SetDutsState(p.life)) {
            SetDutsState(0xFF);
            return false;  // none of the page's DUTs is active
        }
    }
    ProgMarkCheck(block, page, p.words, p.data, p.mode);
    return true;
}

u32 StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieblk)
{
    CheckBlockFreePages(info, block);
    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageStep p;
        if (!ProgPageBegin(info, block, dieblk, page, p, result))
            continue;
        const bool narrow = p.life != 0x0F;
        if (!narrow)
            result = ProgPendingSettle(dieblk);
        if (result == 0) {
            if (BlkAddSet(CMD_PROGRAM, false, block, dieblk, page, m_devparms_p->ProgBusyCount, false) != 0) {
                result = ALG_FAIL;
            } else {
                if (p.mode == BadBlockMgr::DATA_MODE_SHARED)
                    PageProgramGang(p.data[0], p.words);
                else
                    PageProgramSet(p.data, p.words);
                CmdWrite(CMD_PROGRAM_CONFIRM);
                BusyDelay(10);
                ProgPendingSet(PROG_PENDING_SOFTWARE, block, page);
                if (narrow || (m_devparms_p->Flags1 & 0x1000))
                    result = ProgPendingSettle(dieblk);
            }
        }
        if (narrow)
            SetDutsState(0xFF);
    }
    // The block's last page is judged before the block is left.
    if (result == 0)
        result = ProgPendingSettle(dieblk);
    return result;
}

u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieblk)
{
    CheckBlockFreePages(info, block);
    m_NandAPI_p->SM_SetSwitchMask(2, 1);
    const u32 bytesPerWord = m_DataWidth / 8;
    bool second = false;
    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageStep p;
        if (!ProgPageBegin(info, block, dieblk, page, p, result))
            continue;
        const bool narrow = p.life != 0x0F;
        if (p.mode == BadBlockMgr::DATA_MODE_SHARED) {
            u32 cycles[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(dieblk, page, cycles);
            m_NandAPI_p->SM_SetNandAddr(cycles, second);
            m_NandAPI_p->CopyData2BRAM(p.data[0], second, p.words * bytesPerWord);
            result = ProgPendingSettle(dieblk);
            // A page is started only while the operation goes on.
            if (result == 0) {
                m_NandAPI_p->SM_DataWriteBuff8(p.words, second);
                ProgPendingSet(PROG_PENDING_SM, block, page);
                if (narrow)
                    result = ProgPendingSettle(dieblk);
            }
        } else {
            result = ProgPendingSettle(dieblk);
            if (result == 0)
                result = ProgPerDutPage_SM(block, dieblk, page, p.data, p.words);
        }
        second = !second;
        if (narrow)
            SetDutsState(0xFF);
    }
    if (result == 0)
        result = ProgPendingSettle(dieblk);
    m_NandAPI_p->SM_ResetSwitchMask();
    return result;
}

// A per-DUT page on the state-machine path: written by software with the
// machine off the bus, its status judged at once and, when every page is
// compared after programming, compared too (the machine compares only what
// it programs itself).
u32 StdNand::ProgPerDutPage_SM(u32 block, u32* dieblk, u32 page, u8** data, u32 words)
{
    m_NandAPI_p->SM_ResetSwitchMask();
    u32 result = 0;
    if (BlkAddSet(CMD_PROGRAM, false, block, dieblk, page, m_devparms_p->ProgBusyCount, false) != 0) {
        result = ALG_FAIL;
    } else {
        PageProgramSet(data, words);
        CmdWrite(CMD_PROGRAM_CONFIRM);
        BusyDelay(10);
        ProgPendingSet(PROG_PENDING_SOFTWARE, block, page);
        result = ProgPendingSettle(dieblk);
        if (result == 0 && m_bVerifyAfterProg)
            result = ProgPerDutCompare(block, dieblk, page, data, words);
    }
    // The machine compares under the compare-mask register.
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    m_NandAPI_p->SM_SetSwitchMask(2, 1);
    return result;
}

// Reads the page back from every DUT and compares each word with the DUT's
// own expected word, exactly.
u32 StdNand::ProgPerDutCompare(u32 block, u32* dieblk, u32 page, u8** data, u32 words)
{
    if (ReadPageSetup(block, dieblk, page, true, false) != 0)
        return ALG_FAIL;
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    const bool wide = m_DataWidth != 8;
    u8 failed = 0;
    u32 firstWord = 0;
    for (u32 w = 0; w < words; ++w) {
        DutRegsLoad(data, w, wide);
        const u16 m = DutRegsCompare();
        DutRegsClear();
        const u8 fresh = static_cast<u8>(m & 0x0F & ~failed);
        if (fresh != 0 && failed == 0)
            firstWord = w;
        failed = static_cast<u8>(failed | fresh);
    }
    if (failed == 0)
        return 0;
    dbgprintf("Program verify fail, log_blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    return MisCompare(VERIFY, failed, DeviceAddrCompute(block, page) + firstWord, 0) ? 0u : static_cast<u32>(ALG_PROGRAM_FAIL);
}

// --- program status ---------------------------------------------------------------

void StdNand::ProgPendingSet(u8 how, u32 block, u32 page)
{
    m_ProgPending = how;
    m_ProgPendingBlock = block;
    m_ProgPendingPage = page;
}

u32 StdNand::ProgPendingSettle(u32* dieblk)
{
    if (m_ProgPending == PROG_PENDING_NONE)
        return 0;
    return GetProgResult(m_ProgPendingBlock, dieblk, m_ProgPendingPage);
}

u16 StdNand::ProgStatusPoll()
{
    CmdWrite(CMD_STATUS);
    // A program is never passed unread.
    return StatusPollLoop(m_devparms_p->ProgBusyCount > 0 ? m_devparms_p->ProgBusyCount : 1);
}

u8 StdNand::ProgFailMask(u32 m)
{
    // Bits 0-3 are the DUTs; of those, the ones in the gang failed.
    const u8 duts = static_cast<u8>(m & 0x0F);
    const u8 active = static_cast<u8>(ActiveDUTMaskGet() & 0x0F);
    return (duts & active) != 0 ? static_cast<u8>(duts & active) : duts;
}

// Judges the status of page `page` of logical block `block`, the page the
// engine started last; it is named in the failure.
u32 StdNand::GetProgResult(u32 block, u32*, u32 page)
{
    bool bySM = m_ProgPending == PROG_PENDING_SM;
    if (m_ProgPending == PROG_PENDING_NONE)
        bySM = !SoftwarePathOnly();
    m_ProgPending = PROG_PENDING_NONE;

    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    u32 m;
    if (bySM) {
        // The machine judges the status itself; the compare registers stay
        // as its compares need them.
        m = m_NandAPI_p->SM_ProgData_GetResult();
    } else {
        CompareSet(expected, static_cast<u16>(~(m_ReadyBitMask | 0x81)));
        if (m_uSdelayBusyPoll != 0)
            BusyDelay(10 * m_uSdelayBusyPoll);
        m = ProgStatusPoll();
    }
    if (m == 0)
        return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    return MisCompare(PROGRAM, ProgFailMask(m), DeviceAddrCompute(block, page), expected) ? 0u : static_cast<u32>(ALG_PROGRAM_FAIL);
}

u32 StdNand::ProgStatusCheck()
{
    if (m_ProgPending != PROG_PENDING_NONE)
        return GetProgResult(m_ProgPendingBlock, nullptr, m_ProgPendingPage);
    // A caller that started the program itself: the page is not known here.
    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    CompareSet(expected, static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    const u16 m = ProgStatusPoll();
    if (m == 0)
        return 0;
    return MisCompare(PROGRAM, ProgFailMask(m), 0, expected) ? 0u : static_cast<u32>(ALG_PROGRAM_FAIL);
}

// --- free pages ---------------------------------------------------------------------

bool StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 block)
{
    // Each block is scanned once per load, when first reached in ascending
    // order; the tables cover the image blocks only.
    if (block < m_FreeScanNext || block >= m_ImageBlocks)
        return true;
    m_FreeScanNext = block + 1;
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return true;
    if (m_pPageFreeStatus == nullptr || m_pBlockLastFreeSpaceBgnPage == nullptr)
        return true;
    const u32 bytesPerWord = m_DataWidth / 8;
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_SHARED && data[0] != nullptr)
            CheckPageFree(data[0], block, page, static_cast<u16>(words * bytesPerWord));
    }
    if (m_bSkipLastFreeSpace) {
        for (u32 page = m_PagesPerBlock; page-- > 0;) {
            if (!FreeBit(m_pPageFreeStatus, block * m_PagesPerBlock + page))
                break;
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<u16>(page);
        }
    }
    return true;
}

bool StdNand::CheckPageFree(u8* data, u32 block, u32 page, u16 bytes)
{
    for (u32 i = 0; i < bytes; ++i)
        if (data[i] != 0xFF)
            return true;
    FreeBitSet(m_pPageFreeStatus, block * m_PagesPerBlock + page);
    return true;
}

bool StdNand::SkipPageAsFree(u32 block, u32 page)
{
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return false;
    if (block >= m_ImageBlocks || m_pPageFreeStatus == nullptr || m_pBlockLastFreeSpaceBgnPage == nullptr)
        return false;
    if (m_bSkipFreePages)
        return FreeBit(m_pPageFreeStatus, block * m_PagesPerBlock + page);
    return page >= m_pBlockLastFreeSpaceBgnPage[block];
}

// --- pre-programmed blocks -------------------------------------------------------------

// Reads image block b into the local window; 0, or the failure code.
u32 StdNand::PreProgImageRead(u32 b, ImagePageInfo& local, u32 size)
{
    // The window is looked up at b x size (data_offset), so that is where the
    // block's image lies.
    if (m_DataWidth % 8 != 0) {
        ose::dbg_print("STDNAND::PreProgVeriBlocks() (m_DataWidth % 0x08) != 0x00, maybe cause problem\n");
        Raise(EXC_ALG_USAGE, 5781, "ImageBufGet Failed");
        return ALG_PROGRAM_FAIL;
    }
    const u64 offset = static_cast<u64>(b) * size;
    u8* dest = local.beg_data_p;
    if (offset > 0xFFFFFFFFu || m_api_p->ImageDataRead(static_cast<u32>(offset), &dest, size) < size) {
        Raise(EXC_ALG_USAGE, 5770, "ImageBufGet Failed");
        return ALG_PROGRAM_FAIL;
    }
    if (dest != local.beg_data_p)
        std::memcpy(local.beg_data_p, dest, size);
    return 0;
}

u32 StdNand::PreProgVeriBlocks()
{
    // The count the flags were allocated for.
    int n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n <= 0)
        return 0;
    if (n > m_PreProgSlots) {
        dbgprintf("STDNAND::PreProgVeriBlocks(): %d blocks asked, %d flags\n", n, m_PreProgSlots);
        n = m_PreProgSlots;
    }
    ose::dbg_print("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);

    const u32 size = m_PageBytes * m_PagesPerBlock;
    ImagePageInfo local;
    std::memset(&local, 0, sizeof local);
    local.stream_pos = STREAM_POS_NONE;
    local.num_blks = 1;
    local.beg_data_p = static_cast<u8*>(m_api_p->MemAlloc(size));
    if (local.beg_data_p == nullptr) {
        Raise(EXC_ALG_ERROR, 5745, "No Enough Memory!");
        return ALG_PROGRAM_FAIL;
    }
    local.end_data_p = local.beg_data_p + size;

    u32 result = 0;
    for (int i = 0; i < n && result == 0; ++i) {
        u32 phys[4] = {0, 0, 0, 0};
        u32 b = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys));
        if (b < m_ImageBlocks) {
            if (!m_api_p->BlockSelectGet(BLOCK_LIST_PROGRAM, b))
                continue;
            result = PreProgImageRead(b, local, size);
            if (result != 0)
                break;
            // Applied at once: the image loop must skip the block, or its
            // pages would be programmed a second time without an erase.
            m_api_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
            m_api_p->BlockSelectCommit();
            if (m_pPreProgBlocks != nullptr)
                m_pPreProgBlocks[i] = 1;
        } else {
            b = m_DevBlocks - 1;
            std::memset(local.beg_data_p, 0xFF, size);
        }
        if (m_api_p->SysEvtChk()) {
            result = ALG_STOPPED;
            break;
        }
        local.first_blk = b;
        local.data_offset = b * size;
        u32 dieblk[4];
        u32 die[4];
        BlockNumTranslate(0xFFFFFFFFu, phys, dieblk, die);
        SetChipECCFor(b);
        for (u32 j = 0; j < NumDies() && result == 0; ++j) {
            if (!CheckDieExist(j, die) || !SwitchToDie(j, die))
                continue;
            if (ProgramBlock_Std(local, b, dieblk) != 0)
                result = ALG_PROGRAM_FAIL;
            else if (VerifyBlock_Std(local, b, dieblk) != 0)
                result = ALG_VERIFY_FAIL;
        }
    }

    m_api_p->MemFree(local.beg_data_p);
    if (result != 0)
        return result;
    const u32 r = m_ProgPending != PROG_PENDING_NONE ? ProgStatusCheck() : 0;
    if (r != 0)
        return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice())
        return ALG_PROGRAM_FAIL;
    CELow();
    return 0;
}

void StdNand::PreProgVeriBlocksFlagRestore()
{
    if (m_bb_mgr_p == nullptr || m_pPreProgBlocks == nullptr)
        return;
    int n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n > m_PreProgSlots)
        n = m_PreProgSlots;
    bool restored = false;
    for (int i = 0; i < n; ++i) {
        u32 phys[4] = {0, 0, 0, 0};
        const u32 b = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys));
        if (b < m_ImageBlocks && m_pPreProgBlocks[i] == 1) {
            m_api_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, true);
            m_pPreProgBlocks[i] = 0;
            restored = true;
        }
    }
    // The blocks are the host's again for the next job.
    if (restored)
        m_api_p->BlockSelectCommit();
}

// --- page programs ---------------------------------------------------------------------

u32 StdNand::PageProgramDut(int dut, u32 block, u32* dieblk, u32 page, u8* data, u32 words)
{
    bool wasOn[4];
    CEHigh();
    DisableAllDutsExcept(dut, wasOn);
    CEHigh();
    CELow();
    u32 result;
    if (BlkAddSet(CMD_PROGRAM, false, block, dieblk, page, m_devparms_p->ProgBusyCount, false) != 0) {
        result = 2;
    } else if (m_api_p->SysEvtChk()) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        CmdWrite(CMD_PROGRAM_CONFIRM);
        BusyDelay(10);
        BusyWait(static_cast<int>(m_devparms_p->ProgBusyCount), PROGRAM, static_cast<int>(DeviceAddrCompute(block, page)),
                 false);
        result = 0;
    }
    EnableDutsExcept(dut, wasOn);
    CEHigh();
    CELow();
    return result;
}

void StdNand::PageProgramGang(u8* data, u32 words)
{
    if (m_DataWidth == 16) {
        m_NandAPI_p->DataWriteBuff16(data, words);
    } else if (m_devparms_p->Flags1 & 0x10) {
        platform::InterruptLock lock;
        m_NandAPI_p->DataWriteBuff8(data, words);
    } else {
        m_NandAPI_p->DataWriteBuff8(data, words);
    }
}

void StdNand::PageProgramSet(u8** data, u32 words)
{
    const bool wide = m_DataWidth == 16;
    const BusAddr sel = m_NandAPI_p->m_pDutDataSelReg;
    for (u32 w = 0; w < words; ++w) {
        // A DUT without data for the page is out of the gang (all ones).
        DutRegsLoad(data, w, wide);
        const u16 saved = platform::BusRead16(sel);
        platform::BusWrite16(sel, 0xFFFF);
        GangWrite(0);
        platform::BusWrite16(sel, saved);
        DutRegsClear();
    }
}
