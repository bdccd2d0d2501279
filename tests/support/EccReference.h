// Independent references for the codes of bbm/ecc, written from the codes'
// definitions and sharing no code with the library: what a test or a
// benchmark compares the library against.
#ifndef TESTS_SUPPORT_ECCREFERENCE_H
#define TESTS_SUPPORT_ECCREFERENCE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "include/Types.h"

namespace eccref {

// Seeded bytes, the same on every host.
inline std::vector<u8> SeededBytes(u32 n, u32 seed)
{
    std::vector<u8> v(n);
    u32 x = seed * 2654435761u + 1;
    for (u32 i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<u8>(x >> 16);
    }
    return v;
}

inline u8 Rev8(u8 b)
{
    u8 r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1 << i))
            r = static_cast<u8>(r | (0x80 >> i));
    return r;
}

// ==========================================================================
// GF(2^m), binary BCH and Reed-Solomon
// ==========================================================================

// GF(2^m) without tables: products by shift and add, powers by repetition.
struct Gf {
    u32 m;
    u32 poly;

    u32 Mul(u32 a, u32 b) const
    {
        u32 r = 0;
        while (b != 0) {
            if (b & 1)
                r ^= a;
            b >>= 1;
            a <<= 1;
            if (a & (1u << m))
                a ^= poly;
        }
        return r;
    }
    u32 N() const { return (1u << m) - 1; }
    u32 Alpha(u64 e) const
    {
        u32 r = 1;
        u32 a = 2;
        for (u64 k = e % N(); k != 0; k >>= 1) {
            if (k & 1)
                r = Mul(r, a);
            a = Mul(a, a);
        }
        return r;
    }
    // The exponent of a nonzero x, by walking the powers.
    u32 Log(u32 x) const
    {
        u32 a = 1;
        for (u32 e = 0; e < N(); ++e) {
            if (a == x)
                return e;
            a = Mul(a, 2);
        }
        return ~0u;
    }
};

// A binary polynomial, index = degree.
typedef std::vector<u8> Coeffs;

inline int DegreeOf(const Coeffs& c)
{
    for (int k = static_cast<int>(c.size()) - 1; k >= 0; --k)
        if (c[k])
            return k;
    return -1;
}

inline Coeffs Trim(Coeffs c)
{
    c.resize(static_cast<size_t>(DegreeOf(c) + 1));
    return c;
}

inline Coeffs MulBinary(const Coeffs& a, const Coeffs& b)
{
    Coeffs r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] ^= static_cast<u8>(a[i] & b[j]);
    return Trim(r);
}

// "115F9..." (coefficient x^deg first) -> coefficients.
inline Coeffs FromHex(const std::string& hex)
{
    Coeffs c;
    for (size_t i = hex.size(); i-- > 0;) {
        const char ch = hex[i];
        const int v = ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
        for (int b = 0; b < 4; ++b)
            c.push_back(static_cast<u8>((v >> b) & 1));
    }
    return Trim(c);
}

// '0'/'1' characters, lowest degree first.
inline Coeffs FromText(const std::string& text)
{
    Coeffs c;
    for (char ch : text)
        c.push_back(ch == '1');
    return c;
}

// The cyclotomic coset of i: i 2^j mod 2^m - 1.
inline std::set<u32> Coset(const Gf& f, u32 i)
{
    std::set<u32> s;
    u32 e = i % f.N();
    while (s.insert(e).second)
        e = (e * 2) % f.N();
    return s;
}

// c(x) (x + a), coefficients in the field, lowest degree first.
inline std::vector<u32> MulByLinear(const Gf& f, const std::vector<u32>& c, u32 a)
{
    std::vector<u32> n(c.size() + 1, 0);
    for (size_t k = 0; k < c.size(); ++k) {
        n[k + 1] ^= c[k];
        n[k] ^= f.Mul(c[k], a);
    }
    return n;
}

