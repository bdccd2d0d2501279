#include "Bch.h"

#include "../../include/ByteOrder.h"

namespace ecc {
namespace {

constexpr BinPoly Generator(u32 m, u32 polynomial, u32 t)
{
    BinPoly g;
    BinaryGaloisField(m, polynomial).BchGenerator(t, g);
    return g;
}

constexpr BinPoly TimesXPlusOne(BinPoly g)
{
    BinPoly x1;
    x1.Flip(0);
    x1.Flip(1);
    g.MultiplyBy(x1);
    return g;
}

constexpr u8 Rev(u8 b) { return kBitReverse.v[b]; }

}  // namespace

// Tables in the bit order of the framings that run per sector of a page.
constexpr BchCode<4> BchT8Gf13(Generator(13, 0x201B, 8), kBchTablesLsbFirst);
constexpr BchCode<2> BchT4Gf13(Generator(13, 0x201B, 4), kBchTablesLsbFirst);
constexpr BchCode<2> BchT4Gf13x1(TimesXPlusOne(Generator(13, 0x201B, 4)));
constexpr BchCode<2> Bch4Gf2E91(Generator(13, 0x2E91, 4));
constexpr BchCode<2> Bch4Gf25AF(Generator(13, 0x25AF, 4), kBchTablesLsbFirst);

static_assert(BchT8Gf13.Degree() == 104 && BchT4Gf13.Degree() == 52 && BchT4Gf13x1.Degree() == 53 &&
                  Bch4Gf2E91.Degree() == 52 && Bch4Gf25AF.Degree() == 52,
              "generator degrees");

const char* const kBchT8Gf13Text =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
const char* const kBchT4Gf13Text = "11010101011000011101010111000010000011000100101000101";

namespace {

// BchT8Gf13's generator below x^104 and its first table as bytes.
struct Lut {
    u8 poly[13];
    u8 rows[256][13];
};

constexpr Lut MakeLut()
{
    Lut l{};
    const BinPoly& g = BchT8Gf13.Generator();
    for (u32 k = 0; k < 104; ++k)
        if (g.Coefficient(k))
            l.poly[(103 - k) / 8] = static_cast<u8>(l.poly[(103 - k) / 8] | (1u << (k % 8)));
    for (u32 v = 0; v < 256; ++v)
        BchT8Gf13.Row(static_cast<u8>(v), l.rows[v]);
    return l;
}

constexpr Lut kLut = MakeLut();

// The 3.131-style output: 16-bit little-endian words of the bit stream s.
void PairSwap(const u8* s, u8* dst, u32 n)
{
    for (u32 i = 0; i + 1 < n; i += 2) {
        dst[i] = s[i + 1];
        dst[i + 1] = s[i];
    }
}

}  // namespace

const u8 (&_bgenpoly_data)[13] = kLut.poly;
const u8 (&_encode_LUT_data)[256][13] = kLut.rows;

namespace {

// The i.MX51 framing: `bytes` bytes as 16-bit little-endian words, bits
// 15 .. 0, complemented; out: the complemented parity, then `tail` (bytes
// after the parity, the first of them also filling the parity's last
// byte's unused low bits), as 16-bit little-endian words.
template <u32 W>
void Mx51(const BchCode<W>& code, const u8* src, u32 bytes, const u8* tail, u32 tailBytes, u8* dst)
{
    typename BchCode<W>::State s;
    BchCode<W>::Clear(s);
    code.Feed(s, src, bytes, kBchPairSwap | kBchComplement);
    u8 stream[16];
    code.Remainder(s, stream);
    const u32 n = code.RemainderBytes();
    for (u32 i = 0; i < n; ++i)
        stream[i] = static_cast<u8>(~stream[i]);
    for (u32 i = 0; i < tailBytes; ++i)
        stream[n + i] = tail[i];
    PairSwap(stream, dst, n + tailBytes);
}

}  // namespace

void ECC_Skip_MX51_14BYTE(const u8* src, u8* dst)
{
    // 104 parity bits, 8 ones, 16 zeros.
    static const u8 kTail[3] = {0xFF, 0x00, 0x00};
    if (src != nullptr && dst != nullptr)
        Mx51(BchT8Gf13, src, 524, kTail, 3, dst);
}

void ECC_Skip_iMX51_8BYTE(const u8* src, u8* dst)
{
    // 52 parity bits (the complement makes the four unused bits of the
    // seventh byte ones), 8 more ones.
    static const u8 kTail[1] = {0xFF};
    if (src != nullptr && dst != nullptr)
        Mx51(BchT4Gf13, src, 520, kTail, 1, dst);
}

void Ecc_13B_BCH(const u8* src, u8* out, int len)
{
    if (src == nullptr || out == nullptr || len != 515)
        return;
    BchCode<4>::State s;
    BchCode<4>::Clear(s);
    BchT8Gf13.Feed(s, src, 512, kBchLsbFirst | kBchPairSwap);
    BchT8Gf13.Feed(s, src + 512, 3, kBchLsbFirst | kBchReverse);
    u8 r[13];
    BchT8Gf13.Remainder(s, r);
    for (u32 j = 0; j < 13; ++j)
        out[j] = r[12 - j];
}

void CalculateParity(const u8* data, u32 nbytes, u32* out)
{
    if (data == nullptr || out == nullptr)
        return;
    // At most 8139 bits: 1017 bytes and the low three bits of the next.
    const u32 whole = nbytes >= 1018 ? 1017 : nbytes;
    BchCode<2>::State s;
    BchCode<2>::Clear(s);
    Bch4Gf25AF.Feed(s, data, whole, kBchLsbFirst);
    if (nbytes >= 1018)
        Bch4Gf25AF.FeedBits(s, static_cast<u32>(Rev(data[1017]) >> 5), 3);
    u8 r[7];
    Bch4Gf25AF.Remainder(s, r);
    out[0] = Rev(r[0]) | (static_cast<u32>(Rev(r[1])) << 8) | (static_cast<u32>(Rev(r[2])) << 16) |
             (static_cast<u32>(Rev(r[3])) << 24);
    out[1] = Rev(r[4]) | (static_cast<u32>(Rev(r[5])) << 8) | (static_cast<u32>(Rev(r[6])) << 16);
}

bool Calculate4bitECC(u8* page, u32 pageBytes, u32 mainBytes)
{
    if (page == nullptr)
        return false;
    const u32 n = pageBytes / 528;
    if (n == 0)
        return true;
    if (static_cast<u64>(mainBytes) + 16u * (n - 1) + 15 >= pageBytes)
        return false;
    for (u32 i = 0; i < n; ++i) {
        u32 p[2];
        CalculateParity(page + 528 * i, i + 1 == n ? 520 : 528, p);
        LeLongPut(page + mainBytes + 16 * i + 8, p[0]);
        LeLongPut(page + mainBytes + 16 * i + 12, p[1]);
    }
    return true;
}

void make_ecc_512_4bit_v31(u8* sector)
{
    if (sector == nullptr)
        return;
    BchCode<2>::State s;
    BchCode<2>::Clear(s);
    BchT4Gf13.Feed(s, sector, 520, kBchLsbFirst);
    u8 r[7];
    BchT4Gf13.Remainder(s, r);
    for (u32 j = 0; j < 6; ++j)
        sector[520 + j] = Rev(r[j]);
    sector[526] = static_cast<u8>((sector[526] & 0xF0) | Rev(r[6]));
}

void enc_reg(int len, const u8* data, u8* out7)
{
    if (len < 0 || data == nullptr || out7 == nullptr)
        return;
    BchCode<2>::State s;
    BchCode<2>::Clear(s);
    BchT4Gf13x1.Feed(s, data, static_cast<u32>(len), kBchMsbFirst);
    BchT4Gf13x1.Remainder(s, out7);
}

void enc_mult(u8 byte, u8* out7)
{
    if (out7 == nullptr)
        return;
    BchT4Gf13x1.Row(byte, out7);
}

}  // namespace ecc

