// Scheme "Skip_YQ_BBT": the image goes to each DUT's good blocks by the
// linear skip of "Skip Bad Blocks" (logical blocks 0 .. N - M - 1, N the
// device's blocks, M the most bad blocks it may have), and every DUT gets a
// bad-block table in two copies: the first in its highest good block
// (logical block N - 1), the second in the next good block below (logical
// block N - 2), each a header page (page 0) and a table page (page 1); the
// other pages of those blocks are the image's. Logical blocks N - M .. N - 3
// have no block. The scheme serves devices with 2048 main words a page
// (2048 + 64 bytes on an 8-bit bus); others are refused at construction.
//
// Header page (numbers 32-bit little-endian):
//   0-3   "BBT" 00          4-7   0
//   8-11  copy: 0 first, 1 second
//   12-15 512               16-19 the DUT's number of bad blocks
//   20-30 00, then 0xFF to the end of the page
// Table page: the BbtPage block table over the whole main area (two bits a
// block, 11 good, 00 bad), 0xFF where no block is bad; no record.
// In both, the main area's eight chunks c (256 bytes at c x main bytes / 8)
// have their code (ecc::NAND_m_Ecc1Calculate) at spare bytes 2c (low byte)
// and 2c + 1; the rest of the spare area is 0xFF.
//
// The four pages of DUT d are kept in the host's work space, at 4 d x page
// bytes: first-copy header and table, second-copy header and table. A work
// space too small for them is refused at Initialize (no table page served).
//
// At power-up, after the base checks, a DUT is failed (event-log line, READ
// failure report) when the image's blocks reach its table blocks (so many bad
// blocks that a block would be programmed twice; SkipMapCore's check), or
// when it has a bad block the table cannot show (past 4 x main bytes).
#ifndef BBM_SKIP_BBMGR_YQ_BBT_H
#define BBM_SKIP_BBMGR_YQ_BBT_H

#include "SkipMapCore.h"

// The per-DUT maps (m_blk_map) are SkipMapCore's.
class BBMgr_YQ_BBT : public SkipMapCore {
    BB_SCHEME_DECLARE(BBMgr_YQ_BBT)

public:
    // Main words a page of the devices the table is made for.
    static const u32 kMainWords = 2048;
    // The work space the four DUTs' pages need on those devices (4 x 4
    // pages of 2112 bytes); a longer page needs 16 of its own.
    static const u32 kWorkBytes = 33792;
    static const u32 kChunks = 8;
    static const u32 kChunkBytes = 256;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // The 16-bit code of a 256-byte chunk in the upper half of *out (the
    // codes library's).
    static void NAND_m_Ecc1Calculate(const u8* src, u32* out, u32 len);

    // DUT d's page `which` (0 first-copy header, 1 first-copy table, 2 and 3
    // the second copy's); null without the work space or a served geometry.
    const u8* WorkPage(u32 d, u32 which) const { return Page(d, which); }

private:
    bool Supported() const;
    u32 WorkBytes() const;
    u8* Page(u32 d, u32 which) const;
    void BuildDutTables(u32 d, u32* unshown, u32* firstUnshown) override;
    void PutCodes(u8* page) const;
    void Raise(u32 code, u16 line, const char* msg) const;

    u8* m_work;  // the host's work space (not owned)
};

#endif
