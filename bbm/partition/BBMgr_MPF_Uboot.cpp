/*
 * Extends the generic partition scheme with a bad-block table for each DUT in the last two device
 * blocks, and with its own check of factory bad-block marks. The constructor allocates the page
 * buffers and compare arrays, Initialize decides whether the page form allows a table, and
 * PageDataGet builds the table page from the current bad lists whenever page 0 of a table block is
 * requested. BadBlocksReadNotify keeps partition data out of those two blocks and reports DUTs
 * with bad blocks in the table area. The BB_ methods prepare, compare and collect the marks.
 */
#include "BBMgr_MPF_Uboot.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../BbtPage.h"
#include "../ecc/Rs.h"

namespace {

const char kFile[] = "..\\BBMgr_MPF_Uboot";
const char kNoMemory[] = "Not Enough Available memory.";
const u16 kLineMarkMemory = 75;
const u16 kLineInfoMemory = 92;
const u16 kLineTooLarge = 120;
const u16 kLineGeometry = 121;

// The record at the start of the spare area: signature, version 1, two 0xFF
// and a zero that sector 0's ECC covers.
const u8 kMainRecord[8] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0x00};    // "Bbt0"
const u8 kMirrorRecord[8] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0x00};  // "1tbB"

const u32 kEccFirst = 7;  // ECC bytes 7 .. 15 of a spare chunk
// The ECC is computed over a sector and the first seven bytes of its spare chunk, that is,
// everything ahead of the ECC bytes themselves.
const u32 kEccInput = BBMgr_MPF_Uboot::kSectorBytes + kEccFirst;

}  // namespace

BB_SCHEME_FRAME(BBMgr_MPF_Uboot, 0xb8, "Multiple Partition Uboot", kFile)

const u32 BBMgr_MPF_Uboot::kMarkBytes[3] = {512, 517, 2048};

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS),
      m_blank_page(nullptr),
      m_bbt_page(nullptr),
      m_mark_expected(nullptr),
      m_mark_mask(nullptr),
      m_bad_info(nullptr),
      m_tables_ok(false)
{
    // A page size of 0 means none is usable: no page buffers are made, and TablesAllocated stays
    // false.
    const u32 P = PageBytes();
    bool pagesRefused = false;
    if (P != 0) {
        m_blank_page = new (std::nothrow) u8[P];
        if (m_blank_page != nullptr)
            std::memset(m_blank_page, 0xFF, P);
        // The parentheses set all four pointers to null, so after a failed allocation both
        // TablesAllocated and the destructor can still go through the whole array.
        m_bbt_page = new (std::nothrow) u8*[4]();
        for (u32 d = 0; m_bbt_page != nullptr && d < 4; ++d) {
            m_bbt_page[d] = new (std::nothrow) u8[P];
            if (m_bbt_page[d] != nullptr)
                std::memset(m_bbt_page[d], 0xFF, P);
        }
        pagesRefused = !TablesAllocated();
    }

    // One entry per bus word of the engine's page.
    const u32 W = PageWords();
    if (W != 0) {
        m_mark_expected = new (std::nothrow) u16[W];
        m_mark_mask = new (std::nothrow) u16[W];
    }
    // Without the table pages no table is written: the host hears of it as
    // of the mark arrays, once.
    if (pagesRefused || m_mark_expected == nullptr || m_mark_mask == nullptr)
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineMarkMemory, kFile, kNoMemory);
    // The two arrays are kept as a pair or not at all; the methods that use them treat either one
    // missing as no check possible.
    if (m_mark_expected == nullptr || m_mark_mask == nullptr) {
        delete[] m_mark_expected;
        delete[] m_mark_mask;
        m_mark_expected = nullptr;
        m_mark_mask = nullptr;
    } else {
        const bool bus16 = m_dev_word_size == 2;
        const u16 ignore = bus16 ? 0xFFFF : 0x00FF;
        for (u32 k = 0; k < W; ++k) {
            m_mark_expected[k] = bus16 ? 0xFFFF : 0x00FF;
            m_mark_mask[k] = ignore;
        }
        // Clearing mask bits selects what is compared. On a 16-bit bus bytes 512, 517 and 2048
        // fall in words 256, 258 and 1024, whose masks become 0x00FF, 0xFF00 and 0x00FF. Masking
        // the existing value would keep both bytes compared if two positions shared a word.
        // Positions beyond a smaller page are left out so that nothing is written past the arrays.
        for (u32 byte : kMarkBytes) {
            const u32 word = bus16 ? byte / 2 : byte;
            if (word >= W)
                continue;
            // Only the mark's byte is compared: on an 8-bit bus the low-order
            // byte of the word (the high-order one is not the device's); on a
            // 16-bit bus the high-order byte for an even page byte, the
            // low-order one for an odd byte.
            m_mark_mask[word] = !bus16 ? 0xFF00 : (byte % 2 == 0 ? m_mark_mask[word] & 0x00FF : m_mark_mask[word] & 0xFF00);
        }
    }
    // One zeroed byte per block. The size is fixed here, and the methods that clear and copy the
    // array use m_dev_blocks again, so that value must not grow afterwards. A device of 0 blocks
    // also ends in the error below.
    if (m_dev_blocks != 0)
        m_bad_info = new (std::nothrow) u8[m_dev_blocks]();
    if (m_bad_info == nullptr)
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineInfoMemory, kFile, kNoMemory);
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot()
{
    // The four pages have to go before the array that holds their pointers.
    if (m_bbt_page != nullptr) {
        for (u32 d = 0; d < 4; ++d)
            delete[] m_bbt_page[d];
        delete[] m_bbt_page;
    }
    m_bbt_page = nullptr;
    delete[] m_blank_page;
    m_blank_page = nullptr;
    delete[] m_mark_expected;
    delete[] m_mark_mask;
    delete[] m_bad_info;
    m_mark_expected = nullptr;
    m_mark_mask = nullptr;
    m_bad_info = nullptr;
}