// Product of (x + alpha^e) over the coset of i; every coefficient must be 0
// or 1 (else the result is empty).
inline Coeffs MinimalPolynomial(const Gf& f, u32 i)
{
    std::vector<u32> c{1};
    for (u32 e : Coset(f, i))
        c = MulByLinear(f, c, f.Alpha(e));
    Coeffs r;
    for (u32 v : c) {
        if (v > 1)
            return Coeffs();
        r.push_back(static_cast<u8>(v));
    }
    return r;
}

// Product of the distinct minimal polynomials of alpha^1 .. alpha^2t.
inline Coeffs BchGenerator(const Gf& f, u32 t)
{
    std::set<u32> done;
    Coeffs g{1};
    for (u32 i = 1; i <= 2 * t; ++i) {
        if (done.count(i % f.N()))
            continue;
        const std::set<u32> c = Coset(f, i);
        done.insert(c.begin(), c.end());
        g = MulBinary(g, MinimalPolynomial(f, i));
    }
    return g;
}

// (x + alpha^first) .. (x + alpha^(first + r - 1)), lowest degree first.
inline std::vector<u32> RsGenerator(const Gf& f, u32 r, u32 first)
{
    std::vector<u32> g{1};
    for (u32 i = 0; i < r; ++i)
        g = MulByLinear(f, g, f.Alpha(first + i));
    return g;
}

// The bit-serial divider of a binary generator g of degree D: for each
// message bit b, f = b XOR R[D-1]; R[i] = R[i-1] XOR (g_i AND f); R[0] =
// g_0 AND f. The register is kept as packed words, R[i] in bit i % 32 of
// word i / 32.
class BitSerialDivider {
public:
    explicit BitSerialDivider(const Coeffs& g) : deg_(static_cast<u32>(DegreeOf(g))), words_((deg_ + 31) / 32)
    {
        gw_.assign(words_, 0);
        r_.assign(words_, 0);
        for (u32 i = 0; i < deg_; ++i)
            if (g[i])
                gw_[i / 32] |= 1u << (i % 32);
        topWord_ = (deg_ - 1) / 32;
        topBit_ = (deg_ - 1) % 32;
        topMask_ = deg_ % 32 == 0 ? ~0u : (1u << (deg_ % 32)) - 1;
    }
    u32 Degree() const { return deg_; }
    void Reset() { std::fill(r_.begin(), r_.end(), 0u); }
    void Bit(u32 b)
    {
        const u32 f = (b ^ (r_[topWord_] >> topBit_)) & 1;
        for (u32 w = words_ - 1; w > 0; --w)
            r_[w] = (r_[w] << 1) | (r_[w - 1] >> 31);
        r_[0] <<= 1;
        r_[topWord_] &= topMask_;
        if (f)
            for (u32 w = 0; w < words_; ++w)
                r_[w] ^= gw_[w];
    }
    // Coefficient of x^i of the remainder.
    u32 R(u32 i) const { return (r_[i / 32] >> (i % 32)) & 1; }

private:
    u32 deg_;
    u32 words_;
    u32 topWord_ = 0, topBit_ = 0, topMask_ = 0;
    std::vector<u32> gw_;
    std::vector<u32> r_;
};

// The generators of the module's BCH codes, rebuilt in the reference field
// once each.
inline const Coeffs& Generator(u32 m, u32 poly, u32 t, bool timesXPlusOne = false)
{
    static std::map<std::vector<u32>, Coeffs> made;  // entries stay where they are
    const std::vector<u32> key{m, poly, t, timesXPlusOne ? 1u : 0u};
    auto it = made.find(key);
    if (it == made.end()) {
        Coeffs g = BchGenerator(Gf{m, poly}, t);
        if (timesXPlusOne)
            g = MulBinary(g, Coeffs{1, 1});
        it = made.emplace(key, g).first;
    }
    return it->second;
}
inline const Coeffs& GenT8Gf13() { return Generator(13, 0x201B, 8); }
inline const Coeffs& GenT4Gf13() { return Generator(13, 0x201B, 4); }
inline const Coeffs& GenT4Gf13x1() { return Generator(13, 0x201B, 4, true); }
inline const Coeffs& Gen2E91() { return Generator(13, 0x2E91, 4); }
inline const Coeffs& Gen25AF() { return Generator(13, 0x25AF, 4); }
inline const Coeffs& GenBootRom() { return Generator(15, 0x8003, 16); }

