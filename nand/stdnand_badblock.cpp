// Initial bad-block discovery, mark pages, marking and filling of bad blocks,
// and the special bad-block marks in image data.
#include <cstdio>
#include <cstring>
#include <optional>

#include "../bbm/BBMarkPattern.h"
#include "../frame/LM_Phapi.h"
#include "../platform/Board.h"
#include "../platform/Ose.h"
#include "stdnand.h"

namespace {

// Finds the blocks that carry bad-block marks on up to four NAND devices read in parallel, and
// writes marks or zero fills into blocks. BadBlockMemUpdate drives the scan: it runs a table or
// page-check scan that feeds m_bb_mgr_p, or falls through to FactoryMarkScan, and leaves one byte
// per block in which bit d stands for DUT d. The scans compare in hardware: CompareSet loads the
// expected word and a don't-care mask, and a set bit from GangRead means that this DUT differed.
// Those compare registers are shared state, so code that changes them puts the defaults back.
// WriteNewBadBlocks works from the lists of newly found blocks, while FillBadBlock and
// MarkBadBlock work from the initial table through IsBlockBad.
const char kFile[] = "..\\stdnand";

const u8 CMD_READ = 0x00;
const u8 CMD_READ_CONFIRM = 0x30;
// Reads the spare area alone on small-page devices, so the column sent with it counts from the
// first spare word. After 00h the column counts from the start of the page instead;
// FactoryMarkScan computes its column to suit.
const u8 CMD_READ_SPARE = 0x50;
const u8 CMD_PROGRAM = 0x80;
const u8 CMD_PROGRAM_CONFIRM = 0x10;
const u8 CMD_ERASE = 0x60;
const u8 CMD_ERASE_CONFIRM = 0xD0;
const u8 CMD_READ_ID = 0x90;
const u8 CMD_RESET = 0xFF;

// Column and row cycles of a page address by address-cycle style.
struct MarkAleStyle {
    u8 columnCycles;
    u8 rowCycles;
};
// Indexed by m_AleStyle, which must be 0 to 7. Styles 2 and 4 share the same cycle counts, as do
// 3, 5, 6 and 7.
const MarkAleStyle kMarkAleStyles[8] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {2, 2}, {2, 3}, {2, 3}, {2, 3}};

// This range test needs the checking codes to keep consecutive values from BBCODE_WORD_ANY to
// BBCODE_BYTE_ALL; a new code has to lie inside that range to be noticed by the pattern walks.
bool IsCheckingCode(u16 code) { return code >= BBCODE_WORD_ANY && code <= BBCODE_BYTE_ALL; }
// Tells ANY from ALL by the lowest bit, so ANY codes must stay odd and ALL codes even. The answer
// has meaning only for a code that IsCheckingCode accepted, since a plain pattern word such as
// 0xFFFF is odd too.
bool IsAnyCode(u16 code) { return (code & 1) != 0; }

// Don't-care mask of the FPGA compare for a checking code.
u16 CompareMaskOf(u16 code)
{
    // A set mask bit leaves that data bit out of the compare: 0x0000 checks the whole word, 0xFF00
    // checks the low byte and 0x00FF the high byte.
    if (code == BBCODE_WORD_ANY || code == BBCODE_WORD_ALL)
        return 0x0000;
    if (code == BBCODE_LOWBYTE_ANY || code == BBCODE_LOWBYTE_ALL)
        return 0xFF00;
    return 0x00FF;
}

// Appends "1, " .. "4, " for the DUTs of mask, DUT 3 first (socket 4 - d).
void AppendSockets(char* line, size_t size, u32 mask)
{
    for (int d = 3; d >= 0; --d) {
        if (mask & (1u << d)) {
            // The text is appended at the current end, so line must already hold a terminated
            // string. Each entry takes three characters plus the terminator, and one that would
            // not fit is dropped. Mask 0x9 gives "1, 4, ": bit 3 is socket 1 and bit 0 is socket
            // 4.
            const size_t at = std::strlen(line);
            if (at + 4 < size)
                std::snprintf(line + at, size - at, "%d, ", 4 - d);
        }
    }
}

}  // namespace

// --- mark pages -----------------------------------------------------------------

int StdNand::GetBBMarkPages(int)
{
    // Zero means not counted yet; the result is then kept, so a later change of Flags3 does not
    // alter it, although GetRealBBMarkPage reads Flags3 afresh. With none of the three bits set
    // there are two mark pages, otherwise one per set bit, so 0x50 gives 2 and 0x70 gives 3.
    if (m_NumBBMarkPages == 0) {
        const u32 bits = m_devparms_p->Flags3 & 0x70;
        if (bits == 0)
            m_NumBBMarkPages = 2;
        else
            m_NumBBMarkPages = ((bits & 0x40) ? 1 : 0) + ((bits & 0x20) ? 1 : 0) + ((bits & 0x10) ? 1 : 0);
    }
    return m_NumBBMarkPages;
}

// Maps a mark index to a page of the block: bit 0x40 selects the first page, 0x20 the last but one
// and 0x10 the last. With 64 pages and bits 0x70, indexes 0, 1, 2 give pages 0, 62, 63; with 0x30,
// indexes 0, 1 give 62, 63. The order of the tests matters, because 0x20 takes whatever index the
// first and last page did not claim. Callers still check the page against m_PagesPerBlock.
int StdNand::GetRealBBMarkPage(int block, int index)
{
    const u32 bits = m_devparms_p->Flags3 & 0x70;
    const int last = static_cast<int>(m_PagesPerBlock) - 1;
    if (bits == 0)
        return index;
    if ((bits & 0x40) && index == 0)
        return 0;
    if ((bits & 0x10) && index == GetBBMarkPages(block) - 1)
        return last;
    if (bits & 0x20)
        return last - 1;
    return index;
}

