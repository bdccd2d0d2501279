#include "QmpOffsetPartitionCore.h"

#include <cstdio>
#include <new>

#include "../BBMarkPattern.h"
#include "../BBSchemeFrame.h"

namespace {

const char kNoMemory[] = "Not Enough Available Memory.";
const u32 kArrays = 8;  // start, end, length, size, four bad counts

bool Listed(const PartitionBadList& bad, u32 block)
{
    for (u32 k = 0; k < bad.Count(); ++k)
        if (bad.At(k) == block)
            return true;
    return false;
}

}  // namespace

QmpOffsetPartitionCore::QmpOffsetPartitionCore(BB_SCHEME_CTOR_PARAMS, const QmpOffsetTraits& traits)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_part_start(nullptr),
      m_part_end(nullptr),
      m_part_length(nullptr),
      m_part_size(nullptr),
      m_special_bbmark(nullptr),
      m_part_num(0),
      m_data_offset(0),
      m_data_offset_blks(0),
      m_traits(&traits),
      m_part_mem(nullptr),
      m_offset_ok(false)
{
    for (u32 d = 0; d < 4; ++d)
        m_part_bad_cnt[d] = nullptr;
}

QmpOffsetPartitionCore::~QmpOffsetPartitionCore()
{
    // The scheme class has written its debug line already.
    FreeArrays();
    m_blk_map.Release();
    if (m_special_bbmark != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void QmpOffsetPartitionCore::SchemeRaise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_traits->file, msg);
}

PartitionLayout QmpOffsetPartitionCore::Layout() const
{
    return PartitionLayout{m_part_start, m_part_end, m_part_length, m_part_size, m_part_num};
}

void QmpOffsetPartitionCore::Initialize()
{
    BadBlockMgr::Initialize();
    FreeArrays();
    const bool countOk = ReadCount();

    // The header: a whole number of blocks of main and spare words.
    m_data_offset = 0;
    m_data_offset_blks = 0;
    const bool haveOffset = SFValueGetPrivate("QMP Data Offset", &m_data_offset, m_traits->lineOffset, m_traits->file);
    const u64 blockWords = static_cast<u64>(m_pages_per_blk) * (static_cast<u64>(m_page_size) + m_spare_sz);
    m_offset_ok = haveOffset && blockWords != 0 && m_data_offset % blockWords == 0;
    if (haveOffset && !m_offset_ok)
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineOffsetBlock,
                    "This algorithm only supports data beginning at a block offset.");
    if (blockWords != 0)
        m_data_offset_blks = static_cast<u32>(m_data_offset / blockWords);

    if (countOk && AllocateArrays()) {
        const PartitionKeys keys = {
            .file = m_traits->file,
            .lineStart = m_traits->lineStart,
            .lineEnd = m_traits->lineEnd,
            .lineLength = m_traits->lineLength,
            .lineEndError = m_traits->lineEndError,
            .startNames = nullptr,
            .endNames = nullptr,
            .lengthNames = nullptr,
            .startFmt = "QMP Partition %d Start",
            .endFmt = "QMP Partition %d End",
            .lengthFmt = "QMP Partition %d Length",
            .firstNumber = 0,
        };
        PartitionLayoutRead(*this, m_flashapi_p, Layout(), keys, m_dev_blocks);
    }
    CheckLayout();
    SelectBlocks();
    PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, m_traits->file, m_traits->lineMapMemory);
    BuildPattern();
}

bool QmpOffsetPartitionCore::ReadCount()
{
    m_part_num = 0;
    u32 count = 0;
    if (!SFValueGetPrivate("QMP Max Partitions", &count, m_traits->lineCount, m_traits->file))
        return false;
    if (count == 0) {
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineCountZero, "Image Error: Number of Partitions set to 0.");
        return false;
    }
    // Every partition holds a block at least: more than the device has
    // cannot be meant, and would take memory and setting reads without end.
    if (count > m_dev_blocks) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Image Error: Number of Partitions %u is above the %u blocks of the device.",
                      count, m_dev_blocks);
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineCountLarge, msg);
        return false;
    }
    m_part_num = count;
    return true;
}