// One bit writer: bit `k` of a stream packed most (or least) significant
// bit first.
inline void PutBit(u8* out, u32 k, u32 bit, bool msbFirst)
{
    const u8 m = static_cast<u8>(msbFirst ? 0x80 >> (k % 8) : 1 << (k % 8));
    out[k / 8] = static_cast<u8>(bit ? out[k / 8] | m : out[k / 8] & ~m);
}

// The i.MX51 framing: 16-bit little-endian words, bits 15 .. 0, complemented;
// out: the complemented parity (r_(D-1) first), `ones` one bits, `zeros`
// zero bits, 16 bits per little-endian word, MSB first.
inline void Mx51(BitSerialDivider& d, const u8* src, u32 bytes, u32 ones, u32 zeros, u8* dst)
{
    d.Reset();
    for (u32 j = 0; j < bytes / 2; ++j) {
        const u32 w = src[2 * j] | (src[2 * j + 1] << 8);
        for (int b = 15; b >= 0; --b)
            d.Bit(((w >> b) & 1) ^ 1);
    }
    const u32 deg = d.Degree();
    const u32 total = deg + ones + zeros;
    for (u32 k = 0; k < total; ++k) {
        const u32 bit = k < deg ? d.R(deg - 1 - k) ^ 1 : k < deg + ones ? 1 : 0;
        // Output bit k: word k / 16, bit 15 - k % 16 of the little-endian word.
        const u32 word = k / 16, wb = 15 - k % 16;
        const u32 byte = 2 * word + (wb >= 8 ? 1 : 0);
        const u8 m = static_cast<u8>(1 << (wb % 8));
        dst[byte] = static_cast<u8>(bit ? dst[byte] | m : dst[byte] & ~m);
    }
}

inline void Mx51_14Byte(const u8* src, u8* dst16)
{
    static BitSerialDivider d(GenT8Gf13());
    Mx51(d, src, 524, 8, 16, dst16);
}

inline void Mx51_8Byte(const u8* src, u8* dst8)
{
    static BitSerialDivider d(GenT4Gf13());
    Mx51(d, src, 520, 12, 0, dst8);
}

// Ecc_13B_BCH's message bytes: pairs of the 512 bytes exchanged, the 3 spare
// bytes reversed.
inline void Ecc13BMessage(const u8* src, u8* f)
{
    for (u32 i = 0; i < 256; ++i) {
        f[2 * i] = src[2 * i + 1];
        f[2 * i + 1] = src[2 * i];
    }
    f[512] = src[514];
    f[513] = src[513];
    f[514] = src[512];
}

// Ecc_13B_BCH: the message bytes each from bit 0; out[j] = r_8j .. r_8j+7,
// r_8j in bit 0.
inline void Ecc13B(const u8* src, u8* out)
{
    static BitSerialDivider d(GenT8Gf13());
    d.Reset();
    u8 f[515];
    Ecc13BMessage(src, f);
    for (u32 i = 0; i < 515; ++i)
        for (u32 b = 0; b < 8; ++b)
            d.Bit((f[i] >> b) & 1);
    for (u32 k = 0; k < 104; ++k)
        PutBit(out, k, d.R(k), false);
}

// Data bits most significant first; the D parity bits most significant first
// from bit 7 of out[0], the rest of the last byte 0.
inline void MsbParity(BitSerialDivider& d, const u8* data, u32 n, u8* out)
{
    d.Reset();
    for (u32 i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b)
            d.Bit((data[i] >> b) & 1);
    const u32 deg = d.Degree();
    std::memset(out, 0, (deg + 7) / 8);
    for (u32 k = 0; k < deg; ++k)
        PutBit(out, k, d.R(deg - 1 - k), true);
}

inline void Bch108(const u8* data, u8* parity13)
{
    static BitSerialDivider d(GenT8Gf13());
    MsbParity(d, data, 512, parity13);
}

inline void Bch4m13(const u8* data, u32 n, u8* parity8)
{
    static BitSerialDivider d(Gen2E91());
    MsbParity(d, data, n, parity8);
    parity8[7] = 0;
}