// --- tables -----------------------------------------------------------------------

bool StdNand::IsBlockBad(u32 dut, u32 block)
{
    if (block >= m_DevBlocks) {
        ExcErrorMsg(EXC_ASSERT, 7707, kFile, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    if (dut > 3 || m_PrimaryBadBlockInfo_p == nullptr)
        return false;
    // The table holds one byte per block with a bit per DUT: a value of 0x05 means the block is
    // bad on DUT 0 and DUT 2 and good on the other two.
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

// Merges the newly found blocks of the active DUTs into info, which needs m_DevBlocks bytes. Bits
// are only added, so marks already there survive and a block listed twice does no harm.
void StdNand::AddNewBadBlocksToTable(u8* info)
{
    if (info == nullptr || m_pNewBadCount == nullptr || m_pNewBadBlocks == nullptr)
        return;
    const u32 active = ActiveDUTMaskGet() & 0xF;
    for (int d = 0; d < 4; ++d) {
        if (!(active & (1u << d)) || m_pNewBadBlocks[d] == nullptr)
            continue;
        for (int i = 0; i < m_pNewBadCount[d]; ++i) {
            const u32 b = m_pNewBadBlocks[d][i];
            // A block past the device has no byte in the table.
            if (b >= m_DevBlocks) {
                dbgprintf("StdNand::AddNewBadBlocksToTable: block %u past the device on DUT%d\n",
                          static_cast<unsigned>(b), d + 1);
                continue;
            }
            info[b] = static_cast<u8>(info[b] | (1u << d));
        }
    }
}

// --- bus steps of the scan ------------------------------------------------------

void StdNand::ReadIDSequence()
{
    // Devices with this flag get a complete read-ID cycle first, and the manufacturer ID goes into
    // the compare data register before the second one. The ID bytes themselves are not read here;
    // ScanIDCheck clocks them out afterwards.
    if (m_devparms_p->Flags3 & 0x2) {
        CmdWrite(CMD_READ_ID);
        m_NandAPI_p->SetALE(true);
        GangWrite(0);
        m_NandAPI_p->SetALE(false);
        platform::BusWrite16(m_pCompareDataReg, m_devparms_p->ManufacturerID);
    }
    CmdWrite(CMD_READ_ID);
    m_NandAPI_p->SetALE(true);
    GangWrite(0);
    m_NandAPI_p->SetALE(false);
}

// Sends the command and the address cycles for one page, with the column shared and the row
// computed per DUT, because the same logical block can sit at a different die block on each
// device. It sends neither a confirm command nor a wait; the caller adds both.
u32 StdNand::MarkReadAddrSet(u8 command, u32* dieblk, u32 page, u32 column)
{
    CmdWrite(command);
    if (m_devparms_p->Flags1 & 0x10000) {
        CEHigh();
        CELow();
    }
    if (m_AleStyle > 7)
        return 0;
    const MarkAleStyle& style = kMarkAleStyles[m_AleStyle];
    u32 row[4];
    // A die block outside the device gets row 0, so that DUT still receives a full set of address
    // cycles along with the others.
    for (int d = 0; d < 4; ++d)
        row[d] = dieblk[d] < m_DevBlocks ? dieblk[d] * m_PagesPerBlock + static_cast<u16>(page) : 0;
    // Column cycles go first, then row cycles, low byte first in both. With style 3, column
    // 0x0800, die block 5, page 1 and 64 pages per block, the row is 321 = 0x141 and the bytes are
    // 00, 08, 41, 01, 00.
    for (u32 c = 0; c < static_cast<u32>(style.columnCycles + style.rowCycles); ++c) {
        u16 bytes[4];
        for (int d = 0; d < 4; ++d) {
            if (c < style.columnCycles)
                bytes[d] = static_cast<u16>((column >> (8 * c)) & 0xFF);
            else
                bytes[d] = static_cast<u16>((row[d] >> (8 * (c - style.columnCycles))) & 0xFF);
        }
        // For devices with this flag the four address bytes of a cycle go out with interrupts
        // locked. The lock lasts for one cycle only, so interrupts can still come in between
        // cycles.
        if (m_devparms_p->Flags1 & 0x100) {
            platform::InterruptLock lock;
            m_NandAPI_p->AddrWriteSet(bytes);
        } else {
            m_NandAPI_p->AddrWriteSet(bytes);
        }
    }
    return 0;
}

// ID check before each block of the scans; false when the host said stop.
bool StdNand::ScanIDCheck(u32 block)
{
    // The first GangRead after the sequence takes the manufacturer ID and the second the device
    // ID, so the two compares must stay in this order with no other read between them. The device
    // ID is read only if all four bits of the first compare were clear, and expected ends up
    // holding the ID that failed.
    ReadIDSequence();
    u16 expected = m_devparms_p->ManufacturerID;
    CompareSet(expected, m_DefBBMarkCompMask);
    u16 m = GangRead() & 0xF;
    if (m == 0) {
        expected = m_devparms_p->DeviceID;
        CompareSet(expected, m_DefBBMarkCompMask);
        m = GangRead() & 0xF;
    }
    // The data pattern goes back to 0xFFFF before the result is looked at, so both the pass and
    // the fail path leave the default compare behind.
    CompareSet(0xFFFF, m_DefBBMarkCompMask);
    if (m == 0)
        return true;
    char line[128];
    std::snprintf(line, sizeof line, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  static_cast<int>(block));
    AppendSockets(line, sizeof line, m);
    Post(line);
    return MisCompare(IDCHECK, static_cast<u8>(m), 0, expected);
}

// --- the style scans ------------------------------------------------------------

void StdNand::TableStyleScan()
{
    // One page buffer per DUT, each of m_PageWords 16-bit words even for 8-bit devices. The ok
    // flag keeps the loop from running without all four, in case Raise returns.
    u16* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    bool ok = true;
    for (int d = 0; d < 4; ++d) {
        bufs[d] = static_cast<u16*>(m_api_p->MemAlloc(m_PageWords * sizeof(u16)));
        ok = ok && bufs[d] != nullptr;
    }
    if (!ok)
        Raise(EXC_ALG_ERROR, 3055, "No enough memory allocated\n");
    const u32 total = m_PagesPerBlock * m_DevBlocks;
    // The number of table pages is asked again on each pass, so the manager may change it while it
    // analyses the pages; the page count of the whole device is the upper bound. Leaving the loop
    // early reports nothing from here: BadBlockMemUpdate learns the outcome from
    // BB_GetBadBlockInfo.
    for (u32 i = 0; ok && i < total && static_cast<int>(i) < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
        int block = 0;
        int page = 0;
        m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(i), block, page);
        // A table page outside the device is not read.
        if (block < 0 || static_cast<u32>(block) >= m_DevBlocks || page < 0 ||
            static_cast<u32>(page) >= m_PagesPerBlock) {
            dbgprintf("BBMARK_TABLE page %d at block %d page %d lies outside the device\n", static_cast<int>(i), block,
                      page);
            break;
        }
        u32 dieblk[4];
        u32 die[4];
        BlockNumTranslate(static_cast<u32>(block), nullptr, dieblk, die);
        SwitchToDie(die[0] == NO_DIE ? 0 : die[0], nullptr);
        if (!m_bSafetyIDCheckOff && !ScanIDCheck(static_cast<u32>(block)))
            break;
        const u32 setup = ReadPageSetup(static_cast<u32>(block), dieblk, static_cast<u32>(page), false, false);
        if (setup == 1) {
            ose::dbg_print("BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                           "m_read_timeout) != 0\n");
            break;
        }
        if (setup != 0) {
            ose::dbg_print("BusyWait(m_read_timeout, READ, addr) != 0\n");
            break;
        }
        for (u32 j = 0; j < m_PageWords; ++j) {
            // The gang read clocks one word out of the devices, and its compare result is not
            // used. The data of each DUT is then picked up from its own read register, so this
            // call has to come before the four register reads.
            GangRead();
            for (int d = 0; d < 4; ++d) {
                u16 w = platform::BusRead16(m_pDutReadReg[d]);
                if (m_DataWidth == 8)
                    w &= 0xFF;
                bufs[d][j] = w;
            }
        }
        if (m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(i), bufs) == 0)
            break;
    }
    for (int d = 0; d < 4; ++d)
        m_api_p->MemFree(bufs[d]);
}

void StdNand::PageCheckStyleScan()
{
    const u32 bytes = m_PageWords * sizeof(u16);
    u16* expected = static_cast<u16*>(m_api_p->MemAlloc(bytes));
    if (expected == nullptr)
        Raise(EXC_ALG_ERROR, 3193, "NO enough memory for pcompdata\n");
    u16* mask = static_cast<u16*>(m_api_p->MemAlloc(bytes));
    if (mask == nullptr)
        Raise(EXC_ALG_ERROR, 3196, "NO enough memory for pcompmask\n");
    u16* results = static_cast<u16*>(m_api_p->MemAlloc(bytes));
    if (results == nullptr)
        Raise(EXC_ALG_ERROR, 3199, "NO enough memory for pcompresult\n");

    bool end = expected == nullptr || mask == nullptr || results == nullptr;
    for (u32 j = 0; !end && j < NumDies(); ++j) {
        SwitchToDie(j, nullptr);
        const NandDieInfo& die = m_NandDieInfo_p[j];
        int markedInLast = 0;
        for (u32 block = die.FirstBlock; !end && block <= die.LastBlock && block < m_DevBlocks; ++block) {
            // On devices with the extra read-ID sequence not after a block
            // whose marks were counted (as in the factory-mark scan).
            if (!m_bSafetyIDCheckOff) {
                if ((m_devparms_p->Flags3 & 0x2) && markedInLast > 0) {
                    markedInLast = 0;
                } else if (!ScanIDCheck(block)) {
                    end = true;
                    break;
                }
            }
            markedInLast = 0;
            u32 dieblk[4];
            BlockNumTranslate(block, nullptr, dieblk, nullptr);
            for (int i = 0; i < static_cast<int>(m_PagesPerBlock) &&
                            i < m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(block));
                 ++i) {
                // Both arrays are refilled before each query because the manager may set just some
                // of the words. An untouched word keeps mask 0xFFFF, which makes all its bits
                // don't-care, so it cannot produce a miscompare.
                for (u32 k = 0; k < m_PageWords; ++k) {
                    expected[k] = 0xFFFF;
                    mask[k] = 0xFFFF;
                }
                int page = 0;
                m_bb_mgr_p->BB_MarkQueryPage(i, static_cast<int>(block), page, expected, mask);
                if (page < 0 || static_cast<u32>(page) >= m_PagesPerBlock)
                    break;
                if (ReadPageSetup(block, dieblk, static_cast<u32>(page), false, false) != 0)
                    break;
                // Words have to be read in sequence from the start of the page, so even masked
                // words are clocked out. Each result holds four bits, one per DUT, with a set bit
                // for a difference.
                for (u32 k = 0; k < m_PageWords; ++k) {
                    CompareSet(expected[k], mask[k]);
                    results[k] = GangRead() & 0xF;
                }
                // The low byte of the answer says that marks were counted, which can spare the
                // next block its ID check. Bits 8 to 11 ask to stop per DUT, and one such bit for
                // an active DUT ends the whole scan. A bad page number or a failed page set-up
                // above ends just this block.
                const u32 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(i, static_cast<int>(block), results);
                if ((r & 0xFF) != 0)
                    ++markedInLast;
                if ((r >> 8) & ActiveDUTMaskGet() & 0xF) {
                    end = true;
                    break;
                }
            }
        }
        SetDutsState(0xFF);
    }
    CompareSet(0xFFFF, m_DefBBMarkCompMask);
    m_api_p->MemFree(expected);
    m_api_p->MemFree(mask);
    m_api_p->MemFree(results);
}

