// Binary BCH and cyclic codes: one remainder engine over GF(2) and the
// framings of the module's codes on top of it.
//
// The engine, BchCode<W>: a generator g(x) of degree D, 1 <= D <= 240 and
// D <= 32W; anything else leaves the code unusable (it then computes
// nothing). A division takes message bits m_1, m_2, ... in stream order,
// m_1 the coefficient of the highest power, and gives the systematic parity
// r(x) = m(x) x^D mod g(x). Bytes are fed with flags: bits MSB first (bit 7
// of each byte first) or LSB first, every bit complemented, the two bytes
// of each pair exchanged, or the bytes taken from the last one back. The
// register is W 32-bit words; kSlices tables of 256 entries (v(x) x^(D + 8k)
// mod g, k = 0 .. kSlices - 1) take kSlices message bytes per step (eight
// for the two- and four-word codes, four for the others). A code's tables
// are made for MSB-first or (reflected) LSB-first bytes; the other order
// costs a bit reversal per byte. Remainder() gives r as ceil(D / 8) bytes,
// r_(D-1) in bit 7 of byte 0, unused low bits 0. The module's codes and
// their tables are built at compile time.
//
// The module's generators (all over GF(2^13) but the last), tables:
//   BchT8Gf13   t = 8 over 0x201B, degree 104   LSB first
//   BchT4Gf13   t = 4 over 0x201B, degree 52    LSB first
//   BchT4Gf13x1 BchT4Gf13 times (x + 1), degree 53
//   Bch4Gf2E91  t = 4 over 0x2E91, degree 52
//   Bch4Gf25AF  t = 4 over 0x25AF, degree 52    LSB first
//   (t = 16 over GF(2^15), degree 240, LSB first: the boot-ROM code,
//   bbm/reserve/Monahans_BCH)
//
// Named wrappers (byte orders in each declaration's comment):
//   ecc::ECC_Skip_MX51_14BYTE, ecc::ECC_Skip_iMX51_8BYTE   BchT8Gf13 / BchT4Gf13
//   ecc::Ecc_13B_BCH                                       BchT8Gf13
//   initialize_BCH, bch_compute_checks                     BchT8Gf13 by its byte table
//   BCH_4bits_m13                                          Bch4Gf2E91
//   ecc::CalculateParity, ecc::Calculate4bitECC            Bch4Gf25AF
//   ecc::make_ecc_512_4bit_v31                             BchT4Gf13
//   ecc::enc_reg, ecc::enc_mult                            BchT4Gf13x1
// Nothing allocates; a null buffer or a length out of range is refused
// without touching memory (an int wrapper then returns nonzero).
#ifndef BBM_ECC_BCH_H
#define BBM_ECC_BCH_H

#include "Gf.h"

namespace ecc {

enum BchFeedFlags : u32 {
    kBchMsbFirst = 0,
    kBchLsbFirst = 1u << 0,
    kBchComplement = 1u << 1,
    kBchPairSwap = 1u << 2,  // byte order 1, 0, 3, 2, ...; an odd last byte is taken as it is
    kBchReverse = 1u << 3,   // byte order n-1, n-2, ..., 0
};

// Bit order a code's tables are made for: the other order costs a bit
// reversal of every message byte.
enum BchTableOrder : u32 { kBchTablesMsbFirst = 0, kBchTablesLsbFirst = 1 };

template <u32 W>
class BchCode {
    static_assert(W >= 1 && W <= 8, "a register of 32 to 256 bits");

public:
    // Message bytes per table step: eight for two- and four-word registers,
    // four otherwise.
    static constexpr u32 kSlices = W == 2 || W == 4 ? 8 : 4;

    // The register of a division in progress: the remainder so far, its
    // x^(D-1) coefficient in bit 31 of r[0] (left-justified).
    struct State {
        u32 r[W];
    };