inline void EncReg(const u8* data, u32 n, u8* out7)
{
    static BitSerialDivider d(GenT4Gf13x1());
    MsbParity(d, data, n, out7);
}

// The icera parity: S a 52-bit state, per data bit d (bytes from bit 0):
// f = d XOR bit 0 of S; S >>= 1; S ^= feedback when f; bit k of the
// feedback = coefficient of x^(51 - k) of the generator. At most 8139 bits.
inline u64 IceraFeedback()
{
    u64 fb = 0;
    for (u32 k = 0; k < 52; ++k)
        if (Gen25AF()[51 - k])
            fb |= u64{1} << k;
    return fb;
}

inline void CalculateParity(const u8* data, u32 nbytes, u32* out)
{
    static const u64 fb = IceraFeedback();
    u64 bits = u64{nbytes} * 8;
    if (bits >= 8139)
        bits = 8139;
    u64 s = 0;
    for (u64 k = 0; k < bits; ++k) {
        const u32 d = (data[k / 8] >> (k % 8)) & 1;
        const u32 f = d ^ static_cast<u32>(s & 1);
        s >>= 1;
        if (f)
            s ^= fb;
    }
    out[0] = static_cast<u32>(s);
    out[1] = static_cast<u32>(s >> 32);
}

// make_ecc_512_4bit_v31: bytes 0 .. 519 from bit 0; the parity from x^51
// down continues in bit 0 of byte 520 .. bit 3 of byte 526.
inline void V31(u8* sector)
{
    static BitSerialDivider d(GenT4Gf13());
    d.Reset();
    for (u32 i = 0; i < 520; ++i)
        for (u32 b = 0; b < 8; ++b)
            d.Bit((sector[i] >> b) & 1);
    for (u32 k = 0; k < 52; ++k)
        PutBit(sector + 520, k, d.R(51 - k), false);
}

// CalBootRomEcc: c(16879 - 8j - k) = bit k of data[j], p = c mod g; bit
// 7 - i of out[j] = p(8j + i).
inline void BootRom(const u8* data, u8* out30)
{
    static BitSerialDivider d(GenBootRom());
    d.Reset();
    for (u32 j = 0; j < 2080; ++j)
        for (u32 k = 0; k < 8; ++k)
            d.Bit((data[j] >> k) & 1);
    for (u32 q = 0; q < 240; ++q)
        PutBit(out30, q, d.R(q), true);
}

// Value of the binary polynomial with coefficients bit(k), k = 0 .. n-1, at
// alpha^i.
template <class BitAt>
u32 BinarySyndrome(const Gf& f, u32 n, BitAt bitAt, u32 i)
{
    u32 s = 0;
    u32 a = 1;
    const u32 step = f.Alpha(i);
    for (u32 k = 0; k < n; ++k) {
        if (bitAt(k))
            s ^= a;
        a = f.Mul(a, step);
    }
    return s;
}

// Remainder of sym(x) x^r by the generator g (lowest first, monic), symbols
// highest degree first, by long division; out[i] = coefficient of x^i.
inline void RsRemainder(const Gf& f, const std::vector<u32>& g, const u32* sym, u32 k, u32* out)
{
    const u32 r = static_cast<u32>(g.size()) - 1;
    u32 c[1100] = {};  // c[j] = coefficient of x^j of sym(x) x^r
    for (u32 s = 0; s < k; ++s)
        c[k + r - 1 - s] = sym[s];
    for (u32 d = k + r - 1; d >= r; --d) {
        const u32 q = c[d];
        if (q != 0)
            for (u32 i = 0; i <= r; ++i)
                c[d - r + i] ^= f.Mul(q, g[i]);
    }
    for (u32 i = 0; i < r; ++i)
        out[i] = c[i];
}

// Value at alpha^i of the polynomial with coefficients sym[0 .. n-1], sym[0]
// the highest degree (Horner).
inline u32 RsSyndrome(const Gf& f, const u32* sym, u32 n, u32 i)
{
    const u32 a = f.Alpha(i);
    u32 s = 0;
    for (u32 k = 0; k < n; ++k)
        s = f.Mul(s, a) ^ sym[k];
    return s;
}