// --- the factory-mark scan ------------------------------------------------------

int StdNand::FactoryMarkScan(u8* info, u32 byteOrderFlag, bool* waitFailed)
{
    // Either flag bit selects the large-page read: 00h, address, 30h, with the column counted from
    // the start of the page. Otherwise 50h is used and the column counts from the first spare
    // word. With 2048 main words and mark offset 0, the column is 2048 in the first case and 0 in
    // the second.
    const bool twoPhase = (m_devparms_p->Flags1 & 0x11) != 0;
    u16* pattern = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark())
        pattern = m_bb_mgr_p->GetSpecialBBmark();
    else if (m_DataWidth == 16 && m_MainWords < 1024)
        pattern = default_BBmark_16bitsmallpage;
    // A pattern counts its positions from the first spare word, as the image
    // check does; the single mark word lies at the mark offset.
    const u32 spareWord = pattern != nullptr ? 0 : m_BadBlkmarkOffset;
    if (spareWord >= m_SpareWords) {
        char line[96];
        std::snprintf(line, sizeof line, "Bad block mark position %d lies past the spare area",
                      static_cast<int>(spareWord));
        Raise(EXC_PARAM_RANGE, 3340, line);
        return 1;
    }
    const u32 column = spareWord + (twoPhase ? m_MainWords : 0);

    u16 markMask = m_BBMarkCompMask;
    // With 8-bit marking on a 16-bit device one byte of the word is compared: the low byte when
    // the flag is set, the high byte when it is clear. CheckImageBadBlkmark picks the same half,
    // as the low byte is the second byte of a word in the image buffer.
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        markMask = (byteOrderFlag & 0xFF) ? 0xFF00 : 0x00FF;

    u8* zeros = nullptr;
    // The zero page is optional. Without the setting, or when the allocation fails, zeros stays
    // null and the scan still runs but programs nothing.
    if (m_bFill00InitialBB) {
        zeros = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
        if (zeros != nullptr)
            std::memset(zeros, 0, m_PageBytes);
    }

    const int markPages = GetBBMarkPages(0);
    CELow();
    int result = 0;
    bool stop = false;
    for (u32 j = 0; j < NumDies() && !stop; ++j) {
        SwitchToDie(j, nullptr);
        const NandDieInfo& die = m_NandDieInfo_p[j];
        int markedInLast = 0;
        for (u32 block = die.FirstBlock; block <= die.LastBlock && block < m_DevBlocks; ++block) {
            // a. ID check (on devices with the extra read-ID sequence not
            // after a block whose marks were counted).
            if (!m_bSafetyIDCheckOff) {
                if ((m_devparms_p->Flags3 & 0x2) && markedInLast > 0) {
                    markedInLast = 0;
                } else if (!ScanIDCheck(block)) {
                    result = 1;
                    stop = true;
                    break;
                }
            }
            markedInLast = 0;
            // b. die blocks
            u32 dieblk[4];
            BlockNumTranslate(block, nullptr, dieblk, nullptr);
            // c. the mark pages
            u16 g = 0;
            for (int i = 0; i < markPages; ++i) {
                const int page = GetRealBBMarkPage(static_cast<int>(block), i);
                if (page < 0 || static_cast<u32>(page) >= m_PagesPerBlock)
                    continue;
                // Devices with this flag get a chip-enable toggle and a reset before each mark
                // page is read. A reset that times out ends the scan at once, unlike a read
                // timeout, which gives up only the current block.
                if (m_devparms_p->Flags2 & 0x40) {
                    CEHigh();
                    CELow();
                    CmdWrite(CMD_RESET);
                    if (BusyWait(static_cast<int>(m_ResetTimeout), READ, 0, true)) {
                        m_api_p->MemFree(zeros);
                        return 1;
                    }
                }
                MarkReadAddrSet(twoPhase ? CMD_READ : CMD_READ_SPARE, dieblk, static_cast<u32>(page), column);
                if (twoPhase)
                    CmdWrite(CMD_READ_CONFIRM);
                // After a read timeout the remaining mark pages of this block are skipped and the
                // scan goes on with the next block. The block keeps what its earlier pages showed,
                // and waitFailed makes BadBlockMemUpdate return 1 in the end.
                if (BusyWait(static_cast<int>(m_read_timeout), READ,
                             static_cast<int>(DeviceAddrCompute(block, static_cast<u32>(page))), true)) {
                    *waitFailed = true;
                    break;
                }
                // The read command is sent again after the wait and before any data is clocked
                // out. A NAND device that was asked for its status goes on putting out status
                // until it gets a read command.
                if (twoPhase) {
                    CmdWrite(CMD_READ);
                    if (m_devparms_p->Flags1 & 0x10)
                        CmdWrite(CMD_READ_CONFIRM);
                } else {
                    CmdWrite(CMD_READ_SPARE);
                }

                // An unmarked word reads 0xFFFF, so a zero in any unmasked bit counts as a mark.
                // With a pattern, SpecialBBmarkCompare sets the mask anew for each checking code
                // and restores this one, after which the default mask is put back here.
                CompareSet(0xFFFF, markMask);
                u16 c;
                if (pattern != nullptr)
                    c = SpecialBBmarkCompare(pattern);
                else
                    c = GangRead() & 0xF;
                platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);

                for (int d = 0; d < 4; ++d) {
                    if (!(c & (1u << d)))
                        continue;
                    u16 w = platform::BusRead16(m_pDutReadReg[d]);
                    if (m_DataWidth == 8)
                        w &= 0xFF;
                    // A mark of plain zero is not logged; only other values are, since the exact
                    // word then tells something. The logging does not affect the result.
                    if (w != 0)
                        dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                  static_cast<unsigned>(w), static_cast<int>(block), page, d + 1);
                }
                if (c != 0)
                    ++markedInLast;
                // The pages are combined with OR, so one marked page is enough to make the block
                // bad on that DUT. If page 0 gives 0x1 and page 1 gives 0x4, the block is stored
                // as 0x5.
                g = static_cast<u16>(g | c);
            }
            // d. zeros into the mark pages of the DUTs that have the block bad
            if (zeros != nullptr && g != 0) {
                for (int d = 0; d < 4; ++d) {
                    if (!(g & (1u << d)))
                        continue;
                    for (int i = 0; i < markPages; ++i) {
                        const int page = GetRealBBMarkPage(static_cast<int>(block), i);
                        if (page >= 0 && static_cast<u32>(page) < m_PagesPerBlock)
                            PageProgramDut(d, block, dieblk, static_cast<u32>(page), zeros, m_PageWords);
                    }
                }
            }
            // e.
            info[block] = static_cast<u8>(g);
        }
        SetDutsState(0xFF);
    }
    m_api_p->MemFree(zeros);
    return result;
}

