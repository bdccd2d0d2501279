/*
 * Builds one logical-to-physical block map per DUT for a target that sees the flash through an XOR
 * and an offset. Initialize reserves a list per DUT, sized from the bad-block maximum. When the
 * base checks pass, BadBlocksReadNotify fills these lists with remapped numbers, lets the
 * partition walker work in remapped numbers and then converts the map entries back in place.
 * Remapped and Physical are the two directions of that conversion and share m_dwStartOffset, which
 * has to be set before either is used.
 */
#include "BBMgr_GL700_Broadcom.h"

#include <algorithm>
#include <cstdio>

BB_SCHEME_FRAME(BBMgr_GL700_Broadcom, 0x56, "BroadCom XOR Remapping", "..\\BBMgr_GL700_Broadcom")

namespace {

const u32 kBootAddress = 0x1FC00000u;
const u32 kMappedBytes = 0x20000000u;

const QmpSchemeTraits kBBMgr_GL700_BroadcomTraits = {
    .file = "..\\BBMgr_GL700_Broadcom",
    .lineStart = 227,
    .lineEnd = 228,
    .lineLength = 229,
    .lineEndError = 234,
    .lineWidth = 0,
    .lineAssertEnd = 492,
    .lineAssertStart = 493,
    .lineLayout = 235,
    .lineMapMemory = 236,
    .linePatternMemory = 0,
    .lineMarkOffset = 0,
    .pattern = QmpSchemeTraits::kPatternNone,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_GL700_Broadcom::BBMgr_GL700_Broadcom(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_GL700_BroadcomTraits),
      m_xor_bad{nullptr, nullptr, nullptr, nullptr},
      m_xor_bad_cap(0),
      m_dwStartOffset(0)
{
}

BBMgr_GL700_Broadcom::~BBMgr_GL700_Broadcom()
{
    BBSchemeDtorLine("BBMgr_GL700_Broadcom: dtor\n");
    // The lists came from the host's MemAlloc, so they go back through its MemFree.
    for (u32*& list : m_xor_bad) {
        if (list != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(list);
        list = nullptr;
    }
}

u32 BBMgr_GL700_Broadcom::BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }

// The offset removes the high address bits that the XOR sets throughout a small device. With
// 0x20000 bytes per block and 1024 blocks the total is 0x8000000; the XORed addresses lie in
// 0x18000000 to 0x1FFFFFFF, and taking off 0x18000000 leaves block numbers 0 to 1023.
u32 BBMgr_GL700_Broadcom::ComputeStartOffset() const
{
    const u32 total = BlockBytes() * m_dev_blocks;
    if (total <= 0x8000000u)
        return 0x18000000u;
    if (total <= 0x10000000u)
        return 0x10000000u;
    return 0;
}

// With 0x20000-byte blocks and an offset of 0x18000000, physical block 0 gives 0x1FC00000 -
// 0x18000000 = 0x7C00000, which is remapped block 992. Physical(992) adds the offset, XORs and
// comes back to 0.
u32 BBMgr_GL700_Broadcom::Remapped(u32 physical) const
{
    const u32 b = BlockBytes();
    if (b == 0)
        return 0xFFFFFFFFu;
    return ((physical * b ^ kBootAddress) - m_dwStartOffset) / b;
}

u32 BBMgr_GL700_Broadcom::Physical(u32 remapped) const
{
    const u32 b = BlockBytes();
    if (b == 0)
        return 0xFFFFFFFFu;
    return ((remapped * b + m_dwStartOffset) ^ kBootAddress) / b;
}

void BBMgr_GL700_Broadcom::LayoutReadNotify()
{
    m_dwStartOffset = ComputeStartOffset();
    char line[96];
    std::snprintf(line, sizeof line, "m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                  static_cast<unsigned>(m_dwStartOffset));
    ose::dbg_print(line);
}

void BBMgr_GL700_Broadcom::Initialize()
{
    QmpPartitionCore::Initialize();
    // A list holds up to m_blk_bad_max + 1 reported blocks.
    const u32 cap = m_blk_bad_max + 1;
    // On a repeated call, lists of the same capacity are kept; after a change of capacity they are
    // freed here and allocated anew below.
    if (m_xor_bad_cap != 0 && m_xor_bad_cap != cap) {
        for (u32*& list : m_xor_bad) {
            if (list != nullptr && m_flashapi_p != nullptr)
                m_flashapi_p->MemFree(list);
            list = nullptr;
        }
    }
    m_xor_bad_cap = cap;
    bool missing = false;
    for (u32*& list : m_xor_bad)
        if (list == nullptr) {
            // cap is 0 when the maximum plus one wraps; the second test keeps the byte count
            // within 32 bits.
            if (m_flashapi_p != nullptr && cap != 0 && cap <= 0xFFFFFFFFu / sizeof(u32))
                list = static_cast<u32*>(m_flashapi_p->MemAlloc(static_cast<u32>(cap * sizeof(u32))));
            missing |= list == nullptr;
        }
    if (missing)
        SchemeRaise(EXC_ALG_ERROR, 236, "Not Enough Available Memory.");
}

u32 BBMgr_GL700_Broadcom::RemappedBadList(u32 d)
{
    u32* list = m_xor_bad[d];
    const u32 n = std::min(ListedCount(d), m_xor_bad_cap);
    for (u32 i = 0; i < n; ++i)
        list[i] = Remapped(m_bad_blk_tbl[d][i].bad_blk);
    // The XOR destroys the ascending order: with the 1024-block example, physical blocks 0 and 32
    // become 992 and 960.
    std::sort(list, list + n);
    return n;
}

bool BBMgr_GL700_Broadcom::BadBlocksReadNotify()
{
    // A stop from the base checks returns before any map is rebuilt.
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_dwStartOffset = ComputeStartOffset();
    const PartitionLayout layout = Layout();
    const PartitionMapText text = MapText();
    const u32 bound = BlockBytes() == 0 ? 0 : kMappedBytes / BlockBytes();
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
        u32* map = m_blk_map[d];
        if (m_xor_bad[d] == nullptr) {
            // Without room for its list the DUT gets no blocks at all.
            m_blk_map.Clear(d);
            for (u32 i = 0; i < kParts; ++i)
                m_part_bad_cnt[d][i] = 0;
            continue;
        }
        const u32 n = RemappedBadList(d);
        if (PartitionMapDut(*this, layout, text, d, PartitionBadList(m_xor_bad[d], n), map, m_part_bad_cnt[d],
                            m_dev_blocks))
            stop = true;
        if (map == nullptr)
            continue;
        // The walk gave remapped numbers: back to physical blocks.
        for (u32 i = 0; i < kParts; ++i) {
            if (!layout.Used(i) || m_part_end[i] >= m_dev_blocks || m_part_start[i] > m_part_end[i])
                continue;
            // An entry without a block must skip Physical, which would turn the marker into an
            // ordinary-looking number.
            for (u32 l = m_part_start[i]; l <= m_part_end[i]; ++l) {
                if (m_part_start[i] >= bound)
                    map[l] = kPartitionNoBlock;
                else if (map[l] != kPartitionNoBlock) {
                    // On a device smaller than the view's window a remapped
                    // number can name a block past the device: no block.
                    const u32 phys = Physical(map[l]);
                    map[l] = phys < m_dev_blocks ? phys : kPartitionNoBlock;
                }
            }
        }
    }
    return stop;
}
