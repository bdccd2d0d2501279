#include "BBMgr_Skip_Partition_Table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../ecc/Bch.h"
#include "PartitionWalker.h"

BB_SCHEME_FRAME(BBMgr_Skip_Partition_Table, 0xb7, "Skip in Partitions with Table", "..\\BBMgr_Skip_Partition_Table")
BB_SCHEME_DTOR(BBMgr_Skip_Partition_Table)

namespace {

const char* const kFile = "..\\BBMgr_Skip_Partition_Table";
const u16 kLineLayout = 120;
const u16 kLineMemory = 121;

// The 24 pair entries always describe logical blocks 64 .. 111.
const u32 kPairEntriesFirst = 64;
const u32 kPairEntries = 24;

}  // namespace

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_dwDevPartitionSt{0, 64},
      m_dwDevPartitionLen{0, 3776},
      m_data_part_start(112),
      m_free_blocks(208),
      m_good_cnt{0, 0, 0, 0},
      m_bad_pair_cnt{0, 0, 0, 0},
      m_spare_pair_cnt{0, 0, 0, 0},
      m_refused(false)
{
}

bool BBMgr_Skip_Partition_Table::LayoutFits() const
{
    const u64 dev = m_dev_blocks;
    const u64 ts = m_dwDevPartitionSt[1];
    const u64 tl = m_dwDevPartitionLen[1];
    const u64 fr = m_free_blocks;
    const u64 ds = m_data_part_start;
    if (ts >= dev || ts + kTableBlocks > dev || fr >= dev - ts || tl == 0 || ts + tl > dev - fr)
        return false;
    // The last group any patched page describes.
    const u64 half = m_pages_per_blk / 2;
    const u64 inner = 2 * half + (m_pages_per_blk == 0 ? 0 : (m_pages_per_blk - 1) / 2);
    const u64 outer = std::min<u64>(3 * half + (m_pages_per_blk == 0 ? 0 : (m_pages_per_blk - 1) / 2), kGroups - 1);
    const u64 last = std::max(inner, outer);
    return ds + 16 * last + 15 < dev;
}

void BBMgr_Skip_Partition_Table::Initialize()
{
    const bool pages = m_page_buf.Take(m_flashapi_p, m_page_sz_bytes);
    bool maps = true;
    for (u32 d = 0; d < 4; ++d)
        maps = m_blk_map.Take(d, m_flashapi_p, m_dev_blocks) && maps;
    const bool memory = pages && maps;
    if (!memory)
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineMemory, kFile, "Not Enough Available Memory.");

    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionLen[1] = 3776;
    m_data_part_start = 112;
    m_free_blocks = 208;
    if (m_flashapi_p != nullptr) {
        u32 v = 0;
        if (m_flashapi_p->SpecialFeatureGet("GRBX:Table Partition Start Block", &v))
            m_dwDevPartitionSt[1] = v;
        if (m_flashapi_p->SpecialFeatureGet("GRBX:Table Partition Block Number", &v))
            m_dwDevPartitionLen[1] = v;
        if (m_flashapi_p->SpecialFeatureGet("GRBX:Data Partition Start Block", &v))
            m_data_part_start = v;
        if (m_flashapi_p->SpecialFeatureGet("GRBX:Free Block Numer", &v))
            m_free_blocks = v;
        for (u32 i = 0; i < 2; ++i) {
            char line[128];
            std::snprintf(line, sizeof line,
                          "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = "
                          "0x%X\n",
                          static_cast<int>(i), static_cast<unsigned>(m_dwDevPartitionSt[i]),
                          static_cast<unsigned>(m_dwDevPartitionLen[i]), static_cast<unsigned>(m_free_blocks),
                          static_cast<unsigned>(m_data_part_start));
            m_flashapi_p->EventLogLinePost(line);
        }
    }

    const bool fits = LayoutFits();
    // Without all its memory the scheme serves nothing either.
    m_refused = !fits || !memory;
    if (!fits) {
        char msg[160];
        std::snprintf(msg, sizeof msg,
                      "Table partition settings do not fit the device (Table Start %u, Table Blocks %u, Data Start "
                      "%u, Free Blocks %u).",
                      static_cast<unsigned>(m_dwDevPartitionSt[1]), static_cast<unsigned>(m_dwDevPartitionLen[1]),
                      static_cast<unsigned>(m_data_part_start), static_cast<unsigned>(m_free_blocks));
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineLayout, kFile, msg);
    }
    // Blocks before the table partition are not programmed; refused, the
    // scheme programs no block.
    if (m_flashapi_p != nullptr) {
        const u32 off = m_refused ? m_dev_blocks : std::min(m_dwDevPartitionSt[1], m_dev_blocks);
        for (u32 b = 0; b < off; ++b)
            m_flashapi_p->BlockSelectSet(1, b, false);
        m_flashapi_p->BlockSelectCommit();
    }
    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    if (m_free_blocks >= m_dev_blocks)
        return 0;
    return std::min(m_image_blocks, m_dev_blocks - m_free_blocks);
}

