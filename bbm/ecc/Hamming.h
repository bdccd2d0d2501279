// Single-error-correcting Hamming codes of NAND sectors, as target NAND
// controllers, boot ROMs and flash managers store them in the spare area.
// Every code computes the same parity set of a buffer and packs it in its own
// way.
//
// Parity set of a buffer d[0 .. len - 1] (bit b of a byte counted from 0 =
// least significant):
//   line parity LP(2k + v), v = 0/1: XOR of all bits of every byte d[i] whose
//   index i has bit k equal to v;
//   column parity CP(2k + v), k = 0 .. 2: XOR over all bytes of the bits b
//   whose bit k equals v.
// Flipping bit b of byte i flips exactly LP(2k + bit k of i) and
// CP(2k + bit k of b) in each pair: that locates a single-bit error. The two
// parities of a pair XOR to P, the parity of all bits.
//
// All of it comes from one scan of 0 .. 65536 bytes giving X (the XOR of all
// bytes), I (the XOR of the indices of the bytes of odd parity) and P:
// LP(2k + 1) = bit k of I, LP(2k) = that XOR P, CPj a parity of X. Each code
// below is a packing: a data row that names, for every output bit, the
// parities it is the XOR of (line and column parities, P, the parity of X
// under a mask, a constant) and whether it is complemented, with the order in
// which the input is taken (indices XOR 1 or 3: byte pairs or 4-byte groups
// reversed; the two bit lanes of 16-bit words as two sectors) and the output
// form (bytes, or a little- or big-endian value). One packer reads every row.
//
// Every routine takes bytes and gives bytes or values, so the codes do not
// depend on the host's byte order. A null buffer, a length or a mode out of
// range is refused: nothing is read or written, a value routine gives 0. No
// routine keeps state except the result area ecc_gen of EccGen3 and
// make_ecc_512.
//
// Named routines (storage order, bits listed from bit 7 down):
//   HammingParitySet   the parity set of any length (LP up to the index width)
//   EccGen3, EccGen_S, make_ecc_512, yaffs_ECCCalculate, stream_split,
//   EccGen_WUV6B, yaffs_column_parity_table, ecc_gen   the framework's codes
//   make_ecc_512byte, make_ecc_3byte, parity_code (values), ECC_Monahans_6BYTE,
//   GenerateECCandCRC_512                            free functions
//   namespace ecc: the routines that schemes keep as members, under their
//   names: make_ecc_512byte, make_ecc_3byte, make_ecc_256word, parity_code,
//   ComputeECC_V1, NAND_m_Ecc1Calculate, CalculateECC_SpareArea, Compute256,
//   Byte256Swap, ECC_Monahans_2_3BByte, Calculate_ECC, tools_calculate_ecc,
//   ECC_Hamming_3BYTE, UpdateECCLargeBlk, calculate_ecc1, calculate_ecc2,
//   mphalnand_ECCCalculate (and the page orders of its fragments),
//   oka::GetECC, adi::GetECC, DclEccGenerate, DclHeaderEcc, NANDCalcSwEcc,
//   GetECCVal, make_ecc_256_ECC2, make_ecc_8_ECC2, XORTable.
#ifndef BBM_ECC_HAMMING_H
#define BBM_ECC_HAMMING_H

#include "../../include/Types.h"

struct HammingParity {
    u32 lp;  // bit j = LPj, for the index bits of the length (LP00 .. LP(2n - 1), 2^n >= bytes)
    u32 cp;  // bit j = CPj, j = 0 .. 5
};

// Parity set of `bytes` bytes (1 .. 65536); zeros for a refused input.
HammingParity HammingParitySet(const u8* data, u32 bytes);

// Result area of EccGen3 and make_ecc_512.
extern u8 ecc_gen[3];

// 512 bytes -> ecc_gen: byte 0 = LP07..LP00, byte 1 = LP15..LP08,
// byte 2 = CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16; every bit inverted when
// `complement` is true.
void EccGen3(const u8* data, bool complement);
// 512 bytes -> out[0..2]: the EccGen3 packing, inverted.
void EccGen_S(const u8* data, u8* out);
// 512 bytes read as 32-bit words (each 4-byte group reversed) -> ecc_gen, not
// inverted: byte 0 = LP07 LP06 LP05 LP04 LP02 LP03 LP00 LP01; bytes 1 and 2
// as EccGen3.
void make_ecc_512(const u8* data);

// Column-parity table of single bytes: CP5..CP0 in bits 7-2, 0 in bit 1, the
// parity of all eight bits in bit 0.
extern const u8 (&yaffs_column_parity_table)[256];

// Two 256-byte sectors -> 16 bytes: bytes 8-13 interleave the parities of
// a (bits 7, 5, 3, 1) and b (bits 6, 4, 2, 0); the others are 0xFF.
void yaffs_ECCCalculate(const u8* a, const u8* b, u8* out);
// 256 16-bit words (512 bytes; word i is bytes 2i, 2i+1 with the first byte
// as its low-order byte) -> the odd and even bit lanes, 256 bytes each.
void stream_split(const u8* in, u8* odd, u8* even);
// 256 16-bit words -> 16 bytes: yaffs_ECCCalculate of the odd and the even
// lane of stream_split.
void EccGen_WUV6B(const u8* in, u8* out);

