#include "BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "../PartitionLayout.h"
#include "../PartitionSettingNames.h"
#include "../ecc/Bch.h"

namespace {

const char kImx51File[] = "..\\BBMgr_Skip_iMX51_2Kpage";
const char kImx51NoMemory[] = "Not Enough Available Memory.";
const char kImx51MarkOffsetSetting[] = "Bad Block Marker Offset";
// The main area the target's table format is made for.
const u32 kImx51MainBytes = 2048;

const char kImx51PartNumName[] = "SMP Partition Number";
const char* const kImx51StartNames[BBMgr_Skip_iMX51_2Kpage::kParts] = BB_PARTITION_SETTING_NAMES("SMP", "Start");
const char* const kImx51EndNames[BBMgr_Skip_iMX51_2Kpage::kParts] = BB_PARTITION_SETTING_NAMES("SMP", "End");
const char* const kImx51LengthNames[BBMgr_Skip_iMX51_2Kpage::kParts] = BB_PARTITION_SETTING_NAMES("SMP", "Length");

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_iMX51_2Kpage, 0xc5, "Skip_iMX51_2Kpage", kImx51File)

const u8* const BBMgr_Skip_iMX51_2Kpage::table0 = BbtPage::kMirrorRecord;
const u8* const BBMgr_Skip_iMX51_2Kpage::table1 = BbtPage::kMainRecord;

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const u8* src, u8* dst) { ecc::ECC_Skip_iMX51_8BYTE(src, dst); }

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(BB_SCHEME_CTOR_PARAMS)
    : SkipMapCore(BB_SCHEME_CTOR_ARGS),
      m_bbt_area(nullptr),
      m_part_num(0),
      m_sf_part_num(kImx51PartNumName),
      m_parts_read(0),
      m_parts_used(0),
      m_refused(false)
{
    for (u32 i = 0; i < kParts; ++i) {
        m_part_start[i] = 0xFFFFFFFFu;
        m_part_end[i] = 0xFFFFFFFFu;
        m_part_length[i] = 0;
        m_sf_part_start[i] = kImx51StartNames[i];
        m_sf_part_end[i] = kImx51EndNames[i];
        m_sf_part_length[i] = kImx51LengthNames[i];
    }
    // The engine keeps the mark's spare word from this; a value past the
    // spare words would name another word (or none) without a word said.
    m_bb_mark_offset = 0;
    u32 offset = 0;
    if (SettingGet(kImx51MarkOffsetSetting, &offset)) {
        if (offset < m_spare_sz) {
            m_bb_mark_offset = offset;
        } else {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to %u allowed)",
                          kImx51MarkOffsetSetting, static_cast<unsigned>(offset),
                          static_cast<unsigned>(m_spare_sz != 0 ? m_spare_sz - 1 : 0));
            Raise(EXC_ALG_ERROR, 150, msg);
        }
    }
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage()
{
    if (m_bbt_area != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bbt_area);
    m_bbt_area = nullptr;
    ReleaseMaps();
    BBSchemeDtorLine("BBMgr_Skip_iMX51_2Kpage: dtor\n");
}

void BBMgr_Skip_iMX51_2Kpage::Raise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, kImx51File, msg);
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BadBlockMgr::Initialize();
    m_refused = false;
    ReadLayout();
    CheckLayout();
    if (m_mainarea_sz_bytes != kImx51MainBytes) {
        ose::dbg_print("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        Raise(EXC_OUT_OF_RANGE, 475, nullptr);
        m_refused = true;
    }
    if (!TakeMaps())
        Raise(EXC_ALG_ERROR, 471, kImx51NoMemory);
    SelectBlocks();

    if (m_bbt_area == nullptr && m_flashapi_p != nullptr)
        m_bbt_area = static_cast<u8*>(m_flashapi_p->MemAlloc(kAreaBytes));
    if (m_bbt_area == nullptr) {
        Raise(EXC_ALG_ERROR, 472, kImx51NoMemory);
        return;
    }
    // Empty tables with their ECC until a power-up enters the bad blocks.
    std::memset(m_bbt_area, 0xFF, kAreaBytes);
    for (u32 d = 0; d < 4; ++d)
        BuildDutTables(d, nullptr, nullptr);
}

void BBMgr_Skip_iMX51_2Kpage::ReadLayout()
{
    m_part_num = 0;
    m_parts_used = 0;
    m_parts_read = 0;
    for (u32 i = 0; i < kParts; ++i) {
        m_part_start[i] = 0xFFFFFFFFu;
        m_part_end[i] = 0xFFFFFFFFu;
        m_part_length[i] = 0;
    }
    u32 num = 0;
    if (!SFValueGetPrivate(m_sf_part_num, &num, 438, kImx51File)) {
        m_refused = true;
        return;
    }
    m_part_num = num;
    if (num == 0 || num > kParts) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "SMP Partition Number %u is invalid (1 to %u allowed).",
                      static_cast<unsigned>(num), static_cast<unsigned>(kParts));
        Raise(EXC_ALG_ERROR, 439, msg);
        m_refused = true;
        return;
    }
    m_parts_read = num;
    // Byte addresses of the main area; a block holds B of them.
    const u64 B = static_cast<u64>(m_pages_per_blk) * m_mainarea_sz_bytes;
    for (u32 i = 0; i < num; ++i) {
        u32 start = 0, end = 0, length = 0;
        const bool haveStart = SFValueGetPrivate(m_sf_part_start[i], &start, 445, kImx51File);
        const bool haveEnd = SFValueGetPrivate(m_sf_part_end[i], &end, 446, kImx51File);
        const bool haveLength = SFValueGetPrivate(m_sf_part_length[i], &length, 447, kImx51File);
        // A partition with a missing setting (reported) and those after it
        // stay unused.
        if (!haveStart || !haveEnd || !haveLength || B == 0) {
            if (m_parts_read > i)
                m_parts_read = i;
            continue;
        }
        m_part_start[i] = static_cast<u32>(start / B);
        const u64 endPlus1 = static_cast<u64>(end) + 1;
        m_part_end[i] = endPlus1 < B ? 0xFFFFFFFFu : static_cast<u32>(endPlus1 / B - 1);
        m_part_length[i] = static_cast<u32>((static_cast<u64>(length) + B - 1) / B);
        if (m_part_end[i] != 0xFFFFFFFFu && m_part_end[i] >= m_dev_blocks)
            Raise(EXC_ALG_ERROR, 468, "Partition End Address exceeds device size.");
    }
}

