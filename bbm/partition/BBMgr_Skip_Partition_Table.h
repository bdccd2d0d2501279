// Scheme "Skip in Partitions with Table": the device in pairs of blocks (an
// even block and the odd one after it), a pair with any bad block skipped
// whole. Blocks before the table partition are not programmed; from it on,
// logical pairs go to the next good physical pairs. The eight table blocks
// (the table partition's first) carry a table the target's boot code reads:
// each DUT gets its own copy of their pages with the physical blocks of its
// map, its counts of good and bad blocks, and BchT8Gf13 parity (Ecc_13B_BCH
// framing) over each changed sector.
//
// Settings (optional, with defaults): "GRBX:Table Partition Start Block" ts
// (64), "GRBX:Table Partition Block Number" tl (3776), "GRBX:Data Partition
// Start Block" ds (112), "GRBX:Free Block Numer" fr (208, blocks at the end
// not programmed: the spare pairs).
//
// Table page fields (UpdateInfo: low byte, next byte, 0, 0), by the page's
// group g = (k / 2) (pages per block / 2) + p / 2 for page p of table block
// ts + k:
//   even pages: 12 + 4i  (i < 24) map entry of logical 64 + 2i
//               1208 + 4i (i < 8) map entry of logical ds + 16g + 2i
//               1804 the table block's own pair; 3284 good count; 3288 bad
//               pair count; group 235 only: 2256 spare pair count, 2260 + 4j
//               the spare pairs' entries
//   odd pages:  16 + 4i (i < 8) as at 1208
// Fields that do not fit the main area are left out. Pages of table blocks
// ts + 6, ts + 7 with g >= 236 are passed through. Seals: even pages
// sectors 0, 2, 3, 6 (those the page has), every sector on group 235's
// page, odd pages sector 0; 13 bytes at the sector's spare chunk bytes
// 3 .. 15, over its 512 bytes and the chunk's bytes 0 .. 2.
//
// Layouts refused at Initialize (nothing programmed): ts at or past the
// device, table blocks past it, fr leaving no blocks after ts, the table
// partition past the free blocks, group entries past the device. Without
// the memory for its maps and pages the scheme programs nothing either, and
// without the bad-block lists it builds no map.
#ifndef BBM_PARTITION_BBMGR_SKIP_PARTITION_TABLE_H
#define BBM_PARTITION_BBMGR_SKIP_PARTITION_TABLE_H

#include "../BBSchemeFrame.h"
#include "../DutBlockMaps.h"
#include "../SchemePages.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
    BB_SCHEME_DECLARE(BBMgr_Skip_Partition_Table)

public:
    static const u32 kTableBlocks = 8;
    static const u32 kGroups = 236;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    // Rebuilds the four maps. True when the host answered a report with stop.
    bool MapBlocks();

    u32 GoodCount(u32 d) const { return m_good_cnt[d]; }
    u32 BadPairCount(u32 d) const { return m_bad_pair_cnt[d]; }
    u32 SparePairCount(u32 d) const { return m_spare_pair_cnt[d]; }
    bool Refused() const { return m_refused; }

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

private:
    u32 Group(u32 k, u32 page) const { return (k / 2) * (m_pages_per_blk / 2) + page / 2; }
    bool LayoutFits() const;
    void UpdateInfo(u32 d, u32 at, u32 value);
    void Seal(u32 d, u32 sector);
    // Out of line: g++ 12 inlined into the DUT loop sees a fifth DUT.
    [[gnu::noinline]] void Patch(u32 d, u32 block, u32 page, u32 group);

    DutBlockMaps m_blk_map;
    SchemePages m_page_buf;
    u32 m_dwDevPartitionSt[2];
    u32 m_dwDevPartitionLen[2];
    u32 m_data_part_start;
    u32 m_free_blocks;
    u32 m_good_cnt[4];
    u32 m_bad_pair_cnt[4];
    u32 m_spare_pair_cnt[4];
    bool m_refused;  // the layout does not fit the device, or no memory: nothing programmed
};

#endif
