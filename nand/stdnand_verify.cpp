// Verify paths and read of the NAND engine.
//
// Verify compares the devices of all active sockets with the image at the
// physical blocks the scheme chose, tolerating the bit errors that the
// setting "Error bits allowed in one page" and the scheme allow; the software
// path compares through the gang port, the state-machine path lets the FPGA
// compare whole pages while the next page is set up. Read always works by
// software and reads the one socket the host selected into its window.
#include <cstdio>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"
#include "stdnand.h"

namespace {

const u32 kOpVerifyOfProgramJob = 10;  // host operation: the verify step of a program job
const u32 kOpReadRangeVerify = 13;     // host operation: a verify over the read range

int BitCount16(u32 v)
{
    int n = 0;
    for (v &= 0xFFFF; v != 0; v &= v - 1)
        ++n;
    return n;
}

u32 Min32(u64 a, u32 b) { return a < b ? static_cast<u32>(a) : b; }

}  // namespace

// --- Verify ---------------------------------------------------------------------------

u32 StdNand::Verify(ImagePageInfo& info)
{
    if (!EngineReady("StdNand::Verify"))
        return ALG_VERIFY_FAIL;
    SwitchToDie(0, nullptr);
    const OpPath path = PathFor(info);
    u32 result = path == OP_PATH_SOFTWARE ? Verify_Std(info)
                 : path == OP_PATH_STREAM ? PV_ZP(info, VERIFY)
                                          : Verify_SM(info);

    if (result == ALG_PASS && m_OtpInfo_p != nullptr) {
        result = VerifyOTP(info);
        if (result == ALG_PASS && ResetDevice() != 0)
            result = ALG_VERIFY_FAIL;
    }
    m_PowerUpFlags = static_cast<u8>(m_PowerUpFlags & ~0x02);
    return result;
}

u32 StdNand::Verify_Std(ImagePageInfo& info)
{
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(info.first_blk),
              static_cast<int>(info.first_blk + info.num_blks - 1));
    const u32* op = m_api_p->CurrentOpGet();
    const u32 limit = (op != nullptr && *op == kOpReadRangeVerify) ? m_bb_mgr_p->NumBlocksReadGet()
                                                                    : m_bb_mgr_p->NumBlocksProgGet();
    const u32 end = Min32(static_cast<u64>(info.first_blk) + info.num_blks, limit);
    CELow();

    u32 result = ForSelectedBlockDies(
        info.first_blk, end, BLOCK_LIST_PROGRAM, [&](u32 block) { SetChipECCFor(block); },
        [&](u32 block, u32* dieblk, u32*) {
            return VerifyBlock_Std(info, block, dieblk) != 0 ? static_cast<u32>(ALG_VERIFY_FAIL) : 0u;
        });

    if (ResetDevice() != 0)
        result = ALG_VERIFY_FAIL;
    return result;
}

u32 StdNand::Verify_SM(ImagePageInfo& info)
{
    // "Verify Level" on this path means: the first m_PagesPerBlock /
    // m_VerifyStep pages of every block are verified (not every n-th page).
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    const u32* op = m_api_p->CurrentOpGet();
    const u32 limit = (op != nullptr && *op == kOpReadRangeVerify) ? m_bb_mgr_p->NumBlocksReadGet()
                                                                    : m_bb_mgr_p->NumBlocksProgGet();
    const u32 end = Min32(static_cast<u64>(info.first_blk) + info.num_blks, limit);
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(info.first_blk), static_cast<int>(end - 1));
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (end <= info.first_blk)
        return ALG_PASS;

    if (m_bVerifyAfterProg && op != nullptr && *op == kOpVerifyOfProgramJob) {
        // The state-machine program path compared every page it wrote right
        // after writing it (the machine's own pages and, by software, the
        // per-DUT pages). Pages left out as free were never written nor
        // compared, so with a free-page setting on the verify runs.
        if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) {
            dbgprintf("%s - Skip separate Verify\n", strSFVerfiyAfterProg);
            return ALG_PASS;
        }
        dbgprintf("%s - free pages were not compared, separate Verify kept\n", strSFVerfiyAfterProg);
    }

    u32 result = ResetDevice() != 0 ? static_cast<u32>(ALG_VERIFY_FAIL) : 0u;
    if (m_api_p->SysEvtChk() != 0)
        result = ALG_STOPPED;
    SM_CompareSetUp();

    // The host's list is asked as the program paths ask it: the block a
    // program job wrote is the block its verify checks.
    if (result == 0)
        result = ForSelectedBlockDies(
            info.first_blk, end, BLOCK_LIST_PROGRAM,
            [&](u32 block) {
                // The machine is off the bus while the chip ECC is set.
                m_NandAPI_p->SM_ResetSwitchMask();
                SetChipECCFor(block);
                m_NandAPI_p->SM_SetSwitchMask(2, 1);
            },
            [&](u32 block, u32* dieblk, u32*) {
                return VerifyBlock_SM(info, block, dieblk) != 0 ? static_cast<u32>(ALG_VERIFY_FAIL) : 0u;
            });

    m_NandAPI_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0)
        result = ALG_VERIFY_FAIL;
    return result;
}

