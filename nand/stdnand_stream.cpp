// Streaming (Zephrane) program and verify path of the NAND engine.
//
// The FPGA's mass-storage loader fills the stream page RAM (0x4800 bytes,
// addressed with wrap-around) in 512-byte sectors straight from storage; the
// page state machine programs or compares each page from there on all active
// DUTs. The engine keeps the loader one page ahead of the machine, handles
// the pages the scheme hands out per DUT by software, and tells the host how
// far the stream was consumed. Positions below (fill, need, opOffset) are
// byte positions in the stream since the seek; the RAM place is the position
// modulo its size.
//
// Results of the machine are collected one page late, and only for a page
// the machine really started. A failure goes straight to the host's
// SocketFailReport; its answer to stop ends the operation with the failure
// code on every pass. The first pass over a stream range then consumes what
// is left of the range (the drain), so the host sees the whole range read.
//
// The stream holds every block of the request's range in order. A block the
// host deselected, or to which the scheme gives no active DUT a physical
// block, has its range of the stream consumed and is neither programmed nor
// compared; so is a page the scheme programs on no DUT. On a first pass the
// pages consumed so go through the page RAM as the drain's do.
//
// A scheme the stream cannot serve (partial pages, shared pages that are not
// the image page, per-DUT pages built from image bytes, pages left out for
// what the window's bytes hold) is refused before anything is programmed or
// compared: every page the operation would run is asked first, and the first
// that cannot be served raises its error and ends the operation with the
// failure code. Pages that do not come from the stream are probed with a
// pseudo window filled with 0xDE: a page the scheme builds from the window
// comes back carrying the fill at its start or end, and a decision taken on
// the window's bytes changes with them.
#include <cstdio>
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

const u32 kOpReadRangeVerify = 13;  // host operation: a verify over the read range
const u32 kSector = 512;
const u32 kPreload = 0x2000;        // bytes the loader holds after a seek
const u8 kPseudoFill = 0xDE;

const u32 MS_QUERY = 1;
const u32 MS_POSITION = 2;
const u32 MS_SEEK = 3;

// The DUTs of a result mask: bits 0-3, and bits 4-7 (a DUT's own time-out).
u8 DutsOf(u32 m) { return static_cast<u8>((m | (m >> 4)) & 0x0F); }

bool StillFill(const u8* p, u32 n)
{
    for (u32 i = 0; i < n; ++i)
        if (p[i] != kPseudoFill)
            return false;
    return true;
}

// Bytes at each end of a per-DUT page that tell whether it came from the
// pseudo window.
u32 ProbeBytes(u32 pageBytes) { return pageBytes < 8 ? pageBytes : 8; }

}  // namespace

bool StdNand::ZP_Seek(u64 position, int& fill, int& need, int&, u32& opOffset)
{
    m_NandAPI_p->SD_MassStorageWaitDone();
    u32 status[2] = {0, 0};
    u64 current = 0;
    u64 aux = 0;
    m_api_p->MassStorageStream(MS_QUERY, status, &current, &aux);
    if (status[0] != 0 || status[1] != 1)
        Raise(EXC_ALG_USAGE, 8665, nullptr);
    if (current != position) {
        ose::dbg_print("StdNand::PV_ZP: runnning Seek\n");
        status[0] = 0;
        status[1] = 1;
        current = position;
        aux = 0;
        if (!m_api_p->MassStorageStream(MS_SEEK, status, &current, &aux))
            Raise(EXC_STREAM_SEEK, 8678, nullptr);
    }
    fill = static_cast<int>(kPreload);
    need = 0;
    opOffset = 0;
    if (m_NandAPI_p->ZP_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += static_cast<int>(kPreload);
        need += static_cast<int>(kPreload);
        opOffset += kPreload;
    }
    m_NandAPI_p->SD_MassStorageWaitDone();
    m_NandAPI_p->ZP_MassStorageSetAddrWrapMode(true);
    m_NandAPI_p->ZP_MassStorageSetBRAMAddr(static_cast<u32>(fill));
    return true;
}

