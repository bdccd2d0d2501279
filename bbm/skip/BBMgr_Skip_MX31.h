// Scheme "Skip_MX31": for targets with a Freescale i.MX31 NAND controller
// and 2112-byte pages (four 528-byte sectors). The image's first blocks go
// by the linear skip of "Skip Bad Blocks", its last four logical blocks to
// the four highest good blocks of each DUT; the boot table at the start of
// image block N - 4 (eight pages) is every DUT's own copy in pages 0 .. 7 of
// each of those top blocks (BootTableCore). The copy's first twelve sectors
// (its first three pages) get the controller's Hamming codes again: bytes
// 518 .. 520 the code of the sector's 512 data bytes, 521 .. 522 that of its
// spare bytes 512 .. 514.
//
// Block selection (host list 1, every block, one commit): on below
// N - M - 4 and from N - 4 up, off in between (N = device blocks, M = the
// maximum of bad blocks).
//
// Refused, with an error, before anything is selected (then nothing is
// selected and no table page is served): a page other than 2048 + 64 bytes
// (40, line 437); no memory for the maps (553, line 441); a work space
// smaller than five copies of the table, 84480 bytes (545, line 438); an
// image that gives fewer than the table's 16896 bytes at block N - 4 (553,
// line 439). A wrong signature raises 40, line 436, per byte and the scheme
// goes on; an entry whose block has no block on the devices is not rewritten
// (553, line 440). "Bad Block Marker Offset" 1 puts the mark at spare word
// 48 of 2048-word pages, and is refused on others (553, line 176).
#ifndef BBM_SKIP_BBMGR_SKIP_MX31_H
#define BBM_SKIP_BBMGR_SKIP_MX31_H

#include "BootTableCore.h"

class BBMgr_Skip_MX31 : public BootTableCore {
    BB_SCHEME_DECLARE(BBMgr_Skip_MX31)

public:
    // The controller's codes of a 528-byte sector, under this scheme's names.
    static void make_ecc_512byte(const u8* data, u8* out);
    static void make_ecc_3byte(const u8* bytes, u8* out);
    static void parity_code(u8 byte, u32 bits[9]);

protected:
    void SelectBlocks() override;
    void SectorCodes(u8* copy) override;
};

#endif
