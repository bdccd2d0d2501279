// Sums and parity bits of on-flash records: wrapping sums and the XOR of
// little-endian words, the Icera header checksum, and the odd-parity bit of
// the FlashFX block-map fields.
//
// Words are read from bytes, least significant byte first, whatever the
// host. A null buffer reads nothing and gives 0.
//
//   SumLe32(data, words)     32-bit sum (carries dropped) of `words` LE u32:
//                            the remap record (127 words), the partition
//                            range page (67), the space page's word 67
//   SumLe16(data, words)     16-bit sum of LE u16 (the MTK spare sum)
//   XorLe32(data, words)     XOR of LE u32 (the ex-header words)
//   CalculateChecksumI4(bytes, len)  the Icera header checksum
//   InsertParityBit(value, kind, bit)  u16 and u32 forms
#ifndef BBM_ECC_SUM_H
#define BBM_ECC_SUM_H

#include "../../include/Types.h"

namespace ecc {

u32 SumLe32(const u8* data, u32 words);
u16 SumLe16(const u8* data, u32 words);
u32 XorLe32(const u8* data, u32 words);

// len / 4 groups b0 b1 b2 b3, sum += b1 x 65536 + b0 x 256 + b2 (b3 unused);
// the halves folded with OR until below 0x10000; the complement (its upper
// 16 bits are always FFFF; stored little-endian). A null buffer: 0.
u32 CalculateChecksumI4(const u8* bytes, u32 len);

// Sets bit `bit` of value so that the word gets odd parity (kind 1) or even
// parity (any other kind), counting the other bits. A bit outside the word:
// false and value unchanged (the caller raises "parity bit location
// invalid").
bool InsertParityBit(u16& value, int kind, int bit);
bool InsertParityBit(u32& value, int kind, int bit);

}  // namespace ecc

#endif