bool QmpOffsetPartitionCore::AllocateArrays()
{
    // count <= device blocks: the byte count cannot wrap.
    m_part_mem = new (std::nothrow) u32[static_cast<std::size_t>(m_part_num) * kArrays];
    if (m_part_mem == nullptr) {
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineArrayMemory, kNoMemory);
        m_part_num = 0;
        return false;
    }
    u32* at = m_part_mem;
    m_part_start = at;
    m_part_end = at += m_part_num;
    m_part_length = at += m_part_num;
    m_part_size = at += m_part_num;
    for (u32 d = 0; d < 4; ++d)
        m_part_bad_cnt[d] = at += m_part_num;
    for (u32 i = 0; i < m_part_num; ++i) {
        m_part_start[i] = kPartitionUnused;
        m_part_end[i] = kPartitionUnused;
        m_part_length[i] = 0;
        m_part_size[i] = 0;
        for (u32 d = 0; d < 4; ++d)
            m_part_bad_cnt[d][i] = 0;
    }
    return true;
}

void QmpOffsetPartitionCore::FreeArrays()
{
    delete[] m_part_mem;
    m_part_mem = nullptr;
    m_part_start = m_part_end = m_part_length = m_part_size = nullptr;
    for (u32 d = 0; d < 4; ++d)
        m_part_bad_cnt[d] = nullptr;
    m_part_num = 0;
}

void QmpOffsetPartitionCore::CheckLayout()
{
    const PartitionLayout layout = Layout();
    // Without a whole-block offset every image block would land shifted by
    // part of a block: nothing is programmed.
    if (!m_offset_ok) {
        PartitionRefuseFrom(layout, 0);
        return;
    }
    // A data block j of a partition is image block Start + O + j and goes to
    // the j-th good block from Start: the first O blocks of the partition
    // hold none of its data, so Length + O must fit.
    const PartitionLayoutRules rules = {
        .holesAllowed = true,
        .endInDevice = true,
        .lengthInSize = true,
        .ascending = true,
        .disjoint = true,
        .reserved = m_data_offset_blks,
    };
    const u32 i = PartitionLayoutFirstBroken(layout, m_dev_blocks, rules);
    if (i == layout.parts)
        return;
    // An End past the device has been reported already.
    if (m_part_end[i] == kPartitionUnused || m_part_end[i] < m_dev_blocks)
        PartitionRefusalRaise(m_flashapi_p, m_traits->file, m_traits->lineLayout, layout, i, 0);
    PartitionRefuseFrom(layout, i);
}

void QmpOffsetPartitionCore::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    // Used partitions are ascending and their data (Start + O .. Start + O +
    // Length - 1) lies inside them: one pass with the next partition's range.
    const u32 o = m_data_offset_blks;
    u32 i = 0;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        bool data = false;
        if (b >= o) {
            while (i < m_part_num && (!IsPartitionUsed(i) || b >= m_part_start[i] + o + m_part_length[i]))
                ++i;
            data = i < m_part_num && b >= m_part_start[i] + o;
        }
        if (!data)
            m_flashapi_p->BlockSelectSet(1, b, false);
    }
    m_flashapi_p->BlockSelectCommit();
}

void QmpOffsetPartitionCore::BuildPattern()
{
    if (m_special_bbmark != nullptr)
        return;
    m_special_bbmark = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
    if (m_special_bbmark == nullptr) {
        SchemeRaise(EXC_ALG_ERROR, m_traits->linePatternMemory, kNoMemory);
        return;
    }
    const u32 q0 = m_page_size == 512 && m_dev_word_size == 1 ? 5 : 0;
    const BBMarkPlaces places = {.count = 1, .pos = {q0}, .end = 0};
    const BBMarkLayout layout = {.codes = kPatternCodes, .bus8 = places, .bus16 = places};
    u32 q = 0;
    const bool set = SettingGet("BB Mark position", &q);
    const bool halve = m_dev_word_size == 2 && m_traits->markPositionInBytes;
    // A position is a bus word of the spare area, before the end code.
    const u32 limit = m_spare_sz < kPatternCodes - 1 ? m_spare_sz : kPatternCodes - 1;
    const BBMarkSettings settings = {
        .masks = 0, .useOffset = set, .offset = halve ? q / 2 : q, .offsetLimit = limit};
    const u32 problems = BBMarkPatternFill(m_special_bbmark, layout, m_dev_word_size, settings);
    if ((problems & BBMARK_FILL_WIDTH) != 0) {
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineWidth, "device data width specified niether 16 nor 8!?");
        return;
    }
    if ((problems & BBMARK_FILL_OFFSET) != 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "BB Mark position %u is outside the spare area (0 to %u).", q,
                      halve ? 2 * limit - 1 : limit - 1);
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineMarkPosition, msg);
    }
}

