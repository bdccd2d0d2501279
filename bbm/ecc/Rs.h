// Reed-Solomon codes: one systematic encoder over BinaryGaloisField and the
// framings of the module's codes on top of it.
//
// The encoder, RsCode<M, R>: a field of degree m <= M, r = R parity symbols
// (r <= 16), first root alpha^f, generator g(x) = (x + alpha^f) .. (x +
// alpha^(f+r-1)) and k message symbols with k + r <= 2^m - 1; anything else
// leaves the code unusable (it then computes nothing). Symbols are fed
// highest degree first; the register holds the remainder of m(x) x^r by
// g(x). Each step takes the r products f * g_i from a row of the product
// table, filled once (at compile time) with BinaryGaloisField::Multiply:
// carry-less products, no logarithms. Register and rows are 64-bit words of
// four 16-bit coefficients, so a step shifts and adds whole words.
//
// The module's codes:
//   NfcRsEccCode  GF(2^9) 0x211, r 8, roots alpha^1 .. alpha^8, k 462
//   RsGf10R8      GF(2^10) 0x409, r 8, roots alpha^1 .. alpha^8, k 512
//   RsGf10R6      GF(2^10) 0x409, r 6, roots alpha^0 .. alpha^5, k 520
//
// Named wrappers:
//   calc_ecc, calc_spare, dec2gf, gf2dec         NfcRsEccCode
//   ecc::RsSectorEncoder (a scheme's m_rs_enc), its Encode, kGf10PowerTable
//                                                RsGf10R8
//   ecc::init_gf_table, ecc::ecc_gen_ecc, ecc::shm_gen_ecc520
//                                                RsGf10R6
// Nothing allocates; a null buffer or a parameter out of range is refused
// without touching memory (an int wrapper then returns nonzero).
#ifndef BBM_ECC_RS_H
#define BBM_ECC_RS_H

#include "Gf.h"

namespace ecc {

template <u32 M, u32 R>
class RsCode {
    static_assert(M >= kGfMinDegree && M <= kGfMaxDegree && R >= 1, "field degree and parity count");
    // The register and each product row as 64-bit words of four 16-bit
    // coefficients: coefficient i in bits 16 (i % 4) of word i / 4.
    static constexpr u32 kWords = (R + 3) / 4;
    static constexpr u64 kTopMask = R % 4 == 0 ? ~u64{0} : (u64{1} << (16 * (R % 4))) - 1;

public:
    // The remainder so far.
    struct State {
        u64 w[kWords];
    };

    constexpr RsCode(const BinaryGaloisField& f, u32 r, u32 firstRoot, u32 k)
        : r_(0), first_(firstRoot), k_(k), mask_(0), g_{}, prod_{}
    {
        if (!f.Usable() || f.Degree() > M || r != R || r > kRsMaxParity || k == 0 ||
            static_cast<u64>(k) + r > f.Size() - 1)
            return;
        u32 g[kRsMaxParity + 1] = {};
        if (!f.RsGenerator(r, firstRoot, g))
            return;
        for (u32 i = 0; i <= R; ++i)
            g_[i] = static_cast<u16>(g[i]);
        for (u32 x = 0; x < f.Size(); ++x)
            for (u32 i = 0; i < R; ++i)
                prod_[x * kWords + i / 4] |= static_cast<u64>(f.Multiply(x, g[i])) << (16 * (i % 4));
        mask_ = f.Size() - 1;
        r_ = r;
    }

    constexpr bool Usable() const { return r_ != 0; }
    constexpr u32 ParitySymbols() const { return r_; }
    constexpr u32 FirstRoot() const { return first_; }
    constexpr u32 MessageSymbols() const { return k_; }
    // g_i, i = 0 .. r (g_r = 1).
    constexpr u32 Generator(u32 i) const { return g_[i]; }
    // x * g_i.
    constexpr u32 Product(u32 x, u32 i) const
    {
        return static_cast<u32>((prod_[x * kWords + i / 4] >> (16 * (i % 4))) & 0xFFFF);
    }

    static void Clear(State& s)
    {
        for (u32 j = 0; j < kWords; ++j)
            s.w[j] = 0;
    }
    // Coefficient of x^i of the remainder, i < r.
    static u32 Coefficient(const State& s, u32 i) { return static_cast<u32>((s.w[i / 4] >> (16 * (i % 4))) & 0xFFFF); }