bool StdNand::CreatePseudoImagePageInfo(ImagePageInfo& info, int block, int page)
{
    info.beg_data_p = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
    if (info.beg_data_p == nullptr) {
        Raise(EXC_ASSERT, 8609, "assert failed: impi.beg_data_p != NULL");
        info.end_data_p = nullptr;
        return true;
    }
    std::memset(info.beg_data_p, kPseudoFill, m_PageBytes);
    const u64 offset = (static_cast<u64>(static_cast<u32>(block)) * m_PagesPerBlock + static_cast<u32>(page)) *
                       m_PageBytes;
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<u32>(offset));
    info.first_blk = static_cast<u32>(block);
    info.end_data_p = info.beg_data_p + m_PageBytes - 1;
    info.data_offset = static_cast<u32>(offset);
    info.data_offset_hi = static_cast<u32>(offset >> 32);
    info.num_blks = 1;
    info.page_aux0 = 0;
    info.page_aux1 = 1;
    info.page_aux2 = 1;
    info.page_aux3 = 1;
    info.page_aux4 = 0;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = offset;
    return true;
}

// The fill is judged on the pages the scheme handed out for the pseudo
// window (see PV_ZP), not on the window itself: a scheme never writes into
// an image window, so the window always keeps its fill.
void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& info)
{
    if (info.beg_data_p == nullptr)
        return;
    m_api_p->MemFree(info.beg_data_p);
    info.beg_data_p = nullptr;
    info.end_data_p = nullptr;
}

StdNand::ZpPage StdNand::ZP_PageServe(ImagePageInfo& info, u32 block, u32 page, bool probe,
                                       BadBlockMgr::DATA_MODE_E& mode, u8* data[4], u32& words)
{
    words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    if (words != m_PageWords) {
        Raise(EXC_ALG_ERROR, 8890, "ZP des not support  partial page yet\n");
        return ZP_PAGE_UNFIT;
    }
    mode = BadBlockMgr::DATA_MODE_SHARED;
    for (int d = 0; d < 4; ++d)
        data[d] = nullptr;
    m_bb_mgr_p->PageDataGet(block, page, mode, data, info);

    if (mode != BadBlockMgr::DATA_MODE_SHARED && mode != BadBlockMgr::DATA_MODE_PER_DUT) {
        Raise(EXC_ALG_ERROR, 8925, nullptr);
        return ZP_PAGE_UNFIT;
    }
    const bool shared = mode == BadBlockMgr::DATA_MODE_SHARED;
    if (shared && data[0] != nullptr) {
        const u64 windowOffset = (static_cast<u64>(info.data_offset_hi) << 32) | info.data_offset;
        const u64 pageOffset = (static_cast<u64>(block) * m_PagesPerBlock + page) * m_PageBytes;
        // Compared as addresses only: the page's bytes come from the stream.
        const std::uintptr_t expect = reinterpret_cast<std::uintptr_t>(info.beg_data_p) +
                                      static_cast<std::uintptr_t>(pageOffset - windowOffset);
        if (pageOffset < windowOffset || reinterpret_cast<std::uintptr_t>(data[0]) != expect) {
            ose::dbg_print("This special BBM might can't run with ZP\n");
            Raise(EXC_ALG_ERROR, 8913, "buf_p != data_pp[0]");
            return ZP_PAGE_UNFIT;
        }
        return ZP_PAGE_STREAM;
    }
    if (!probe)
        return shared ? ZP_PAGE_NONE : ZP_PAGE_PER_DUT;

    // The same page asked for with a pseudo window.
    ImagePageInfo pseudo{};
    CreatePseudoImagePageInfo(pseudo, static_cast<int>(block), static_cast<int>(page));
    if (pseudo.beg_data_p == nullptr)
        return ZP_PAGE_UNFIT;  // the page could not be probed
    BadBlockMgr::DATA_MODE_E mode2 = mode;
    u8* data2[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, page, mode2, data2, pseudo);
    ZpPage kind = shared ? ZP_PAGE_NONE : ZP_PAGE_PER_DUT;
    if (shared) {
        // A page left out whatever the window holds is left out here too;
        // one the scheme gives from a window that holds other bytes was left
        // out for what the window holds.
        if (mode2 != BadBlockMgr::DATA_MODE_SHARED || data2[0] != nullptr) {
            ose::dbg_print("This special BBM might can't run with ZP\n");
            Raise(EXC_ALG_ERROR, 8913, "buf_p != data_pp[0]");
            kind = ZP_PAGE_UNFIT;
        }
    } else {
        const u32 k = ProbeBytes(m_PageBytes);
        bool head = false;
        bool tail = false;
        for (const u8* d2 : data2) {
            if (d2 == nullptr)
                continue;
            head |= StillFill(d2, k);
            tail |= StillFill(d2 + m_PageBytes - k, k);
        }
        if (head)
            Raise(EXC_ALG_USAGE, 8642, "ZP not compatible with this BBM\n");
        if (tail)
            Raise(EXC_ALG_USAGE, 8651, nullptr);
        if (head || tail)
            kind = ZP_PAGE_UNFIT;
    }
    DestroyPseudoImagePageInfo(pseudo);
    return kind;
}