    constexpr explicit BchCode(const BinPoly& g, BchTableOrder order = kBchTablesMsbFirst)
        : g_(g), deg_(0), lsb_(false), low_{}, t_{}
    {
        const int d = g.Degree();
        if (d < 1 || d > static_cast<int>(kBchMaxDegree) || d > static_cast<int>(32 * W))
            return;
        deg_ = static_cast<u32>(d);
        for (u32 k = 0; k < deg_; ++k)
            if (g.Coefficient(k))
                SetBit(low_, 32 * W - deg_ + k);
        for (u32 v = 0; v < 256; ++v) {
            u32 r[W] = {};
            for (int b = 7; b >= 0; --b)
                BitStep(r, ((v >> b) & 1) != 0);
            for (u32 w = 0; w < W; ++w)
                t_[v * W + w] = r[w];
        }
        for (u32 k = 1; k < kSlices; ++k)
            for (u32 v = 0; v < 256; ++v) {
                u32 r[W] = {};
                for (u32 w = 0; w < W; ++w)
                    r[w] = t_[((k - 1) * 256 + v) * W + w];
                const u32 x = r[0] >> 24;
                ShiftBytes(r);
                for (u32 w = 0; w < W; ++w)
                    t_[(k * 256 + v) * W + w] = r[w] ^ t_[x * W + w];
            }
        if (order == kBchTablesLsbFirst) {
            // Reflected tables: entry v = entry ReverseBits(v), every word
            // bit-reversed.
            for (u32 k = 0; k < kSlices; ++k)
                for (u32 v = 0; v < 256; ++v) {
                    const u32 u = ReverseBits(static_cast<u8>(v));
                    if (u < v)
                        continue;
                    for (u32 w = 0; w < W; ++w) {
                        const u32 a = t_[(k * 256 + v) * W + w];
                        t_[(k * 256 + v) * W + w] = Rev32(t_[(k * 256 + u) * W + w]);
                        t_[(k * 256 + u) * W + w] = Rev32(a);
                    }
                }
            lsb_ = true;
        }
    }

    constexpr bool Usable() const { return deg_ != 0; }
    constexpr u32 Degree() const { return deg_; }
    constexpr u32 RemainderBytes() const { return (deg_ + 7) / 8; }
    constexpr const BinPoly& Generator() const { return g_; }
    constexpr BchTableOrder TableOrder() const { return lsb_ ? kBchTablesLsbFirst : kBchTablesMsbFirst; }
    // Word w of entry v of table k as stored: v(x) x^(D + 8k) mod g,
    // left-justified; for LSB-first tables entry ReverseBits(v), each word
    // bit-reversed.
    constexpr u32 Entry(u32 k, u32 v, u32 w) const { return t_[(k * 256 + v) * W + w]; }

    // v(x) x^D mod g as remainder bytes.
    constexpr void Row(u8 v, u8* out) const
    {
        for (u32 j = 0; j < RemainderBytes(); ++j) {
            const u32 word = lsb_ ? Rev32(t_[ReverseBits(v) * W + j / 4]) : t_[v * W + j / 4];
            out[j] = static_cast<u8>(word >> (24 - 8 * (j % 4)));
        }
    }

    static void Clear(State& s)
    {
        for (u32 w = 0; w < W; ++w)
            s.r[w] = 0;
    }

    // n message bytes, framed by `flags`.
    void Feed(State& s, const u8* data, u32 n, u32 flags) const
    {
        if (!Usable() || data == nullptr)
            return;
        const u8 mask = (flags & kBchComplement) ? 0xFF : 0x00;
        const bool reverse = ((flags & kBchLsbFirst) != 0) != lsb_;
        const int order = (flags & kBchReverse) ? 2 : (flags & kBchPairSwap) ? 1 : 0;
        if (lsb_)
            Dispatch<true>(s.r, data, n, mask, reverse, order);
        else
            Dispatch<false>(s.r, data, n, mask, reverse, order);
    }

    // The low `count` bits of `bits` (count <= 32), the highest first.
    void FeedBits(State& s, u32 bits, u32 count) const
    {
        if (!Usable() || count > 32)
            return;
        for (u32 i = count; i > 0; --i)
            BitStep(s.r, ((bits >> (i - 1)) & 1) != 0);
    }

