// Scheme "Multiple Partition Uboot": the partitions of "Generic Multiple
// Partition" (BBMgr_GenericMPF.h) and, in the last two blocks of every DUT,
// a bad-block table in the form a U-Boot NAND controller driver reads: the
// BbtPage bit rule (two bits per block, 00 bad) over the whole main area,
// the record "Bbt0" (last block) or "1tbB" (the block before) with version
// 01 and two 0xFF at the start of the spare area, each 512-byte sector
// protected by the NFC Reed-Solomon code (calc_ecc, nine bytes at spare
// chunk bytes 7 .. 15), and the page interleaved into four 528-byte sectors
// (512 main + 16 spare bytes). Pages 1 .. 63 of the table blocks are erased
// data. The two table blocks are selected on every DUT.
//
// A bad block among the last four blocks fails that DUT (event-log line and
// a BADBLOCK failure report); a stop answer ends the power-up. A DUT whose
// partition data would be pushed onto a table block is failed with the
// "not enough blocks" line instead, and that block gets no data.
//
// No table page is served (nothing programmed there) without the table
// memory (line 75, as for the page check's arrays), on a device whose table
// would not fit in one main area (line 120), or on a page that is not
// 2048 + 64 bytes (line 121). Without its arrays or its per-block
// information the page check hands the engine no information.
//
// Page check for the engine's bad-block detection: page 0 of each block,
// the bytes 512, 517 and 2048 of the page compared with 0xFF; a DUT on which
// all three differ has the block bad. The arrays are sized by the engine's
// page in bus words; only the mark's byte of a word is compared: on an 8-bit
// bus the low-order byte of word k, on a 16-bit bus the high-order byte of
// word k / 2 for even k and the low-order byte for odd k.
#ifndef BBM_PARTITION_BBMGR_MPF_UBOOT_H
#define BBM_PARTITION_BBMGR_MPF_UBOOT_H

#include "BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
    BB_SCHEME_DECLARE(BBMgr_MPF_Uboot)

public:
    // The page the table is made for.
    static const u32 kMainBytes = 2048;
    static const u32 kSpareBytes = 64;
    static const u32 kSectorBytes = 512;
    static const u32 kChunkBytes = 16;
    static const u32 kSectors = kMainBytes / kSectorBytes;
    // Page bytes whose marks the page check reads.
    static const u32 kMarkBytes[3];

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override;
    u32 BB_MarkAnalyzePageResult(int index, int block, u16* results) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_GetBadBlockInfo(u8* info) override;

    virtual void GetBlankPage(DATA_MODE_E& mode, u8* data[4]);
    virtual void GetBBTable(int type, DATA_MODE_E& mode, u8* data[4]);
    virtual void GenerateBBTable(int type, u8* page, BadBlockMgr::BadBlkTable* list, int count);
    virtual void InsertECCInPage(u8* page);
    virtual void PopulateSubPageBuffer(int i, u8* page, u8* work);
    virtual void CopyECCToPageBuffer(int i, u8* page, u8* ecc);
    virtual void RearrangePageBuffer(u8* page);

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

    u8* m_blank_page;
    u8** m_bbt_page;
    u16* m_mark_expected;
    u16* m_mark_mask;
    u8* m_bad_info;

private:
    // The page of the table blocks: P bytes, P = page words x bus bytes.
    u32 PageBytes() const;
    // Bus words of the engine's page.
    u32 PageWords() const { return m_page_size + m_spare_sz; }
    bool TablesAllocated() const;
    bool TablesServable() const;
    // Fails a DUT whose map puts partition data onto a table block.
    bool GuardTableBlocks(u32 d);

    bool m_tables_ok;  // the geometry checks of Initialize passed
};

#endif