bool StdNand::ZP_BlockServed(u32 block, u32* dieblk, u32* die)
{
    if (!m_api_p->BlockSelectGet(BLOCK_LIST_PROGRAM, static_cast<u32>(block + m_HostBlockOffset)))
        return false;
    u32 phys[4] = {block, block, block, block};
    BlockNumTranslate(block, phys, dieblk, die);
    const u32 active = ActiveDUTMaskGet() & 0xF;
    for (int d = 0; d < 4; ++d)
        if ((active & (1u << d)) != 0 && dieblk[d] != NO_DIE)
            return true;
    return false;
}

bool StdNand::ZP_RangeServable(ImagePageInfo& info, u32 first, u32 end)
{
    for (u32 block = first; block < end; ++block) {
        u32 dieblk[4];
        u32 die[4];
        if (!ZP_BlockServed(block, dieblk, die))
            continue;
        for (u32 p = 0; p < m_PagesPerBlock; ++p) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* data[4];
            u32 words = 0;
            if (ZP_PageServe(info, block, p, true, mode, data, words) != ZP_PAGE_UNFIT)
                continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "Streaming refused: the scheme's block %d page %d cannot come from the stream\n",
                          static_cast<int>(block), static_cast<int>(p));
            Post(line);
            return false;
        }
    }
    return true;
}

