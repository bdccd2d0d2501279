// The shared Hamming codes, against the known answers of the codes and a
// reference computed bit by bit from the parity definitions.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bbm/ecc/Hamming.h"

namespace {

typedef std::vector<u8> Bytes;

// --- reference, straight from the definitions --------------------------
int Bit(u32 v, u32 b) { return (v >> b) & 1; }

// LP(2k + v): XOR of all bits of the bytes whose index has bit k = v.
int RefLP(const Bytes& d, u32 j)
{
    const u32 k = j / 2, v = j % 2;
    int x = 0;
    for (u32 i = 0; i < d.size(); ++i)
        if (Bit(i, k) == static_cast<int>(v))
            for (u32 b = 0; b < 8; ++b)
                x ^= Bit(d[i], b);
    return x;
}

// CP(2k + v): XOR over all bytes of the bits b whose bit k = v.
int RefCP(const Bytes& d, u32 j)
{
    const u32 k = j / 2, v = j % 2;
    int x = 0;
    for (u8 byte : d)
        for (u32 b = 0; b < 8; ++b)
            if (Bit(b, k) == static_cast<int>(v))
                x ^= Bit(byte, b);
    return x;
}

// A byte from eight parities listed from bit 7 down to bit 0; "L5" = LP05,
// "C3" = CP3, "0" = zero, in a compact form: L = 0..17, C = 100 + j, 200 = 0.
u8 PackRef(const Bytes& d, const std::array<int, 8>& bits)
{
    u8 v = 0;
    for (int i = 0; i < 8; ++i) {
        const int s = bits[i];
        const int x = s >= 200 ? 0 : s >= 100 ? RefCP(d, s - 100) : RefLP(d, s);
        v = static_cast<u8>(v | (x << (7 - i)));
    }
    return v;
}

const int C0 = 100, C1 = 101, C2 = 102, C3 = 103, C4 = 104, C5 = 105, Z = 200;

std::array<u8, 3> RefEccGen3(const Bytes& d, bool complement)
{
    std::array<u8, 3> r = {PackRef(d, {7, 6, 5, 4, 3, 2, 1, 0}), PackRef(d, {15, 14, 13, 12, 11, 10, 9, 8}),
                           PackRef(d, {C5, C4, C3, C2, C1, C0, 17, 16})};
    if (complement)
        for (u8& b : r)
            b = static_cast<u8>(~b);
    return r;
}

std::array<u8, 3> RefMakeEcc512(const Bytes& d)
{
    return {PackRef(d, {7, 6, 5, 4, 2, 3, 0, 1}), PackRef(d, {15, 14, 13, 12, 11, 10, 9, 8}),
            PackRef(d, {C5, C4, C3, C2, C1, C0, 17, 16})};
}

// Bytes 8-13: two parities of a sector per byte pair of bits, a first.
std::array<u8, 16> RefYaffs(const Bytes& a, const Bytes& b)
{
    const int layout[6][4] = {{8, 6, 4, 2}, {0, C4, C2, C0}, {3, 1, C5, C3},
                              {C1, 14, 12, 10}, {Z, Z, 15, 13}, {11, 9, 7, 5}};
    std::array<u8, 16> out;
    out.fill(0xFF);
    for (int i = 0; i < 6; ++i) {
        std::array<int, 8> bitsA, bitsB;
        for (int k = 0; k < 4; ++k) {
            bitsA[2 * k] = layout[i][k];
            bitsA[2 * k + 1] = Z;
            bitsB[2 * k] = Z;
            bitsB[2 * k + 1] = layout[i][k];
        }
        out[8 + i] = static_cast<u8>(PackRef(a, bitsA) | PackRef(b, bitsB));
    }
    return out;
}

void RefStreamSplit(const Bytes& in, Bytes& odd, Bytes& even)
{
    odd.assign(256, 0);
    even.assign(256, 0);
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = in[2 * i] + 256u * in[2 * i + 1];
        for (u32 j = 0; j < 8; ++j) {
            odd[i] = static_cast<u8>(odd[i] | (Bit(w, 2 * j + 1) << j));
            even[i] = static_cast<u8>(even[i] | (Bit(w, 2 * j) << j));
        }
    }
}

// Seeded sectors, the same on every host.
Bytes RandomSector(u32 seed, u32 size)
{
    Bytes d(size);
    u32 x = seed * 2654435761u + 12345u;
    for (u8& b : d) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<u8>(x >> 24);
    }
    return d;
}