// The product is formed in 64 bits, and anything above 0xFFFFF bytes is reported as 0 instead of
// being cut off. For example, 1056 words on a 16-bit bus give 2112 bytes.
u32 BBMgr_MPF_Uboot::PageBytes() const
{
    const u64 bytes = static_cast<u64>(PageWords()) * (m_dev_word_size == 2 ? 2 : 1);
    return bytes > 0xFFFFFu ? 0 : static_cast<u32>(bytes);
}

void BBMgr_MPF_Uboot::Initialize()
{
    // The base must run first: it takes every block off the program list, which would also undo
    // the selection of the two table blocks made below.
    BBMgr_GenericMPF::Initialize();
    m_tables_ok = true;
    // Both checks report and clear m_tables_ok without leaving the method, so the partitions stay
    // usable and the table blocks stay selected; PageDataGet then supplies no data for them.
    if (m_dev_blocks / BbtPage::kBlocksPerByte > m_mainarea_sz_bytes) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineTooLarge, kFile,
                      "Bad block manager does not support creating tables larger than 1 page.");
        m_tables_ok = false;
    }
    // The table and its interleave are made for one page form.
    if (m_mainarea_sz_bytes != kMainBytes || PageBytes() != kMainBytes + kSpareBytes) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineGeometry, kFile,
                      "Bad block manager supports only pages of 2048 + 64 bytes.");
        m_tables_ok = false;
    }
    if (m_flashapi_p == nullptr || m_dev_blocks < 2)
        return;
    m_flashapi_p->BlockSelectSet(1, m_dev_blocks - 2, true);
    m_flashapi_p->BlockSelectSet(1, m_dev_blocks - 1, true);
    // Also applies the selection the partitions made.
    m_flashapi_p->BlockSelectCommit();
}

bool BBMgr_MPF_Uboot::TablesAllocated() const
{
    if (m_blank_page == nullptr || m_bbt_page == nullptr)
        return false;
    for (u32 d = 0; d < 4; ++d)
        if (m_bbt_page[d] == nullptr)
            return false;
    return true;
}

// The page form check matters for memory as well: the table code writes kMainBytes + kSpareBytes
// into buffers that were sized by PageBytes.
bool BBMgr_MPF_Uboot::TablesServable() const { return m_tables_ok && TablesAllocated(); }