    // ceil(D / 8) bytes, most significant first.
    void Remainder(const State& s, u8* out) const
    {
        if (out == nullptr)
            return;
        for (u32 j = 0; j < RemainderBytes(); ++j)
            out[j] = static_cast<u8>(s.r[j / 4] >> (24 - 8 * (j % 4)));
    }

private:
    // Each byte's bits reversed, the bytes in place.
    static constexpr u32 RevEachByte(u32 x)
    {
        x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
        x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
        return ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    }

    static constexpr u32 Rev32(u32 x)
    {
        x = RevEachByte(x);
        return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
    }

    static constexpr void SetBit(u32* r, u32 p) { r[W - 1 - p / 32] |= 1u << (p % 32); }

    static constexpr void ShiftBytes(u32* r)
    {
        for (u32 w = 0; w + 1 < W; ++w)
            r[w] = (r[w] << 8) | (r[w + 1] >> 24);
        r[W - 1] <<= 8;
    }

    // Branch-free: g++ 12.2 at -O2 (forward propagation) gets a branching
    // form of this step wrong for three-word registers.
    constexpr void BitStep(u32* r, bool bit) const
    {
        const u32 f = 0u - ((static_cast<u32>(bit) ^ (r[0] >> 31)) & 1u);
        for (u32 w = 0; w + 1 < W; ++w)
            r[w] = (r[w] << 1) | (r[w + 1] >> 31);
        r[W - 1] <<= 1;
        for (u32 w = 0; w < W; ++w)
            r[w] ^= low_[w] & f;
    }

    template <bool Reflected, bool Reverse>
    void RunInOrder(u32* r, const u8* data, u32 n, u8 mask, int order) const
    {
        if (order == 2)
            Run<Reflected, Reverse, 2>(r, data, n, mask);
        else if (order == 1)
            Run<Reflected, Reverse, 1>(r, data, n, mask);
        else
            Run<Reflected, Reverse, 0>(r, data, n, mask);
    }

    template <bool Reflected>
    void Dispatch(u32* r, const u8* data, u32 n, u8 mask, bool reverse, int order) const
    {
        if (reverse)
            RunInOrder<Reflected, true>(r, data, n, mask, order);
        else
            RunInOrder<Reflected, false>(r, data, n, mask, order);
    }

    // Message byte i. Order 0: bytes in order; 1: pairs exchanged; 2: from
    // the last back.
    template <bool Reverse, int Order>
    static u32 ByteAt(const u8* data, u32 n, u32 i, u8 mask)
    {
        u32 pos = i;
        if (Order == 1) {
            pos = i ^ 1;
            if (pos >= n)
                pos = i;
        } else if (Order == 2) {
            pos = n - 1 - i;
        }
        const u8 b = static_cast<u8>(data[pos] ^ mask);
        return Reverse ? kBitReverse.v[b] : b;
    }

