#include "SmpPartitionCore.h"

#include <cstdio>

#include "../BBMarkPatternBuild.h"
#include "../PartitionSettingNames.h"

namespace {

const char* const kStartNames[SmpPartitionCore::kPartsMax] = BB_PARTITION_SETTING_NAMES_28("SMP", "Start");
const char* const kEndNames[SmpPartitionCore::kPartsMax] = BB_PARTITION_SETTING_NAMES_28("SMP", "End");
const char* const kLengthNames[SmpPartitionCore::kPartsMax] = BB_PARTITION_SETTING_NAMES_28("SMP", "Length");

const char kNumberName[] = "SMP Partition Number";
const char kNotEnough[] = "Not enough blocks in partition %d on DUT%d \n";

// The pair range when the host names none.
const u32 kRangeStart = 509;
const u32 kRangeEnd = 3708;

}  // namespace

SmpPartitionCore::SmpPartitionCore(BB_SCHEME_CTOR_PARAMS, const SmpSchemeTraits& traits)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_part_num(0),
      m_special_bbmark(nullptr),
      m_range_start(kRangeStart),
      m_range_end(kRangeEnd),
      m_sf_part_num(nullptr),
      m_smp(&traits),
      m_pairs(false)
{
    for (u32 i = 0; i < kPartsMax; ++i) {
        m_part_start[i] = kPartitionUnused;
        m_part_end[i] = kPartitionUnused;
        m_part_length[i] = 0;
        m_part_size[i] = 0;
        m_part_tail[i] = 0;
        m_sf_part_length[i] = nullptr;
        m_sf_part_start[i] = nullptr;
        m_sf_part_end[i] = nullptr;
        for (u32 d = 0; d < 4; ++d)
            m_part_bad_cnt[d][i] = 0;
    }
}

SmpPartitionCore::~SmpPartitionCore() { FreeTables(); }

void SmpPartitionCore::FreeTables()
{
    m_blk_map.Release();
    if (m_special_bbmark != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void SmpPartitionCore::SchemeRaise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_smp->file, msg);
}

PartitionLayout SmpPartitionCore::Layout()
{
    return PartitionLayout{m_part_start, m_part_end, m_part_length, m_part_size, m_smp->parts};
}

void SmpPartitionCore::Initialize()
{
    BadBlockMgr::Initialize();
    m_sf_part_num = kNumberName;
    for (u32 i = 0; i < kPartsMax; ++i) {
        m_sf_part_start[i] = i < m_smp->parts ? kStartNames[i] : nullptr;
        m_sf_part_end[i] = i < m_smp->parts ? kEndNames[i] : nullptr;
        m_sf_part_length[i] = i < m_smp->parts ? kLengthNames[i] : nullptr;
    }
    if (m_smp->pairRange)
        ReadRange();
    ReadLayout();
    SelectBlocks();
    PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, m_smp->file, m_smp->lineMapMemory);
    if (m_smp->pattern && m_special_bbmark == nullptr) {
        const BBMarkBuildText text = {
            .file = m_smp->file,
            .lineWidth = m_smp->lineWidth,
            .linePatternMemory = m_smp->linePatternMemory,
            .lineMarkOffset = m_smp->lineMarkOffset,
        };
        // 64 entries whatever the page.
        m_special_bbmark = BBMarkPatternBuild(m_flashapi_p, BBMarkRuledLayout(64, m_page_size * m_dev_word_size),
                                              m_dev_word_size, true, m_spare_sz, text);
    }
    InitializeDone();
}

void SmpPartitionCore::ReadRange()
{
    m_range_start = kRangeStart;
    m_range_end = kRangeEnd;
    SettingGet("SWP: Special Range Start Block", &m_range_start);
    SettingGet("SWP: Special Range End Block", &m_range_end);
    m_pairs = true;
    if (((m_range_end - m_range_start + 1) & 1) != 0) {
        SchemeRaise(EXC_ALG_ERROR, m_smp->lineRange, "The special Range must have even number of blocks!");
        // The range is then mapped block by block.
        m_pairs = false;
    }
}

void SmpPartitionCore::ReadLayout()
{
    const u32 parts = m_smp->parts;
    for (u32 i = 0; i < kPartsMax; ++i) {
        m_part_start[i] = kPartitionUnused;
        m_part_end[i] = kPartitionUnused;
        m_part_length[i] = 0;
        m_part_size[i] = 0;
        m_part_tail[i] = 0;
    }
    m_part_num = 0;
    SFValueGetPrivate(m_sf_part_num, &m_part_num, m_smp->lineNumber, m_smp->file);
    if (m_part_num > parts) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "SMP Partition Number %u is more than the %u partitions this scheme holds.",
                      m_part_num, parts);
        SchemeRaise(EXC_ALG_ERROR, m_smp->lineCount, msg);
        m_part_num = 0;
    }

    const PartitionKeys keys = {
        .file = m_smp->file,
        .lineStart = m_smp->lineStart,
        .lineEnd = m_smp->lineEnd,
        .lineLength = m_smp->lineLength,
        .lineEndError = m_smp->lineEndError,
        .startNames = m_sf_part_start,
        .endNames = m_sf_part_end,
        .lengthNames = m_sf_part_length,
        .startFmt = nullptr,
        .endFmt = nullptr,
        .lengthFmt = nullptr,
        .pagesPerBlock = m_pages_per_blk != 0 ? m_pages_per_blk : 1,
    };
    const PartitionLayout used = {m_part_start, m_part_end, m_part_length, m_part_size, m_part_num};
    PartitionLayoutRead(*this, m_flashapi_p, used, keys, m_dev_blocks);

    // Partitions are used in index order: a missing setting (reported) ends them.
    for (u32 i = 0; i < m_part_num; ++i)
        if (!IsPartitionUsed(i)) {
            PartitionRefuseFrom(used, i);
            break;
        }
    // The block-0 copies leave partition 1's last block for a bad block.
    if (m_smp->bootCopies && IsPartitionUsed(0) && m_part_start[0] <= m_part_end[0])
        m_part_length[0] = m_part_size[0] - 1;

    const PartitionLayoutRules rules = {
        .holesAllowed = false,
        .endInDevice = true,
        .lengthInSize = true,
        .ascending = true,
        .disjoint = true,
    };
    const u32 broken = PartitionLayoutFirstBroken(used, m_dev_blocks, rules);
    if (broken < m_part_num) {
        // An End past the device has been reported already.
        if (m_part_end[broken] < m_dev_blocks)
            PartitionRefusalRaise(m_flashapi_p, m_smp->file, m_smp->lineLayout, used, broken);
        PartitionRefuseFrom(used, broken);
    }
}

