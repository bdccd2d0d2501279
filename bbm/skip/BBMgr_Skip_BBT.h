// Scheme "Skip BBT": block 0 of every DUT holds a map table, and the image's
// blocks start at physical block 1 and skip bad blocks (logical block l goes
// to the (l + 1)-th good block). The image's last logical block,
// NumBlocksProgGet() - 1, is the table block: it goes to block 0 on every
// DUT and its pages are the DUT's table instead of the image's.
//
// Map table of DUT d, K = device blocks - maximum bad blocks, K + 1 entries:
// entry 0 = 0, entry 1 + i = the low 16 bits of the physical block of
// logical block i on that DUT (0 for the table block). Entries are u16 high
// byte first, W = main bytes / 2 to a page: page p holds entries
// pW .. pW + W - 1 in its main area; every byte without an entry (the spare
// area, the rest of the last page, the later pages) is 0xFF. The table is
// rebuilt at every power-up.
//
// Setting "Special partition end block" (optional, the device's block count
// when absent): logical blocks from it to the device's end are taken out of
// the host's program list; the table block stays in it. A value of 0 or
// above the device's block count is refused (error, nothing taken out).
#ifndef BBM_SKIP_BBMGR_SKIP_BBT_H
#define BBM_SKIP_BBMGR_SKIP_BBT_H

#include "../SchemePages.h"
#include "BBMgr_Skip.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Skip_BBT)

public:
    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base checks (their answer returned), then mapblock.
    bool BadBlocksReadNotify() override;
    // Fills the four map tables from the translation (always true).
    bool mapblock();

    u32 PartEndBlock() const { return m_part_end_blk; }
    u32 MapCount() const { return m_map_cnt; }
    // Entry e of DUT d's table (0xFFFF without tables).
    u16 MapEntry(u32 d, u32 e) const;

protected:
    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override;

private:
    void SchemeRaise(u32 code, u16 line, const char* msg) const;
    bool TakeTables();
    void ReleaseTables();

    u16 m_part_end_blk;
    u16* m_map_tbl[4];  // K + 1 entries each, host memory
    u32 m_map_cnt;      // K
    SchemePages m_page_buf;  // the table pages, one per DUT
};

#endif