void BBMgr_MPF_Uboot::TranslateBlock(u32 logical, u32 phys[4])
{
    // The table blocks have a fixed place on every DUT, so they bypass the maps and are not moved
    // when bad; BadBlocksReadNotify reports that case.
    if (m_dev_blocks >= 2 && logical >= m_dev_blocks - 2) {
        for (u32 d = 0; d < 4; ++d)
            phys[d] = logical;
        return;
    }
    BBMgr_GenericMPF::TranslateBlock(logical, phys);
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (m_dev_blocks < 2 || block < m_dev_blocks - 2) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    if (!TablesServable()) {
        // Nothing is programmed there rather than a page past its buffer.
        mode = DATA_MODE_SHARED;
        for (u32 d = 0; d < 4; ++d)
            data[d] = nullptr;
        return;
    }
    // Only the first page of a table block carries the table; the other pages are all 0xFF.
    if (page != 0) {
        GetBlankPage(mode, data);
        return;
    }
    // The distance from the device end picks the record: with 1024 blocks, block 1023 gives type 1
    // and block 1022 gives type 2. The page must be rebuilt on each request, because
    // InsertECCInPage reorders it in place and a second pass over the same content would read the
    // wrong bytes.
    GetBBTable(static_cast<int>(m_dev_blocks - block), mode, data);
    for (u32 d = 0; d < 4; ++d)
        InsertECCInPage(data[d]);
}

// One buffer serves all DUTs in shared mode, so only the first pointer is set.
void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8* data[4])
{
    mode = DATA_MODE_SHARED;
    data[0] = m_blank_page;
    for (u32 d = 1; d < 4; ++d)
        data[d] = nullptr;
}

// The bad lists differ between DUTs, so each one gets its own buffer. The pointers stay owned by
// this object, and the next table request overwrites the contents.
void BBMgr_MPF_Uboot::GetBBTable(int type, DATA_MODE_E& mode, u8* data[4])
{
    mode = DATA_MODE_PER_DUT;
    // Every DUT, active or not, from its own list.
    for (u32 d = 0; d < 4; ++d) {
        GenerateBBTable(type, m_bbt_page[d], m_bad_blk_tbl[d], static_cast<int>(ListedCount(d)));
        data[d] = m_bbt_page[d];
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int type, u8* page, BadBlockMgr::BadBlkTable* list, int count)
{
    if (page == nullptr)
        return;
    // Filling with 0xFF first removes the previous table and its ECC; a type other than 1 or 2
    // would leave the spare area without a record.
    std::memset(page, 0xFF, kMainBytes + kSpareBytes);
    if (type == 1)
        std::memcpy(page + kMainBytes, kMainRecord, sizeof kMainRecord);
    else if (type == 2)
        std::memcpy(page + kMainBytes, kMirrorRecord, sizeof kMirrorRecord);
    // The table spans the whole main area.
    BbtPage::MarkBad(page, kMainBytes, list, count > 0 ? static_cast<u32>(count) : 0, nullptr);
}

// All sectors get their ECC while main and spare data are still in separate areas, since the
// helpers calculate their offsets for that form. The reordering therefore has to be the last step.
void BBMgr_MPF_Uboot::InsertECCInPage(u8* page)
{
    if (page == nullptr)
        return;
    u8 work[kEccInput];
    u8 ecc[kChunkBytes];
    for (u32 i = 0; i < kSectors; ++i) {
        PopulateSubPageBuffer(static_cast<int>(i), page, work);
        std::memset(ecc, 0xFF, sizeof ecc);
        calc_ecc(work, ecc);
        CopyECCToPageBuffer(static_cast<int>(i), page, ecc);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int i, u8* page, u8* work)
{
    const u32 s = static_cast<u32>(i);
    std::memcpy(work, page + kSectorBytes * s, kSectorBytes);
    std::memcpy(work + kSectorBytes, page + kMainBytes + kChunkBytes * s, kEccFirst);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int i, u8* page, u8* ecc)
{
    // In chunk 0 this also replaces the last byte of the 8-byte record, which sits at index 7, the
    // first ECC position.
    std::memcpy(page + kMainBytes + kChunkBytes * static_cast<u32>(i) + kEccFirst, ecc + kEccFirst,
                kChunkBytes - kEccFirst);
}

// Changes the page from all main data followed by all spare data to each sector followed directly
// by its own spare chunk. The result is assembled in a separate buffer because source and target
// ranges overlap within the page.
void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page)
{
    u8 out[kMainBytes + kSpareBytes];
    for (u32 i = 0; i < kSectors; ++i) {
        u8* sector = out + (kSectorBytes + kChunkBytes) * i;
        std::memcpy(sector, page + kSectorBytes * i, kSectorBytes);
        std::memcpy(sector + kSectorBytes, page + kMainBytes + kChunkBytes * i, kChunkBytes);
    }
    std::memcpy(page, out, sizeof out);
}

// Skipping bad blocks can push data of a partition at the device end into the table blocks. Take
// 1024 blocks and a partition with Start 1000, End 1023 and Length 20: bad blocks 1000 to 1002
// stay within the 4 spare blocks, yet logical block 1019 lands on 1022. Such entries are unmapped
// and the DUT is reported.
bool BBMgr_MPF_Uboot::GuardTableBlocks(u32 d)
{
    u32* map = m_blk_map[d];
    if (map == nullptr || m_dev_blocks < 2)
        return false;
    const u32 first = m_dev_blocks - 2;
    bool stop = false;
    // Kept across all partitions, so this method reports a DUT at most once, and not at all after
    // a count failure in the same or an earlier partition.
    bool failed = false;
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        // The count check has failed the DUT for this partition already.
        if (m_part_bad_cnt[d][i] > m_part_size[i] - m_part_length[i])
            failed = true;
        // The partition's data blocks (the others are never selected).
        const u32 dataEnd = m_part_start[i] + m_part_length[i];
        for (u32 l = m_part_start[i]; l < dataEnd && l <= m_part_end[i] && l < first; ++l) {
            if (map[l] == DutBlockMaps::kNoBlock || map[l] < first)
                continue;
            // That block gets the table; the partition data has no room.
            map[l] = DutBlockMaps::kNoBlock;
            if (!failed && PartitionShort(*this, "Not enough blocks in partition %d on DUT%d \n", i, d))
                stop = true;
            failed = true;
        }
    }
    return stop;
}