// 512 bytes -> the complemented 24-bit value ~(LP01 LP00 CP5..CP0) << 16 |
// ~(LP17..LP10) << 8 | ~(LP09..LP02), stored least significant byte first.
u32 make_ecc_512byte(const u8* sector);
// 3 bytes (a 4-byte sector without its fourth byte) -> the 16-bit value
// (0 0 0 0 0 0 ~LP01 ~LP00) << 8 | ~(CP5..CP0 LP03 LP02).
u16 make_ecc_3byte(const u8* bytes);
// bits[0..7] = bits 0..7 of the byte, bits[8] = their XOR.
void parity_code(u8 byte, u32 bits[9]);

// 512 bytes as 256 16-bit words (mode 1: first byte low, x8 data; mode 2:
// first byte high, x16 data) -> 6 bytes: the parity sets of the odd (O) and
// even (E) bit lanes interleaved:
//   0: O.LP00 E.LP00 O.CP4 E.CP4 O.CP2 E.CP2 O.CP0 E.CP0
//   1: O.LP08 E.LP08 O.LP06 E.LP06 O.LP04 E.LP04 O.LP02 E.LP02
//   2: O.CP1 E.CP1 O.LP14 E.LP14 O.LP12 E.LP12 O.LP10 E.LP10
//   3: O.LP03 E.LP03 O.LP01 E.LP01 O.CP5 E.CP5 O.CP3 E.CP3
//   4: O.LP11 E.LP11 O.LP09 E.LP09 O.LP07 E.LP07 O.LP05 E.LP05
//   5: 0 0 0 0 O.LP15 E.LP15 O.LP13 E.LP13
// Another mode: nothing written.
void ECC_Monahans_6BYTE(const u8* sector, u8* out, u8 mode);

// 512 bytes with every 4-byte group reversed: *code = (LP16 LP14 .. LP00 CP4
// CP2 CP0) << 16 | (LP17 LP15 .. LP01 CP5 CP3 CP1), *crc = the low byte of
// CRC-16/MCRF4XX of the same reordered bytes.
void GenerateECCandCRC_512(const u8* data, u32* code, u8* crc);

