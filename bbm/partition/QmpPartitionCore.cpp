#include "QmpPartitionCore.h"

#include <cstdio>
#include <cstring>

#include "../BBMarkPattern.h"
#include "../PartitionLayout.h"
#include "../PartitionSettingNames.h"

namespace {

const char kNoMemory[] = "Not Enough Available Memory.";

// The QMP family's setting names, one table per kind.
const char* const kQmpStartNames[QmpPartitionCore::kParts] = BB_PARTITION_SETTING_NAMES("QMP", "Start");
const char* const kQmpEndNames[QmpPartitionCore::kParts] = BB_PARTITION_SETTING_NAMES("QMP", "End");
const char* const kQmpLengthNames[QmpPartitionCore::kParts] = BB_PARTITION_SETTING_NAMES("QMP", "Length");

}  // namespace

QmpPartitionCore::QmpPartitionCore(BB_SCHEME_CTOR_PARAMS, const QmpSchemeTraits& traits)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_special_bbmark(nullptr), m_qmp(&traits), m_refused_all(false)
{
    for (u32 i = 0; i < kParts; ++i) {
        m_part_start[i] = 0xFFFFFFFFu;
        m_part_end[i] = 0xFFFFFFFFu;
        m_part_length[i] = 0;
        m_part_size[i] = 0;
        m_part_gap[i] = 0;
        m_sf_part_length[i] = nullptr;
        m_sf_part_start[i] = nullptr;
        m_sf_part_end[i] = nullptr;
        for (u32 d = 0; d < 4; ++d)
            m_part_bad_cnt[d][i] = 0;
    }
}

QmpPartitionCore::~QmpPartitionCore()
{
    // The scheme class has written its debug line already.
    m_blk_map.Release();
    if (m_special_bbmark != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void QmpPartitionCore::SchemeRaise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_qmp->file, msg);
}

void QmpPartitionCore::Initialize()
{
    BadBlockMgr::Initialize();
    ReadLayout();
    CheckLayout();
    LayoutReadNotify();
    SelectBlocks();
    AllocateMaps();
    BuildPattern();
}

bool QmpPartitionCore::ReadSetting(const char* fmt, const char* tableName, u32 n, u32* value, u16 line)
{
    if (tableName != nullptr)
        return SFValueGetPrivate(tableName, value, line, m_qmp->file);
    char name[48];
    std::snprintf(name, sizeof name, fmt, static_cast<int>(n));
    return SFValueGetPrivate(name, value, line, m_qmp->file);
}

void QmpPartitionCore::ReadLayout()
{
    if (m_qmp->namesInTables) {
        for (u32 i = 0; i < kParts; ++i) {
            m_sf_part_start[i] = kQmpStartNames[i];
            m_sf_part_end[i] = kQmpEndNames[i];
            m_sf_part_length[i] = kQmpLengthNames[i];
        }
    }
    for (u32 i = 0; i < kParts; ++i) {
        u32 start = 0xFFFFFFFFu, end = 0xFFFFFFFFu, length = 0;
        const bool haveStart = ReadSetting(m_qmp->startFmt, m_sf_part_start[i], i + 1, &start, m_qmp->lineStart);
        const bool haveEnd = ReadSetting(m_qmp->endFmt, m_sf_part_end[i], i + 1, &end, m_qmp->lineEnd);
        const bool haveLength = ReadSetting(m_qmp->lengthFmt, m_sf_part_length[i], i + 1, &length, m_qmp->lineLength);
        // A partition with a missing setting (already reported) is unused.
        if (!haveStart || !haveEnd || !haveLength) {
            start = 0xFFFFFFFFu;
            end = 0xFFFFFFFFu;
            length = 0;
        }
        m_part_start[i] = start;
        m_part_end[i] = end;
        m_part_length[i] = length;
        m_part_size[i] = end - start + 1;
        if (end != 0xFFFFFFFFu && end >= m_dev_blocks)
            SchemeRaise(EXC_ALG_ERROR, m_qmp->lineEndError, "Partition End Address exceeds device size.");
    }
}

