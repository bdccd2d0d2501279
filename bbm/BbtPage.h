// The bad-block-table page: two bits per block, the form in which Linux MTD
// keeps a flash-based bad-block table. Schemes write it in their own places
// (the two highest good blocks, a partition's table blocks) and protect it
// with the ECC their target's controller expects.
//
//   bytes 0 .. 511    the block table: block b in byte b / 4, bits
//                     2 (b mod 4) + 1 and 2 (b mod 4); 11 good, 00 bad
//                     (block 0 is bits 1-0 of byte 0, block 3 bits 7-6,
//                     block 4 bits 1-0 of byte 1). Blocks 0 .. 2047.
//   bytes 512 .. 519  the record: signature and version 01 FF FF FF,
//                     "Bbt0" in the main table, "1tbB" in its mirror
//   bytes 520 .. 527  the ECC of bytes 0 .. 519 (the scheme's code)
//   bytes 528 ..      0xFF to the end of the page (spare area included)
//
// Usage:
//   BbtPage::Build(page, pageBytes, BbtPage::kMainRecord, list, count,
//                  &ecc::ECC_Skip_iMX51_8BYTE, &unshown);
// Build enters only the blocks the table can show (below 2048): a listed
// block past them is counted in `unshown` (and the first one kept), for the
// scheme to refuse a device whose table would be wrong. A scheme whose table
// spans another number of bytes (a whole main area, with no record) uses
// MarkBad on its own bytes. Nothing here writes outside the bytes it is
// given.
#ifndef BBM_BBTPAGE_H
#define BBM_BBTPAGE_H

#include <cstring>

#include "BadBlockMgr.h"

struct BbtPage {
    static const u32 kTableBytes = 512;
    static const u32 kRecordAt = 512;
    static const u32 kRecordBytes = 8;
    static const u32 kEccAt = 520;
    static const u32 kEccBytes = 8;
    static const u32 kEccInputBytes = 520;  // bytes 0 .. 519
    static const u32 kUsedBytes = 528;
    static const u32 kBlocksPerByte = 4;
    // Blocks the table of one page shows: 0 .. 2047.
    static const u32 kTableBlocks = kTableBytes * kBlocksPerByte;

    // The records: signature, version 1, three bytes 0xFF.
    static constexpr u8 kMirrorRecord[kRecordBytes] = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xFF};  // "1tbB"
    static constexpr u8 kMainRecord[kRecordBytes] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF};    // "Bbt0"

    // The ECC of a page: kEccInputBytes bytes at src, kEccBytes bytes to dst.
    typedef void (*EccFn)(const u8* src, u8* dst);

    // Where block b lies: byte b / 4, and the mask that clears its two bits
    // (0xFC, 0xF3, 0xCF, 0x3F for b mod 4 = 0, 1, 2, 3).
    static void ParseBlockNum(u32 block, u32& byte, u32& mask)
    {
        byte = block / kBlocksPerByte;
        mask = ~(3u << (2 * (block % kBlocksPerByte))) & 0xFFu;
    }

    // Enters the listed bad blocks as 00 into a table of tableBytes bytes
    // (the caller fills it with 0xFF first). Returns how many listed blocks
    // lie past what the table shows (4 x tableBytes blocks); the first of
    // them in *firstUnshown when the pointer is given (left alone when none).
    static u32 MarkBad(u8* table, u32 tableBytes, const BadBlockMgr::BadBlkTable* list, u32 count,
                       u32* firstUnshown)
    {
        u32 unshown = 0;
        for (u32 i = 0; list != nullptr && i < count; ++i) {
            u32 byte, mask;
            ParseBlockNum(list[i].bad_blk, byte, mask);
            if (table != nullptr && byte < tableBytes) {
                table[byte] = static_cast<u8>(table[byte] & mask);
                continue;
            }
            if (unshown++ == 0 && firstUnshown != nullptr)
                *firstUnshown = list[i].bad_blk;
        }
        return unshown;
    }

    // The whole page: 0xFF to pageBytes, the table of the listed bad blocks,
    // the record and the ECC. False (nothing written) when the page is
    // shorter than kUsedBytes or a pointer is missing. *unshown (when given)
    // gets MarkBad's count.
    static bool Build(u8* page, u32 pageBytes, const u8 record[kRecordBytes], const BadBlockMgr::BadBlkTable* list,
                      u32 count, EccFn ecc, u32* unshown, u32* firstUnshown = nullptr)
    {
        if (page == nullptr || pageBytes < kUsedBytes || record == nullptr || ecc == nullptr)
            return false;
        std::memset(page, 0xFF, pageBytes);
        const u32 n = MarkBad(page, kTableBytes, list, count, firstUnshown);
        if (unshown != nullptr)
            *unshown = n;
        std::memcpy(page + kRecordAt, record, kRecordBytes);
        ecc(page, page + kEccAt);
        return true;
    }
};

#endif