// Fills info, which needs m_DevBlocks bytes, and returns 0 on success or 1 on failure. Monitoring
// is off during the scan, so each return after that point has to go through finish, which restores
// the default compare mask and turns monitoring on again.
int StdNand::BadBlockMemUpdate(u8* info)
{
    if (info == nullptr || m_bb_mgr_p == nullptr || m_NandAPI_p == nullptr || m_api_p == nullptr)
        return 1;

    // 1.
    const u32 byteOrderFlag = m_api_p->ConfigFlagGet(8);
    m_api_p->MonitorEnable(false);
    BusyDelay(5000);
    auto finish = [this](int rc) {
        platform::BusWrite16(m_pCompareMaskReg, m_DefBBMarkCompMask);
        m_api_p->MonitorEnable(true);
        return rc;
    };
    if (ResetDevice() != 0)
        return finish(1);
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    // The factory scan runs when detection is 0, when the style is BBMARK_DEFAULT, or when a style
    // scan gave no usable table and detection is above 1. With detection 1, a failed style scan is
    // reported as a miscompare and ends the update.
    bool factoryScan = true;
    if (m_BadBlockDetection != 0) {
        // 2., 3.
        CELow();
        if (m_BBMarkStyle == BBMARK_TABLE)
            TableStyleScan();
        else if (m_BBMarkStyle == BBMARK_PAGECHECK)
            PageCheckStyleScan();

        // 4.
        if (m_BBMarkStyle != BBMARK_DEFAULT) {
            // The active mask is fetched after the style scan because DUTs can drop out while it
            // runs; with none left there is nothing to ask the manager for.
            const u32 active = ActiveDUTMaskGet() & 0xF;
            if (active == 0) {
                ose::dbg_print("No active sockets left!\n");
                return finish(1);
            }
            if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
                ose::dbg_print("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                factoryScan = false;
            } else if (m_BadBlockDetection > 1) {
                Post("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice() != 0)
                    return finish(1);
            } else {
                Post("BB mark style As error met\n");
                MisCompare(BADBLOCK, static_cast<u8>(active), 0, 0);
                return finish(1);
            }
        }
    }

    // 5.
    bool waitFailed = false;
    int result = 0;
    if (factoryScan)
        result = FactoryMarkScan(info, byteOrderFlag, &waitFailed);

    // 6.
    if (ResetDevice() != 0)
        result = 1;
    if (waitFailed)
        result = 1;
    return finish(result);
}

// --- marks in the spare area ------------------------------------------------------

u16 StdNand::SpecialBBmarkCompare(u16* pattern)
{
    if (pattern == nullptr)
        return 0;
    // The caller's mask is saved because each checking code loads its own. At the end it is
    // written back and the data register is set to 0xFFFF, which also removes a special flag
    // value.
    const u16 savedMask = platform::BusRead16(m_pCompareMaskReg);
    bool flagMode = false;
    u32 v = 0;
    if (Setting("Bad Block Flag Type", &v) && v != 0) {
        if (Setting("Special BB flag", &v)) {
            platform::BusWrite16(m_pCompareDataReg, static_cast<u16>(v));
            flagMode = true;
        } else {
            Raise(EXC_ALG_USAGE, 7543, "Cannot find Special BB mark");
        }
    }
    u32 socketsOn = 0;
    if (flagMode)
        for (int d = 0; d < 4; ++d)
            if (m_api_p->SocketStateGet(static_cast<u32>(4 - d)) == SOCKET_STATE_ON)
                socketsOn |= 1u << d;

    auto readWord = [&](u16 code) -> u16 {
        if (IsCheckingCode(code))
            platform::BusWrite16(m_pCompareMaskReg, CompareMaskOf(code));
        u16 m = GangRead() & 0xF;
        // In flag mode the compare data is the mark itself, so a match means bad and the
        // miscompare bits are inverted: 0xE from GangRead becomes 0x1, which marks DUT 0.
        if (flagMode)
            m = static_cast<u16>(~m & 0xF);
        return m;
    };

    // The walk never reads past the spare area, whatever the list holds.
    const u32 positions = m_SpareWords;
    u32 k = 0;
    u16 result = 0;
    // Words ahead of the first checking code are read and thrown away, as leaving them out would
    // shift the following compares to the wrong spare positions.
    while (k < positions && pattern[k] != BBCODE_END && !IsCheckingCode(pattern[k])) {
        readWord(pattern[k]);
        ++k;
    }
    if (k < positions && IsCheckingCode(pattern[k])) {
        const u16 first = pattern[k];
        result = readWord(first);
        // A DUT whose socket is off is never marked by the flag compare.
        if (flagMode)
            result = static_cast<u16>(result & socketsOn);
        ++k;
        // The first checking code sets the starting value. If it is an ANY code and no DUT failed
        // it, one good position settles the page as unmarked and the rest need not be read.
        if (!(IsAnyCode(first) && result == 0)) {
            for (; k < positions && pattern[k] != BBCODE_END; ++k) {
                const u16 code = pattern[k];
                if (IsCheckingCode(code)) {
                    const u16 m = readWord(code);
                    // An ANY code keeps a DUT marked only if this position failed too, an ALL code
                    // marks it if this position failed. With 0x3 so far and 0x6 now, ANY gives 0x2
                    // and ALL gives 0x7.
                    result = IsAnyCode(code) ? static_cast<u16>(result & m) : static_cast<u16>(result | m);
                } else {
                    readWord(code);
                }
                if (flagMode)
                    result = static_cast<u16>(result & socketsOn);
                if (IsCheckingCode(code) && IsAnyCode(code) && result == 0)
                    break;
            }
        }
    }
    platform::BusWrite16(m_pCompareMaskReg, savedMask);
    platform::BusWrite16(m_pCompareDataReg, 0xFFFF);
    return result;
}

void StdNand::CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 block, u32 page,
                                   u16* pattern)
{
    if (m_bProgramPassed || words <= m_MainWords || data == nullptr)
        return;
    const u32 wordBytes = m_DataWidth / 8;
    if (wordBytes == 0)
        return;
    // Offsets into the buffer are in bytes, while the device geometry is in words. For an 8-bit
    // device with 2048 main words the spare area starts at byte 2048, and a call with 2112 words
    // on a page of that size leaves 64 spare words to check.
    const u32 spareStart = m_MainWords * wordBytes;
    // Spare words the buffer holds (never more than the page has).
    const u32 spareWords = (words < m_PageWords ? words : m_PageWords) - m_MainWords;
    const bool perDut = mode == BadBlockMgr::DATA_MODE_PER_DUT;
    char line[160];

    // When the data is not per DUT, the loop runs once and checks data[3] alone. Null buffers are
    // passed over.
    for (int d = perDut ? 0 : 3; d < 4; ++d) {
        const u8* buf = data[d];
        if (buf == nullptr)
            continue;
        const u8* spare = buf + spareStart;
        if (pattern != nullptr) {
            int decided = 0;  // 1 good, -1 bad
            bool metAll = false;
            u32 k = 0;
            for (; k < spareWords && pattern[k] != BBCODE_END; ++k) {
                const u16 code = pattern[k];
                if (!IsCheckingCode(code))
                    continue;
                // The buffer allows direct access, so words without a checking code are stepped
                // over without being read, unlike in the device walk. The first byte of a 16-bit
                // word is its high half, hence w[1] for the low-byte codes.
                const u8* w = spare + k * wordBytes;
                bool pass;
                if (wordBytes == 1)
                    pass = w[0] == 0xFF;
                else if (code == BBCODE_WORD_ANY || code == BBCODE_WORD_ALL)
                    pass = w[0] == 0xFF && w[1] == 0xFF;
                else if (code == BBCODE_LOWBYTE_ANY || code == BBCODE_LOWBYTE_ALL)
                    pass = w[1] == 0xFF;
                else
                    pass = w[0] == 0xFF;
                if (IsAnyCode(code)) {
                    if (pass) {
                        decided = 1;
                        break;
                    }
                } else {
                    metAll = true;
                    if (!pass) {
                        decided = -1;
                        break;
                    }
                }
            }
            // Reaching this undecided means that no ANY position was good and no ALL position was
            // bad. The data then passes if an ALL code was met and fails if there were only ANY
            // codes.
            if (decided == 0)
                decided = metAll ? 1 : -1;
            if (decided < 0) {
                if (perDut)
                    std::snprintf(line, sizeof line,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  "
                                  "%d\n",
                                  static_cast<int>(block), static_cast<int>(page), 4 - d, static_cast<int>(k));
                else
                    std::snprintf(line, sizeof line,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                  static_cast<int>(block), static_cast<int>(page), static_cast<int>(k));
                Post(line);
                Raise(EXC_ALG_ERROR, 2110, line);
            }
            continue;
        }

        // The single mark word (a mark position the buffer does not reach
        // is not programmed, so it cannot carry a mark).
        bool bad = false;
        u32 adjusted = 0;
        if (m_DataWidth == 8) {
            bad = m_BadBlkmarkOffset < spareWords && spare[m_BadBlkmarkOffset] != 0xFF;
        } else if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) {
            // Turns the word offset into a byte offset: mark offset 0 gives byte 0, or byte 1 when
            // the configuration flag is set.
            adjusted = 2 * m_BadBlkmarkOffset + (m_api_p->ConfigFlagGet(8) != 0 ? 1 : 0);
            bad = adjusted < 2 * spareWords && spare[adjusted] != 0xFF;
        } else if (m_DataWidth == 16) {
            if (m_BadBlkmarkOffset < spareWords) {
                const u8* w = spare + 2 * m_BadBlkmarkOffset;
                const u16 word = static_cast<u16>(w[0] << 8 | w[1]);
                // Masked bits are forced to one so that they cannot count as a mark. With mask
                // 0x00FF, word 0xFF00 becomes 0xFFFF and passes, while 0x7FFF stays as it is and
                // counts as bad.
                bad = static_cast<u16>(word | m_BBMarkCompMask) != 0xFFFF;
            }
        }
        if (bad) {
            std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n",
                          static_cast<int>(block), static_cast<int>(page));
            Post(line);
            std::snprintf(line, sizeof line,
                          "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                          "m_BadBlkmarkOffset = %d\n",
                          static_cast<int>(m_DataWidth), static_cast<int>(m_bUse8BitBadBlockMarking),
                          static_cast<int>(adjusted), static_cast<int>(m_BadBlkmarkOffset));
            Post(line);
            Raise(EXC_ALG_ERROR, 2144, line);
        }
    }
}