void QmpPartitionCore::CheckLayout()
{
    m_refused_all = false;
    bool seenUnused = false;
    bool havePrev = false;
    u32 prevEnd = 0;
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i)) {
            seenUnused = true;
            continue;
        }
        const u32 start = m_part_start[i];
        const u32 end = m_part_end[i];
        const bool endReported = end != 0xFFFFFFFFu && end >= m_dev_blocks;
        const bool broken =
            seenUnused || PartitionLayoutBroken(start, end, m_part_length[i], havePrev, prevEnd, m_dev_blocks);
        if (!broken) {
            havePrev = true;
            prevEnd = end;
            continue;
        }
        if (!endReported) {
            char msg[kPartitionLayoutMsgBytes];
            PartitionLayoutMessage(msg, sizeof msg, i + 1, start, end, m_part_length[i]);
            SchemeRaise(EXC_ALG_ERROR, m_qmp->lineLayout, msg);
        }
        for (u32 j = i; j < kParts; ++j)
            m_part_start[j] = 0xFFFFFFFFu;
        m_refused_all = i == 0;
        return;
    }
}

// Deselects `count` blocks on list 1 counting down from `from`.
void QmpPartitionCore::DeselectDown(u32 from, u32 count)
{
    if (m_flashapi_p == nullptr)
        return;
    for (u32 k = 0; k < count; ++k)
        m_flashapi_p->BlockSelectSet(1, from - k, false);
}

void QmpPartitionCore::SelectBlocks()
{
    for (u32 n = kParts; n-- > 0;) {
        const bool used = IsPartitionUsed(n);
        const bool prevUsed = n > 0 && IsPartitionUsed(n - 1);
        // Data end of the previous partition (the layout check keeps it at
        // or below this partition's start and the device end).
        const u32 prevDataEnd = prevUsed ? m_part_start[n - 1] + m_part_length[n - 1] : 0;
        u32 gap = 0;
        if (!used) {
            if (prevUsed || (n == 0 && m_refused_all)) {
                gap = m_dev_blocks - prevDataEnd;
                DeselectDown(m_dev_blocks - 1, gap);
            }
        } else {
            if (n == kParts - 1 && m_qmp->tailAfterPartition16) {
                const u32 dataEnd = m_part_start[n] + m_part_length[n];
                if (dataEnd != m_dev_blocks)
                    DeselectDown(m_dev_blocks - 1, m_dev_blocks - dataEnd);
            }
            gap = m_part_start[n] - prevDataEnd;
            DeselectDown(m_part_start[n] - 1, gap);
        }
        m_part_gap[n] = gap;
        if (m_qmp->commit && m_flashapi_p != nullptr)
            m_flashapi_p->BlockSelectCommit();
    }
}

void QmpPartitionCore::AllocateMaps()
{
    // A new map has no physical block until the first power-up builds it.
    for (u32 d = 0; d < 4; ++d) {
        if (m_blk_map.Has(d) || m_flashapi_p == nullptr)
            continue;
        if (!m_blk_map.Take(d, m_flashapi_p, m_dev_blocks))
            SchemeRaise(EXC_ALG_ERROR, m_qmp->lineMapMemory, kNoMemory);
    }
}

void QmpPartitionCore::BuildPattern()
{
    if (m_special_bbmark != nullptr)
        return;
    const u32 mainBytes = m_page_size * m_dev_word_size;
    const u32 spareBytes = m_spare_sz * m_dev_word_size;
    BBMarkLayout layout{};
    BBMarkSettings settings{.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0};
    switch (m_qmp->pattern) {
    case QmpSchemeTraits::kPatternFixed:
        if (m_qmp->fixedPattern == nullptr)
            return;
        layout = *m_qmp->fixedPattern;
        break;
    case QmpSchemeTraits::kPatternSpareBytes:
    case QmpSchemeTraits::kPattern64:
    case QmpSchemeTraits::kPatternByMainArea: {
        u32 codes = m_qmp->pattern == QmpSchemeTraits::kPatternSpareBytes ? spareBytes
                    : m_qmp->pattern == QmpSchemeTraits::kPattern64       ? 64
                    : mainBytes == 512                                     ? 16
                    : mainBytes == 2048                                    ? 64
                    : mainBytes == 4096                                    ? 224
                                                                           : spareBytes;
        // Positions 0 and 5 and the end code must fit.
        if (codes < 7)
            codes = 7;
        // Position 5 only on a 512-byte main area.
        const BBMarkPlaces places = mainBytes == 512 ? BBMarkPlaces{.count = 2, .pos = {0, 5}, .end = 0}
                                                     : BBMarkPlaces{.count = 1, .pos = {0}, .end = 0};
        layout = BBMarkLayout{.codes = codes, .bus8 = places, .bus16 = places};
        break;
    }
    }

    m_special_bbmark = BBMarkPatternNew(m_flashapi_p, layout.codes);
    if (m_special_bbmark == nullptr) {
        SchemeRaise(EXC_ALG_ERROR, m_qmp->linePatternMemory, kNoMemory);
        return;
    }
    if (m_qmp->pattern != QmpSchemeTraits::kPatternFixed) {
        u32 valid = 0, offset = 0, masks = 0;
        SettingGet("Special BB Mark Valid", &valid);
        SettingGet("Bad Block Marker Offset", &offset);
        SettingGet("Bad Block Mark Masks", &masks);
        // The offset and the masks count only when the offset is valid; a
        // masks value other than 1 or 2 keeps the whole word. A position is
        // one bus word of the spare area: an offset past it would make the
        // engine read past the page's spare area.
        settings = BBMarkSettings{.masks = valid != 0 && (masks == 1 || masks == 2) ? masks : 0,
                                  .useOffset = valid != 0,
                                  .offset = offset,
                                  .offsetLimit = m_spare_sz};
    }
    const u32 problems = BBMarkPatternFill(m_special_bbmark, layout, m_dev_word_size, settings);
    if ((problems & BBMARK_FILL_WIDTH) != 0) {
        SchemeRaise(EXC_ALG_ERROR, m_qmp->lineWidth, "device data width specified niether 16 nor 8!?");
        return;
    }
    if ((problems & BBMARK_FILL_OFFSET) != 0) {
        const u32 codes = layout.codes;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad Block Marker Offset %u is outside the spare area (0 to %u).",
                      settings.offset, (m_spare_sz < codes - 1 ? m_spare_sz : codes - 1) - 1);
        SchemeRaise(EXC_ALG_ERROR, m_qmp->lineMarkOffset, msg);
    }
}

