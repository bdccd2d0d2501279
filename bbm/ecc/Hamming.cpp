#include "Hamming.h"

namespace {

constexpr u32 BytePar(u32 x)
{
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return x & 1;
}

// Column parities CP0-CP5 of the bits set in x (an XOR of bytes).
constexpr u32 ColumnParities(u32 x)
{
    u32 cp = 0;
    for (u32 b = 0; b < 8; ++b)
        if ((x >> b) & 1)
            for (u32 k = 0; k < 3; ++k)
                cp ^= 1u << (2 * k + ((b >> k) & 1));
    return cp;
}

struct ColumnTable {
    u8 v[256];
};

constexpr ColumnTable MakeColumnTable()
{
    ColumnTable t{};
    for (u32 x = 0; x < 256; ++x)
        t.v[x] = static_cast<u8>((ColumnParities(x) << 2) | BytePar(x));
    return t;
}

constexpr ColumnTable kColumnTable = MakeColumnTable();

u8 Pair(u32 set, u32 bit) { return static_cast<u8>((set >> bit) & 1); }

// Line parities LP00..LP(2n-1) of a sector with n index bits, from the XOR
// of the indices of the odd-parity bytes and the parity of the whole sector.
u32 LineParities(u32 oddIndexXor, u32 total, u32 n)
{
    u32 lp = 0;
    for (u32 k = 0; k < n; ++k) {
        const u32 odd = (oddIndexXor >> k) & 1;
        lp |= (odd ^ total) << (2 * k);
        lp |= odd << (2 * k + 1);
    }
    return lp;
}

// The EccGen3 packing, not inverted.
void Pack3(const u8* data, u8* out)
{
    const HammingParity p = HammingParitySet(data, 512);
    out[0] = static_cast<u8>(p.lp);
    out[1] = static_cast<u8>(p.lp >> 8);
    out[2] = static_cast<u8>((p.cp << 2) | ((p.lp >> 16) & 3));
}

}  // namespace

const u8 yaffs_column_parity_table[256] = {
#define C(i) kColumnTable.v[i]
#define C8(i) C(i), C(i + 1), C(i + 2), C(i + 3), C(i + 4), C(i + 5), C(i + 6), C(i + 7)
#define C64(i) C8(i), C8(i + 8), C8(i + 16), C8(i + 24), C8(i + 32), C8(i + 40), C8(i + 48), C8(i + 56)
    C64(0), C64(64), C64(128), C64(192)
#undef C64
#undef C8
#undef C
};

u8 ecc_gen[3];

HammingParity HammingParitySet(const u8* data, u32 bytes)
{
    u32 n = 0;
    while (n < 31 && (1u << n) < bytes)
        ++n;
    u32 column = 0;
    u32 oddIndexXor = 0;
    u32 total = 0;
    for (u32 i = 0; i < bytes; ++i) {
        const u8 d = data[i];
        column ^= d;
        if (BytePar(d)) {
            oddIndexXor ^= i;
            total ^= 1;
        }
    }
    return HammingParity{LineParities(oddIndexXor, total, n), ColumnParities(column)};
}

void EccGen3(const u8* data, bool complement)
{
    Pack3(data, ecc_gen);
    if (complement)
        for (u8& b : ecc_gen)
            b = static_cast<u8>(~b);
}

void EccGen_S(const u8* data, u8* out)
{
    Pack3(data, out);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<u8>(~out[i]);
}

void make_ecc_512(const u8* data)
{
    Pack3(data, ecc_gen);
    const u8 b = ecc_gen[0];
    // Exchange LP00/LP01 and LP02/LP03.
    ecc_gen[0] = static_cast<u8>((b & 0xF0) | ((b & 0x05) << 1) | ((b & 0x0A) >> 1));
}

void yaffs_ECCCalculate(const u8* a, const u8* b, u8* out)
{
    HammingParity p[2];
    const u8* sectors[2] = {a, b};
    for (int s = 0; s < 2; ++s) {
        u32 column = 0;
        u32 oddIndexXor = 0;
        u32 total = 0;
        for (u32 i = 0; i < 256; ++i) {
            const u8 e = yaffs_column_parity_table[sectors[s][i]];
            column ^= e;
            if (e & 1) {
                oddIndexXor ^= i;
                total ^= 1;
            }
        }
        p[s] = HammingParity{LineParities(oddIndexXor, total, 8), (column >> 2) & 0x3F};
    }
    // One byte from four parities: bits 7/6 the first for a/b, 5/4 the
    // second ... (0..15 = LP, 16 + j = CPj, 99 = 0).
    static const u8 kLayout[6][4] = {
        {8, 6, 4, 2}, {0, 16 + 4, 16 + 2, 16 + 0}, {3, 1, 16 + 5, 16 + 3},
        {16 + 1, 14, 12, 10}, {99, 99, 15, 13}, {11, 9, 7, 5},
    };
    for (int i = 0; i < 16; ++i)
        out[i] = 0xFF;
    for (int byte = 0; byte < 6; ++byte) {
        u8 v = 0;
        for (int pos = 0; pos < 4; ++pos) {
            const u8 sel = kLayout[byte][pos];
            for (int s = 0; s < 2; ++s) {
                u8 bit = 0;
                if (sel < 16)
                    bit = Pair(p[s].lp, sel);
                else if (sel < 99)
                    bit = Pair(p[s].cp, sel - 16u);
                v = static_cast<u8>(v | (bit << (7 - 2 * pos - s)));
            }
        }
        out[8 + byte] = v;
    }
}

void stream_split(const u8* in, u8* odd, u8* even)
{
    for (u32 i = 0; i < 256; ++i) {
        const u32 w = in[2 * i] | (static_cast<u32>(in[2 * i + 1]) << 8);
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
    u8 odd[256];
    u8 even[256];
    stream_split(in, odd, even);
    yaffs_ECCCalculate(odd, even, out);
}