inline const Gf& Gf9() { static const Gf f{9, 0x211}; return f; }
inline const Gf& Gf10() { static const Gf f{10, 0x409}; return f; }

// NfcRsEcc: 519 bytes complemented, an LSB-first stream, 462 nine-bit
// symbols (s461 holds 3 bits); the parity b7 .. b0 as a 72-bit LSB-first
// stream, cut into bytes, complemented.
inline void NfcSymbols(const u8* d, u32* sym)
{
    for (u32 k = 0; k < 462; ++k) {
        u32 v = 0;
        for (u32 b = 0; b < 9; ++b) {
            const u32 bit = 9 * k + b;
            if (bit < 4152 && (((~d[bit / 8]) >> (bit % 8)) & 1))
                v |= 1u << b;
        }
        sym[k] = v;
    }
}

inline void Nfc(const u8* d, u8* out9)
{
    static const std::vector<u32> g = RsGenerator(Gf9(), 8, 1);
    u32 sym[462];
    NfcSymbols(d, sym);
    u32 b[8];
    RsRemainder(Gf9(), g, sym, 462, b);
    std::memset(out9, 0, 9);
    for (u32 m = 0; m < 8; ++m)
        for (u32 bit = 0; bit < 9; ++bit)
            PutBit(out9, 9 * m + bit, (b[7 - m] >> bit) & 1, false);
    for (u32 j = 0; j < 9; ++j)
        out9[j] = static_cast<u8>(~out9[j]);
}

// The GF(2^10) sector code: byte 0 = x^519 .. byte 511 = x^8, p_0 .. p_7
// packed little-endian, 10 bits each.
inline void Rs106(const u8* sector, u8* out10)
{
    static const std::vector<u32> g = RsGenerator(Gf10(), 8, 1);
    u32 sym[512];
    for (u32 i = 0; i < 512; ++i)
        sym[i] = sector[i];
    u32 p[8];
    RsRemainder(Gf10(), g, sym, 512, p);
    std::memset(out10, 0, 10);
    for (u32 j = 0; j < 8; ++j)
        for (u32 bit = 0; bit < 10; ++bit)
            PutBit(out10, 10 * j + bit, (p[j] >> bit) & 1, false);
}

// The six-root GF(2^10) code of a 520-byte unit U: message byte 4j + t =
// U[4j + 3 - t], symbol = the byte bit-reversed in bits 9 .. 2; parity
// x^5 .. x^0, each bit 0 .. 9, after four zero bits, MSB first.
inline void K4Symbols(const u8* unit, u32* sym)
{
    for (u32 i = 0; i < 520; ++i)
        sym[i] = static_cast<u32>(Rev8(unit[(i & ~3u) + 3 - (i & 3)])) << 2;
}

inline void K4(const u8* unit, u8* out8)
{
    static const std::vector<u32> g = RsGenerator(Gf10(), 6, 0);
    u32 sym[520];
    K4Symbols(unit, sym);
    u32 p[6];
    RsRemainder(Gf10(), g, sym, 520, p);
    std::memset(out8, 0, 8);
    u32 k = 4;
    for (int e = 5; e >= 0; --e)
        for (u32 bit = 0; bit < 10; ++bit)
            PutBit(out8, k++, (p[e] >> bit) & 1, true);
}

}  // namespace eccref

// =====================================================================
// CRC, Hamming packings, sums and parity bits
// =====================================================================

namespace eccref {

typedef std::vector<std::uint8_t> Bytes;

// Seeded bytes for these families, the same on every host.
inline Bytes Seeded(std::uint32_t seed, std::size_t size)
{
    Bytes d(size);
    std::uint32_t x = seed * 2654435761u + 977u;
    for (std::uint8_t& b : d) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 23);
    }
    return d;
}

// ---- CRC: the model of a parameter set, bit by bit -------------------

struct CrcModel {
    unsigned width;
    std::uint32_t poly, init;
    bool refIn, refOut;
    std::uint32_t xorOut;
};

