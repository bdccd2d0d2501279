#include "Hamming.h"

#include "../../include/ByteOrder.h"
#include "Crc.h"

namespace ecc {

namespace {

constexpr u32 BitParity(u32 x)
{
    x ^= x >> 16;
    x ^= x >> 8;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1;
}

struct ByteTable {
    u8 v[256];
};

constexpr ByteTable MakeParityTable()
{
    ByteTable t{};
    for (u32 i = 0; i < 256; ++i)
        t.v[i] = static_cast<u8>(BitParity(i));
    return t;
}

// Per byte: bit 0 = parity of its even bits (mask 55), bit 1 = of its odd
// bits (mask AA). Their XOR is the byte's parity.
constexpr ByteTable MakeLaneParityTable()
{
    ByteTable t{};
    for (u32 i = 0; i < 256; ++i)
        t.v[i] = static_cast<u8>(BitParity(i & 0x55) | (BitParity(i & 0xAA) << 1));
    return t;
}

constexpr ByteTable kParity = MakeParityTable();
constexpr ByteTable kLaneParity = MakeLaneParityTable();

}  // namespace

const u8 (&XORTable)[256] = kParity.v;

namespace {

// ---------------------------------------------------------------- the scan

// One pass over a buffer. The bytes at even and odd indices are XORed apart,
// and indices and parities are kept for the even and the odd bits of each
// byte apart: the whole buffer and the two bit lanes of 16-bit words all
// follow from that.
struct Scan {
    u32 x[2];   // XOR of the bytes at even / odd indices
    u32 ix[2];  // XOR of the indices of the bytes whose even / odd bits have odd parity
    u32 p;      // bit 0: parity of all even bits, bit 1: of all odd bits
};

// Taken a 4-byte group at a time: group g holds bytes 4g + j, j = 0 .. 3,
// as the little-endian word w. Of the index of an odd byte, bits 2 and up are
// g: they go in once for each group whose bits (under the lane mask) have odd
// parity. Bits 0 and 1 are j: they are the parities of bytes 1 and 3, and of
// bytes 2 and 3, of all groups together, which the XOR W of all the words
// holds, as it holds the XOR of the even and the odd bytes and the parities.
Scan ScanBytes(const u8* d, u32 len)
{
    u32 all = 0, i0 = 0, i1 = 0;
    const u32 groups = len / 4;
    for (u32 g = 0; g < groups; ++g) {
        const u8* q = d + 4 * g;
        const u32 w = q[0] | (static_cast<u32>(q[1]) << 8) | (static_cast<u32>(q[2]) << 16) |
                      (static_cast<u32>(q[3]) << 24);
        all ^= w;
        u32 f = w ^ (w >> 16);
        f ^= f >> 8;
        const u32 c = kLaneParity.v[f & 0xFF];
        i0 ^= (4 * g) & (0u - (c & 1));
        i1 ^= (4 * g) & (0u - (c >> 1));
    }
    const u32 even = 0x55555555u, odd = 0xAAAAAAAAu;
    i0 |= BitParity(all & 0xFF00FF00u & even) | (BitParity(all & 0xFFFF0000u & even) << 1);
    i1 |= BitParity(all & 0xFF00FF00u & odd) | (BitParity(all & 0xFFFF0000u & odd) << 1);
    u32 x0 = (all ^ (all >> 16)) & 0xFF, x1 = ((all >> 8) ^ (all >> 24)) & 0xFF;
    u32 p = BitParity(all & even) | (BitParity(all & odd) << 1);
    for (u32 i = 4 * groups; i < len; ++i) {
        const u32 a = d[i], ca = kLaneParity.v[a];
        (i & 1 ? x1 : x0) ^= a;
        p ^= ca;
        i0 ^= i & (0u - (ca & 1));
        i1 ^= i & (0u - (ca >> 1));
    }
    return Scan{{x0, x1}, {i0, i1}, p};
}

// X, I and P of one sector.
struct ParitySet {
    u32 x, i, p;
};

ParitySet Whole(const Scan& s) { return ParitySet{s.x[0] ^ s.x[1], s.ix[0] ^ s.ix[1], (s.p ^ (s.p >> 1)) & 1}; }

// Bits 0, 2, 4, 6 of v to bits 0 .. 3.
constexpr u32 EvenBits(u32 v) { return (v & 1) | ((v >> 1) & 2) | ((v >> 2) & 4) | ((v >> 3) & 8); }

// The sector of one bit lane of 16-bit words: byte k holds bit 2c + lane of
// word k in bit c. `lowFirst`: the word's first byte is its low byte.
ParitySet Lane(const Scan& s, bool lowFirst, u32 lane)
{
    const u32 lo = s.x[lowFirst ? 0 : 1] >> lane, hi = s.x[lowFirst ? 1 : 0] >> lane;
    return ParitySet{EvenBits(lo) | (EvenBits(hi) << 4), s.ix[lane] >> 1, (s.p >> lane) & 1};
}

// ------------------------------------------------------------- the packings

// One output bit: the XOR of the parity of X under `x`, of I under `i`, of
// P when kP is set, complemented when kInv is set, all taken from the
// second parity set when kSecond is set.
struct Bit {
    u32 v;  // bits 0-7: X mask, 8-23: I mask, 24: P, 25: complement, 26: second set