namespace {

// Eight bytes, the first the most significant.
inline u64 BeLong64Get(const u8* p) { return (static_cast<u64>(BusLongGet(p)) << 32) | BusLongGet(p + 4); }

}  // namespace

int initialize_BCH(codeparams* cp, decparams* /*dp*/)
{
    if (cp == nullptr)
        return -1;
    cp->m = 13;
    cp->t = 8;
    cp->check_bits = 104;
    cp->data_bits = 4096;
    cp->codeword_bits = 4200;
    cp->check_bytes = 13;
    cp->field_order = 0x1FFF;
    cp->generator = ecc::_bgenpoly_data;
    cp->table = ecc::_encode_LUT_data;
    cp->table_entries = 256;
    cp->table_entry_bytes = 13;
    cp->table_step_bits = 8;
    return 0;
}

void bch_compute_checks(const codeparams* cp, const u8* data, u8* parity)
{
    if (cp == nullptr || data == nullptr || parity == nullptr || cp->table == nullptr || cp->check_bytes != 13 ||
        cp->data_bits != 4096 || cp->table_entries != 256)
        return;
    // The 13-byte register R, R[0] first, in two words: R[0 .. 7] in hi
    // (R[0] in its top byte), R[8 .. 12] in the top five bytes of lo (its
    // low three bytes stay 0). Per data byte: the row of R[0] ^ byte, R
    // moved one byte towards R[0], the row's 13 bytes added in two words.
    u64 hi = 0;
    u64 lo = 0;
    for (u32 n = 0; n < 512; ++n) {
        const u8* e = cp->table[static_cast<u8>(hi >> 56) ^ data[n]];
        hi = ((hi << 8) | (lo >> 56)) ^ BeLong64Get(e);
        lo = (lo << 8) ^ (BeLong64Get(e + 5) << 24);  // row bytes 8 .. 12
    }
    for (u32 j = 0; j < 8; ++j)
        parity[j] = static_cast<u8>(hi >> (56 - 8 * j));
    for (u32 j = 0; j < 5; ++j)
        parity[8 + j] = static_cast<u8>(lo >> (56 - 8 * j));
}

void BCH_4bits_m13(const u8* data, u8* parity, int dataBytes, int parityBytes)
{
    if (data == nullptr || parity == nullptr || dataBytes < 0 || parityBytes < 7)
        return;
    for (int i = 0; i < parityBytes; ++i)
        parity[i] = 0;
    ecc::BchCode<2>::State s;
    ecc::BchCode<2>::Clear(s);
    ecc::Bch4Gf2E91.Feed(s, data, static_cast<u32>(dataBytes), ecc::kBchMsbFirst);
    ecc::Bch4Gf2E91.Remainder(s, parity);
}