// --- writing marks and fills ------------------------------------------------------

// One page on one DUT alone (the others are out of the gang meanwhile):
// 80h, address, the page, 10h and the ready wait. 0, or 1 when the address
// set-up or the wait failed.
u32 StdNand::PageProgramOnDut(int dut, u32 block, u32* dieblk, u32 page, u8* data)
{
    bool wasOn[4];
    // DisableAllDutsExcept records the previous state in wasOn, and EnableDutsExcept needs the
    // same array to restore it. A failed address set-up therefore skips the programming but still
    // reaches the restoring call.
    DisableAllDutsExcept(dut, wasOn);
    u32 result = BlkAddSet(CMD_PROGRAM, false, block, dieblk, page, m_devparms_p->ProgBusyCount, false);
    if (result == 0) {
        if (m_DataWidth == 8)
            m_NandAPI_p->DataWriteBuff8(data, m_PageWords);
        else
            m_NandAPI_p->DataWriteBuff16(data, m_PageWords);
        CmdWrite(CMD_PROGRAM_CONFIRM);
        BusyDelay(10);
        result = BusyWait(static_cast<int>(m_devparms_p->ProgBusyCount), PROGRAM,
                          static_cast<int>(DeviceAddrCompute(block, page)), true);
    }
    EnableDutsExcept(dut, wasOn);
    return result;
}

