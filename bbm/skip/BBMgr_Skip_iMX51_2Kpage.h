// Scheme "Skip_iMX51_2Kpage": for targets with a Freescale i.MX51 NAND
// controller and 2048-byte pages. The image is written with the linear skip
// of "Skip Bad Blocks" over the whole device; up to 16 partitions, given as
// byte addresses of the main area ("SMP Partition Number", "SMP Partition n
// Start/End/Length"), decide which logical blocks are programmed; and every
// DUT gets a bad-block table (BbtPage) in the form Linux MTD reads: the main
// table ("Bbt0") in page 0 of the DUT's highest good block and its mirror
// ("1tbB") in page 0 of the next good block below, protected by the BCH
// code of ecc::ECC_Skip_iMX51_8BYTE. The rest of those two blocks is the
// image's (logical blocks m_dev_blocks - 1 and - 2).
//
// Block selection (host list 1, one commit): each partition's data blocks
// on, the rest of the partition off; everything behind the last partition
// off but the two table blocks; blocks before and between partitions as the
// host has them.
//
// Refused, with an error, before anything is selected:
//   - "SMP Partition Number" 0 or above 16 (line 439): nothing selected;
//   - a partition that breaks the layout (ascending, not overlapping,
//     Start <= End < device blocks, Length within the partition; line 469),
//     or whose data reaches past the blocks the linear skip places or into
//     the table blocks (line 470): it and the partitions after it are
//     treated as unused, so nothing is selected behind the last good one but
//     the tables (nothing at all when partition 1 is refused);
//   - a main area other than 2048 bytes (40, line 475): nothing selected;
//   - "Bad Block Marker Offset" at or past the spare words (constructor,
//     line 150): the mark offset stays 0;
//   - host memory refused for the maps (471) or the table pages (472): no
//     table page is served without its memory.
// At power-up a DUT is failed (event-log line and a READ failure report)
// when it lists a bad block the table cannot show (2048 and up), or when the
// linear part reaches its table blocks (SkipMapCore::FailSharedBlock).
#ifndef BBM_SKIP_BBMGR_SKIP_IMX51_2KPAGE_H
#define BBM_SKIP_BBMGR_SKIP_IMX51_2KPAGE_H

#include "../BbtPage.h"
#include "SkipMapCore.h"

// The per-DUT maps (m_blk_map) are SkipMapCore's.
class BBMgr_Skip_iMX51_2Kpage : public SkipMapCore {
    BB_SCHEME_DECLARE(BBMgr_Skip_iMX51_2Kpage)

public:
    static const u32 kParts = 16;
    // Two table pages per DUT, mirror first: 4224 bytes per DUT.
    static const u32 kTablePageBytes = 2112;
    static const u32 kAreaBytes = 4 * 2 * kTablePageBytes;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    // BbtPage's records and block entry, under this scheme's names.
    static const u8* const table0;  // "1tbB" 01 FF FF FF
    static const u8* const table1;  // "Bbt0" 01 FF FF FF
    static void ParseBlockNum(u32 block, u32& byte, u32& mask) { BbtPage::ParseBlockNum(block, byte, mask); }
    // The BCH code of bytes 0 .. 519 of a table page (8 bytes).
    static void ECC_Skip_iMX51_8BYTE(const u8* src, u8* dst);

    // For tests and callers that look at the layout.
    u32 PartNum() const { return m_part_num; }
    u32 PartStart(u32 i) const { return i < kParts ? m_part_start[i] : 0xFFFFFFFFu; }
    u32 PartEnd(u32 i) const { return i < kParts ? m_part_end[i] : 0xFFFFFFFFu; }
    u32 PartLength(u32 i) const { return i < kParts ? m_part_length[i] : 0; }
    // Partitions the layout check kept (the first ones, in setting order).
    u32 PartsUsed() const { return m_parts_used; }
    // DUT d's mirror and main page (null without the table memory).
    const u8* MirrorPage(u32 d) const { return TablePage(d, 0); }
    const u8* MainPage(u32 d) const { return TablePage(d, 1); }

private:
    void ReadLayout();
    void CheckLayout();
    void SelectBlocks();
    void BuildDutTables(u32 d, u32* unshown, u32* firstUnshown) override;
    u8* TablePage(u32 d, u32 which) const;
    bool TablesServable() const;
    void Raise(u32 code, u16 line, const char* msg) const;

    u8* m_bbt_area;
    u32 m_part_start[kParts];
    u32 m_part_end[kParts];
    u32 m_part_length[kParts];
    u32 m_part_num;
    const char* m_sf_part_num;
    const char* m_sf_part_start[kParts];
    const char* m_sf_part_end[kParts];
    const char* m_sf_part_length[kParts];
    u32 m_parts_read;  // partitions before the first with a missing setting
    u32 m_parts_used;
    bool m_refused;  // nothing selected: the number, partition 1 or the page size refused
};

#endif