void SmpPartitionCore::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    // Used partitions: 0 .. n - 1, ascending and apart (the layout check).
    u32 n = 0;
    while (n < m_part_num && IsPartitionUsed(n))
        ++n;

    if (m_smp->bootCopies && n > 0) {
        for (u32 b = m_part_start[0]; b < m_part_end[0]; ++b)
            m_flashapi_p->BlockSelectSet(1, b, true);
        m_flashapi_p->BlockSelectSet(1, m_part_end[0], false);
    }
    // Spare blocks, from the last partition down.
    const u32 lowest = m_smp->partitionOneOwn ? 1 : 0;
    for (u32 i = n; i-- > lowest;) {
        const u32 dataEnd = m_part_start[i] + m_part_length[i];
        m_part_tail[i] = m_part_end[i] + 1 - dataEnd;
        for (u32 b = dataEnd; b <= m_part_end[i]; ++b)
            m_flashapi_p->BlockSelectSet(1, b, false);
    }
    // Before, between and after the partitions.
    if (m_smp->deselectOutside) {
        u32 j = 0;
        for (u32 k = 0; k < m_dev_blocks; ++k) {
            if (j == n || k < m_part_start[j]) {
                m_flashapi_p->BlockSelectSet(1, k, false);
            } else {
                k = m_part_end[j];
                ++j;
            }
        }
    }
    m_flashapi_p->BlockSelectCommit();
}

u32 SmpPartitionCore::NumBlocksProgGet() { return m_dev_blocks; }

bool SmpPartitionCore::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = MapBlocks();
    return stop;
}

int SmpPartitionCore::HasSpecialBBmark() { return m_smp->pattern && m_special_bbmark != nullptr ? 1 : 0; }

u16* SmpPartitionCore::GetSpecialBBmark() { return m_smp->pattern ? m_special_bbmark : nullptr; }

void SmpPartitionCore::TranslateBlock(u32 logical, u32 phys[4])
{
    m_blk_map.Lookup(logical, phys);
}

bool SmpPartitionCore::MapBlocks()
{
    bool stop = false;
    for (u32 d = 0; d < 4; ++d)
        if (MapDut(d))
            stop = true;
    return stop;
}

bool SmpPartitionCore::MapDut(u32 d)
{
    for (u32 i = 0; i < kPartsMax; ++i)
        m_part_bad_cnt[d][i] = 0;
    u32* map = m_blk_map[d];
    if (map == nullptr)
        return false;
    m_blk_map.Clear(d);

    const PartitionBadList bad(m_bad_blk_tbl[d], ListedCount(d));
    bool stop = false;
    for (u32 i = 0; i < m_part_num; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u32 start = m_part_start[i];
        const u32 end = m_part_end[i];
        m_part_bad_cnt[d][i] = bad.CountIn(start, end);
        bool reported = false;
        if (m_part_bad_cnt[d][i] > m_part_size[i] - m_part_length[i]) {
            reported = true;
            if (PartitionShort(*this, kNotEnough, i, d))
                stop = true;
        }
        if (end >= m_dev_blocks) {
            ExcErrorMsg(EXC_ASSERT, m_smp->lineAssertEnd, m_smp->file, "assert failed: endPart<m_dev_blocks");
            continue;
        }
        // Partition 1 of its own: nothing past its end.
        const u32 limit = m_smp->partitionOneOwn && i == 0 ? end + 1 : m_dev_blocks;
        const bool pairs = m_pairs && start <= m_range_start && m_range_end <= end;
        if (!pairs) {
            PartitionWalk(bad, start, end, start, limit, map);
            continue;
        }
        PartitionWalkPairs(bad, start, end, start, limit, m_range_start, m_range_end, map);
        // A pair with a bad block costs two blocks: data pushed past the
        // partition's end would land on the next one's blocks.
        for (u32 l = start; l < start + m_part_length[i] && !reported; ++l)
            if (map[l] == kPartitionNoBlock || map[l] > end) {
                reported = true;
                if (PartitionShort(*this, kNotEnough, i, d))
                    stop = true;
            }
    }
    return stop;
}
