#include "BBMgr_BriskoMPF_V2.h"

#include <cstdio>

BB_SCHEME_FRAME(BBMgr_BriskoMPF_V2, 0xdd, "Brisko Multiple Partition V2 style", "..\\BBMgr_BriskoMPF_V2")
BB_SCHEME_DTOR(BBMgr_BriskoMPF_V2)

namespace {

const QmpSchemeTraits kBBMgr_BriskoMPF_V2Traits = {
    .file = "..\\BBMgr_BriskoMPF_V2",
    .lineStart = 262,
    .lineEnd = 263,
    .lineLength = 264,
    .lineEndError = 269,
    .lineWidth = 415,
    .lineAssertEnd = 703,
    .lineAssertStart = 704,
    .lineLayout = 270,
    .lineMapMemory = 271,
    .linePatternMemory = 416,
    .lineMarkOffset = 414,
    .pattern = QmpSchemeTraits::kPattern64,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

// Partitions from this number on have a valid-page count.
const u32 kFirstLimited = 5;

}  // namespace

BBMgr_BriskoMPF_V2::BBMgr_BriskoMPF_V2(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_BriskoMPF_V2Traits), m_part_count(0)
{
    for (u32 i = 0; i < kParts; ++i)
        m_part_validpagecnt[i] = 0;
}

void BBMgr_BriskoMPF_V2::LayoutReadNotify()
{
    m_part_count = 0;
    while (m_part_count < kParts && IsPartitionUsed(m_part_count))
        ++m_part_count;
    for (u32 n = kFirstLimited; n <= m_part_count; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %d validpagecnt", static_cast<int>(n));
        u32 v = 0;
        SFValueGetPrivate(name, &v, 286, Traits().file);
        m_part_validpagecnt[n - 1] = v;
    }
}

void BBMgr_BriskoMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_SHARED;
    for (u32 n = kFirstLimited; n <= m_part_count; ++n) {
        const u32 i = n - 1;
        // A partition without data has no last data block.
        if (m_part_length[i] == 0 || block != m_part_start[i] + m_part_length[i] - 1)
            continue;
        const u64 before = static_cast<u64>(m_part_length[i] - 1) * m_pages_per_blk;
        if (m_part_validpagecnt[i] < before)
            continue;  // the count ends before this block: nothing withheld
        const u64 lastValid = m_part_validpagecnt[i] - before;
        if (page > lastValid && page < m_pages_per_blk) {
            for (int d = 0; d < 4; ++d)
                data[d] = nullptr;
            return;
        }
    }
    // The base page lookup, with this scheme's file and lines.
    ImagePageGet(block, page, data, info, Traits().file, 501, 511);
}

void BBMgr_BriskoMPF_V2::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info)
{
    DATA_MODE_E mode;
    u8* pages[4];
    BadBlockMgr::PageDataGet(block, page, mode, pages, info);
    data = pages[0];
}