    void Feed(State& s, u32 symbol) const
    {
        if (r_ == 0)
            return;
        const u32 top = static_cast<u32>(s.w[kWords - 1] >> (16 * ((R - 1) % 4)));
        const u64* p = prod_ + ((symbol ^ top) & mask_) * kWords;
        for (u32 j = kWords - 1; j > 0; --j)
            s.w[j] = ((s.w[j] << 16) | (s.w[j - 1] >> 48)) ^ p[j];
        s.w[0] = (s.w[0] << 16) ^ p[0];
        s.w[kWords - 1] &= kTopMask;
    }

private:
    u32 r_;
    u32 first_;
    u32 k_;
    u32 mask_;
    u16 g_[R + 1];
    u64 prod_[(1u << M) * kWords];  // row x: the products x * g_i
};

extern const RsCode<9, 8> NfcRsEccCode;
extern const RsCode<10, 8> RsGf10R8;
extern const RsCode<10, 6> RsGf10R6;

// The power table of the GF(2^10) sector code's field: entry i = alpha^i,
// i = 0 .. 1023 (entries 0 and 1023 are 1).
extern const Table<u16, 1024> kGf10PowerTable;

// The sector encoder a scheme holds (m_rs_enc): codeword length n = 520,
// data length k = 512, t = 4, generator coefficients g0 .. g8 (g8 = 1) and
// the field GF(2^10) 0x409, built by the generator steps: for i = 1 .. 8,
// g_i = 1, g_j = alpha^i g_j + g_(j-1) for j = i-1 .. 1, g_0 =
// alpha^(i(i+1)/2).
struct RsSectorEncoder {
    u32 n;
    u32 k;
    u32 t;
    u32 g[9];
    BinaryGaloisField field;

    RsSectorEncoder();
    // Parity of a 512-byte sector, byte 0 the coefficient of x^519 .. byte
    // 511 that of x^8, each byte one symbol: p_0 .. p_7 packed little-endian,
    // 10 bits each (bit 10j + b of the 80 bits is bit b of p_j; bit 8m + b
    // is bit b of parity[m]), 10 bytes. False, nothing written, for a null
    // buffer.
    bool Encode(const u8* sector, u8* parity) const;
};

// The tables of the six-root GF(2^10) code: exponent table (alpha^i for
// i = 0 .. 2045, the 1023 powers twice) and logarithm table (entry x = the
// exponent of x in 0 .. 1022; entry 0 = 0).
extern const Table<u32, 2046> kGf10Exp2046;
extern const Table<u32, 1024> kGf10Log;

// Points exp and log at the two tables above (no table is built at run time).
void init_gf_table(const u32*& exp, const u32*& log);
// RsGf10R6 parity of 520 message bytes: symbol i = data[i] with its bit
// order reversed, in bits 9 .. 2 (bits 1, 0 zero), data[0] the highest
// degree. out gets 8 bytes: four zero bits, then the coefficients of x^5 ..
// x^0, each from its bit 0 to its bit 9, most significant bit first.
void ecc_gen_ecc(const u8* data, u8* out);
// A 520-byte unit U framed into 528 bytes: out[4j + t] = U[4j + 3 - t]
// (each 4-byte group reversed), then ecc_gen_ecc of out[0 .. 519] in out[520
// .. 527]. data may be out.
void shm_gen_ecc520(const u8* data, u8* out);

}  // namespace ecc

// The NFC code's field tables: dec2gf[i] = alpha^i, i = 0 .. 511 (dec2gf[511]
// = 1); gf2dec[x] = the exponent i in 1 .. 511 of x (gf2dec[1] = 511),
// gf2dec[0] = 0.
extern const ecc::Table<u32, 512> dec2gf;
extern const ecc::Table<u32, 512> gf2dec;

// NfcRsEcc of data[0 .. 518] into spare[7 .. 15]; spare[0 .. 6] untouched.
// Every byte is complemented and read from its least significant bit; the
// 4152 bits make 462 nine-bit symbols s0 .. s461 (stream bit 9k is the low
// bit of s_k; s461 holds 3 bits), s0 the highest degree; the parity
// b7 .. b0 is packed by calc_spare. 0, or -1 for a null buffer.
int calc_ecc(const u8* data, u8* spare);
// Packs the 2n nine-bit values symbols[0 .. 2n-1] (stream bits 9m .. 9m + 8
// = symbols[m], least significant first; byte j = stream bits 8j .. 8j + 7,
// least significant first) and stores each byte complemented at buffer[519],
// buffer[520] ... Only flag 0 and n = 4 (nine bytes, buffer[519 .. 527] of a
// 528-byte buffer) are accepted: 0; anything else writes nothing: -1.
int calc_spare(char flag, int n, const u32* symbols, u8* buffer);

#endif
