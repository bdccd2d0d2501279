// Scheme "Skip_MX51": for targets with a Freescale i.MX51 NAND controller
// and 4096 + 224-byte pages (eight 538-byte sectors of 524 bytes and 14 BCH
// bytes). The image's first blocks go by the linear skip of "Skip Bad
// Blocks", its last four logical blocks to the four highest good blocks of
// each DUT; the boot table at the start of image block N - 4 (four pages)
// is every DUT's own copy in pages 0 .. 3 of each of those top blocks
// (BootTableCore), with 40 = 0xCB000002, 56 = 60 = 1 and the BCH code of
// sectors 0 and 1 of its first page made again. Page 0 of the block the
// table names as its bad-block list (the block of the last entry followed by
// an entry of block 0) becomes, on each DUT with bad blocks, that DUT's list
// page: "BADT", the count, the bad blocks (as many as fit before byte 524),
// the BCH code at 524 .. 537. A DUT whose image page there does not start
// with "BADT" is failed (event-log line, a READ failure report) and that
// page is not programmed on it; the other DUTs get theirs.
//
// Block selection (host list 1, one commit): N - M - 3 .. N - 5 off,
// N - 3 .. N - 1 on, the rest as the host has it (N = device blocks, M = the
// maximum of bad blocks). A DUT on which a selected block of the linear part
// is also one of its top blocks (one with M bad blocks: logical N - M - 4)
// fails at power-up.
//
// Refused, with an error, before anything is selected (then nothing is
// selected and no table page is served): a page other than 4096 + 224
// bytes (40, line 511); no memory for the maps (553, line 491); a work space
// smaller than five copies of the table, 86400 bytes (545, line 487); an
// image that gives fewer than the table's 17280 bytes at block N - 4 (553,
// line 488). A wrong signature raises 40, line 486, per byte (with the log
// line "Wrong KVR Signature in data file") and the scheme goes on; an entry
// whose block has no block on the devices is not rewritten (553, line 489);
// a list block at or past the device end serves no list page (553, line 490),
// nor does one whose page the image does not give (553, line 492). The list
// page is read from the image once, at Initialize, so that what each DUT
// gets does not depend on the operation's window.
// "Bad Block Marker Offset" 0, 2 or 3 puts the mark at spare word 0, 96 or
// 183 of 4096-word pages and is refused on others (553, lines 224, 232,
// 239); with "Special BB Mark Valid" the pattern also checks the position
// it names, one of 199 and up is refused (553, line 663).
#ifndef BBM_SKIP_BBMGR_SKIP_MX51_H
#define BBM_SKIP_BBMGR_SKIP_MX51_H

#include "../BBMarkPattern.h"
#include "BootTableCore.h"

class BBMgr_Skip_MX51 : public BootTableCore {
    BB_SCHEME_DECLARE(BBMgr_Skip_MX51)

public:
    static const u32 kPatternCodes = 200;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // A pattern that checks no position is not handed to the engine.
    int HasSpecialBBmark() override { return BBMarkPatternChecks(m_bb_pattern, kPatternCodes) ? 1 : 0; }
    u16* GetSpecialBBmark() override { return HasSpecialBBmark() != 0 ? m_bb_pattern : nullptr; }

    // BchT8Gf13 over 524 bytes: 16 bytes, of which the first 14 are stored.
    static void ECC_Skip_MX51_14BYTE(const u8* src, u8* dst);

    u32 BbtBlock() const { return m_bbt_blk; }

protected:
    void SelectBlocks() override;
    void ExtraFields(u8* copy, u32 d) override;
    void SectorCodes(u8* copy) override;

private:
    void MakePattern();
    void ReadListPage();
    void ListPage(u8* data[4]);

    u16* m_bb_pattern;
    u32 m_bbt_blk;
    bool m_bbt_ok;
    u8* m_page_buf[4];
    u8* m_list_image;  // the image's page 0 of the list block, read at Initialize
};

#endif
