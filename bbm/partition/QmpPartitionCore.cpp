#include "QmpPartitionCore.h"

#include "../BBMarkPatternBuild.h"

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

PartitionLayout QmpPartitionCore::Layout()
{
    return PartitionLayout{m_part_start, m_part_end, m_part_length, m_part_size, kParts};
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

void QmpPartitionCore::ReadLayout()
{
    if (m_qmp->namesInTables) {
        for (u32 i = 0; i < kParts; ++i) {
            m_sf_part_start[i] = kQmpPartitionStartNames[i];
            m_sf_part_end[i] = kQmpPartitionEndNames[i];
            m_sf_part_length[i] = kQmpPartitionLengthNames[i];
        }
    }
    const bool tables = m_qmp->namesInTables;
    const PartitionKeys keys = {
        .file = m_qmp->file,
        .lineStart = m_qmp->lineStart,
        .lineEnd = m_qmp->lineEnd,
        .lineLength = m_qmp->lineLength,
        .lineEndError = m_qmp->lineEndError,
        .startNames = tables ? m_sf_part_start : nullptr,
        .endNames = tables ? m_sf_part_end : nullptr,
        .lengthNames = tables ? m_sf_part_length : nullptr,
        .startFmt = m_qmp->startFmt,
        .endFmt = m_qmp->endFmt,
        .lengthFmt = m_qmp->lengthFmt,
    };
    PartitionLayoutRead(*this, m_flashapi_p, Layout(), keys, m_dev_blocks);
}

void QmpPartitionCore::CheckLayout()
{
    const PartitionLayoutRules rules = {
        .holesAllowed = false,
        .endInDevice = true,
        .lengthInSize = true,
        .ascending = true,
        .disjoint = true,
    };
    const PartitionLayout layout = Layout();
    const u32 i = PartitionLayoutFirstBroken(layout, m_dev_blocks, rules);
    m_refused_all = i == 0;
    if (i == kParts)
        return;
    // An End past the device has been reported already.
    if (m_part_end[i] == 0xFFFFFFFFu || m_part_end[i] < m_dev_blocks)
        PartitionRefusalRaise(m_flashapi_p, m_qmp->file, m_qmp->lineLayout, layout, i);
    PartitionRefuseFrom(layout, i);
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
    PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, m_qmp->file, m_qmp->lineMapMemory);
}

void QmpPartitionCore::BuildPattern()
{
    if (m_special_bbmark != nullptr)
        return;
    const u32 mainBytes = m_page_size * m_dev_word_size;
    const u32 spareBytes = m_spare_sz * m_dev_word_size;
    BBMarkLayout layout{};
    switch (m_qmp->pattern) {
    case QmpSchemeTraits::kPatternNone:
        return;
    case QmpSchemeTraits::kPatternFixed:
        if (m_qmp->fixedPattern == nullptr)
            return;
        layout = *m_qmp->fixedPattern;
        break;
    case QmpSchemeTraits::kPatternSpareBytes:
    case QmpSchemeTraits::kPattern64:
    case QmpSchemeTraits::kPatternByMainArea:
        layout = BBMarkRuledLayout(m_qmp->pattern == QmpSchemeTraits::kPatternSpareBytes ? spareBytes
                                   : m_qmp->pattern == QmpSchemeTraits::kPattern64       ? 64
                                   : mainBytes == 512                                     ? 16
                                   : mainBytes == 2048                                    ? 64
                                   : mainBytes == 4096                                    ? 224
                                                                                          : spareBytes,
                                   mainBytes);
        break;
    }
    const BBMarkBuildText text = {
        .file = m_qmp->file,
        .lineWidth = m_qmp->lineWidth,
        .linePatternMemory = m_qmp->linePatternMemory,
        .lineMarkOffset = m_qmp->lineMarkOffset,
    };
    // A fixed pattern reads no mark setting.
    m_special_bbmark = BBMarkPatternBuild(m_flashapi_p, layout, m_dev_word_size,
                                          m_qmp->pattern != QmpSchemeTraits::kPatternFixed, m_spare_sz, text);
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

PartitionMapText QmpPartitionCore::MapText() const
{
    return PartitionMapText{
        .file = m_qmp->file,
        .lineAssertEnd = m_qmp->lineAssertEnd,
        .lineAssertStart = m_qmp->lineAssertStart,
        .notEnoughFmt = m_qmp->notEnoughFmt,
    };
}

bool QmpPartitionCore::MapBlocks()
{
    const PartitionLayout layout = Layout();
    const PartitionMapText text = MapText();
    bool stop = false;
    for (u32 d = 0; d < 4; ++d)
        if (PartitionMapDut(*this, layout, text, d, PartitionBadList(m_bad_blk_tbl[d], ListedCount(d)), m_blk_map[d],
                            m_part_bad_cnt[d], m_dev_blocks))
            stop = true;
    return stop;
}