// --- one block ------------------------------------------------------------------------

bool StdNand::VerifyPageBegin(ImagePageInfo& info, u32 block, u32 page, PageStep& p)
{
    PageStepFetch(info, block, page, p);
    if (p.words > m_MainWords + m_SpareWords)
        p.words = m_MainWords + m_SpareWords;  // never read past the page
    if (p.life == 0)
        return false;
    if (p.life != 0x0F)
        SetDutsState(p.life);
    return true;
}

u32 StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieblk)
{
    const u32 sector = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
    m_ErrBitsAllowedPerPage = m_ErrBitsAllowed < sector ? m_ErrBitsAllowed : sector;
    // The software path has no per-block budget of its own: the budgets stay
    // as they are, and a scheme limit is refused.
    const u32 blockLimit = static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
    if (blockLimit < 0x0FFFFFFFu) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Raise(EXC_ALG_USAGE, 8372, "TotallyErrorBitsAllowedInBlock not supported on KBX");
    }
    const u32 skip = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_SpareWords : 0;
    const bool lockSetup = (m_devparms_p->Flags1 & 0x11) != 0 && (m_devparms_p->Flags3 & 0x40000000u) != 0;

    u32 result = 0;
    for (u32 page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageStep p;
        if (!VerifyPageBegin(info, block, page, p))
            continue;

        if (ReadPageSetup(block, dieblk, page, true, lockSetup) != 0) {
            if (p.life != 0x0F)
                SetDutsState(0xFF);
            return ALG_FAIL;
        }
        const u32 n = p.words > skip ? p.words - skip : 0;
        if (p.mode == BadBlockMgr::DATA_MODE_SHARED)
            result = PageVerifyGang(block, page, p.data[0], n);
        else
            result = PageVerifySet(block, page, p.data, n);

        if (p.life != 0x0F)
            SetDutsState(0xFF);
    }

    if ((m_devparms_p->Flags2 & 0x10) != 0 && ResetDie() != 0)
        result = ALG_VERIFY_FAIL;
    return result;
}

u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieblk)
{
    const u32 sector = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
    m_ErrBitsAllowedPerPage = m_ErrBitsAllowed < sector ? m_ErrBitsAllowed : sector;
    const int budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block));
    for (int& left : m_ErrBitsLeftInBlock)
        left = budget;
    // "Verify Level": the first m_PagesPerBlock / m_VerifyStep pages.
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    const u32 skip = QueryExpOnChipECCState(static_cast<int>(block)) != 0 ? m_SpareWords : 0;
    const u32 bytesPerWord = m_DataWidth / 8;

    // The compare of a page runs in the FPGA while the next page is set up,
    // and its result is collected then. Only a compare the machine really
    // started is collected: at a block's first page, after a page verified
    // by software and after a skipped page nothing of this block is pending
    // (the machine would still show an older page's result).
    bool pending = false;
    u32 pendingPage = 0;
    auto collect = [&]() -> u32 {
        pending = false;
        u16 m = m_NandAPI_p->SM_VerData_GetResult();
        if (m == 0)
            return 0;
        m = ProcessVerifyBitFail(block, pendingPage, m, nullptr);
        // A DUT that timed out is named by its own bit too (bits 4-7).
        const u8 duts = static_cast<u8>((m | (m >> 4)) & 0x0F);
        if (duts == 0)
            return 0;
        dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(pendingPage + 1));
        const u16 expected = platform::BusRead16(m_pCompareDataReg);
        if (!MisCompare(VERIFY, duts, DeviceAddrCompute(block, pendingPage), expected))
            return ALG_VERIFY_FAIL;
        return 0;
    };

    u32 result = 0;
    bool second = false;
    for (u32 page = 0; page < pages && result == 0; ++page) {
        PageStep p;
        if (!VerifyPageBegin(info, block, page, p))
            continue;
        const bool shared = p.mode == BadBlockMgr::DATA_MODE_SHARED;
        const u32 n = p.words > skip ? p.words - skip : 0;

        u32 cycles[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieblk, page, cycles);
        m_NandAPI_p->SM_SetNandAddr(cycles, second);
        if (shared)
            m_NandAPI_p->CopyData2BRAM(p.data[0], second, p.words * bytesPerWord);

        if (pending)
            result = collect();

        if (shared) {
            m_NandAPI_p->SM_DataCompareBuff8(n, second, true);
            pending = true;
            pendingPage = page;
        } else {
            m_NandAPI_p->SM_ResetSwitchMask();
            if (ReadPageSetup(block, dieblk, page, true, false) != 0) {
                result = ALG_FAIL;
            } else {
                const u32 r = PageVerifySet(block, page, p.data, n);
                if (result == 0)
                    result = r;
                m_NandAPI_p->SM_SetSwitchMask(2, 1);
            }
        }
        second = !second;
        if (p.life != 0x0F)
            SetDutsState(0xFF);
    }
    if (result == 0 && pending)
        result = collect();
    return result;
}

