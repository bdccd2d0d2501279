// Erase and blank check of the NAND engine.
//
// Erase works on the physical blocks of every die, leaving each DUT's initial
// bad blocks alone (unless the scheme is "None"), or on the logical blocks of
// the image through the scheme. Blank check reads every page of the selected
// logical blocks on all active DUTs and expects all ones, by software through
// the gang port or through the FPGA page state machine; a scheme may name per
// block the DUTs whose copy must be blank.
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../platform/Board.h"
#include "stdnand.h"

namespace {

const u8 CMD_ERASE = 0x60;
const u8 CMD_ERASE_CONFIRM = 0xD0;
const u8 CMD_STATUS = 0x70;

}  // namespace

// The scheme's per-block restriction of a blank check: a one-block window the
// scheme's PageDataGet answers for, whose per-DUT pointers name the DUTs that
// must be blank. The buffer covers the whole window it claims (a scheme may
// look at any page of the block in it).
struct BlankCheckRestriction {
    FlashProgAPI* api = nullptr;
    bool active = false;
    bool narrowed = false;
    u8* buffer = nullptr;
    u32 blockBytes = 0;
    ImagePageInfo info{};

    ~BlankCheckRestriction()
    {
        if (buffer != nullptr)
            api->MemFree(buffer);
    }
};

// --- erase ------------------------------------------------------------------------------

u32 StdNand::Erase()
{
    if (!EngineReady("StdNand::Erase"))
        return ALG_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    if ((m_devparms_p->Flags3 & 0x1) != 0 || m_bb_mgr_p->NeedBBMStyleErase() != 0)
        return EraseUsingBBM();
    return EraseFullDevice();
}

u32 StdNand::EraseBlock(u32 block, u32* dieblk, u32*)
{
    CEHigh();
    CELow();
    if (BlkAddSet(CMD_ERASE, false, block, dieblk, 0, m_read_timeout, true) != 0)
        return ALG_ERASE_FAIL;
    CmdWrite(CMD_ERASE_CONFIRM);
    BusyDelay(10);
    CmdWrite(CMD_STATUS);
    // Ready, not write-protected, fail bit clear.
    const u16 expected = static_cast<u16>(m_ReadyBitMask | 0x80);
    CompareSet(expected, static_cast<u16>(~(m_ReadyBitMask | 0x81)));

    const u32 reads = m_devparms_p->EraseBusyCount > 0 ? m_devparms_p->EraseBusyCount : 1;
    u16 m = 0;
    for (u32 i = 0; i < reads; ++i) {
        m = GangRead();
        if (m == 0)
            break;
        BusyDelay(100);
    }
    if (m != 0) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                  "DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(block), static_cast<int>(dieblk[0]), static_cast<int>(dieblk[1]),
                  static_cast<int>(dieblk[2]), static_cast<int>(dieblk[3]));
        if (!MisCompare(ERASE, static_cast<u8>(m & 0xFF), DeviceAddrCompute(block, 0), expected))
            return ALG_ERASE_FAIL;
    }
    if ((m_devparms_p->Flags2 & 0x8) == 0 && ResetDie() != 0)
        return ALG_ERASE_FAIL;
    return 0;
}