    constexpr Bit operator~() const { return Bit{v ^ (1u << 25)}; }
    // The XOR of two bits of the same set.
    constexpr Bit operator^(Bit o) const { return Bit{(v ^ o.v) | (v & (1u << 26))}; }
};

constexpr u32 kP = 1u << 24;

constexpr Bit Zero{0};
constexpr Bit One{1u << 25};
constexpr Bit Par{kP};
// LPk.
constexpr Bit LP(u32 k) { return Bit{((1u << (k / 2)) << 8) | ((k & 1) != 0 ? 0 : kP)}; }
// CPj: the parity of X over the bits b whose bit j / 2 is j mod 2.
constexpr Bit CP(u32 j)
{
    u32 m = 0;
    for (u32 b = 0; b < 8; ++b)
        if (((b >> (j / 2)) & 1) == (j & 1))
            m |= 1u << b;
    return Bit{m};
}
// The parity of X under a mask.
constexpr Bit XP(u32 mask) { return Bit{mask & 0xFF}; }
// The same bit of the second parity set (sector b, or the even lane).
constexpr Bit S2(Bit t) { return Bit{t.v | (1u << 26)}; }

enum class Source : u8 {
    Bytes,      // one sector
    LanesLow,   // 16-bit words, first byte low: set 1 the odd lane, set 2 the even lane
    LanesHigh,  // 16-bit words, first byte high
};

enum class Value : u8 { Le, Be };

struct Row {
    u32 bytes;         // output bytes, 1 .. 8
    Source source;
    u32 indexXor;      // the input read with its byte indices XORed with this
    Value value;       // how the returned value is read from the bytes (up to 4)
    Bit bit[8][8];     // per output byte, its bits from bit 7 down
};

// Sets bits top, top - 1, ... of the row's value.
template <u32 N>
constexpr void Run(Row& r, u32 top, const Bit (&bits)[N])
{
    for (u32 k = 0; k < N; ++k) {
        const u32 n = top - k;
        const u32 byte = r.value == Value::Le ? n / 8 : r.bytes - 1 - n / 8;
        r.bit[byte][7 - n % 8] = bits[k];
    }
}

constexpr Row Blank(u32 bytes, Value value)
{
    Row r{bytes, Source::Bytes, 0, value, {}};
    for (auto& byte : r.bit)
        for (Bit& b : byte)
            b = Zero;
    return r;
}

constexpr Row Inverted(Row r)
{
    for (u32 j = 0; j < r.bytes; ++j)
        for (Bit& b : r.bit[j])
            b = ~b;
    return r;
}

constexpr Row WithSource(Row r, Source s)
{
    r.source = s;
    return r;
}

constexpr Row WithIndexXor(Row r, u32 x)
{
    r.indexXor = x;
    return r;
}

// The even and the odd set of 256- and 512-byte sectors, most significant
// first.
constexpr Bit kEven512[12] = {LP(16), LP(14), LP(12), LP(10), LP(8), LP(6), LP(4), LP(2), LP(0), CP(4), CP(2), CP(0)};
constexpr Bit kOdd512[12] = {LP(17), LP(15), LP(13), LP(11), LP(9), LP(7), LP(5), LP(3), LP(1), CP(5), CP(3), CP(1)};
constexpr Bit kEven256[11] = {LP(14), LP(12), LP(10), LP(8), LP(6), LP(4), LP(2), LP(0), CP(4), CP(2), CP(0)};
constexpr Bit kOdd256[11] = {LP(15), LP(13), LP(11), LP(9), LP(7), LP(5), LP(3), LP(1), CP(5), CP(3), CP(1)};

// The even and the odd set, each as a run of the value from its top bit.
template <u32 N>
constexpr Row Sets(u32 bytes, Value value, u32 evenTop, const Bit (&even)[N], u32 oddTop, const Bit (&odd)[N])
{
    Row r = Blank(bytes, value);
    Run(r, evenTop, even);
    Run(r, oddTop, odd);
    return r;
}

constexpr Row kEccGen3 = {3, Source::Bytes, 0, Value::Le,
                          {{LP(7), LP(6), LP(5), LP(4), LP(3), LP(2), LP(1), LP(0)},
                           {LP(15), LP(14), LP(13), LP(12), LP(11), LP(10), LP(9), LP(8)},
                           {CP(5), CP(4), CP(3), CP(2), CP(1), CP(0), LP(17), LP(16)}}};
constexpr Row kEccGen3Inverted = Inverted(kEccGen3);
// The 4-byte groups reversed exchange LP00/LP01 and LP02/LP03.
constexpr Row kMakeEcc512 = WithIndexXor(kEccGen3, 3);

// Sector a in the first set, b in the second.
constexpr Row kYaffs = {6, Source::Bytes, 0, Value::Le,
                        {{LP(8), S2(LP(8)), LP(6), S2(LP(6)), LP(4), S2(LP(4)), LP(2), S2(LP(2))},
                         {LP(0), S2(LP(0)), CP(4), S2(CP(4)), CP(2), S2(CP(2)), CP(0), S2(CP(0))},
                         {LP(3), S2(LP(3)), LP(1), S2(LP(1)), CP(5), S2(CP(5)), CP(3), S2(CP(3))},
                         {CP(1), S2(CP(1)), LP(14), S2(LP(14)), LP(12), S2(LP(12)), LP(10), S2(LP(10))},
                         {Zero, Zero, Zero, Zero, LP(15), S2(LP(15)), LP(13), S2(LP(13))},
                         {LP(11), S2(LP(11)), LP(9), S2(LP(9)), LP(7), S2(LP(7)), LP(5), S2(LP(5))}}};
constexpr Row kWuv6b = WithSource(kYaffs, Source::LanesLow);

// Odd lane (O) in the first set, even lane (E) in the second.
constexpr Row kMonahans6 = {6, Source::LanesLow, 0, Value::Le,
                            {{LP(0), S2(LP(0)), CP(4), S2(CP(4)), CP(2), S2(CP(2)), CP(0), S2(CP(0))},
                             {LP(8), S2(LP(8)), LP(6), S2(LP(6)), LP(4), S2(LP(4)), LP(2), S2(LP(2))},
                             {CP(1), S2(CP(1)), LP(14), S2(LP(14)), LP(12), S2(LP(12)), LP(10), S2(LP(10))},
                             {LP(3), S2(LP(3)), LP(1), S2(LP(1)), CP(5), S2(CP(5)), CP(3), S2(CP(3))},
                             {LP(11), S2(LP(11)), LP(9), S2(LP(9)), LP(7), S2(LP(7)), LP(5), S2(LP(5))},
                             {Zero, Zero, Zero, Zero, LP(15), S2(LP(15)), LP(13), S2(LP(13))}}};
constexpr Row kMonahans6High = WithSource(kMonahans6, Source::LanesHigh);

constexpr Row kMx31Sector = Inverted({3, Source::Bytes, 0, Value::Le,
                                      {{LP(9), LP(8), LP(7), LP(6), LP(5), LP(4), LP(3), LP(2)},
                                       {LP(17), LP(16), LP(15), LP(14), LP(13), LP(12), LP(11), LP(10)},
                                       {LP(1), LP(0), CP(5), CP(4), CP(3), CP(2), CP(1), CP(0)}}});
constexpr Row kMx31Spare = {2, Source::Bytes, 0, Value::Le,
                            {{~CP(5), ~CP(4), ~CP(3), ~CP(2), ~CP(1), ~CP(0), ~LP(3), ~LP(2)},
                             {Zero, Zero, Zero, Zero, Zero, Zero, ~LP(1), ~LP(0)}}};

constexpr Row kComputeEccV1 = Inverted(Sets(4, Value::Be, 11, kEven512, 27, kOdd512));

constexpr Row MakeNandM()
{
    // C in the upper half of the value, whose bytes the callers store low first.
    Row r = Blank(4, Value::Le);
    const Bit c[14] = {CP(1),  CP(3),  CP(5),  LP(1),  LP(3), LP(5), LP(7),
                       LP(9),  LP(11), LP(13), LP(15), Zero,  CP(0), CP(2)};
    Bit all = Par;
    for (u32 k = 0; k < 14; ++k) {
        const Bit one[1] = {c[k]};
        Run(r, 16 + k, one);
        all = all ^ c[k];
    }
    const Bit top[1] = {all};
    Run(r, 31, top);
    return r;
}
constexpr Row kNandM = MakeNandM();

constexpr Row MakeSpareArea()
{
    Row r = Blank(4, Value::Le);
    for (u32 m = 0; m < 13; ++m) {
        const Bit odd[1] = {LP(2 * m + 1)}, even[1] = {LP(2 * m)};
        Run(r, 19 + m, odd);
        Run(r, 3 + m, even);
    }
    const Bit odd[3] = {CP(5), CP(3), CP(1)}, even[3] = {CP(4), CP(2), CP(0)};
    Run(r, 18, odd);
    Run(r, 2, even);
    return r;
}
constexpr Row kSpareArea = MakeSpareArea();

constexpr Row kCompute256 = {3, Source::Bytes, 0, Value::Le,
                             {{~LP(15), ~LP(14), ~LP(13), ~LP(12), ~LP(11), ~LP(10), ~LP(9), ~LP(8)},
                              {~LP(7), ~LP(6), ~LP(5), ~LP(4), ~LP(3), ~LP(2), ~LP(1), ~LP(0)},
                              {~CP(5), ~CP(4), ~CP(3), ~CP(2), ~CP(1), ~CP(0), One, One}}};
constexpr Row kCompute256Swapped = WithIndexXor(kCompute256, 1);

constexpr Row kGenerate512 = WithIndexXor(Sets(4, Value::Le, 27, kEven512, 11, kOdd512), 3);

constexpr Row kTools128 = {4, Source::Bytes, 0, Value::Be,
                           {{Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
                            {Zero, Zero, CP(5), CP(4), CP(3), CP(2), CP(1), CP(0)},
                            {Zero, Zero, LP(13), LP(12), LP(11), LP(10), LP(9), LP(8)},
                            {LP(7), LP(6), LP(5), LP(4), LP(3), LP(2), LP(1), LP(0)}}};
constexpr Row kTools4 = {4, Source::Bytes, 0, Value::Be,
                         {{Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
                          {Zero, Zero, CP(5), CP(4), CP(3), CP(2), CP(1), CP(0)},
                          {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
                          {Zero, Zero, Zero, Zero, LP(3), LP(2), LP(1), LP(0)}}};

constexpr Row kHamming3 = {3, Source::Bytes, 0, Value::Le,
                           {{LP(8), LP(6), LP(4), LP(2), LP(0), CP(4), CP(2), CP(0)},
                            {LP(9), LP(7), LP(5), LP(3), LP(1), CP(5), CP(3), CP(1)},
                            {LP(17), LP(15), LP(13), LP(11), LP(16), LP(14), LP(12), LP(10)}}};
// x16: LP00 and LP01 exchanged, as the byte pairs of the sector are.
constexpr Row kHamming3X16 = WithIndexXor(kHamming3, 1);

// Q1 (the odd set) in bits 0-10, Q2 (the even set) in bits 16-26.
constexpr Row kLargeBlk = Sets(4, Value::Le, 26, kEven256, 10, kOdd256);

constexpr Row MakeMphalnand()
{
    Row r = Blank(3, Value::Le);
    const Bit c[4] = {XP(0x2D), XP(0x57), XP(0x9A), XP(0xE3)};
    Run(r, 3, c);
    for (u32 k = 0; k < 16; ++k) {
        const Bit s[1] = {LP(2 * k + 1)};
        Run(r, 4 + k, s);
    }
    return r;
}
constexpr Row kMphalnand = MakeMphalnand();

constexpr Row MakeOka()
{
    Row r = kEccGen3Inverted;
    r.bytes = 4;
    const Bit p[8] = {One, ~Par, One, ~Par, Zero, Zero, Zero, Zero};
    for (u32 b = 0; b < 8; ++b)
        r.bit[3][b] = p[b];
    return r;
}
constexpr Row kOka = MakeOka();
constexpr Row kAdi = Inverted({3, Source::Bytes, 0, Value::Le,
                               {{LP(13), LP(12), LP(11), LP(10), LP(9), LP(8), LP(7), LP(6)},
                                {CP(3), CP(2), CP(1), CP(0), LP(17), LP(16), LP(15), LP(14)},
                                {LP(5), LP(4), LP(3), LP(2), LP(1), LP(0), CP(5), CP(4)}}});

constexpr Row MakeDcl()
{
    Row r = Blank(4, Value::Le);
    for (u32 m = 0; m < 26; ++m) {
        const Bit b[1] = {~LP(m)};
        Run(r, 6 + m, b);
    }
    const Bit cp[6] = {~CP(5), ~CP(4), ~CP(3), ~CP(2), ~CP(1), ~CP(0)};
    Run(r, 5, cp);
    return r;
}
constexpr Row kDcl = MakeDcl();

constexpr Row kSwEcc = Sets(3, Value::Le, 23, kEven512, 11, kOdd512);
constexpr Row kEccVal = Sets(4, Value::Le, 11, kEven512, 27, kOdd512);

constexpr Row MakeEcc2_256()
{
    Row r = Inverted(Sets(3, Value::Be, 22, kEven256, 10, kOdd256));
    // Bits 23 and 11 stay 0.
    const Bit z[1] = {Zero};
    Run(r, 23, z);
    Run(r, 11, z);
    return r;
}
constexpr Row kEcc2_256 = MakeEcc2_256();

constexpr Row kEcc2_8 = {2, Source::Bytes, 0, Value::Le,
                         {{Zero, ~Par, ~LP(4), ~LP(2), ~LP(0), ~CP(4), ~CP(2), ~CP(0)},
                          {Zero, One, ~LP(5), ~LP(3), ~LP(1), ~CP(5), ~CP(3), ~CP(1)}}};

// --------------------------------------------------------------- the packer

constexpr u32 kMaxBytes = 65536;

u32 Eval(Bit t, const ParitySet* sets)
{
    const ParitySet& s = sets[(t.v >> 26) & 1];
    const u32 xm = s.x & t.v & 0xFF;
    const u32 im = s.i & (t.v >> 8) & 0xFFFF;
    return kParity.v[xm] ^ kParity.v[im & 0xFF] ^ kParity.v[im >> 8] ^ (s.p & (t.v >> 24)) ^ ((t.v >> 25) & 1);
}

u32 Pack(const Row& r, ParitySet* sets, u8* out)
{
    for (u32 s = 0; s < 2; ++s)
        if (sets[s].p)
            sets[s].i ^= r.indexXor;
    u32 value = 0;
    for (u32 j = 0; j < r.bytes; ++j) {
        u32 v = 0;
        for (u32 b = 0; b < 8; ++b)
            v = (v << 1) | Eval(r.bit[j][b], sets);
        out[j] = static_cast<u8>(v);
        if (j < 4)
            value = r.value == Value::Le ? value | (v << (8 * j)) : (value << 8) | v;
    }
    return value;
}

// The row over len bytes; the code's bytes into out (when not null), its
// value returned.
u32 Code(const Row& r, const u8* data, u32 len, u8* out)
{
    u8 local[8];
    const Scan s = ScanBytes(data, len);
    ParitySet sets[2];
    if (r.source == Source::Bytes) {
        sets[0] = Whole(s);
        sets[1] = sets[0];
    } else {
        const bool low = r.source == Source::LanesLow;
        sets[0] = Lane(s, low, 1);
        sets[1] = Lane(s, low, 0);
    }
    return Pack(r, sets, out != nullptr ? out : local);
}

// The row over two sectors of len bytes each.
u32 Code2(const Row& r, const u8* a, const u8* b, u32 len, u8* out)
{
    ParitySet sets[2] = {Whole(ScanBytes(a, len)), Whole(ScanBytes(b, len))};
    return Pack(r, sets, out);
}

bool Readable(const u8* p, u32 len) { return p != nullptr && len <= kMaxBytes; }

}  // namespace

}  // namespace ecc

using ecc::Code;

// ------------------------------------------------------- framework routines

namespace {

struct ColumnTable {
    u8 v[256];
};

constexpr ColumnTable MakeColumnTable()
{
    ColumnTable t{};
    for (u32 x = 0; x < 256; ++x) {
        u32 cp = 0;
        for (u32 b = 0; b < 8; ++b)
            if ((x >> b) & 1)
                for (u32 k = 0; k < 3; ++k)
                    cp ^= 1u << (2 * k + ((b >> k) & 1));
        t.v[x] = static_cast<u8>((cp << 2) | ecc::kParity.v[x]);
    }
    return t;
}

constexpr ColumnTable kColumnTable = MakeColumnTable();

}  // namespace

const u8 (&yaffs_column_parity_table)[256] = kColumnTable.v;

u8 ecc_gen[3];

HammingParity HammingParitySet(const u8* data, u32 bytes)
{
    if (data == nullptr || bytes == 0 || bytes > ecc::kMaxBytes)
        return HammingParity{0, 0};
    u32 n = 0;
    while ((1u << n) < bytes)
        ++n;
    const ecc::ParitySet s = ecc::Whole(ecc::ScanBytes(data, bytes));
    u32 lp = 0;
    for (u32 k = 0; k < n; ++k) {
        const u32 odd = (s.i >> k) & 1;
        lp |= ((odd ^ s.p) << (2 * k)) | (odd << (2 * k + 1));
    }
    u32 cp = 0;
    for (u32 j = 0; j < 6; ++j)
        cp |= ecc::BitParity(s.x & ecc::CP(j).v) << j;
    return HammingParity{lp, cp};
}

void EccGen3(const u8* data, bool complement)
{
    if (data != nullptr)
        Code(complement ? ecc::kEccGen3Inverted : ecc::kEccGen3, data, 512, ecc_gen);
}

void EccGen_S(const u8* data, u8* out)
{
    if (data != nullptr && out != nullptr)
        Code(ecc::kEccGen3Inverted, data, 512, out);
}

void make_ecc_512(const u8* data)
{
    if (data != nullptr)
        Code(ecc::kMakeEcc512, data, 512, ecc_gen);
}

void yaffs_ECCCalculate(const u8* a, const u8* b, u8* out)
{
    if (a == nullptr || b == nullptr || out == nullptr)
        return;
    for (int i = 0; i < 16; ++i)
        out[i] = 0xFF;
    ecc::Code2(ecc::kYaffs, a, b, 256, out + 8);
}

void stream_split(const u8* in, u8* odd, u8* even)
{
    if (in == nullptr || odd == nullptr || even == nullptr)
        return;
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = LeWordGet(in + 2 * i);
        u8 o = 0;
        u8 e = 0;
        for (u32 j = 0; j < 8; ++j) {
            o = static_cast<u8>(o | (((w >> (2 * j + 1)) & 1) << j));
            e = static_cast<u8>(e | (((w >> (2 * j)) & 1) << j));
        }
        odd[i] = o;
        even[i] = e;
    }
}

void EccGen_WUV6B(const u8* in, u8* out)
{
    if (in == nullptr || out == nullptr)
        return;
    for (int i = 0; i < 16; ++i)
        out[i] = 0xFF;
    Code(ecc::kWuv6b, in, 512, out + 8);
}

u32 make_ecc_512byte(const u8* sector) { return sector == nullptr ? 0 : Code(ecc::kMx31Sector, sector, 512, nullptr); }

u16 make_ecc_3byte(const u8* bytes)
{
    return bytes == nullptr ? 0 : static_cast<u16>(Code(ecc::kMx31Spare, bytes, 3, nullptr));
}

void parity_code(u8 byte, u32 bits[9])
{
    if (bits == nullptr)
        return;
    for (u32 b = 0; b < 8; ++b)
        bits[b] = (byte >> b) & 1;
    bits[8] = ecc::XORTable[byte];
}

void ECC_Monahans_6BYTE(const u8* sector, u8* out, u8 mode)
{
    if (sector == nullptr || out == nullptr || (mode != 1 && mode != 2))
        return;
    Code(mode == 1 ? ecc::kMonahans6 : ecc::kMonahans6High, sector, 512, out);
}

void GenerateECCandCRC_512(const u8* data, u32* code, u8* crc)
{
    if (data == nullptr || code == nullptr || crc == nullptr)
        return;
    *code = Code(ecc::kGenerate512, data, 512, nullptr);
    const ecc::Crc& c = ecc::kCrc16Mcrf4xx;
    u32 reg = c.Start();
    for (u32 g = 0; g < 512; g += 4) {
        const u8 group[4] = {data[g + 3], data[g + 2], data[g + 1], data[g]};
        reg = c.Update(reg, group, 4);
    }
    *crc = static_cast<u8>(c.Final(reg));
}

// ------------------------------------------------------ the schemes' routines

namespace ecc {

void make_ecc_512byte(const u8* data, u8* out)
{
    if (data != nullptr && out != nullptr)
        Code(kMx31Sector, data, 512, out);
}

void make_ecc_3byte(const u8* bytes, u8* out)
{
    if (bytes != nullptr && out != nullptr)
        Code(kMx31Spare, bytes, 3, out);
}

void make_ecc_256word(const u8* data, u8* out) { make_ecc_512byte(data, out); }

void ComputeECC_V1(const u8* data, u8* out, u32 /*offset*/)
{
    if (data != nullptr && out != nullptr)
        Code(kComputeEccV1, data, 512, out);
}

void NAND_m_Ecc1Calculate(const u8* src, u32* out, u32 len)
{
    if (src != nullptr && out != nullptr && len == 256)
        *out = Code(kNandM, src, 256, nullptr);
}

void CalculateECC_SpareArea(u8* dst, const u8* src, u32 len)
{
    if (dst != nullptr && src != nullptr && len % 4 == 0 && len <= 8192)
        Code(kSpareArea, src, len, dst);
}

void Compute256(const u8* data, u8* out)
{
    if (data != nullptr && out != nullptr)
        Code(kCompute256, data, 256, out);
}

void Byte256Swap(u8* data)
{
    if (data == nullptr)
        return;
    for (u32 i = 0; i < 256; i += 2) {
        const u8 t = data[i];
        data[i] = data[i + 1];
        data[i + 1] = t;
    }
}

void ECC_Monahans_2_3BByte(const u8* sector, u8* out)
{
    if (sector == nullptr || out == nullptr)
        return;
    Code(kCompute256Swapped, sector, 256, out);
    Code(kCompute256Swapped, sector + 256, 256, out + 3);
}

void Calculate_ECC(const u8* data, u8* out) { EccGen_S(data, out); }

u32 tools_calculate_ecc(const u8* bytes, u32 n)
{
    if (bytes == nullptr || (n != 128 && n != 4))
        return 0;
    return Code(n == 4 ? kTools4 : kTools128, bytes, n, nullptr);
}

void ECC_Hamming_3BYTE(const u8* sector, u8* code3, u8 mode)
{
    if (sector != nullptr && code3 != nullptr && (mode == 1 || mode == 2))
        Code(mode == 1 ? kHamming3 : kHamming3X16, sector, 512, code3);
}

void UpdateECCLargeBlk(const u8* main, u8* spare)
{
    if (main == nullptr || spare == nullptr)
        return;
    for (u32 j = 0; j < 8; ++j)
        Code(kLargeBlk, main + 256 * j, 256, spare + 16 * (j / 2) + 8 + 4 * (j % 2));
}

namespace {

// Bit i of Q1 (set) or Q2 (clear) of a chunk, for mask = 1 << i.
u32 ChunkParity(const u8* chunk, u32 mask, bool set)
{
    u32 i = 0;
    while (i < 11 && mask != (1u << i))
        ++i;
    if (chunk == nullptr || i == 11)
        return 0;
    return (Code(kLargeBlk, chunk, 256, nullptr) >> (set ? i : 16 + i)) & 1;
}

}  // namespace

u32 calculate_ecc1(const u8* chunk, u32 mask) { return ChunkParity(chunk, mask, true); }
u32 calculate_ecc2(const u8* chunk, u32 mask) { return ChunkParity(chunk, mask, false); }

u32 mphalnand_ECCCalculate(const u8* fragment, u32 len)
{
    return Readable(fragment, len) ? Code(kMphalnand, fragment, len, nullptr) : 0;
}

namespace {

const u32 kFragment = 528;

// The fragments of a page and whether their code slots lie inside it.
u32 Fragments(const u8* page, u32 pageBytes, u32 mainBytes, bool* fits)
{
    const u32 n = pageBytes / kFragment;
    *fits = page != nullptr && (n == 0 || (mainBytes <= pageBytes && 16 * (n - 1) + 9 < pageBytes - mainBytes));
    return n;
}

}  // namespace

int mphalnand_PageECCWrite(u8* page, u32 pageBytes, u32 mainBytes)
{
    bool fits = false;
    const u32 n = Fragments(page, pageBytes, mainBytes, &fits);
    if (!fits)
        return -1;
    for (u32 i = 0; i < n; ++i) {
        u8* slot = page + mainBytes + 16 * i + 8;
        slot[0] = 0;
        slot[1] = 0;
        LeWordPut(slot, static_cast<u16>(mphalnand_ECCCalculate(page + kFragment * i, kFragment)));
    }
    return 0;
}

int mphalnand_PageECCCheck(u8* page, u32 pageBytes, u32 mainBytes)
{
    bool fits = false;
    const u32 n = Fragments(page, pageBytes, mainBytes, &fits);
    if (!fits)
        return -1;
    int mismatches = 0;
    for (u32 i = 0; i < n; ++i) {
        u8* slot = page + mainBytes + 16 * i + 8;
        const u16 stored = LeWordGet(slot);
        slot[0] = 0;
        slot[1] = 0;
        const u16 computed = static_cast<u16>(mphalnand_ECCCalculate(page + kFragment * i, kFragment));
        if (computed != stored)
            ++mismatches;
        LeWordPut(slot, computed);
    }
    return mismatches;
}

namespace oka {
void GetECC(const u8* data, u8* out)
{
    if (data != nullptr && out != nullptr)
        Code(kOka, data, 512, out);
}
}  // namespace oka

namespace adi {
void GetECC(const u8* data, u8* out)
{
    if (data != nullptr && out != nullptr)
        Code(kAdi, data, 512, out);
}
}  // namespace adi

u32 DclEccGenerate(const u8* data, u32 count)
{
    return data != nullptr && count <= 512 ? Code(kDcl, data, count, nullptr) : 0;
}

void DclHeaderEcc(const u8* sector, u8* out)
{
    if (sector != nullptr && out != nullptr)
        Code(kCompute256, sector, 512, out);
}

u32 NANDCalcSwEcc(const u8* data, u32 count)
{
    return Readable(data, count) ? Code(kSwEcc, data, count, nullptr) : 0;
}

void GetECCVal(const u8* sector, u8* ecc4)
{
    if (sector != nullptr && ecc4 != nullptr)
        Code(kEccVal, sector, 512, ecc4);
}

void make_ecc_256_ECC2(u8* out, const u8* data)
{
    if (out != nullptr && data != nullptr)
        Code(kEcc2_256, data, 256, out);
}

void make_ecc_8_ECC2(u8* out, const u8* data)
{
    if (out != nullptr && data != nullptr)
        Code(kEcc2_8, data, 8, out);
}

}  // namespace ecc