std::array<u8, 3> Gen3(const Bytes& d, bool complement)
{
    EccGen3(d.data(), complement);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

std::array<u8, 3> Make512(const Bytes& d)
{
    make_ecc_512(d.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Bytes Sector512(std::initializer_list<std::pair<int, u8>> set)
{
    Bytes d(512, 0);
    for (const auto& s : set)
        d[s.first] = s.second;
    return d;
}

}  // namespace

TEST(Hamming, KnownAnswers)
{
    struct Row {
        const char* what;
        Bytes data;
        std::array<u8, 3> gen3, gen3Inverted, make512;
    } rows[] = {
        {"zeros", Sector512({}), {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
        {"data[0] = 0x01", Sector512({{0, 0x01}}), {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
        {"data[511] = 0x80", Sector512({{511, 0x80}}), {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0xA5, 0xAA, 0xAA}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Gen3(r.data, false), r.gen3);
        EXPECT_EQ(Gen3(r.data, true), r.gen3Inverted);
        std::array<u8, 3> s = {};
        EccGen_S(r.data.data(), s.data());
        EXPECT_EQ(s, r.gen3Inverted);
        EXPECT_EQ(Make512(r.data), r.make512);
    }
}

TEST(Hamming, YaffsKnownAnswers)
{
    const u8 tableStart[] = {0x00, 0x55, 0x59, 0x0C, 0x65, 0x30};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(yaffs_column_parity_table[i], tableStart[i]) << i;
    // Every entry: CP5..CP0 of the single byte, 0, its parity.
    for (u32 x = 0; x < 256; ++x) {
        const Bytes one = {static_cast<u8>(x)};
        const u8 expected = PackRef(one, {C5, C4, C3, C2, C1, C0, Z, Z}) |
                            static_cast<u8>(RefLP(one, 0) ^ RefLP(one, 1));
        ASSERT_EQ(yaffs_column_parity_table[x], expected) << x;
    }

    Bytes a(256, 0), b(256, 0);
    a[0] = 0x01;
    u8 out[16];
    yaffs_ECCCalculate(a.data(), b.data(), out);
    const u8 expected[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<u8>(out, out + 16), std::vector<u8>(expected, expected + 16));
}

TEST(Hamming, StreamSplitKnownAnswers)
{
    struct Row {
        u8 first, second, odd, even;
    } rows[] = {
        {0x02, 0x00, 0x01, 0x00},
        {0x00, 0x01, 0x00, 0x10},
        {0xAA, 0xAA, 0xFF, 0x00},
        {0x55, 0x55, 0x00, 0xFF},
        {0x03, 0x80, 0x81, 0x01},
    };
    for (const Row& r : rows) {
        Bytes in(512, 0);
        in[2 * 7] = r.first;
        in[2 * 7 + 1] = r.second;
        Bytes odd(256, 0xEE), even(256, 0xEE);
        stream_split(in.data(), odd.data(), even.data());
        EXPECT_EQ(odd[7], r.odd);
        EXPECT_EQ(even[7], r.even);
        EXPECT_EQ(odd[6], 0);
        EXPECT_EQ(even[255], 0);
    }
}

// Random sectors: every routine against the reference.
TEST(Hamming, MatchesTheBitwiseReference)
{
    for (u32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Bytes d = RandomSector(seed, 512);
        EXPECT_EQ(Gen3(d, false), RefEccGen3(d, false));
        EXPECT_EQ(Gen3(d, true), RefEccGen3(d, true));
        std::array<u8, 3> s = {};
        EccGen_S(d.data(), s.data());
        EXPECT_EQ(s, RefEccGen3(d, true));
        EXPECT_EQ(Make512(d), RefMakeEcc512(d));

        for (u32 size : {128u, 256u, 512u}) {
            const Bytes sector(d.begin(), d.begin() + size);
            const HammingParity p = HammingParitySet(sector.data(), size);
            u32 lp = 0, cp = 0;
            const u32 lines = size == 128 ? 14 : size == 256 ? 16 : 18;
            for (u32 j = 0; j < lines; ++j)
                lp |= static_cast<u32>(RefLP(sector, j)) << j;
            for (u32 j = 0; j < 6; ++j)
                cp |= static_cast<u32>(RefCP(sector, j)) << j;
            EXPECT_EQ(p.lp, lp) << size;
            EXPECT_EQ(p.cp, cp) << size;
        }

        const Bytes a(d.begin(), d.begin() + 256), b(d.begin() + 256, d.end());
        std::array<u8, 16> out;
        yaffs_ECCCalculate(a.data(), b.data(), out.data());
        EXPECT_EQ(out, RefYaffs(a, b));

        Bytes odd, even;
        RefStreamSplit(d, odd, even);
        Bytes o(256), e(256);
        stream_split(d.data(), o.data(), e.data());
        EXPECT_EQ(o, odd);
        EXPECT_EQ(e, even);
        EccGen_WUV6B(d.data(), out.data());
        EXPECT_EQ(out, RefYaffs(odd, even));
    }
}

// Flipping bit b of byte i changes the code by exactly LP(2k + bit k of i)
// and CP(2k + bit k of b) for each k, with or without complement.
TEST(Hamming, SingleBitFlipChangesTheCodeByItsLocation)
{
    const Bytes base = RandomSector(77, 512);
    for (bool complement : {false, true}) {
        const std::array<u8, 3> code = Gen3(base, complement);
        for (u32 i = 0; i < 512; ++i) {
            for (u32 b = 0; b < 8; ++b) {
                u32 lp = 0, cp = 0;
                for (u32 k = 0; k < 9; ++k)
                    lp |= 1u << (2 * k + Bit(i, k));
                for (u32 k = 0; k < 3; ++k)
                    cp |= 1u << (2 * k + Bit(b, k));
                const std::array<u8, 3> diff = {static_cast<u8>(lp), static_cast<u8>(lp >> 8),
                                                static_cast<u8>((cp << 2) | (lp >> 16))};
                Bytes d = base;
                d[i] = static_cast<u8>(d[i] ^ (1u << b));
                const std::array<u8, 3> flipped = Gen3(d, complement);
                for (int n = 0; n < 3; ++n)
                    ASSERT_EQ(static_cast<u8>(flipped[n] ^ code[n]), diff[n]) << "byte " << i << " bit " << b;
            }
        }
    }
}