// --- page compares --------------------------------------------------------------------

u32 StdNand::PageVerifyGang(u32 block, u32 page, u8* expected, u32 words)
{
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    const bool bus8 = m_DataWidth == 8;
    const u32 allowance = m_ErrBitsAllowedPerPage;
    // Index and count of the element where a DUT passed the allowance; DUTs
    // that never passed it keep 0.
    u32 firstFail[4] = {0, 0, 0, 0};
    u16 m;
    if (allowance != 0) {
        const int allowed = allowance > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(allowance);
        m = bus8 ? m_NandAPI_p->DataCompareBuff8(expected, words, allowed, firstFail)
                 : m_NandAPI_p->DataCompareBuff16(expected, words, allowed, firstFail);
        int counts[4];
        for (int d = 0; d < 4; ++d)
            counts[d] = static_cast<int>(firstFail[d] >> 24);
        ProcessVerifyBitFail(block, page, 0, counts);
    } else {
        m = bus8 ? m_NandAPI_p->DataCompareBuff8(expected, words) : m_NandAPI_p->DataCompareBuff16(expected, words);
    }
    if (m == 0)
        return 0;

    u32 result = 0;
    const u16 expectedReg = platform::BusRead16(m_pCompareDataReg);
    if (!MisCompare(VERIFY, static_cast<u8>(m & 0xFF), DeviceAddrCompute(block, page), expectedReg))
        result = ALG_VERIFY_FAIL;
    if (allowance != 0) {
        for (int d = 0; d < 4; ++d) {
            if (((m >> d) & 1) == 0)
                continue;
            char line[128];
            std::snprintf(line, sizeof line,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", d,
                          static_cast<int>(firstFail[d] >> 24), static_cast<int>(firstFail[d] & 0xFFFFFF),
                          static_cast<int>(block), static_cast<int>(page));
            Post(line);
        }
    }
    return result;
}

u32 StdNand::PageVerifySet(u32 block, u32 page, u8** expected, u32 words)
{
    platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
    const bool bus8 = m_DataWidth == 8;
    const u32 width = bus8 ? 0xFF : 0xFFFF;
    const u32 allowance = m_ErrBitsAllowedPerPage;
    int counts[4] = {0, 0, 0, 0};
    // DUTs already reported for this page: they are neither counted nor
    // reported again at later words.
    u32 failed = 0;

    for (u32 w = 0; w < words; ++w) {
        u16 e[4];
        for (int d = 0; d < 4; ++d) {
            e[d] = 0;
            if (expected[d] != nullptr)
                e[d] = bus8 ? expected[d][w] : BusWordGet(expected[d] + 2 * w);
            platform::BusWrite16(m_NandAPI_p->m_pDutReg[d], e[d]);
        }
        const u16 mismatch = DutRegsCompare();
        DutRegsClear();
        const u32 m = mismatch & 0x0F & ~failed;
        if (m == 0)
            continue;

        // Running counts; a DUT fails as soon as its count passes the page
        // allowance or what is left of its block budget.
        u32 f = 0;
        for (int d = 0; d < 4; ++d) {
            if (((m >> d) & 1) == 0)
                continue;
            if (static_cast<u32>(counts[d]) <= allowance)
                counts[d] += BitCount16((e[d] ^ platform::BusRead16(m_pDutReadReg[d])) & width);
            const u32 n = static_cast<u32>(counts[d]);
            if (n > allowance || n > static_cast<u32>(m_ErrBitsLeftInBlock[d]))
                f |= 1u << d;
        }
        if (f == 0)
            continue;
        failed |= f;
        if (allowance != 0) {
            for (int d = 0; d < 4; ++d) {
                if (((f >> d) & 1) == 0)
                    continue;
                char line[128];
                std::snprintf(line, sizeof line,
                              "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", d,
                              counts[d], static_cast<int>(w), static_cast<int>(block), static_cast<int>(page));
                Post(line);
            }
        }
        if (!MisCompare(VERIFY, static_cast<u8>(f), DeviceAddrCompute(block, page) + w, 0))
            return ALG_VERIFY_FAIL;
    }

    // The page's errors are taken from the block budgets once.
    ProcessVerifyBitFail(block, page, 0, counts);
    return 0;
}