u32 StdNand::PV_ZP(ImagePageInfo& info, DEV_OP_E op)
{
    u32 failCode;
    const char* label;
    if (op == PROGRAM) {
        failCode = ALG_PROGRAM_FAIL;
        label = "Program";
    } else if (op == VERIFY) {
        failCode = ALG_VERIFY_FAIL;
        label = "Verify ";
    } else {
        Raise(EXC_ASSERT, 8754, nullptr);
        return ALG_FAIL;
    }
    NANDHardwareAPI* api = m_NandAPI_p;

    const u32* hostOp = m_api_p->CurrentOpGet();
    const u32 limit = (hostOp != nullptr && *hostOp == kOpReadRangeVerify) ? m_bb_mgr_p->NumBlocksReadGet()
                                                                            : m_bb_mgr_p->NumBlocksProgGet();
    const u64 reqEnd64 = static_cast<u64>(info.first_blk) + info.num_blks;
    const u32 reqEnd = reqEnd64 < 0xFFFFFFFFu ? static_cast<u32>(reqEnd64) : 0xFFFFFFFFu;
    const u32 end = reqEnd < limit ? reqEnd : limit;
    dbgprintf("StdNand::PV_ZP runs blk %d to %d\n", static_cast<int>(info.first_blk), static_cast<int>(end - 1));

    const u64 windowOffset = (static_cast<u64>(info.data_offset_hi) << 32) | info.data_offset;
    const u64 start = info.stream_pos != STREAM_POS_NONE ? info.stream_pos : windowOffset;
    const bool firstPass = start != m_LastStreamPos;

    int fill = 0;
    int need = 0;
    int other = 0;
    u32 opOffset = 0;
    u32 loads = 0;
    ZP_Seek(start, fill, need, other, opOffset);
    // Stream position up to which the loader is known to be done: a page
    // starts (or is copied out) only when its last byte is below it.
    int done = 0;
    auto topUp = [&](u16 line, const char* msg) {
        if (fill >= need)
            return;
        const int n = (need - fill + static_cast<int>(kSector) - 1) / static_cast<int>(kSector);
        if (n <= 0) {
            Raise(EXC_ASSERT, line, msg);
            return;
        }
        api->SD_MassStorageWaitDone();
        done = fill;
        api->SD_MassStorageLoad(n);
        fill += static_cast<int>(kSector) * n;
        loads += static_cast<u32>(n);
    };
    auto loaded = [&](u32 offset) {
        if (done < static_cast<int>(offset + m_PageBytes)) {
            api->SD_MassStorageWaitDone();
            done = fill;
        }
    };
    (void)other;

    u32 result = 0;
    if (ResetDevice() != 0)
        result = failCode;
    CELow();
    if (result == 0 && m_api_p->SysEvtChk() != 0)
        result = ALG_STOPPED;
    if (end > info.first_blk)
        dbgprintf("StdNand::%s_ZP() blk %d to %d\n", label, static_cast<int>(info.first_blk),
                  static_cast<int>(end - 1));
    api->SM_Clear();

    // Reports the DUTs of `m` for page `page` of `block`; the host's answer
    // to stop ends the operation.
    auto report = [&](u32 block, u32 page, u8 duts, const char* what) {
        dbgprintf(what, static_cast<int>(block), static_cast<int>(page));
        const u32 answer = m_api_p->SocketFailReport(op, duts, DeviceAddrCompute(block, page), 0);
        if ((answer & 0xFF) == 0 && result == 0)
            result = failCode;
    };
    // Evaluates the machine's result of the page it ran last.
    auto collect = [&](u32 block, u32 page, const char* what) {
        u16 m = api->SM_VerData_GetResult();
        if (m == 0)
            return;
        if (op == VERIFY)
            m = ProcessVerifyBitFail(block, page, m, nullptr);
        const u8 duts = DutsOf(m);
        if (duts != 0)
            report(block, page, duts, what);
    };

    u64 pagesDone = 0;  // stream pages consumed since the seek
    // Consumes the next stream page without running it: loaded one page
    // ahead within its block as in the page loop and, on a first pass, read
    // out through the page RAM as the drain does.
    auto consume = [&](u32 page, bool copyOut, u16 lineFirst, u16 lineNext, const char* msg) {
        int want = static_cast<int>(opOffset + m_PageBytes);
        if (page + 1 < m_PagesPerBlock)
            want += static_cast<int>(m_PageBytes);
        if (need < want)
            need = want;
        topUp(page == 0 ? lineFirst : lineNext, msg);
        if (copyOut) {
            loaded(opOffset);
            api->ZP_CopyBRAMBuffer(info.beg_data_p, m_PageBytes, opOffset, true);
        }
        opOffset += m_PageBytes;
        ++pagesDone;
    };

    // Nothing is programmed or compared unless every page can be served.
    if (result == 0 && !ZP_RangeServable(info, info.first_blk, end))
        result = failCode;

    u32 block = info.first_blk;
    for (; block < end && result == 0; ++block) {
        if (m_api_p->SysEvtChk() != 0) {
            result = ALG_STOPPED;
            break;
        }
        const u64 blockEnd = static_cast<u64>(block - info.first_blk + 1) * m_PagesPerBlock;
        u32 dieblk[4];
        u32 die[4];
        if (ZP_BlockServed(block, dieblk, die)) {
            u32 skip = 0;
            if (op == VERIFY) {
                const u32 sector = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
                m_ErrBitsAllowedPerPage = m_ErrBitsAllowed < sector ? m_ErrBitsAllowed : sector;
                const int budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block));
                for (int& left : m_ErrBitsLeftInBlock)
                    left = budget;
                if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(block)) != 0)
                    skip = m_SpareWords;
            }
            m_ChipECCState = QueryExpOnChipECCState(static_cast<int>(block));

            for (u32 j = 0; j < NumDies() && result == 0; ++j) {
                if (!CheckDieExist(j, die) || !SwitchToDie(j, die))
                    continue;
                const bool mode = true;
                GangRead();
                api->SM_SetSwitchMask(2, 0);
                platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
                bool second = false;
                need += static_cast<int>(m_PageBytes);
                topUp(8842, "assert failed: nNumPages_MS > 0");

                bool pending = false;  // the machine ran page - 1 of this block
                u32 p = 0;
                for (; p < m_PagesPerBlock && result == 0; ++p) {
                    if (p + 1 < m_PagesPerBlock) {
                        need += static_cast<int>(m_PageBytes);
                        topUp(8878, "assert failed: nNumPages_MS > 0");
                    }
                    BadBlockMgr::DATA_MODE_E dm = BadBlockMgr::DATA_MODE_SHARED;
                    u8* data[4];
                    u32 words = 0;
                    const ZpPage kind = ZP_PageServe(info, block, p, false, dm, data, words);
                    if (kind == ZP_PAGE_UNFIT && result == 0)
                        result = failCode;
                    const u32 n = words > skip ? words - skip : 0;

                    u32 cycles[5] = {0, 0, 0, 0, 0};
                    GenerateDevAddr(dieblk, p, cycles);
                    api->SM_SetNandAddr(cycles, second);

                    if (pending) {
                        pending = false;
                        collect(block, p - 1, "Prog/Verify fail @ blk %d, page %d\n");
                    }

                    // A page starts only while the operation goes on.
                    if (result == 0 && kind == ZP_PAGE_STREAM) {
                        // The page's last sectors may still be on their way.
                        loaded(opOffset);
                        api->ZP_StartOp(op, n, opOffset, mode, firstPass, second);
                        pending = true;
                    } else if (result == 0 && kind == ZP_PAGE_NONE) {
                        // On no DUT: the page only passes through the RAM.
                        if (firstPass) {
                            loaded(opOffset);
                            api->ZP_CopyBRAMBuffer(info.beg_data_p, m_PageBytes, opOffset, true);
                        }
                    } else if (result == 0 && kind == ZP_PAGE_PER_DUT) {
                        api->SM_ResetSwitchMask();
                        const u8 life = CheckDutlife(dm, data) & 0x0F;
                        const bool narrow = life != 0x0F;
                        if (life != 0 && (!narrow || SetDutsState(life))) {
                            if (op == PROGRAM) {
                                if (BlkAddSet(0x80, false, block, dieblk, p, m_devparms_p->ProgBusyCount, false) ==
                                    0) {
                                    PageProgramSet(data, n);
                                    CmdWrite(0x10);
                                    BusyDelay(10);
                                    BusyWait(static_cast<int>(m_devparms_p->ProgBusyCount), PROGRAM,
                                             static_cast<int>(DeviceAddrCompute(block, p)), true);
                                    // The page's status is judged too: a failed
                                    // program must not pass.
                                    CompareSet(static_cast<u16>(m_ReadyBitMask | 0x80),
                                               static_cast<u16>(~(m_ReadyBitMask | 0x81)));
                                    const u8 duts = DutsOf(ProgStatusPoll());
                                    if (duts != 0)
                                        report(block, p, duts, "Prog/Verify fail @ blk %d, page %d\n");
                                }
                            } else if (ReadPageSetup(block, dieblk, p, true, false) != 0) {
                                result = ALG_FAIL;
                            } else {
                                const u32 r = PageVerifySet(block, p, data, n);
                                if (result == 0)
                                    result = r;
                            }
                            platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
                        }
                        if (narrow)
                            SetDutsState(0xFF);
                        if (result != ALG_FAIL)
                            api->SM_SetSwitchMask(2, 0);
                    }
                    opOffset += m_PageBytes;
                    ++pagesDone;
                    second = !second;
                }
                if (pending && result == 0)
                    collect(block, m_PagesPerBlock - 1, "Final Prog/Verify fail @ blk %d, page %d\n");
                api->SM_ResetSwitchMask();
                if (p < m_PagesPerBlock || result != 0)
                    break;
            }
        }
        // A block the stream does not serve (or whose DUTs are all off the
        // gang): its pages are consumed.
        if (result == 0)
            while (pagesDone < blockEnd)
                consume(static_cast<u32>(pagesDone % m_PagesPerBlock), firstPass, 9068, 9084,
                        "assert failed: nNumPages_MS>0");
    }

    // The first pass consumes what is left of its range, page by page from
    // where the stream stopped.
    const u64 rangePages = reqEnd64 > info.first_blk ? (reqEnd64 - info.first_blk) * m_PagesPerBlock : 0;
    if (firstPass && pagesDone < rangePages) {
        const u32 at = info.first_blk + static_cast<u32>(pagesDone / m_PagesPerBlock);
        dbgprintf("StdNand::%s_ZP() blk %d to %d - Calc CRC\n", label, static_cast<int>(at),
                  static_cast<int>(reqEnd - 1));
        for (; pagesDone < rangePages;) {
            const u32 page = static_cast<u32>(pagesDone % m_PagesPerBlock);
            consume(page, true, 9068, 9084, "assert failed: nNumPages_MS>0");
            if (page + 1 == m_PagesPerBlock && fill != need)
                Raise(EXC_ASSERT, 9099, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }

    api->SD_MassStorageWaitDone();
    api->ZP_MassStorageSetAddrWrapMode(false);
    api->SD_MassStorageSetNumPages(16);
    api->SM_ResetSwitchMask();
    m_LastStreamPos = start;
    if (loads > 0) {
        u32 status[2] = {0, 1};
        u64 pos = start + static_cast<u64>(kSector) * loads;
        u64 aux = 0;
        m_api_p->MassStorageStream(MS_POSITION, status, &pos, &aux);
    }
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice() != 0)
        result = failCode;
    return result;
}