namespace ecc {

// Parity of the bits of i (0 even, 1 odd).
extern const u8 (&XORTable)[256];

// Spare codes of 528-byte sectors (512 data + spare): 512 bytes -> out[0..2]
// = ~(LP09..LP02), ~(LP17..LP10), ~(LP01 LP00 CP5..CP0).
void make_ecc_512byte(const u8* data, u8* out);
// 3 bytes -> out[0..1] = ~(CP5..CP0 LP03 LP02), 0 0 0 0 0 0 ~LP01 ~LP00.
void make_ecc_3byte(const u8* bytes, u8* out);
// 256 16-bit words (word i = byte 2i + 256 x byte 2i+1) -> the three bytes of
// make_ecc_512byte of the same 512 bytes.
void make_ecc_256word(const u8* data, u8* out);
using ::parity_code;

// 512 bytes -> out[0..3], complemented: 0 0 0 0 LP17 LP15 LP13 LP11,
// LP09 .. LP01 CP5 CP3 CP1, 0 0 0 0 LP16 LP14 LP12 LP10, LP08 .. LP00 CP4 CP2
// CP0. The offset takes no part.
void ComputeECC_V1(const u8* data, u8* out, u32 offset);

// 256 bytes as 64 little-endian 32-bit words (bit p of word w) -> the 16-bit
// code C: bit k (0..4) the XOR of the bits whose p has bit k set, bit 5 + k
// (k = 0..5) of the words whose w has bit k set, bit 12 of the even p, bit 13
// of the p with bit 1 clear, bits 11 and 14 zero, bit 15 the parity of all
// data bits and of bits 0..13. *out = C << 16 (its upper half, stored by the
// callers low byte first). A length other than 256: *out untouched.
void NAND_m_Ecc1Calculate(const u8* src, u32* out, u32 len);

// len bytes as little-endian 32-bit words (bit k of the stream = bit k mod 32
// of word k / 32) -> dst[0..3] least significant byte first: the XOR over all
// set bits k of (k + 1) x 0xFFFF. len a multiple of 4 and at most 8192, else
// nothing written.
void CalculateECC_SpareArea(u8* dst, const u8* src, u32 len);

// 256 bytes -> out[0..2] = ~(LP15..LP08), ~(LP07..LP00), ~(CP5..CP0) 1 1.
void Compute256(const u8* data, u8* out);
// Exchanges the two bytes of each of the 128 byte pairs of 256 bytes.
void Byte256Swap(u8* data);
// Each 256-byte half of 512 bytes, byte pairs exchanged (unchanged in the
// caller's buffer) -> Compute256 into out[0..2] and out[3..5].
void ECC_Monahans_2_3BByte(const u8* sector, u8* out);
// EccGen_S.
void Calculate_ECC(const u8* data, u8* out);

// n = 128 or 4 bytes -> the 32-bit check value (written big-endian by the
// callers): byte 0 = 0, byte 1 = 0 0 CP5..CP0, byte 2 = 0 0 LP13..LP08,
// byte 3 = LP07..LP00; for n = 4 only LP00..LP03 (byte 2 = 0). Another n: 0.
u32 tools_calculate_ecc(const u8* bytes, u32 n);

// 512 bytes -> code3[0..2] = LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0,
// LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1, LP17 LP15 LP13 LP11 LP16 LP14 LP12
// LP10; mode 2 (x16) exchanges LP00 and LP01. Another mode: nothing written.
void ECC_Hamming_3BYTE(const u8* sector, u8* code3, u8 mode);

// 2048 main bytes -> for each 256-byte chunk j the four bytes Q1 (low, high),
// Q2 (low, high) at spare[16 (j / 2) + 8 + 4 (j mod 2)]: Q1 bits 0..10 =
// CP1 CP3 CP5 LP01 LP03 .. LP15, Q2 = CP0 CP2 CP4 LP00 LP02 .. LP14.
void UpdateECCLargeBlk(const u8* main, u8* spare);
// The parity over the 256 bytes of a chunk of the bits whose position
// p = 8 x byte + bit has bit i set (calculate_ecc1) or clear (calculate_ecc2),
// mask = 1 << i, i = 0 .. 10. Any other mask: 0.
u32 calculate_ecc1(const u8* chunk, u32 mask);
u32 calculate_ecc2(const u8* chunk, u32 mask);

// The fragment code of len bytes: (I << 4) | c3 c2 c1 c0 with c0 = parity of
// X under E3, c1 under 9A, c2 under 57, c3 under 2D (14 bits for 528 bytes).
u32 mphalnand_ECCCalculate(const u8* fragment, u32 len);
// The fragment codes of a page in logical byte order: fragment i = bytes
// 528i .. 528i + 527, its code at mainBytes + 16i + 8 (low byte) and + 9.
// Write: for i = 0 .. n-1 in order, the slot zeroed, the fragment coded, the
// code stored (the last fragment covers the codes before it). Check: for each
// fragment in the same order, the stored code read, the slot zeroed, the code
// computed and put back; the number of fragments whose stored code differed.
// A page whose slots pass its end: nothing touched, -1.
int mphalnand_PageECCWrite(u8* page, u32 pageBytes, u32 mainBytes);
int mphalnand_PageECCCheck(u8* page, u32 pageBytes, u32 mainBytes);

// Codes of the first 512 bytes of the management pages:
namespace oka {
// out[0..3]: the EccGen3 packing inverted, then 1 ~P 1 ~P 0 0 0 0.
void GetECC(const u8* data, u8* out);
}
namespace adi {
// out[0..2] = ~(LP13..LP06), ~(CP3 CP2 CP1 CP0 LP17 LP16 LP15 LP14),
// ~(LP05..LP00 CP5 CP4).
void GetECC(const u8* data, u8* out);
}

// count (at most 512) bytes -> bit 6 + m = ~LPm, bits 5..0 = ~CP5 .. ~CP0;
// the top byte is FF for data of even parity and AA for odd. count > 512: 0.
u32 DclEccGenerate(const u8* data, u32 count);
// 512 bytes -> the header code out[0..2] = ~(LP15..LP08), ~(LP07..LP00),
// ~(CP5..CP0) 1 1, the bytes v >> 14, v >> 6 and (v << 2) | 3 of
// v = DclEccGenerate (LP16 and LP17 not stored).
void DclHeaderEcc(const u8* sector, u8* out);

// count bytes -> (LP16 LP14 .. LP00 CP4 CP2 CP0) << 12 | (LP17 LP15 .. LP01
// CP5 CP3 CP1), not complemented.
u32 NANDCalcSwEcc(const u8* data, u32 count);

// 512 bytes -> ecc4[0..1] = the even set (LP16 .. LP00 CP4 CP2 CP0) and
// ecc4[2..3] = the odd set, each a little-endian u16.
void GetECCVal(const u8* sector, u8* ecc4);
// 256 bytes -> out[0..2], complemented, the 24-bit big-endian value
// 0 ~LP14 .. ~LP00 ~CP4 ~CP2 ~CP0 0 ~LP15 .. ~LP01 ~CP5 ~CP3 ~CP1.
void make_ecc_256_ECC2(u8* out, const u8* data);
// 8 bytes -> out[0..1] = 0 ~P ~LP04 ~LP02 ~LP00 ~CP4 ~CP2 ~CP0,
// 0 1 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1.
void make_ecc_8_ECC2(u8* out, const u8* data);

}  // namespace ecc

#endif
