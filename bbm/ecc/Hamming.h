// Single-error-correcting Hamming codes of NAND sectors, as target NAND
// controllers store them in the spare area. Every code computes the same
// parity set of a sector and packs it in its own way.
//
// HammingParitySet of a sector of 2^n bytes d[0 .. 2^n - 1]:
//   line parity LP(2k + v), k = 0 .. n-1, v = 0/1: XOR of all bits of every
//   byte d[i] whose index i has bit k equal to v;
//   column parity CP(2k + v), k = 0 .. 2: XOR over all bytes of the bits b
//   (0 = least significant) whose bit k equals v.
// Flipping bit b of byte i flips exactly LP(2k + bit k of i) and
// CP(2k + bit k of b) in each pair: that locates a single-bit error.
//
// Everything works on bytes, so the codes do not depend on the host's byte
// order.
#ifndef BBM_ECC_HAMMING_H
#define BBM_ECC_HAMMING_H

#include "../../include/Types.h"

struct HammingParity {
    u32 lp;  // bit j = LPj
    u32 cp;  // bit j = CPj, j = 0 .. 5
};

// Parity set of a sector of `bytes` bytes (a power of two: 128, 256 or 512).
HammingParity HammingParitySet(const u8* data, u32 bytes);

// Result area of EccGen3 and make_ecc_512.
extern u8 ecc_gen[3];

// 512 bytes -> ecc_gen: byte 0 = LP07..LP00, byte 1 = LP15..LP08,
// byte 2 = CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16 (bit 7 first); every bit
// inverted when `complement` is true.
void EccGen3(const u8* data, bool complement);
// 512 bytes -> out[0..2]: the EccGen3 packing, inverted.
void EccGen_S(const u8* data, u8* out);
// 512 bytes -> ecc_gen, not inverted: byte 0 = LP07 LP06 LP05 LP04 LP02 LP03
// LP00 LP01; bytes 1 and 2 as EccGen3.
void make_ecc_512(const u8* data);

// Column-parity table of single bytes: CP5..CP0 in bits 7-2, 0 in bit 1, the
// parity of all eight bits in bit 0.
extern const u8 yaffs_column_parity_table[256];

// Two 256-byte sectors -> 16 bytes: bytes 8-13 interleave the parities of
// a (bits 7, 5, 3, 1) and b (bits 6, 4, 2, 0); the others are 0xFF.
void yaffs_ECCCalculate(const u8* a, const u8* b, u8* out);
// 256 16-bit words (512 bytes; word i is bytes 2i, 2i+1 with the first byte
// as its low-order byte) -> the odd and even bit lanes, 256 bytes each.
void stream_split(const u8* in, u8* odd, u8* even);
// 256 16-bit words -> 16 bytes: stream_split, then yaffs_ECCCalculate(odd, even).
void EccGen_WUV6B(const u8* in, u8* out);

#endif