inline std::uint32_t ReflectBits(std::uint32_t v, unsigned bits)
{
    std::uint32_t r = 0;
    for (unsigned k = 0; k < bits; ++k)
        if ((v >> k) & 1)
            r |= 1u << (bits - 1 - k);
    return r;
}

// The register shifts one message bit at a time, most significant bit of
// each (reflected, if the model says so) byte first.
inline std::uint32_t CrcBitSerial(const CrcModel& m, const std::uint8_t* d, std::size_t n)
{
    const std::uint32_t mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1;
    const std::uint32_t top = 1u << (m.width - 1);
    std::uint32_t reg = m.init & mask;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t byte = m.refIn ? ReflectBits(d[i], 8) : d[i];
        for (int k = 7; k >= 0; --k) {
            const bool feedback = ((reg & top) != 0) != (((byte >> k) & 1) != 0);
            reg = (reg << 1) & mask;
            if (feedback)
                reg ^= m.poly & mask;
        }
    }
    if (m.refOut)
        reg = ReflectBits(reg, m.width);
    return (reg ^ m.xorOut) & mask;
}

inline std::uint32_t CrcBitSerial(const CrcModel& m, const Bytes& d) { return CrcBitSerial(m, d.data(), d.size()); }

// The parameter sets the formats name.
const CrcModel kBzip2 = {32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu};
const CrcModel kMpeg2 = {32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0};
const CrcModel kHcc = {32, 0x00011021u, 0x80000000u, true, true, 0};
const CrcModel kQrtm = {16, 0x8005u, 0x4F4Eu, false, false, 0};
const CrcModel kMcrf4xx = {16, 0x1021u, 0xFFFFu, true, true, 0};
const CrcModel kIsoHdlc = {32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu};

// The list page's own loop: its table built as its crc32_init builds it,
// the first four bytes taken in complemented, the rest shifted through.
inline std::uint32_t OstraCalcCrc(const std::uint8_t* buf, int len)
{
    std::uint32_t tab[256];
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        tab[i] = c;
    }
    std::uint32_t r = ~((std::uint32_t(buf[0]) << 24) | (std::uint32_t(buf[1]) << 16) |
                        (std::uint32_t(buf[2]) << 8) | buf[3]);
    for (int i = 4; i < len; ++i)
        r = ((r << 8) | buf[i]) ^ tab[r >> 24];
    return ~r;
}

// The HCC list page's own loop.
inline std::uint32_t HccCheckValue(const std::uint8_t* d, std::size_t n)
{
    std::uint32_t r = 1;
    for (std::size_t i = 0; i < n; ++i)
        for (int b = 0; b < 8; ++b)
            r = ((r ^ (d[i] >> b)) & 1) ? (r >> 1) ^ 0x84088000u : r >> 1;
    return r;
}

// ---- Hamming: the parity set, bit by bit -----------------------------

// LP00 .. LP31 (index bits 0 .. 15), CP0 .. CP5 and P of a buffer.
struct Parities {
    int lp[32];
    int cp[6];
    int p;
};

inline Parities ParitiesOf(const Bytes& d)
{
    Parities r = {};
    for (std::size_t i = 0; i < d.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (((d[i] >> b) & 1) == 0)
                continue;
            r.p ^= 1;
            for (unsigned k = 0; k < 16; ++k)
                r.lp[2 * k + ((i >> k) & 1)] ^= 1;
            for (unsigned k = 0; k < 3; ++k)
                r.cp[2 * k + ((b >> k) & 1)] ^= 1;
        }
    return r;
}

// One named bit: "LP07", "CP3", "P", "0", "1", each optionally "~"
// (complemented) and, for codes over two sectors, prefixed "A." or "B.".
inline int NamedBit(const std::string& name, const Parities& a, const Parities& b)
{
    std::string n = name;
    int inv = 0;
    if (!n.empty() && n[0] == '~') {
        inv = 1;
        n = n.substr(1);
    }
    const Parities* s = &a;
    if (n.size() > 2 && n[1] == '.') {
        s = n[0] == 'B' ? &b : &a;
        n = n.substr(2);
    }
    int v = 0;
    if (n == "1")
        v = 1;
    else if (n == "0")
        v = 0;
    else if (n == "P")
        v = s->p;
    else if (n.compare(0, 2, "LP") == 0)
        v = s->lp[std::stoi(n.substr(2))];
    else if (n.compare(0, 2, "CP") == 0)
        v = s->cp[std::stoi(n.substr(2))];
    else
        throw std::invalid_argument("unknown bit " + name);
    return v ^ inv;
}