u16 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 mask, int* counts)
{
    u16 result = 0;
    u32 c = 0;
    if (counts == nullptr) {
        c = platform::BusRead32(m_NandAPI_p->m_SM_BITERR_REG);
        if (c == 0)
            return mask;
        result = mask;
    }
    for (int d = 0; d < 4; ++d) {
        u32 n;
        if (counts != nullptr) {
            if (counts[d] <= 0)
                continue;
            n = static_cast<u32>(counts[d]);
        } else {
            if (((mask >> d) & 1) == 0 || ((mask >> (d + 4)) & 1) != 0)
                continue;
            n = (c >> (4 * d)) & 0xF;
        }
        const int socket = 4 - d;
        const u32 left = static_cast<u32>(m_ErrBitsLeftInBlock[d]);
        char line[160];
        if (n <= m_ErrBitsAllowedPerPage && n <= left) {
            result = static_cast<u16>(result & ~(1u << d));
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(block),
                      static_cast<int>(page), socket, static_cast<int>(n));
        } else {
            result = static_cast<u16>(result | (1u << d));
            std::snprintf(line, sizeof line, "Verify blk %d page %d - fail Skt%d (%d bit-errors)",
                          static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(n));
            Post(line);
        }
        if (left >= n) {
            m_ErrBitsLeftInBlock[d] = static_cast<int>(left - n);
        } else {
            std::snprintf(line, sizeof line,
                          "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in "
                          "this block)",
                          static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(n),
                          m_ErrBitsLeftInBlock[d]);
            Post(line);
            m_ErrBitsLeftInBlock[d] = 0;
        }
    }
    return result;
}

// --- Read -----------------------------------------------------------------------------

u32 StdNand::Read(ImagePageInfo& info)
{
    if (!EngineReady("StdNand::Read"))
        return ALG_READ_FAIL;
    const u32 end = Min32(static_cast<u64>(info.first_blk) + info.num_blks, m_bb_mgr_p->NumBlocksReadGet());
    dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(info.first_blk), static_cast<int>(end - 1));
    m_bReadDone = 1;
    SwitchToDie(0, nullptr);
    CELow();
    const u32 bytesPerWord = m_DataWidth == 8 ? 1 : 2;
    const BusAddr port = m_NandAPI_p->m_pSingleDataPort;
    u32 result = 0;

    for (u32 block = info.first_blk; block < end && result == 0; ++block) {
        if (m_api_p->SysEvtChk() != 0) {
            result = ALG_STOPPED;
            break;
        }
        result = ForBlockDies(block, [] {}, [&](u32* dieblk, u32*) -> u32 {
            for (u32 page = 0; page < m_PagesPerBlock; ++page) {
                u8* dest = nullptr;
                u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(block, page);
                m_bb_mgr_p->PageDataGetRead(block, page, dest, info);
                if (dest == nullptr)
                    continue;
                // Never more than the page holds, nor past the window's last byte.
                if (words > m_MainWords + m_SpareWords)
                    words = m_MainWords + m_SpareWords;
                if (info.end_data_p == nullptr || dest < info.beg_data_p || dest > info.end_data_p)
                    continue;
                const u64 room = (static_cast<u64>(info.end_data_p - dest) + 1) / bytesPerWord;
                if (words > room)
                    words = static_cast<u32>(room);
                if (words == 0)
                    continue;

                m_api_p->ReadPhaseSet(1);
                if (ReadPageSetup(block, dieblk, page, true, false) != 0)
                    return ALG_READ_FAIL;
                m_api_p->ReadPhaseSet(2);
                for (u32 w = 0; w < words; ++w) {
                    const u16 v = platform::BusRead16(port);
                    if (bytesPerWord == 1)
                        dest[w] = static_cast<u8>(v & 0xFF);
                    else
                        BusWordPut(dest + 2 * w, v);
                }
            }
            return 0;
        });
    }

    if (result == ALG_PASS && m_OtpInfo_p != nullptr)
        result = ReadOTP(info);
    m_api_p->ReadPhaseSet(1);
    if (ResetDevice() != 0)
        result = ALG_READ_FAIL;
    m_api_p->ReadPhaseSet(2);
    if (result == ALG_PASS)
        m_bb_mgr_p->NewImageDataNotify();
    return result;
}