u32 BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_Partition_Table::TranslateBlock(u32 logical, u32 phys[4]) { m_blk_map.Lookup(logical, phys); }

void BBMgr_Skip_Partition_Table::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, data, info);
}

bool BBMgr_Skip_Partition_Table::MapBlocks()
{
    bool stop = false;
    const u32 dev = m_dev_blocks;
    const u32 ts = m_dwDevPartitionSt[1];
    const u32 tl = m_dwDevPartitionLen[1];
    for (u32 d = 0; d < 4; ++d) {
        m_spare_pair_cnt[d] = 0;
        m_blk_map.Clear(d);
        u32* map = m_blk_map[d];
        // No map without the bad-block lists: it would give out bad pairs.
        if (map == nullptr || m_refused || m_initialized == 0)
            continue;
        const PartitionBadList bad(m_bad_blk_tbl[d], ListedCount(d));
        // Partition 0: pairs from block 0 while below ts.
        if (ts > 0) {
            const u32 last = std::min((ts + 1) / 2 * 2, dev) - 1;
            PartitionWalkPairs(bad, 0, last, 0, dev, 0, last, map);
        }
        // Partition 1: pairs from ts while below the free blocks.
        const u32 top = dev - m_free_blocks;
        const u32 end1 = std::min(ts + (top - ts + 1) / 2 * 2, dev);
        PartitionWalkPairs(bad, ts, end1 - 1, ts, dev, ts, end1 - 1, map);
        const u32 last = map[ts + tl - 1];
        if (last >= dev) {
            char line[96];
            std::snprintf(line, sizeof line, "endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(dev),
                          static_cast<int>(dev), static_cast<int>(last));
            ose::dbg_print(line);
            std::snprintf(line, sizeof line, "m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n",
                          static_cast<int>(ts + tl));
            ose::dbg_print(line);
            if (PartitionShort(*this, "Not enough blocks in partition %d on DUT%d \n", 1, d))
                stop = true;
            continue;
        }
        // Spare pairs after the data area, as long as good pairs remain.
        if (end1 < dev && map[end1 - 1] < dev) {
            PartitionWalkPairs(bad, end1, dev - 1, map[end1 - 1] + 1, dev, end1, dev - 1, map);
            u32 l = end1;
            for (; l < dev && map[l] < dev; l += 2)
                ++m_spare_pair_cnt[d];
            for (; l < dev; ++l)
                map[l] = kPartitionNoBlock;
        }
    }
    return stop;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool stop = MapBlocks();
    const u32 ts = m_dwDevPartitionSt[1];
    for (u32 d = 0; d < 4; ++d) {
        u32 cnt = 0;
        const u32 n = ListedCount(d);
        for (u32 i = 0; i < n; ++i) {
            const u32 b = m_bad_blk_tbl[d][i].bad_blk;
            if (b < ts)
                continue;
            cnt += 2;
            if ((b & 1) == 0 && i + 1 < n && m_bad_blk_tbl[d][i + 1].bad_blk == b + 1)
                ++i;
        }
        m_bad_pair_cnt[d] = cnt;
        m_good_cnt[d] = m_dev_blocks - ts - cnt;
    }
    // The host's stop answer to a report ends the power-up.
    return stop;
}