u32 QmpPartitionCore::NumBlocksProgGet() { return m_dev_blocks; }

bool QmpPartitionCore::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = MapBlocks();
    return stop;
}

int QmpPartitionCore::HasSpecialBBmark()
{
    if (m_special_bbmark == nullptr)
        return 0;
    if (m_qmp->markOnLargePagesOnly && m_page_size <= 512)
        return 0;
    return 1;
}

u16* QmpPartitionCore::GetSpecialBBmark() { return m_special_bbmark; }

void QmpPartitionCore::TranslateBlock(u32 logical, u32 phys[4])
{
    m_blk_map.Lookup(logical, phys);
}

bool QmpPartitionCore::MapBlocks()
{
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
        u32* map = m_blk_map[d];
        for (u32 j = 0; j < kParts; ++j)
            m_part_bad_cnt[d][j] = 0;
        if (map == nullptr)
            continue;
        m_blk_map.Clear(d);

        const BadBlkTable* list = m_bad_blk_tbl[d];
        const u32 count = ListedCount(d);

        for (u32 j = 0; j < kParts; ++j) {
            if (!IsPartitionUsed(j))
                continue;
            const u32 start = m_part_start[j];
            const u32 end = m_part_end[j];
            u32 bad = 0;
            for (u32 k = 0; k < count; ++k)
                if (start <= list[k].bad_blk && list[k].bad_blk <= end)
                    ++bad;
            m_part_bad_cnt[d][j] = bad;
            if (bad > m_part_size[j] - m_part_length[j]) {
                char msg[80];
                std::snprintf(msg, sizeof msg, m_qmp->notEnoughFmt, static_cast<int>(j),
                              static_cast<int>(SocketNumChange(d + 1)));
                // Answered like the base checks' reports: stop makes the
                // power-up fail.
                if (FailDut(d, msg, 0, 1))
                    stop = true;
            }
            if (end >= m_dev_blocks) {
                ExcErrorMsg(EXC_ASSERT, m_qmp->lineAssertEnd, m_qmp->file, "assert failed: endPart<m_dev_blocks");
                continue;
            }
            if (static_cast<s32>(start) < 0) {
                ExcErrorMsg(EXC_ASSERT, m_qmp->lineAssertStart, m_qmp->file, "assert failed: logBlock>=0");
                continue;
            }
            // Merge of the partition's range with the ascending list.
            u32 k = 0;
            while (k < count && list[k].bad_blk < start)
                ++k;
            u32 p = start;
            for (u32 l = start; l <= end; ++l) {
                while (k < count && list[k].bad_blk <= p) {
                    if (list[k].bad_blk == p)
                        ++p;
                    ++k;
                }
                // Past the device there is no block to give: the logical
                // block has none.
                map[l] = p < m_dev_blocks ? p : 0xFFFFFFFFu;
                ++p;
            }
        }
    }
    return stop;
}