void StdNand::WriteNewBadBlocks()
{
    ose::dbg_print("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice() != 0)
        Raise(EXC_ALG_ERROR, 7306, "Unknown error calling ResetDie");
    // A negative page count is taken as zero and a large one is cut to the block size, so the loop
    // below stays within the block.
    u32 pages = m_MarkBadPages > 0 ? static_cast<u32>(m_MarkBadPages) : 0;
    if (pages > m_PagesPerBlock)
        pages = m_PagesPerBlock;
    const u32 active = ActiveDUTMaskGet() & 0xF;
    for (int d = 0; d < 4; ++d) {
        if (!(active & (1u << d)) || m_pNewBadBlocks[d] == nullptr)
            continue;
        for (int i = 0; i < m_pNewBadCount[d]; ++i) {
            const u32 b = m_pNewBadBlocks[d][i];
            if (b >= m_DevBlocks)
                continue;
            // Blocks that the saved table already shows as bad on this DUT are left alone.
            if (m_pBadBlockInfoCopy != nullptr && (m_pBadBlockInfoCopy[b] & (1u << d)))
                continue;
            dbgprintf("DUT%d-%d, ", d, static_cast<int>(b));
            u32 dieblk[4];
            u32 die[4];
            BlockNumTranslate(b, nullptr, dieblk, die);
            if (die[d] == NO_DIE)
                continue;
            // The die is chosen per block and per DUT, because the translation can put the same
            // block on different dies. The page data comes from m_pPageBuf as it stands, so the
            // caller must have filled it before.
            SwitchToDie(die[d], nullptr);
            CELow();
            for (u32 page = 0; page < pages; ++page)
                PageProgramOnDut(d, b, dieblk, page, m_pPageBuf);
        }
    }
    if (ResetDevice() != 0)
        Raise(EXC_ALG_ERROR, 7366, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock()
{
    u8* zeros = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
    if (zeros == nullptr)
        return;
    std::memset(zeros, 0, m_PageBytes);
    // The erase before filling is done only if the manager asks for it. Programming can clear bits
    // without an erase, so zeros can also be written over old data; they go into the first two
    // pages, for the DUTs whose table bit is set.
    ForInitialBadBlocks([&](u32 block, u32* dieblk) {
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
            if (BlkAddSet(CMD_ERASE, false, block, dieblk, 0, m_ResetTimeout, true) == 0) {
                CmdWrite(CMD_ERASE_CONFIRM);
                BusyDelay(100);
            }
        }
        for (u32 d = 0; d < 4; ++d) {
            if (!IsBlockBad(d, block))
                continue;
            for (u32 page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
                PageProgramDut(static_cast<int>(d), block, dieblk, page, zeros, m_PageWords);
                CEHigh();
                CELow();
            }
        }
    });
    m_api_p->MemFree(zeros);
}

void StdNand::MarkBadBlock()
{
    if (m_MainWords != 2048) {
        Raise(EXC_ALG_USAGE, 7246, "MarkBadBlock() can only run with large page device!");
        return;
    }
    u8* buf = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
    if (buf == nullptr)
        return;
    std::memset(buf, 0xFF, m_PageBytes);
    // Byte positions in the page buffer: with 2048 main bytes they are spare bytes 5, 21, 37 and
    // 53, one in each 16-byte part of a 64-byte spare area. The other bytes stay 0xFF, which
    // leaves the cells unchanged when programmed.
    const u32 marks[4] = {2053, 2069, 2085, 2101};
    for (u32 m : marks)
        if (m < m_PageBytes)
            buf[m] = 0x00;
    ForInitialBadBlocks([&](u32 block, u32* dieblk) {
        for (u32 d = 0; d < 4; ++d) {
            if (!IsBlockBad(d, block))
                continue;
            // The marks go into each page of the block, not just the mark pages, so a later scan
            // finds them whichever page it looks at.
            for (u32 page = 0; page < m_PagesPerBlock; ++page)
                PageProgramDut(static_cast<int>(d), block, dieblk, page, buf, m_PageWords);
            CELow();
        }
    });
    m_api_p->MemFree(buf);
    ResetDevice();
    CELow();
}

void StdNand::SetBadBlockMarks()
{
    // Not called by any operation: it erases the devices.
    u8* buf = static_cast<u8*>(m_api_p->MemAlloc(m_PageBytes));
    if (buf != nullptr)
        std::memset(buf, 0x01, m_PageBytes);

    // The manager is told of new devices before the scan, and the scan comes before Erase()
    // because erasing a block can wipe its factory mark. The found blocks are reported one by one,
    // stopping at the first that the manager refuses.
    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] != 0 && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0) {
            Raise(EXC_ALG_ERROR, 7056, "Unknown error calling ReportBadBlock");
            break;
        }
    }
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Raise(EXC_ALG_ERROR, 7075, "unexpected number or position of bad blocks see eventlog");
    Erase();
    CELow();

    // Blocks to be marked bad on every active DUT: none.
    static const u32 badblocks[10] = {};
    const u32 num_bad_blocks = 0;
    if (num_bad_blocks > sizeof(badblocks) / sizeof(badblocks[0])) {
        ExcErrorMsg(EXC_ASSERT, 7082, kFile, "assert failed: num_bad_blocks <= sizeof(badblocks)/sizeof(badblocks[0])");
    } else if (buf != nullptr) {
        for (u32 i = 0; i < num_bad_blocks; ++i) {
            const u32 b = badblocks[i];
            if (b >= m_DevBlocks)
                continue;
            u32 dieblk[4];
            BlockNumTranslate(b, nullptr, dieblk, nullptr);
            for (int j = 0; j < GetBBMarkPages(static_cast<int>(b)); ++j) {
                const int page = GetRealBBMarkPage(static_cast<int>(b), j);
                if (page < 0 || static_cast<u32>(page) >= m_PagesPerBlock)
                    continue;
                if (BlkAddSet(CMD_PROGRAM, false, b, dieblk, static_cast<u32>(page), m_devparms_p->ProgBusyCount,
                              false) == 0) {
                    if (m_DataWidth == 8)
                        m_NandAPI_p->DataWriteBuff8(buf, m_PageWords);
                    else
                        m_NandAPI_p->DataWriteBuff16(buf, m_PageWords);
                    CmdWrite(CMD_PROGRAM_CONFIRM);
                    BusyWait(static_cast<int>(m_devparms_p->ProgBusyCount), PROGRAM,
                             static_cast<int>(DeviceAddrCompute(b, static_cast<u32>(page))), true);
                }
            }
        }
    }
    if (ResetDevice() != 0)
        Raise(EXC_ALG_ERROR, 7116, "Unknown error calling ResetDie");
    m_api_p->MemFree(buf);
}