u32 StdNand::EraseFullDevice()
{
    dbgprintf("StdNand::EraseFullDevice()\n");
    const u32 limit = m_bb_mgr_p->NumBlocksProgGet();
    CEHigh();
    u32 result = 0;
    bool stopped = false;

    for (u32 j = 0; j < NumDies() && result == 0 && !stopped; ++j) {
        SwitchToDie(j, nullptr);
        const NandDieInfo& die = m_NandDieInfo_p[j];
        for (u32 block = die.FirstBlock; block <= die.LastBlock && result == 0; ++block) {
            // Blocks outside the scheme's image area are always erased.
            if (block < limit && !m_api_p->BlockSelectGet(0, static_cast<u32>(block + m_HostBlockOffset)))
                continue;
            if (m_api_p->SysEvtChk() != 0) {
                result = ALG_STOPPED;
                stopped = true;
                break;
            }
            // Each DUT's initial bad blocks stay as the factory left them,
            // unless no scheme manages bad blocks.
            u32 disabled = 0;
            if (m_BBHandlingType != 0) {
                for (u32 d = 0; d < 4; ++d) {
                    const u32 socket = GetSocketEnumFromWord(static_cast<u16>(4 - d));
                    if (IsBlockBad(d, block) && m_api_p->SocketStateGet(socket) == SOCKET_STATE_ON) {
                        m_api_p->SocketStateSet(SOCKET_STATE_OFF, socket);
                        disabled |= 1u << d;
                    }
                }
            }
            u32 dieblk[4];
            BlockNumTranslate(block, nullptr, dieblk, nullptr);
            // A failed erase (or a stop answer) on the DUTs that took part
            // fails the operation, whether or not another DUT sat this block
            // out.
            if (EraseBlock(block, dieblk, nullptr) != 0)
                result = ALG_ERASE_FAIL;
            for (u32 d = 0; d < 4; ++d)
                if ((disabled >> d) & 1)
                    m_api_p->SocketStateSet(SOCKET_STATE_ON, GetSocketEnumFromWord(static_cast<u16>(4 - d)));
        }
    }

    if ((m_devparms_p->Flags2 & 0x8) != 0 && ResetDevice() != 0)
        result = ALG_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

u32 StdNand::EraseUsingBBM()
{
    dbgprintf("StdNand::EraseUsingBBM()\n");
    const u32 count = m_bb_mgr_p->NumBlocksProgGet();
    CELow();

    const u32 result =
        ForSelectedBlockDies(0, count, BLOCK_LIST_ERASE, [](u32) {}, [&](u32 block, u32* dieblk, u32* phys) {
            return EraseBlock(block, dieblk, phys) != 0 ? static_cast<u32>(ALG_ERASE_FAIL) : 0u;
        });

    if ((m_devparms_p->Flags2 & 0x8) != 0 && ResetDevice() != 0)
        return ALG_ERASE_FAIL;
    // DUTs the last block's die selection kept out of the gang come back.
    if (m_DutsOffDieMask != 0)
        SwitchToDie(0, nullptr);
    return result;
}

// --- blank check ------------------------------------------------------------------------

u32 StdNand::BlankCheck()
{
    if (!EngineReady("StdNand::BlankCheck"))
        return ALG_BLANKCHECK_FAIL;
    SwitchToDie(0, nullptr);
    u32 result;
    if (SoftwarePathOnly())
        result = BlankCheck_Std();
    else
        result = BlankCheck_SM();
    if (result != 0)
        return result;
    if (m_OtpInfo_p != nullptr) {
        result = BlankCheckOTP();
        if (result != 0)
            return result;
    }
    if (ResetDevice() != 0)
        return ALG_BLANKCHECK_FAIL;
    return ALG_PASS;
}

bool StdNand::BlankRestrictSetUp(BlankCheckRestriction& r, u16 line)
{
    r.api = m_api_p;
    r.active = m_bb_mgr_p->BBMDisturbBlankCheck() != 0;
    if (!r.active)
        return true;
    r.blockBytes = m_PagesPerBlock * m_PageBytes;
    r.buffer = static_cast<u8*>(m_api_p->MemAlloc(r.blockBytes));
    if (r.buffer == nullptr) {
        Raise(EXC_ALG_ERROR, line, "No Enough Memory!");
        return false;
    }
    std::memset(r.buffer, 0xFF, r.blockBytes);
    std::memset(&r.info, 0, sizeof r.info);
    r.info.stream_pos = ~static_cast<u64>(0);
    r.info.num_blks = 1;
    r.info.beg_data_p = r.buffer;
    r.info.end_data_p = r.buffer + r.blockBytes - 1;
    return true;
}

bool StdNand::BlankRestrictBlock(BlankCheckRestriction& r, u32 block)
{
    r.narrowed = false;
    if (!r.active)
        return true;
    const u64 offset = static_cast<u64>(block) * r.blockBytes;
    r.info.first_blk = block;
    r.info.data_offset = static_cast<u32>(offset);
    r.info.data_offset_hi = static_cast<u32>(offset >> 32);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
    u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(block, 0, mode, data, r.info);
    const u8 life = CheckDutlife(mode, data) & 0x0F;
    if (life == 0)
        return false;
    if (life == 0x0F)
        return true;
    if (!SetDutsState(life)) {
        SetDutsState(0xFF);
        return false;
    }
    r.narrowed = true;
    return true;
}

void StdNand::BlankRestrictBlockEnd(BlankCheckRestriction& r)
{
    if (r.narrowed)
        SetDutsState(0xFF);
    r.narrowed = false;
}

u32 StdNand::BlankCheck_Std()
{
    dbgprintf("StdNand::BlankCheck_Std()\n");
    BlankCheckRestriction restriction;
    if (!BlankRestrictSetUp(restriction, 6675))
        return ALG_BLANKCHECK_FAIL;  // without the window no block could be judged
    const u32 count = m_bb_mgr_p->NumBlocksProgGet();
    const u32 words = m_MainWords + m_SpareWords;
    SwitchToDie(0, nullptr);
    CELow();

    u32 result = ForSelectedBlocks(0, count, BLOCK_LIST_PROGRAM, [&](u32 block) -> u32 {
        if (!BlankRestrictBlock(restriction, block))
            return 0;
        const u32 r = ForBlockDies(block, [] {}, [&](u32* dieblk, u32*) -> u32 {
            for (u32 p = 0; p < m_PagesPerBlock; ++p) {
                if (ReadPageSetup(block, dieblk, p, false, false) != 0)
                    return ALG_BLANKCHECK_FAIL;
                CompareSet(0xFFFF, m_DefBBMarkCompMask);
                for (u32 w = 0; w < words; ++w) {
                    const u16 m = GangRead();
                    if (m != 0 && !MisCompare(BLANKCHECK, static_cast<u8>(m & 0xFF), DeviceAddrCompute(block, p) + w,
                                              0xFFFF))
                        return ALG_BLANKCHECK_FAIL;
                }
            }
            return 0;
        });
        BlankRestrictBlockEnd(restriction);
        return r;
    });

    if (ResetDevice() != 0)
        result = ALG_BLANKCHECK_FAIL;
    return result;
}

u32 StdNand::BlankCheck_SM()
{
    dbgprintf("StdNand::BlankCheck_SM()\n");
    const u32 count = m_bb_mgr_p->NumBlocksProgGet();
    BlankCheckRestriction restriction;
    if (!BlankRestrictSetUp(restriction, 6855))
        return ALG_BLANKCHECK_FAIL;
    // "Verify Level" on this path means: the first m_PagesPerBlock /
    // m_VerifyStep pages of every block are checked (not every n-th page).
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    if (pages != m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));
    const u32 bytes = (m_MainWords + m_SpareWords) * (m_DataWidth / 8);

    u32 result = ResetDevice() != 0 ? static_cast<u32>(ALG_BLANKCHECK_FAIL) : 0u;
    if (m_api_p->SysEvtChk() != 0)
        result = ALG_STOPPED;
    if (result == 0) {
        SM_CompareSetUp();

        // The all-ones page goes into the first page RAM once.
        u8* ones = static_cast<u8*>(m_api_p->MemAlloc(bytes + 10));
        if (ones == nullptr) {
            dbgprintf("StdNand::BlankCheck_SM(): no memory for the blank page\n");
            result = ALG_BLANKCHECK_FAIL;
        } else {
            std::memset(ones, 0xFF, bytes + 10);
            m_NandAPI_p->CopyData2BRAM(ones, false, bytes);
            m_api_p->MemFree(ones);
        }
        SM_CompareSetUp();
    }

    // The program list as the program paths and the software blank check
    // ask it.
    if (result == 0)
        result = ForSelectedBlocks(0, count, BLOCK_LIST_PROGRAM, [&](u32 block) -> u32 {
            if (!BlankRestrictBlock(restriction, block))
                return 0;
            const u32 r = ForBlockDies(block, [] {}, [&](u32* dieblk, u32*) -> u32 {
                for (u32 p = 0; p < pages; ++p) {
                    u32 cycles[5] = {0, 0, 0, 0, 0};
                    GenerateDevAddr(dieblk, p, cycles);
                    m_NandAPI_p->SM_SetNandAddr(cycles, false);
                    m_NandAPI_p->SM_DataCompareBuff8(m_MainWords + m_SpareWords, false, true);
                    const u8 m = m_NandAPI_p->SM_VerData_GetResult();
                    if (m == 0)
                        continue;
                    dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(p));
                    const u8 duts = static_cast<u8>((m | (m >> 4)) & 0x0F);
                    if (!MisCompare(BLANKCHECK, duts, DeviceAddrCompute(block, p), 0xFFFF))
                        return ALG_BLANKCHECK_FAIL;
                }
                return 0;
            });
            BlankRestrictBlockEnd(restriction);
            return r;
        });

    m_NandAPI_p->SM_ResetSwitchMask();
    if (ResetDevice() != 0)
        result = ALG_BLANKCHECK_FAIL;
    return result;
}
