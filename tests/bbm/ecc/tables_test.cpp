// A digest of every table of the codes library, taken over the entries'
// values: the same numbers on every host, so the tables are the same on
// x86-64 and on the big-endian PowerPC.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Rs.h"
#include "EccBytes.h"

namespace {

using Digest = eccbytes::ValueDigest;

template <u32 W>
u32 BchDigest(const ecc::BchCode<W>& c)
{
    Digest d;
    for (u32 k = 0; k < ecc::BchCode<W>::kSlices; ++k)
        for (u32 v = 0; v < 256; ++v)
            for (u32 w = 0; w < W; ++w)
                d.Add(c.Entry(k, v, w));
    return d.Value();
}

template <u32 M, u32 R>
u32 RsDigest(const ecc::RsCode<M, R>& c)
{
    Digest d;
    for (u32 x = 0; x < (1u << M); ++x)
        for (u32 i = 0; i < R; ++i)
            d.Add(c.Product(x, i));
    return d.Value();
}

template <class T, u32 N>
u32 TableDigest(const ecc::Table<T, N>& t)
{
    Digest d;
    for (u32 i = 0; i < N; ++i)
        d.Add(static_cast<u32>(t[i]));
    return d.Value();
}

u32 LutDigest()
{
    Digest d;
    for (u32 i = 0; i < 256; ++i)
        for (u32 j = 0; j < 13; ++j)
            d.Add(ecc::_encode_LUT_data[i][j]);
    for (u32 j = 0; j < 13; ++j)
        d.Add(ecc::_bgenpoly_data[j]);
    return d.Value();
}

TEST(EccTables, DigestsAreTheSameOnEveryHost)
{
    const struct {
        const char* name;
        u32 digest;
        u32 expected;
    } cases[] = {
        {"BchT8Gf13", BchDigest(ecc::BchT8Gf13), 0x24342745},
        {"BchT4Gf13", BchDigest(ecc::BchT4Gf13), 0x940FA625},
        {"BchT4Gf13x1", BchDigest(ecc::BchT4Gf13x1), 0x4B111425},
        {"Bch4Gf2E91", BchDigest(ecc::Bch4Gf2E91), 0xFC1CB305},
        {"Bch4Gf25AF", BchDigest(ecc::Bch4Gf25AF), 0xD31C3CA5},
        {"_encode_LUT_data, _bgenpoly_data", LutDigest(), 0x559CE49C},
        {"NfcRsEccCode", RsDigest(ecc::NfcRsEccCode), 0xD04C18E5},
        {"RsGf10R8", RsDigest(ecc::RsGf10R8), 0xF2FCE4A5},
        {"RsGf10R6", RsDigest(ecc::RsGf10R6), 0xFD5E12E5},
        {"dec2gf", TableDigest(dec2gf), 0x937A6642},
        {"gf2dec", TableDigest(gf2dec), 0x67BBB435},
        {"kGf10PowerTable", TableDigest(ecc::kGf10PowerTable), 0xABA5BE22},
        {"kGf10Exp2046", TableDigest(ecc::kGf10Exp2046), 0x2DB37305},
        {"kGf10Log", TableDigest(ecc::kGf10Log), 0x88767873},
        {"kBitReverse", TableDigest(ecc::kBitReverse), 0x5D2801C5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.digest, c.expected) << c.name;
    }
}

}  // namespace
