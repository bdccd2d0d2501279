#include "Rs.h"

namespace ecc {

constexpr RsCode<9, 8> NfcRsEccCode(BinaryGaloisField(9, 0x211), 8, 1, 462);
constexpr RsCode<10, 8> RsGf10R8(BinaryGaloisField(10, 0x409), 8, 1, 512);
constexpr RsCode<10, 6> RsGf10R6(BinaryGaloisField(10, 0x409), 6, 0, 520);

static_assert(NfcRsEccCode.Usable() && RsGf10R8.Usable() && RsGf10R6.Usable(), "the module's codes");

constexpr Table<u16, 1024> kGf10PowerTable = PowerTable<u16, 1024>(BinaryGaloisField(10, 0x409));
constexpr Table<u32, 2046> kGf10Exp2046 = PowerTable<u32, 2046>(BinaryGaloisField(10, 0x409));
constexpr Table<u32, 1024> kGf10Log = LogTable<u32, 1024>(BinaryGaloisField(10, 0x409), 0, false);

namespace {

// The NfcRsEcc packing: symbols[0 .. 7] as a stream of nine-bit values,
// least significant bit first, cut into nine bytes, each complemented.
void PackNfc(const u32* symbols, u8* out)
{
    u32 acc = 0;
    u32 bits = 0;
    u32 j = 0;
    for (u32 m = 0; m < 8; ++m) {
        acc |= (symbols[m] & 0x1FF) << bits;
        bits += 9;
        while (bits >= 8) {
            out[j++] = static_cast<u8>(~acc);
            acc >>= 8;
            bits -= 8;
        }
    }
}

}  // namespace

RsSectorEncoder::RsSectorEncoder() : n(520), k(512), t(4), g{}, field(10, 0x409)
{
    g[0] = 1;
    for (u32 i = 1; i <= 2 * t; ++i) {
        g[i] = 1;
        const u32 a = field.AlphaFromIndex(i);
        for (u32 j = i - 1; j >= 1; --j)
            g[j] = g[j] == 0 ? g[j - 1] : field.Multiply(a, g[j]) ^ g[j - 1];
        g[0] = field.AlphaFromIndex(i * (i + 1) / 2);
    }
}

bool RsSectorEncoder::Encode(const u8* sector, u8* parity) const
{
    if (sector == nullptr || parity == nullptr)
        return false;
    RsCode<10, 8>::State s;
    RsCode<10, 8>::Clear(s);
    for (u32 i = 0; i < 512; ++i)
        RsGf10R8.Feed(s, sector[i]);
    u32 acc = 0;
    u32 bits = 0;
    u32 m = 0;
    for (u32 j = 0; j < 8; ++j) {
        acc |= RsCode<10, 8>::Coefficient(s, j) << bits;
        bits += 10;
        while (bits >= 8) {
            parity[m++] = static_cast<u8>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    return true;
}

void init_gf_table(const u32*& exp, const u32*& log)
{
    exp = kGf10Exp2046.v;
    log = kGf10Log.v;
}

void ecc_gen_ecc(const u8* data, u8* out)
{
    if (data == nullptr || out == nullptr)
        return;
    RsCode<10, 6>::State s;
    RsCode<10, 6>::Clear(s);
    for (u32 i = 0; i < 520; ++i)
        RsGf10R6.Feed(s, static_cast<u32>(kBitReverse.v[data[i]]) << 2);
    // Four zero bits, then x^5 .. x^0, each from bit 0 to bit 9.
    u64 v = 0;
    for (int e = 5; e >= 0; --e)
        for (u32 b = 0; b < 10; ++b)
            v = (v << 1) | ((RsCode<10, 6>::Coefficient(s, static_cast<u32>(e)) >> b) & 1u);
    for (u32 j = 0; j < 8; ++j)
        out[j] = static_cast<u8>(v >> (56 - 8 * j));
}

void shm_gen_ecc520(const u8* data, u8* out)
{
    if (data == nullptr || out == nullptr)
        return;
    for (u32 j = 0; j < 520; j += 4) {
        const u8 a = data[j], b = data[j + 1], c = data[j + 2], d = data[j + 3];
        out[j] = d;
        out[j + 1] = c;
        out[j + 2] = b;
        out[j + 3] = a;
    }
    ecc_gen_ecc(out, out + 520);
}

}  // namespace ecc

constexpr ecc::Table<u32, 512> dec2gf = ecc::PowerTable<u32, 512>(ecc::BinaryGaloisField(9, 0x211));
constexpr ecc::Table<u32, 512> gf2dec = ecc::LogTable<u32, 512>(ecc::BinaryGaloisField(9, 0x211), 0, true);

int calc_ecc(const u8* data, u8* spare)
{
    if (data == nullptr || spare == nullptr)
        return -1;
    ecc::RsCode<9, 8>::State s;
    ecc::RsCode<9, 8>::Clear(s);
    u32 acc = 0;
    u32 bits = 0;
    for (u32 i = 0; i < 519; ++i) {
        acc |= static_cast<u32>(static_cast<u8>(~data[i])) << bits;
        bits += 8;
        if (bits >= 9) {
            ecc::NfcRsEccCode.Feed(s, acc & 0x1FF);
            acc >>= 9;
            bits -= 9;
        }
    }
    ecc::NfcRsEccCode.Feed(s, acc);  // s461: the last three bits
    u32 symbols[8];
    for (u32 m = 0; m < 8; ++m)
        symbols[m] = ecc::RsCode<9, 8>::Coefficient(s, 7 - m);
    ecc::PackNfc(symbols, spare + 7);
    return 0;
}

int calc_spare(char flag, int n, const u32* symbols, u8* buffer)
{
    if (flag != 0 || n != 4 || symbols == nullptr || buffer == nullptr)
        return -1;
    ecc::PackNfc(symbols, buffer + 519);
    return 0;
}
