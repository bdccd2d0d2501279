#include "Monahans_BCH.h"

#include "../../platform/Ose.h"
#include "../ecc/Bch.h"

namespace {

const int kZero = 0x7FFF;  // the element 0 in exponent form
const int kOrder = 32767;

constexpr ecc::Table<int, 32768> MakeExp()
{
    ecc::Table<int, 32768> t = ecc::PowerTable<int, 32768>(ecc::BinaryGaloisField(15, 0x8003));
    t.v[32767] = 0;
    return t;
}

// Every i 2^j mod 32767, i = 1 .. 32, j = 0 .. 14, once each, ascending.
constexpr ecc::Table<int, 240> MakeRoots()
{
    ecc::Table<int, 240> t{};
    u32 n = 0;
    for (u32 i = 1; i <= 32; ++i) {
        u32 e = i;
        for (u32 j = 0; j < 15; ++j) {
            bool have = false;
            for (u32 k = 0; k < n; ++k)
                if (t.v[k] == static_cast<int>(e))
                    have = true;
            if (!have && n < 240) {
                u32 k = n++;
                for (; k > 0 && t.v[k - 1] > static_cast<int>(e); --k)
                    t.v[k] = t.v[k - 1];
                t.v[k] = static_cast<int>(e);
            }
            e = (e * 2) % kOrder;
        }
    }
    return t;
}

}  // namespace

const ecc::Table<int, 32768> BCH::exp2IntConversionTable = MakeExp();
const ecc::Table<int, 240> BCH::root = MakeRoots();

BCH::BCH()
{
    for (int e = 0; e <= kOrder; ++e)
        logTable[exp2IntConversionTable[static_cast<u32>(e)]] = e;
    generator[0] = 0;
    for (int k = 1; k <= 240; ++k)
        generator[k] = kZero;
    for (int i = 0; i < 240; ++i) {
        const int factor[2] = {root[static_cast<u32>(i)], 0};
        polyMult(generator, i, factor, 1, work_);
        for (int k = 0; k <= i + 1; ++k)
            generator[k] = work_[k];
    }
    bool error = false;
    for (int k = 0; k <= 240; ++k) {
        if (generator[k] == 0)
            generator[k] = 1;
        else if (generator[k] == kZero)
            generator[k] = 0;
        else
            error = true;
    }
    if (error)
        ose::dbg_print("BCH constructor error!\n");
}

int BCH::add(int a, int b) const
{
    const u32 x = static_cast<u32>(a) & 0x7FFF;
    const u32 y = static_cast<u32>(b) & 0x7FFF;
    return logTable[static_cast<u32>(exp2IntConversionTable[x] ^ exp2IntConversionTable[y])];
}

int BCH::multiply(int a, int b) const
{
    if (a == kZero || b == kZero)
        return kZero;
    return (a + b) % kOrder;
}

void BCH::polyMult(const int* a, int deg_a, const int* b, int deg_b, int* out) const
{
    if (a == nullptr || b == nullptr || out == nullptr || deg_a < 0 || deg_b < 0)
        return;
    for (int k = 0; k <= deg_a + deg_b; ++k)
        out[k] = kZero;
    for (int i = 0; i <= deg_a; ++i)
        for (int j = 0; j <= deg_b; ++j)
            out[i + j] = add(out[i + j], multiply(a[i], b[j]));
}

void BCH::findRemainderGF2(const int* msg, int deg_msg, const int* gen, int deg_gen, int* rem) const
{
    if (msg == nullptr || gen == nullptr || rem == nullptr || deg_msg < 0 || deg_gen < 1)
        return;
    for (int k = 0; k < deg_gen; ++k)
        rem[k] = 0;
    for (int i = deg_msg; i >= 0; --i) {
        const int top = rem[deg_gen - 1];
        for (int k = deg_gen - 1; k > 0; --k)
            rem[k] = rem[k - 1];
        rem[0] = msg[i] != 0;
        if (top)
            for (int k = 0; k < deg_gen; ++k)
                rem[k] ^= gen[k] != 0;
    }
}

void BCH::encode(int* msg, int* parity) const
{
    if (msg == nullptr || parity == nullptr)
        return;
    for (int k = 0; k < 240; ++k)
        msg[k] = 0;
    findRemainderGF2(msg, 16879, generator, 240, parity);
}

namespace {

ecc::BinPoly GeneratorPoly(const BCH& bch)
{
    ecc::BinPoly g;
    for (u32 k = 0; k <= 240; ++k)
        if (bch.generator[k] == 1)
            g.Flip(k);
    return g;
}

}  // namespace

const ecc::BchCode<8>& BootRomEccCode()
{
    static const BCH bch;
    static const ecc::BchCode<8> code(GeneratorPoly(bch), ecc::kBchTablesLsbFirst);
    return code;
}

void CalBootRomEcc(const u8* data, u8* out)
{
    if (data == nullptr || out == nullptr)
        return;
    const ecc::BchCode<8>& code = BootRomEccCode();
    ecc::BchCode<8>::State s;
    ecc::BchCode<8>::Clear(s);
    code.Feed(s, data, 2080, ecc::kBchLsbFirst);
    u8 r[30];
    code.Remainder(s, r);
    for (u32 j = 0; j < 30; ++j)
        out[j] = ecc::kBitReverse.v[r[29 - j]];
}