// A field only inside the main area: the spare area holds the seals and
// the bad-block mark.
void BBMgr_Skip_Partition_Table::UpdateInfo(u32 d, u32 at, u32 value)
{
    if (static_cast<u64>(at) + 4 <= m_mainarea_sz_bytes)
        m_page_buf.PutLe32(d, at, value & 0xFFFFu);
}

void BBMgr_Skip_Partition_Table::Seal(u32 d, u32 sector)
{
    const u32 chunk = m_mainarea_sz_bytes + 16 * sector;
    u8* page = m_page_buf[d];
    if (page == nullptr || 512 * (sector + 1) > m_mainarea_sz_bytes || chunk + 16 > m_page_buf.Bytes())
        return;
    u8 msg[515];
    std::memcpy(msg, page + 512 * sector, 512);
    std::memcpy(msg + 512, page + chunk, 3);
    ecc::Ecc_13B_BCH(msg, page + chunk + 3, 515);
}

void BBMgr_Skip_Partition_Table::Patch(u32 d, u32 block, u32 page, u32 g)
{
    if (d > 3)
        return;
    const u32 ds = m_data_part_start;
    const u32 sectors = m_mainarea_sz_bytes / 512;
    if (page % 2 == 0) {
        for (u32 i = 0; i < kPairEntries; ++i)
            UpdateInfo(d, 12 + 4 * i, m_blk_map.Get(d, kPairEntriesFirst + 2 * i));
        for (u32 i = 0; i < 8; ++i)
            UpdateInfo(d, 1208 + 4 * i, m_blk_map.Get(d, ds + 16 * g + 2 * i));
        UpdateInfo(d, 1804, m_blk_map.Get(d, block & ~1u));
        UpdateInfo(d, 3284, m_good_cnt[d & 3]);
        UpdateInfo(d, 3288, m_bad_pair_cnt[d & 3]);
        if (g == kGroups - 1) {
            UpdateInfo(d, 2256, m_spare_pair_cnt[d & 3]);
            for (u32 j = 0; j < m_spare_pair_cnt[d & 3]; ++j)
                UpdateInfo(d, 2260 + 4 * j, m_blk_map.Get(d, m_dev_blocks - m_free_blocks + 2 * j));
            for (u32 s = 0; s < sectors; ++s)
                Seal(d, s);
        } else {
            for (u32 s : {0u, 2u, 3u, 6u})
                if (s < sectors)
                    Seal(d, s);
        }
    } else {
        for (u32 i = 0; i < 8; ++i)
            UpdateInfo(d, 16 + 4 * i, m_blk_map.Get(d, ds + 16 * g + 2 * i));
        Seal(d, 0);
    }
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                              ImagePageInfo& info)
{
    // The page through the checked lookup: out of the window, its error and
    // no data.
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    const u32 ts = m_dwDevPartitionSt[1];
    if (m_refused || block < ts || block - ts >= kTableBlocks)
        return;
    const u32 k = block - ts;
    const u32 g = Group(k, page);
    if (k >= 6 && g >= kGroups)
        return;
    const u8* src = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) {
        u8* buf = m_page_buf[d];
        if (src == nullptr || buf == nullptr) {
            data[d] = nullptr;
            continue;
        }
        std::memcpy(buf, src, m_page_buf.Bytes());
        Patch(d, block, page, g);
        data[d] = buf;
    }
}