u32 QmpOffsetPartitionCore::NumBlocksProgGet() { return m_dev_blocks; }

bool QmpOffsetPartitionCore::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = MapBlocks();
    return stop;
}

int QmpOffsetPartitionCore::HasSpecialBBmark() { return m_special_bbmark != nullptr ? 1 : 0; }

u16* QmpOffsetPartitionCore::GetSpecialBBmark() { return m_special_bbmark; }

void QmpOffsetPartitionCore::TranslateBlock(u32 logical, u32 phys[4])
{
    m_blk_map.Lookup(logical, phys);
}

bool QmpOffsetPartitionCore::MapBlocks()
{
    bool stop = false;
    for (u32 d = 0; d < 4; ++d)
        if (MapDut(d))
            stop = true;
    return stop;
}

bool QmpOffsetPartitionCore::MapDut(u32 d)
{
    for (u32 i = 0; i < m_part_num; ++i)
        m_part_bad_cnt[d][i] = 0;
    u32* map = m_blk_map[d];
    if (map == nullptr)
        return false;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        map[b] = kPartitionNoBlock;

    const PartitionBadList bad(m_bad_blk_tbl[d], ListedCount(d));
    const u32 o = m_data_offset_blks;
    bool stop = false;
    for (u32 i = 0; i < m_part_num; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u32 start = m_part_start[i];
        const u32 end = m_part_end[i];
        if (i == 0 && m_traits->firstOneToOne) {
            // Logical block l goes to block l - O; End itself and the DUT's
            // listed blocks get no place, and nothing is counted.
            for (u32 l = start; l < end && l < m_dev_blocks; ++l) {
                const bool below = l < o;
                map[l] = below || Listed(bad, l - o) ? kPartitionNoBlock : l - o;
            }
            continue;
        }
        m_part_bad_cnt[d][i] = bad.CountIn(start, end);
        if (m_part_bad_cnt[d][i] > m_part_size[i] - m_part_length[i] &&
            PartitionShort(*this, "Not enough blocks in partition %d on DUT%d \n", i, d))
            stop = true;
        if (m_traits->block7Check && Listed(bad, 7)) {
            char msg[40];
            std::snprintf(msg, sizeof msg, "Block#7 is bad on DUT%d \n", static_cast<int>(SocketNumChange(d + 1)));
            if (FailDut(d, msg, 0, 1))
                stop = true;
        }
        // The layout check keeps both away; a walk would run past the map.
        if (end >= m_dev_blocks) {
            ExcErrorMsg(EXC_ASSERT, m_traits->lineAssertEnd, m_traits->file, "assert failed: endPart<m_dev_blocks");
            continue;
        }
        if (static_cast<s32>(start) < 0) {
            ExcErrorMsg(EXC_ASSERT, m_traits->lineAssertStart, m_traits->file, "assert failed: logBlock>=0");
            continue;
        }
        // The partition's first O logical blocks (never selected) keep the
        // blocks O below them; the data blocks the DUT's good blocks of the
        // partition, none past its End.
        for (u32 j = 0; j < o && start + j <= end; ++j)
            map[start + j] = start + j >= o ? start + j - o : kPartitionNoBlock;
        if (static_cast<u64>(start) + o <= end)
            PartitionWalk(bad, start + o, end, start, end + 1, map);
    }
    return stop;
}
