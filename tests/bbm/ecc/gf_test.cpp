// GF(2^m) arithmetic, minimal polynomials and code generators of the codes
// library, against a table-free field of the test's own and the known
// generators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/ecc/Gf.h"
#include "bbm/ecc/Rs.h"
#include "support/EccReference.h"

namespace {

using ecc::BinaryGaloisField;
using ecc::BinPoly;

eccref::Coeffs ToCoeffs(const BinPoly& p)
{
    eccref::Coeffs c;
    for (int k = 0; k <= p.Degree(); ++k)
        c.push_back(p.Coefficient(static_cast<u32>(k)) ? 1 : 0);
    return c;
}

struct FieldCase {
    u32 m;
    u32 poly;
};

// Every field the module's codes use.
const FieldCase kFields[] = {{9, 0x211}, {10, 0x409}, {13, 0x201B}, {13, 0x2E91}, {13, 0x25AF}, {15, 0x8003}};

TEST(GaloisField, DefaultPolynomialByDegree)
{
    const u32 expected[17] = {0,     0,     0x7,   0xB,    0x13,   0x25,   0x43,   0x89,   0x11D,
                              0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
    for (u32 m = 2; m <= 16; ++m) {
        const BinaryGaloisField f(m);
        EXPECT_TRUE(f.Usable()) << m;
        EXPECT_EQ(f.Polynomial(), expected[m]) << m;
        EXPECT_EQ(ecc::GfDefaultPolynomial(m), expected[m]) << m;
        EXPECT_EQ(f.Size(), 1u << m);
    }
}

TEST(GaloisField, MultiplyAndPowersMatchTheReferenceField)
{
    for (const FieldCase& fc : kFields) {
        const BinaryGaloisField f(fc.m, fc.poly);
        const eccref::Gf r{fc.m, fc.poly};
        ASSERT_TRUE(f.Usable());
        const std::vector<u8> seed = eccref::SeededBytes(4000, fc.poly);
        for (u32 i = 0; i + 4 <= seed.size(); i += 4) {
            const u32 a = ((seed[i] << 8) | seed[i + 1]) & r.N();
            const u32 b = ((seed[i + 2] << 8) | seed[i + 3]) & r.N();
            ASSERT_EQ(f.Multiply(a, b), r.Mul(a, b)) << fc.poly << " " << a << " " << b;
            ASSERT_EQ(f.AlphaFromIndex(a * 7 + b), r.Alpha(a * 7 + b));
        }
        EXPECT_EQ(f.AlphaFromIndex(0), 1u);
        EXPECT_EQ(f.AlphaFromIndex(r.N()), 1u);
        EXPECT_EQ(f.AlphaFromIndex(1), 2u);
    }
}

TEST(GaloisField, MultiplyTakesTheLow16BitsOfTheFirstFactor)
{
    const BinaryGaloisField f(10, 0x409);
    EXPECT_EQ(f.Multiply(0x10000 | 0x2F3, 0x155), f.Multiply(0x2F3, 0x155));
    EXPECT_EQ(f.Multiply(0xFFFF0000u, 0x3FF), 0u);
    // A first factor past the field: the carry-less product, reduced.
    u64 prod = 0;
    for (u32 b = 0; b < 16; ++b)
        prod ^= u64{0x3FF} << b;
    for (int bit = 40; bit >= 10; --bit)
        if ((prod >> bit) & 1)
            prod ^= u64{0x409} << (bit - 10);
    EXPECT_EQ(f.Multiply(0xFFFF, 0x3FF), static_cast<u32>(prod));
}

TEST(GaloisField, Order)
{
    const struct {
        u32 x, order;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x409, 10}, {0x8000, 15}, {0xFFFFFFFFu, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(BinaryGaloisField::Order(c.x), c.order) << c.x;
}

TEST(GaloisField, MinimalPolynomialsMatchTheConjugateProducts)
{
    for (const FieldCase& fc : kFields) {
        const BinaryGaloisField f(fc.m, fc.poly);
        const eccref::Gf r{fc.m, fc.poly};
        for (u32 i : {0u, 1u, 3u, 5u, 7u, 9u, 31u, 100u}) {
            const eccref::Coeffs ref = eccref::MinimalPolynomial(r, i);
            ASSERT_FALSE(ref.empty());
            u32 v = 0;
            for (size_t k = 0; k < ref.size(); ++k)
                v |= static_cast<u32>(ref[k]) << k;
            EXPECT_EQ(f.MinimalPolynomial(i), v) << fc.poly << " alpha^" << i;
        }
        EXPECT_EQ(f.MinimalPolynomial(1), fc.poly);
    }
}

TEST(GaloisField, BchGeneratorsAreTheKnownPolynomials)
{
    const struct {
        u32 m, poly, t;
        const char* hex;
    } cases[] = {
        {13, 0x201B, 8, "115F914E07B0C138741C5C4FB23"},
        {13, 0x201B, 4, "14523043AB86AB"},
        {13, 0x2E91, 4, "1381A10BDA2D8F"},
        {13, 0x25AF, 4, "1000061B19E2E9"},
        {15, 0x8003, 16, "1464a5f88435b6ff6eb11fabf673f6ae2f02bf3ecbe322a13b6f3e9ee7741"},
    };
    for (const auto& c : cases) {
        BinPoly g;
        ASSERT_TRUE(BinaryGaloisField(c.m, c.poly).BchGenerator(c.t, g)) << c.hex;
        EXPECT_EQ(ToCoeffs(g), eccref::FromHex(c.hex)) << c.hex;
        EXPECT_EQ(ToCoeffs(g), eccref::BchGenerator(eccref::Gf{c.m, c.poly}, c.t)) << c.hex;
    }
}

TEST(GaloisField, BchGeneratorsOfSmallFieldsMatchTheReference)
{
    for (u32 m = 3; m <= 8; ++m)
        for (u32 t = 1; 2 * t < (1u << m) - 1; ++t) {
            BinPoly g;
            const eccref::Coeffs ref = eccref::BchGenerator(eccref::Gf{m, ecc::GfDefaultPolynomial(m)}, t);
            if (eccref::DegreeOf(ref) > 240) {
                EXPECT_FALSE(BinaryGaloisField(m).BchGenerator(t, g)) << m << " " << t;
                continue;
            }
            ASSERT_TRUE(BinaryGaloisField(m).BchGenerator(t, g)) << m << " " << t;
            EXPECT_EQ(ToCoeffs(g), ref) << m << " " << t;
        }
}

TEST(GaloisField, RsGeneratorsAreTheKnownPolynomials)
{
    u32 g[17];
    // NfcRsEcc: GF(2^9), roots alpha^1 .. alpha^8.
    ASSERT_TRUE(BinaryGaloisField(9, 0x211).RsGenerator(8, 1, g));
    const u32 nfc[9] = {197, 162, 381, 3, 158, 314, 429, 510, 1};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(g[i], nfc[i]) << i;
    // The GF(2^10) sector code: roots alpha^1 .. alpha^8.
    ASSERT_TRUE(BinaryGaloisField(10, 0x409).RsGenerator(8, 1, g));
    const u32 sector[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(g[i], sector[i]) << i;
    // The six-root code: roots alpha^0 .. alpha^5; x^5 .. x^0 as powers.
    ASSERT_TRUE(BinaryGaloisField(10, 0x409).RsGenerator(6, 0, g));
    const u32 exps[6] = {966, 303, 603, 308, 976, 15};
    const eccref::Gf r{10, 0x409};
    EXPECT_EQ(g[6], 1u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(r.Log(g[5 - i]), exps[i]) << "x^" << 5 - i;
    // Any other parameters: the reference product.
    for (u32 r9 : {1u, 2u, 5u, 16u})
        for (u32 first : {0u, 1u, 7u}) {
            ASSERT_TRUE(BinaryGaloisField(9, 0x211).RsGenerator(r9, first, g));
            const std::vector<u32> ref = eccref::RsGenerator(eccref::Gf{9, 0x211}, r9, first);
            for (u32 i = 0; i <= r9; ++i)
                EXPECT_EQ(g[i], ref[i]) << r9 << " " << first << " " << i;
        }
}

// --- refusals ---------------------------------------------------------------

TEST(GaloisFieldRefusal, DegreeBelowTwo)
{
    const BinaryGaloisField f(1, 0x3);
    EXPECT_FALSE(f.Usable());
    EXPECT_EQ(f.Multiply(1, 1), 0u);
    EXPECT_EQ(f.AlphaFromIndex(3), 0u);
    EXPECT_EQ(f.MinimalPolynomial(1), 0u);
}

TEST(GaloisFieldRefusal, DegreeAboveSixteen)
{
    const BinaryGaloisField f(17, 0x20009);
    EXPECT_FALSE(f.Usable());
    EXPECT_EQ(f.Size(), 0u);
}

TEST(GaloisFieldRefusal, PolynomialOfAnotherDegree)
{
    EXPECT_FALSE(BinaryGaloisField(10, 0x211).Usable());
    EXPECT_FALSE(BinaryGaloisField(9, 0x409).Usable());
}

TEST(GaloisFieldRefusal, IrreducibleButNotPrimitive)
{
    // x^4 + x^3 + x^2 + x + 1: alpha has order 5.
    EXPECT_FALSE(BinaryGaloisField(4, 0x1F).Usable());
}

TEST(GaloisFieldRefusal, Reducible)
{
    // x^4 + x^2 + 1 = (x^2 + x + 1)^2; x^13 + 1.
    EXPECT_FALSE(BinaryGaloisField(4, 0x15).Usable());
    EXPECT_FALSE(BinaryGaloisField(13, 0x2001).Usable());
}

TEST(GaloisFieldRefusal, BchGeneratorOfDegreeAbove240)
{
    BinPoly g;
    g.Flip(7);
    // t = 16 over GF(2^16) has degree 256.
    EXPECT_FALSE(BinaryGaloisField(16).BchGenerator(16, g));
    BinPoly untouched;
    untouched.Flip(7);
    EXPECT_EQ(g, untouched);
    // t = 15 there has degree 240, the most allowed.
    EXPECT_TRUE(BinaryGaloisField(16).BchGenerator(15, g));
    EXPECT_EQ(g.Degree(), 240);
}

TEST(GaloisFieldRefusal, BchGeneratorWithoutErrorsOrPastTheField)
{
    BinPoly g;
    EXPECT_FALSE(BinaryGaloisField(13).BchGenerator(0, g));
    EXPECT_FALSE(BinaryGaloisField(4).BchGenerator(8, g));
    EXPECT_FALSE(BinaryGaloisField(1).BchGenerator(1, g));
    EXPECT_EQ(g.Degree(), -1);
}

TEST(GaloisFieldRefusal, RsGeneratorOfMoreThan16Symbols)
{
    u32 g[18] = {};
    EXPECT_FALSE(BinaryGaloisField(10).RsGenerator(17, 1, g));
    EXPECT_FALSE(BinaryGaloisField(10).RsGenerator(0, 1, g));
    EXPECT_FALSE(BinaryGaloisField(2).RsGenerator(3, 0, g));
    for (u32 v : g)
        EXPECT_EQ(v, 0u);
}

// --- the codes' element tables ------------------------------------------

TEST(FieldTables, NfcExponentAndLogarithmTables)
{
    const eccref::Gf r{9, 0x211};
    for (u32 i = 0; i < 512; ++i)
        ASSERT_EQ(dec2gf[i], r.Alpha(i)) << i;
    EXPECT_EQ(dec2gf[511], 1u);
    EXPECT_EQ(gf2dec[0], 0u);
    EXPECT_EQ(gf2dec[1], 511u);
    for (u32 x = 1; x < 512; ++x) {
        ASSERT_EQ(dec2gf[gf2dec[x]], x) << x;
        ASSERT_GE(gf2dec[x], 1u);
        ASSERT_LE(gf2dec[x], 511u);
    }
}

TEST(FieldTables, SectorCodePowerTable)
{
    const eccref::Gf r{10, 0x409};
    for (u32 i = 0; i < 1024; ++i)
        ASSERT_EQ(ecc::kGf10PowerTable[i], r.Alpha(i)) << i;
    EXPECT_EQ(ecc::kGf10PowerTable[0], 1u);
    EXPECT_EQ(ecc::kGf10PowerTable[1023], 1u);
}

TEST(FieldTables, SixRootCodeTablesAreViews)
{
    const u32* exp = nullptr;
    const u32* log = nullptr;
    ecc::init_gf_table(exp, log);
    ASSERT_NE(exp, nullptr);
    ASSERT_NE(log, nullptr);
    const u32* exp2 = nullptr;
    const u32* log2 = nullptr;
    ecc::init_gf_table(exp2, log2);
    EXPECT_EQ(exp, exp2);  // one copy
    EXPECT_EQ(log, log2);
    const eccref::Gf r{10, 0x409};
    for (u32 i = 0; i < 2046; ++i)
        ASSERT_EQ(exp[i], r.Alpha(i)) << i;
    for (u32 i = 0; i < 1023; ++i)
        ASSERT_EQ(log[exp[i]], i) << i;
    EXPECT_EQ(log[0], 0u);
}

TEST(FieldTables, PowerAndLogTablesOfAnUnusableFieldStayZero)
{
    const BinaryGaloisField bad(4, 0x1F);
    const ecc::Table<u32, 16> p = ecc::PowerTable<u32, 16>(bad);
    const ecc::Table<u32, 16> l = ecc::LogTable<u32, 16>(bad, 7, true);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(p[i], 0u);
        EXPECT_EQ(l[i], 0u);
    }
}

}  // namespace