bool BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    // The base rebuilds the maps that GuardTableBlocks corrects, so it has to come first. A stop
    // does not end the loop; every DUT is still checked.
    bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (u32 d = 0; d < 4; ++d) {
        if (GuardTableBlocks(d))
            stop = true;
        // The checked area is the last four blocks, two more than the tables occupy: 1020 to 1023
        // on a 1024-block device. Below four blocks the whole device counts.
        const u32 area = m_dev_blocks >= 4 ? m_dev_blocks - 4 : 0;
        const u32 n = ListedCount(d);
        for (u32 j = 0; j < n; ++j) {
            const u32 b = m_bad_blk_tbl[d][j].bad_blk;
            if (b < area)
                continue;
            char line[96];
            std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d",
                          static_cast<int>(d), static_cast<int>(b));
            LogLine(line);
            // Answered like the base checks' reports: stop ends the power-up.
            if (m_flashapi_p != nullptr &&
                m_flashapi_p->SocketFailReport(AlgorithmTypes::BADBLOCK, static_cast<u8>(1u << d), 0, 0) == 0)
                stop = true;
            break;
        }
    }
    return stop;
}

// BB_MarkAnalyzePageResult stores only nonzero results, so without this clearing an entry from an
// earlier scan would survive for a block that now passes.
int BBMgr_MPF_Uboot::BB_InitialHandleBBMark()
{
    if (m_bad_info != nullptr)
        std::memset(m_bad_info, 0, m_dev_blocks);
    return 1;
}

// With one page per block and the page taken equal to the index, index 0 checks page 0.
int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int /*block*/) { return 1; }

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int /*block*/, int& page, u16* expected, u16* mask)
{
    page = index;
    // The call still returns 1 when it leaves the caller's arrays unfilled; BB_GetBadBlockInfo is
    // where missing compare arrays show up as no information.
    if (expected == nullptr || mask == nullptr || m_mark_expected == nullptr || m_mark_mask == nullptr)
        return 1;
    std::memcpy(expected, m_mark_expected, PageWords() * sizeof(u16));
    std::memcpy(mask, m_mark_mask, PageWords() * sizeof(u16));
    return 1;
}

// Combines the three mark positions with AND, so one of the low four bits survives only if it is
// set at every position. Results 0x3, 0x1 and 0x5 give 0x1. A position outside the page
// contributes 0, and the block's entry then stays as it was.
u32 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int /*index*/, int block, u16* results)
{
    if (results == nullptr || m_bad_info == nullptr || block < 0 || static_cast<u32>(block) >= m_dev_blocks)
        return 0;
    const u32 W = PageWords();
    u32 v = 0xF;
    for (u32 byte : kMarkBytes) {
        const u32 word = m_dev_word_size == 2 ? byte / 2 : byte;
        v &= word < W ? results[word] : 0;
    }
    if (v != 0)
        m_bad_info[block] = static_cast<u8>(v);
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* info)
{
    // Without its arrays the page check compared nothing: no information
    // rather than every block good.
    if (info == nullptr || m_bad_info == nullptr || m_mark_expected == nullptr || m_mark_mask == nullptr)
        return 0;
    // The caller's buffer needs room for one byte per device block.
    std::memcpy(info, m_bad_info, m_dev_blocks);
    return 1;
}