    // Four message bytes as a word: the first in bits 31 .. 24 (the tables'
    // own order MSB first) or in bits 7 .. 0 (LSB first). p points at the
    // first of them (order 0), at the first pair (order 1) or at the last of
    // them (order 2).
    template <bool Reflected, bool Reverse, int Order>
    static u32 WordAt(const u8* p, u32 mask)
    {
        u32 b0 = p[0], b1 = p[1], b2 = p[2], b3 = p[3];  // stream order
        if (Order == 1) {
            b0 = p[1];
            b1 = p[0];
            b2 = p[3];
            b3 = p[2];
        } else if (Order == 2) {
            b0 = p[3];
            b1 = p[2];
            b2 = p[1];
            b3 = p[0];
        }
        u32 x = Reflected ? b0 | (b1 << 8) | (b2 << 16) | (b3 << 24) : (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
        x ^= mask;
        return Reverse ? RevEachByte(x) : x;
    }

    // Reflected: the register is kept bit-reversed word by word while the
    // bytes go in, so LSB-first bytes need no reversal.
    template <bool Reflected, bool Reverse, int Order>
    void Run(u32* state, const u8* data, u32 n, u8 mask) const
    {
        constexpr u32 kStepWords = kSlices / 4;
        const u32 wordMask = mask * 0x01010101u;
        const u32* t = t_;
        u32 r[W];  // a local copy: stores through `state` could alias the tables
        for (u32 w = 0; w < W; ++w)
            r[w] = Reflected ? Rev32(state[w]) : state[w];
        u32 i = 0;
        for (; i + kSlices <= n; i += kSlices) {
            // The top kSlices bytes of the register with the next message
            // bytes leave it; the rest moves up by as many bytes.
            u32 x[kStepWords];
#pragma GCC unroll 2
            for (u32 q = 0; q < kStepWords; ++q) {
                const u8* p = Order == 2 ? data + (n - i - 4 * q - 4) : data + (i + 4 * q);
                x[q] = r[q] ^ WordAt<Reflected, Reverse, Order>(p, wordMask);
            }
#pragma GCC unroll 8
            for (u32 w = 0; w < W; ++w)
                r[w] = w + kStepWords < W ? r[w + kStepWords] : 0;
#pragma GCC unroll 8
            for (u32 b = 0; b < kSlices; ++b) {
                const u32 shift = Reflected ? 8 * (b % 4) : 24 - 8 * (b % 4);
                const u32 v = (x[b / 4] >> shift) & 0xFF;
                const u32* e = t + ((kSlices - 1 - b) * 256 + v) * W;
#pragma GCC unroll 8
                for (u32 w = 0; w < W; ++w)
                    r[w] ^= e[w];
            }
        }
        for (; i < n; ++i) {
            const u32 b = ByteAt<Reverse, Order>(data, n, i, mask);
            u32 x;
            if (Reflected) {
                x = (r[0] & 0xFF) ^ b;
                for (u32 w = 0; w + 1 < W; ++w)
                    r[w] = (r[w] >> 8) | (r[w + 1] << 24);
                r[W - 1] >>= 8;
            } else {
                x = (r[0] >> 24) ^ b;
                ShiftBytes(r);
            }
            const u32* e = t + x * W;
            for (u32 w = 0; w < W; ++w)
                r[w] ^= e[w];
        }
        for (u32 w = 0; w < W; ++w)
            state[w] = Reflected ? Rev32(r[w]) : r[w];
    }

    BinPoly g_;
    u32 deg_;
    bool lsb_;                  // tables reflected for LSB-first bytes
    u32 low_[W];                // g without x^D, left-justified
    u32 t_[kSlices * 256 * W];  // t_[((k * 256) + v) * W + w]
};

// The module's codes.
extern const BchCode<4> BchT8Gf13;
extern const BchCode<2> BchT4Gf13;
extern const BchCode<2> BchT4Gf13x1;
extern const BchCode<2> Bch4Gf2E91;
extern const BchCode<2> Bch4Gf25AF;

// The two generators as texts of '0' and '1', one character per coefficient,
// lowest degree first (105 and 53 characters).
extern const char* const kBchT8Gf13Text;
extern const char* const kBchT4Gf13Text;

// BchT8Gf13 over 524 bytes read as 16-bit little-endian words (src[2j] +
// 256 src[2j+1]), bits 15 .. 0, every bit complemented. dst gets 16 bytes:
// the complemented parity (r_103 first), 8 one bits and 16 zero bits, packed
// 16 bits per little-endian word, most significant bit first (the first bit
// is bit 7 of dst[1]). Callers keep the first 14.
void ECC_Skip_MX51_14BYTE(const u8* src, u8* dst);
// BchT4Gf13 over 520 bytes framed as above; dst gets 8 bytes: the
// complemented parity (r_51 first) and 12 one bits, packed the same way.
void ECC_Skip_iMX51_8BYTE(const u8* src, u8* dst);

// BchT8Gf13 of len = 515 bytes (a 512-byte sector and three spare bytes):
// message bytes src[1], src[0], src[3], src[2] .. src[511], src[510], then
// src[514], src[513], src[512], each from its least significant bit; out[j]
// (j = 0 .. 12) = r_8j .. r_8j+7, r_8j in bit 0. Another len is refused.
void Ecc_13B_BCH(const u8* src, u8* out, int len);

// Bch4Gf25AF parity of nbytes bytes taken byte by byte, each from its least
// significant bit (the words of little-endian 32-bit groups from bit 0),
// at most 8139 bits (1017 bytes and the low 3 bits of the next): out[0] =
// S bits 0 .. 31, out[1] = S bits 32 .. 51, where S bit k is r_(51-k).
void CalculateParity(const u8* data, u32 nbytes, u32* out);
// The eight-byte codes of a page of pageBytes bytes in logical byte order:
// for fragment i = 0 .. pageBytes / 528 - 1 in this order, CalculateParity
// of page bytes 528i .. 528i + 527 (the last fragment: its first 520 bytes),
// stored as two little-endian words at mainBytes + 16i + 8 and + 12. Only
// code bytes change. False, and nothing written, for a null page or one
// whose last slot passes its end.
bool Calculate4bitECC(u8* page, u32 pageBytes, u32 mainBytes);

// BchT4Gf13 in place on a 528-byte sector: message bytes 0 .. 519, each from
// bit 0 (bit 0 of byte 0 is the coefficient of x^4159); the parity continues
// the same bit order in bytes 520 .. 525 and bits 0 .. 3 of byte 526 (x^51
// in bit 0 of byte 520, x^0 in bit 3 of byte 526). Bits 7 .. 4 of byte 526,
// byte 527 and the message bytes keep their values.
void make_ecc_512_4bit_v31(u8* sector);

// BchT4Gf13x1 of len bytes, most significant bit first: 7 bytes, the parity
// most significant coefficient first, the last 3 bits 0.
void enc_reg(int len, const u8* data, u8* out7);
// The seven register bytes that one input byte feeds back: byte(x) x^53
// mod the generator, in enc_reg's byte order.
void enc_mult(u8 byte, u8* out7);

// The byte table of bch_compute_checks and BchT8Gf13's generator without its
// x^104 term, most significant byte first; entry i of the table = i(x) x^104
// mod g, most significant byte first (entry 1 = the generator bytes).
extern const u8 (&_bgenpoly_data)[13];
extern const u8 (&_encode_LUT_data)[256][13];

}  // namespace ecc

// Parameters of the table-driven BchT8Gf13 sector encoder.
struct codeparams {
    u32 m;                   // field degree: 13
    u32 t;                   // correctable bits: 8
    u32 check_bits;          // 104
    u32 data_bits;           // 4096 (512 bytes)
    u32 codeword_bits;       // 4200
    u32 check_bytes;         // 13
    u32 field_order;         // 0x1FFF
    const u8* generator;     // ecc::_bgenpoly_data
    const u8 (*table)[13];   // ecc::_encode_LUT_data
    u32 table_entries;       // 256
    u32 table_entry_bytes;   // 13
    u32 table_step_bits;     // 8 input bits per step
};
// The decoder's record: handed over and left untouched.
struct decparams {
    u32 reserved;
};

// Fills *cp (decparams untouched); 0, or nonzero for a null cp.
int initialize_BCH(codeparams* cp, decparams* dp);
// 13 parity bytes of 512 data bytes, byte 0 bit 7 the highest power: a
// 13-byte register (the parity, most significant byte first), per data byte
// one table lookup and 13 XORs. Nothing written unless cp was filled by
// initialize_BCH.
void bch_compute_checks(const codeparams* cp, const u8* data, u8* parity);

// Bch4Gf2E91 parity of dataBytes bytes, bit 7 of byte 0 the highest power:
// parity[0 .. parityBytes - 1] cleared, then the 52 parity bits most
// significant first from bit 7 of parity[0] (bits 3 .. 0 of parity[6] stay
// 0). parityBytes below 7 or a negative dataBytes is refused.
void BCH_4bits_m13(const u8* data, u8* parity, int dataBytes, int parityBytes);

#endif
