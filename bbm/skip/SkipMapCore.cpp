#include "SkipMapCore.h"

#include <cstdio>

SkipMapCore::SkipMapCore(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_linear(0), m_top(0) {}

// The scheme class has given the maps back already; this is for one that
// did not.
SkipMapCore::~SkipMapCore() { m_blk_map.Release(); }

bool SkipMapCore::TakeMaps()
{
    bool all = true;
    for (u32 d = 0; d < 4; ++d)
        all = m_blk_map.Take(d, m_flashapi_p, m_dev_blocks) && all;
    return all;
}

u32 SkipMapCore::TopDownBlock(u32 d, u32 k) const
{
    if (k == 0 || k > m_dev_blocks)
        return DutBlockMaps::kNoBlock;
    const BadBlkTable* list = d < 4 ? m_bad_blk_tbl[d] : nullptr;
    const u32 count = ListedCount(d);
    // From the k-th block below the end, down past the listed bad blocks
    // newly passed, until a pass finds none.
    s64 p = static_cast<s64>(m_dev_blocks) - k;
    s64 upper = static_cast<s64>(m_dev_blocks) - 1;
    for (;;) {
        u32 n = 0;
        for (u32 i = 0; i < count; ++i) {
            const s64 b = list[i].bad_blk;
            if (p <= b && b <= upper)
                ++n;
        }
        if (n == 0)
            return static_cast<u32>(p);
        upper = p - 1;
        p -= n;
        if (p < 0)
            return DutBlockMaps::kNoBlock;
    }
}

void SkipMapCore::BuildMaps(u32 linear, u32 top)
{
    for (u32 d = 0; d < 4; ++d)
        m_blk_map.Clear(d);
    m_linear = linear < m_dev_blocks ? linear : m_dev_blocks;
    m_top = top < m_dev_blocks ? top : m_dev_blocks;
    if (!m_blk_map.Has(0) && !m_blk_map.Has(1) && !m_blk_map.Has(2) && !m_blk_map.Has(3))
        return;
    for (u32 l = 0; l < m_linear; ++l) {
        u32 phys[4];
        BBMgr_Skip::TranslateBlockFrom(l, phys, 0);
        for (u32 d = 0; d < 4; ++d)
            m_blk_map.Set(d, l, phys[d] < m_dev_blocks ? phys[d] : DutBlockMaps::kNoBlock);
    }
    for (u32 k = 1; k <= m_top; ++k)
        for (u32 d = 0; d < 4; ++d)
            m_blk_map.Set(d, m_dev_blocks - k, TopDownBlock(d, k));
}

// The linear part ascends and the top part descends, so two logical blocks
// can only meet with one in each part: each top block is compared with the
// linear part.
bool SkipMapCore::FindSharedBlock(u32 d, u32& first, u32& second, u32& phys) const
{
    if (!m_blk_map.Has(d) || m_flashapi_p == nullptr)
        return false;
    for (u32 k = 1; k <= m_top; ++k) {
        const u32 t = m_dev_blocks - k;
        const u32 pt = m_blk_map.Get(d, t);
        if (pt == DutBlockMaps::kNoBlock || !m_flashapi_p->BlockSelectGet(BLOCK_LIST_PROGRAM, t))
            continue;
        for (u32 l = 0; l < m_linear && l < t; ++l) {
            if (m_blk_map.Get(d, l) != pt || !m_flashapi_p->BlockSelectGet(BLOCK_LIST_PROGRAM, l))
                continue;
            first = l;
            second = t;
            phys = pt;
            return true;
        }
    }
    return false;
}

bool SkipMapCore::FailSharedBlock(u32 d, bool& stop)
{
    u32 first = 0, second = 0, phys = 0;
    if (!FindSharedBlock(d, first, second, phys))
        return false;
    char msg[96];
    std::snprintf(msg, sizeof msg, "Logical blocks %u and %u share block %u on Skt%u", static_cast<unsigned>(first),
                  static_cast<unsigned>(second), static_cast<unsigned>(phys),
                  static_cast<unsigned>(SocketNumChange(d + 1)));
    if (FailDut(d, msg, 0, 1))
        stop = true;
    return true;
}

void SkipMapCore::FailUnshownBlock(u32 d, u32 block, u32 shown, bool& stop)
{
    char msg[112];
    std::snprintf(msg, sizeof msg, "Bad block %u on Skt%u is past the blocks the bad block table shows (0 to %u)",
                  static_cast<unsigned>(block), static_cast<unsigned>(SocketNumChange(d + 1)),
                  static_cast<unsigned>(shown - 1));
    if (FailDut(d, msg, 0, 1))
        stop = true;
}

bool SkipMapCore::MapTablesAndCheck(u32 linear, u32 top, u32 shown)
{
    BuildMaps(linear, top);
    bool stop = false;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        u32 unshown = 0;
        u32 first = 0;
        BuildDutTables(d, &unshown, &first);
        if ((active & (1u << d)) == 0)
            continue;
        if (unshown != 0) {
            // The target would take that block for a good one.
            FailUnshownBlock(d, first, shown, stop);
            continue;
        }
        FailSharedBlock(d, stop);
    }
    return stop;
}