// The partitions kept are the first ones, in setting order, that lie in
// ascending order without overlapping, each with Start <= End < device
// blocks, Length <= End - Start + 1, and data the linear skip places (below
// m_dev_blocks - m_blk_bad_max) outside the two table blocks. From the
// first that breaks this on, the partitions are unused.
void BBMgr_Skip_iMX51_2Kpage::CheckLayout()
{
    m_parts_used = 0;
    if (m_refused)
        return;
    const u32 N = m_dev_blocks;
    const u32 linear = N > m_blk_bad_max ? N - m_blk_bad_max : 0;
    const u32 below = N > 2 ? N - 2 : 0;
    const u32 dataLimit = linear < below ? linear : below;
    u32 prevEnd = 0;
    for (u32 i = 0; i < m_parts_read; ++i) {
        const u32 start = m_part_start[i];
        const u32 end = m_part_end[i];
        const u32 length = m_part_length[i];
        const bool endReported = end != 0xFFFFFFFFu && end >= N;
        if (PartitionLayoutBroken(start, end, length, i > 0, prevEnd, N)) {
            if (!endReported) {
                char msg[kPartitionLayoutMsgBytes];
                PartitionLayoutMessage(msg, sizeof msg, i + 1, start, end, length);
                Raise(EXC_ALG_ERROR, 469, msg);
            }
            break;
        }
        if (length != 0 && static_cast<u64>(start) + length > dataLimit) {
            char msg[112];
            std::snprintf(msg, sizeof msg,
                          "Partition %u data (blocks %u to %u) reaches past block %u, the last for image data.",
                          static_cast<unsigned>(i + 1), static_cast<unsigned>(start),
                          static_cast<unsigned>(start + length - 1), static_cast<unsigned>(dataLimit - 1));
            Raise(EXC_ALG_ERROR, 470, msg);
            break;
        }
        prevEnd = end;
        m_parts_used = i + 1;
    }
    if (m_parts_used == 0)
        m_refused = true;
}

void BBMgr_Skip_iMX51_2Kpage::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    const u32 N = m_dev_blocks;
    if (m_refused || m_parts_used == 0) {
        for (u32 b = 0; b < N; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        m_flashapi_p->BlockSelectCommit();
        return;
    }
    u32 tail = 0;
    for (u32 i = 0; i < m_parts_used; ++i) {
        const u32 start = m_part_start[i];
        const u32 dataEnd = start + m_part_length[i];  // the layout check keeps both below N
        for (u32 b = start; b < dataEnd; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, true);
        for (u32 b = dataEnd; b <= m_part_end[i]; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        tail = dataEnd > m_part_end[i] + 1 ? dataEnd : m_part_end[i] + 1;
    }
    // Behind the last partition only the table blocks; they stay on also when
    // that partition reaches them.
    const u32 tables = N > 2 ? N - 2 : 0;
    for (u32 b = tail; b < N; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, b >= tables);
    for (u32 b = tables; b < tail && b < N; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, true);
    m_flashapi_p->BlockSelectCommit();
}

u8* BBMgr_Skip_iMX51_2Kpage::TablePage(u32 d, u32 which) const
{
    if (m_bbt_area == nullptr || d > 3 || which > 1)
        return nullptr;
    return m_bbt_area + (2 * d + which) * kTablePageBytes;
}

// The engine reads a whole device page from each page it is handed.
bool BBMgr_Skip_iMX51_2Kpage::TablesServable() const
{
    return m_bbt_area != nullptr && m_page_sz_bytes <= kTablePageBytes;
}

void BBMgr_Skip_iMX51_2Kpage::BuildDutTables(u32 d, u32* unshown, u32* firstUnshown)
{
    if (m_bbt_area == nullptr || d > 3)
        return;
    const BadBlkTable* list = m_bad_blk_tbl[d];
    const u32 count = ListedCount(d);
    BbtPage::Build(TablePage(d, 0), kTablePageBytes, table0, list, count, &ECC_Skip_iMX51_8BYTE, unshown,
                   firstUnshown);
    BbtPage::Build(TablePage(d, 1), kTablePageBytes, table1, list, count, &ECC_Skip_iMX51_8BYTE, nullptr);
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u32 N = m_dev_blocks;
    return MapTablesAndCheck(N > m_blk_bad_max ? N - m_blk_bad_max : 0, N >= 2 ? 2 : N, BbtPage::kTableBlocks);
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                          ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u32 N = m_dev_blocks;
    if (page != 0 || N < 2 || (block != N - 2 && block != N - 1))
        return;
    // Page 0 of the two table blocks: each DUT's own table page; none at
    // all without the table memory (a page not programmed rather than
    // one read from outside it).
    mode = DATA_MODE_PER_DUT;
    const bool servable = TablesServable();
    for (u32 d = 0; d < 4; ++d)
        data[d] = servable ? TablePage(d, block == N - 1 ? 1 : 0) : nullptr;
}