inline std::vector<std::string> Words(const std::string& s)
{
    std::vector<std::string> w;
    std::string cur;
    for (char c : s) {
        if (c == ' ') {
            if (!cur.empty())
                w.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        w.push_back(cur);
    return w;
}

// A packing written as its bytes, each a text of its eight bits from bit 7
// down, over one or two parity sets.
inline Bytes PackBytes(const std::vector<std::string>& bytes, const Parities& a, const Parities& b)
{
    Bytes out;
    for (const std::string& text : bytes) {
        const std::vector<std::string> bits = Words(text);
        if (bits.size() != 8)
            throw std::invalid_argument("not eight bits: " + text);
        unsigned v = 0;
        for (const std::string& bit : bits)
            v = (v << 1) | static_cast<unsigned>(NamedBit(bit, a, b));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

inline Bytes PackBytes(const std::vector<std::string>& bytes, const Bytes& d)
{
    const Parities p = ParitiesOf(d);
    return PackBytes(bytes, p, p);
}

// A packing written as a value, its bits from bit `top` down; bits above and
// below the text are 0.
inline std::uint32_t PackValue(const std::string& text, unsigned top, const Parities& a)
{
    std::uint32_t v = 0;
    unsigned n = top;
    for (const std::string& bit : Words(text)) {
        v |= static_cast<std::uint32_t>(NamedBit(bit, a, a)) << n;
        --n;
    }
    return v;
}

// The sector with its byte indices XORed with x (x = 1: byte pairs
// exchanged; x = 3: 4-byte groups reversed).
inline Bytes IndexXor(const Bytes& d, std::size_t x)
{
    Bytes r(d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
        r[i] = d[i ^ x];
    return r;
}

// The two bit lanes of 256 16-bit words: word k = b[2k] + 256 b[2k+1]
// (lowFirst) or b[2k] x 256 + b[2k+1]; lane byte k holds bit 2c + lane of
// word k in bit c.
inline Bytes BitLane(const Bytes& d, bool lowFirst, unsigned lane)
{
    Bytes r(d.size() / 2, 0);
    for (std::size_t k = 0; k < r.size(); ++k) {
        const unsigned w = lowFirst ? d[2 * k] + 256u * d[2 * k + 1] : 256u * d[2 * k] + d[2 * k + 1];
        for (unsigned c = 0; c < 8; ++c)
            r[k] = static_cast<std::uint8_t>(r[k] | (((w >> (2 * c + lane)) & 1) << c));
    }
    return r;
}

// The YQ chunk code of 256 bytes from its definition over 64 little-endian
// words and their bit positions.
inline std::uint32_t YqChunkCode(const Bytes& d)
{
    int c[16] = {};
    int all = 0;
    for (unsigned w = 0; w < 64; ++w) {
        const std::uint32_t word = d[4 * w] | (std::uint32_t(d[4 * w + 1]) << 8) |
                                   (std::uint32_t(d[4 * w + 2]) << 16) | (std::uint32_t(d[4 * w + 3]) << 24);
        for (unsigned p = 0; p < 32; ++p) {
            const int bit = (word >> p) & 1;
            all ^= bit;
            for (unsigned k = 0; k < 5; ++k)
                if ((p >> k) & 1)
                    c[k] ^= bit;
            for (unsigned k = 0; k < 6; ++k)
                if ((w >> k) & 1)
                    c[5 + k] ^= bit;
            if ((p & 1) == 0)
                c[12] ^= bit;
            if ((p & 2) == 0)
                c[13] ^= bit;
        }
    }
    c[15] = all;
    for (unsigned k = 0; k < 14; ++k)
        c[15] ^= c[k];
    std::uint32_t v = 0;
    for (unsigned k = 0; k < 16; ++k)
        v |= std::uint32_t(c[k]) << k;
    return v;
}

// The HCC spare code: the XOR over the set bits k of (k + 1) x 0xFFFF.
inline std::uint32_t HccSpareCode(const Bytes& d)
{
    std::uint32_t v = 0;
    for (std::size_t w = 0; w < d.size() / 4; ++w)
        for (unsigned p = 0; p < 32; ++p) {
            const unsigned byte = static_cast<unsigned>(4 * w + p / 8);
            if ((d[byte] >> (p % 8)) & 1)
                v ^= static_cast<std::uint32_t>((32 * w + p + 1) * 0xFFFFu);
        }
    return v;
}

// The Icera fragment code: x the XOR of the bytes, s the XOR of the
// positions of the odd bytes, c0 .. c3 from the bits of x.
inline std::uint32_t IceraFragmentCode(const std::uint8_t* d, std::size_t n)
{
    unsigned x = 0, s = 0;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= d[i];
        unsigned ones = 0;
        for (unsigned b = 0; b < 8; ++b)
            ones += (d[i] >> b) & 1;
        if (ones % 2)
            s ^= static_cast<unsigned>(i);
    }
    auto xb = [x](unsigned k) { return (x >> k) & 1; };
    const unsigned c0 = xb(0) ^ xb(1) ^ xb(5) ^ xb(6) ^ xb(7);
    const unsigned c1 = xb(1) ^ xb(3) ^ xb(4) ^ xb(7);
    const unsigned c2 = xb(0) ^ xb(1) ^ xb(2) ^ xb(4) ^ xb(6);
    const unsigned c3 = xb(0) ^ xb(2) ^ xb(3) ^ xb(5);
    return (s << 4) | (c3 << 3) | (c2 << 2) | (c1 << 1) | c0;
}

// The Monahans 6-byte code from its definition: the two lanes' 22-bit
// values X, bit-interleaved (even lane in the even bits), stored least
// significant byte first.
inline Bytes Monahans6(const Bytes& sector, bool lowFirst)
{
    std::uint64_t y = 0;
    for (unsigned lane = 0; lane < 2; ++lane) {
        const Parities p = ParitiesOf(BitLane(sector, lowFirst, lane));
        const std::uint32_t x =
            (PackValue("LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1", 10, p) << 11) |
            PackValue("LP14 LP12 LP10 LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0", 10, p);
        for (unsigned i = 0; i < 24; ++i)
            y |= std::uint64_t((x >> i) & 1) << (2 * i + lane);
    }
    Bytes out(6);
    for (unsigned j = 0; j < 6; ++j)
        out[j] = static_cast<std::uint8_t>(y >> (8 * j));
    return out;
}

// ---- sums ------------------------------------------------------------

inline std::uint32_t LeWord32(const std::uint8_t* p)
{
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

inline std::uint32_t Sum32(const std::uint8_t* d, std::size_t words)
{
    std::uint64_t s = 0;
    for (std::size_t w = 0; w < words; ++w)
        s += LeWord32(d + 4 * w);
    return static_cast<std::uint32_t>(s % 4294967296u);
}

inline std::uint32_t Sum16(const std::uint8_t* d, std::size_t words)
{
    std::uint32_t s = 0;
    for (std::size_t w = 0; w < words; ++w)
        s = (s + d[2 * w] + 256u * d[2 * w + 1]) % 65536u;
    return s;
}

inline std::uint32_t Xor32(const std::uint8_t* d, std::size_t words)
{
    std::uint32_t s = 0;
    for (std::size_t w = 0; w < words; ++w)
        s ^= LeWord32(d + 4 * w);
    return s;
}

// The Icera header checksum as its steps read.
inline std::uint32_t IceraChecksum(const std::uint8_t* b, std::size_t len)
{
    std::uint32_t sum = 0;
    for (std::size_t g = 0; g + 4 <= len; g += 4)
        sum += b[g + 1] * 65536u + b[g] * 256u + b[g + 2];
    while (sum >= 0x10000u)
        sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

}  // namespace eccref

// ====================== end of CRC, Hamming, sums ======================

#endif
