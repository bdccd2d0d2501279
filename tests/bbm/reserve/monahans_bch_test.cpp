// The boot-ROM BCH code over GF(2^15): the class's tables, field operations
// and generator, and CalBootRomEcc against the bit-serial reference and the
// syndromes of its codewords.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bbm/reserve/Monahans_BCH.h"
#include "sim/SimOse.h"
#include "support/EccReference.h"
#include "../ecc/EccBytes.h"

namespace {

typedef std::vector<u8> Bytes;

const eccref::Gf& Gf15()
{
    // 0x8003 has bits 15, 1 and 0 set, so the field is built on x^15 + x + 1. The static is built
    // on first use and then shared by the tests.
    static const eccref::Gf f{15, 0x8003};
    return f;
}

const BCH& TheBch()
{
    // One object serves the tests that only read it, and it is never deleted. A test that looks at
    // what the constructor reports has to build its own.
    static const BCH* b = new BCH();
    return *b;
}

TEST(MonahansBch, ExponentTable)
{
    // The 32767 powers alpha^0 to alpha^32766 are the nonzero field elements. Index 32767 is left
    // for zero, which has no exponent, so it is checked apart from the loop.
    for (u32 e = 0; e < 32767; ++e)
        ASSERT_EQ(BCH::exp2IntConversionTable[e], static_cast<int>(Gf15().Alpha(e))) << e;
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    EXPECT_EQ(BCH::exp2IntConversionTable[0], 1);
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 0x0003);  // x^15 = x + 1
}

TEST(MonahansBch, RootsAreTheCosetsOf1To32Ascending)
{
    // The set drops exponents that several cosets share (2, 4, 8, 16 and 32 all lie in the coset
    // of 1) and hands the rest back in ascending order, the order root must have.
    std::set<u32> all;
    for (u32 i = 1; i <= 32; ++i) {
        const std::set<u32> c = eccref::Coset(Gf15(), i);
        all.insert(c.begin(), c.end());
    }
    // The odd numbers 1 to 31 give 16 distinct cosets of 15 exponents, 16 * 15 = 240. A wrong
    // count stops the test before k can index past the roots.
    ASSERT_EQ(all.size(), 240u);
    u32 k = 0;
    for (u32 e : all)
        EXPECT_EQ(BCH::root[k++], static_cast<int>(e));
}

TEST(MonahansBch, LogTableInvertsTheExponentTable)
{
    const BCH& b = TheBch();
    EXPECT_EQ(b.logTable[0], 0x7FFF);
    EXPECT_EQ(b.logTable[1], 0);
    // Zero is left out because its entry is the marker checked above. Getting every x back also
    // proves that no two nonzero elements share a logarithm.
    for (u32 x = 1; x < 32768; ++x)
        ASSERT_EQ(BCH::exp2IntConversionTable[static_cast<u32>(b.logTable[x])], static_cast<int>(x)) << x;
}

TEST(MonahansBch, GeneratorIsTheConstantWithoutAnError)
{
    // Cleared before the constructor runs, because the check at the end reads the debug lines
    // collected from here on. The shared object may have been built long before.
    sim::Ose::ClearDebug();
    const std::unique_ptr<BCH> own(new BCH());
    const BCH& b = *own;
    // Sixty full hex digits behind a leading 1 make 240 + 1 = 241 coefficients, so the degree is
    // 240.
    const eccref::Coeffs ref =
        eccref::FromHex("1464a5f88435b6ff6eb11fabf673f6ae2f02bf3ecbe322a13b6f3e9ee7741");
    ASSERT_EQ(ref.size(), 241u);
    for (u32 k = 0; k <= 240; ++k) {
        // These are plain 0/1 coefficients, not exponents: in exponent form 0 would mean alpha^0 =
        // 1, and zero would be 0x7FFF.
        EXPECT_TRUE(b.generator[k] == 0 || b.generator[k] == 1) << k;
        EXPECT_EQ(b.generator[k], ref[k]) << k;
    }
    EXPECT_EQ(ref, eccref::GenBootRom());
    for (const std::string& line : sim::Ose::DebugLines())
        EXPECT_EQ(line.find("BCH constructor error!"), std::string::npos);
}

TEST(MonahansBch, AddAndMultiplyInExponentForm)
{
    const BCH& b = TheBch();
    const int Z = 0x7FFF;
    // Products add exponents modulo 32767: 20000 + 20000 - 32767 = 7233, and 32766 + 1 wraps to 0.
    // Equal operands cancel in characteristic 2, so 9 + 9 gives Z, the marker for zero.
    const struct {
        int a, b, sum, product;
    } cases[] = {
        {Z, Z, Z, Z}, {Z, 5, 5, Z}, {7, Z, 7, Z}, {9, 9, Z, 18}, {0, 15, 1 /* 1 + x + 1 = x */, 15},
        {32766, 1, static_cast<int>(Gf15().Log(Gf15().Alpha(32766) ^ 2)), 0}, {20000, 20000, Z, 7233},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(b.multiply(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
    // These strides never meet at a == e, so a sum of zero is covered only by the cases above.
    for (int a = 0; a < 32767; a += 997)
        for (int e = 1; e < 32767; e += 1231)
            ASSERT_EQ(b.add(a, e), static_cast<int>(Gf15().Log(Gf15().Alpha(static_cast<u32>(a)) ^
                                                                Gf15().Alpha(static_cast<u32>(e)))))
                << a << " " << e;
}

TEST(MonahansBch, PolyMultInExponentForm)
{
    const BCH& b = TheBch();
    // (x + alpha^1)(x + alpha^2) = x^2 + (alpha + alpha^2) x + alpha^3.
    const int a[2] = {1, 0}, c[2] = {2, 0};
    // Stale values in all three places, so a coefficient that polyMult fails to write shows up.
    int out[3] = {11, 11, 11};
    b.polyMult(a, 1, c, 1, out);
    EXPECT_EQ(out[0], 3);
    // alpha + alpha^2 is 2 ^ 4 = 6, that is x(x + 1) = alpha * alpha^15, so the exponent is 16.
    EXPECT_EQ(out[1], static_cast<int>(Gf15().Log(2 ^ 4)));
    EXPECT_EQ(out[2], 0);
    // A zero coefficient stays 0x7FFF.
    const int z[2] = {0x7FFF, 0};
    // x times x: only the top coefficient survives, and both lower ones must come out as the zero
    // marker rather than as a sum of exponents.
    b.polyMult(z, 1, z, 1, out);
    EXPECT_EQ(out[0], 0x7FFF);
    EXPECT_EQ(out[1], 0x7FFF);
    EXPECT_EQ(out[2], 0);
}

// msg mod gen by long division of 0/1 coefficients.
std::vector<int> RefRemainder(std::vector<int> msg, const std::vector<int>& gen)
{
    // Each step lines gen[dg] up with msg[d] and clears it, which works only while the top
    // coefficient of gen is 1. Going downwards matters, since a step changes the lower
    // coefficients that later steps test.
    const int dg = static_cast<int>(gen.size()) - 1;
    for (int d = static_cast<int>(msg.size()) - 1; d >= dg; --d)
        if (msg[d])
            for (int i = 0; i <= dg; ++i)
                msg[d - dg + i] ^= gen[i];
    // Cuts the cleared high part off, or pads a message shorter than dg with zeros.
    msg.resize(static_cast<size_t>(dg), 0);
    return msg;
}

TEST(MonahansBch, RemainderOverGF2)
{
    const BCH& b = TheBch();
    const Bytes seed = eccref::SeededBytes(400, 5);
    const std::vector<int> gen = {1, 1, 0, 1, 0, 0, 1};  // x^6 + x^3 + x + 1
    std::vector<int> msg(seed.size());
    for (size_t i = 0; i < seed.size(); ++i)
        msg[i] = seed[i] & 1;
    int rem[6];
    // The lengths passed are degrees, one less than the coefficient counts: 399 for the message
    // and 6 for the generator. The remainder takes 6 places.
    b.findRemainderGF2(msg.data(), static_cast<int>(msg.size()) - 1, gen.data(), 6, rem);
    const std::vector<int> ref = RefRemainder(msg, gen);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(rem[k], ref[static_cast<size_t>(k)]) << k;
}

TEST(MonahansBch, ShortMessageIsCopiedWithTheRestCleared)
{
    const BCH& b = TheBch();
    const std::vector<int> gen = {1, 1, 0, 1, 0, 0, 1};
    const int msg[3] = {1, 0, 1};  // x^2 + 1, below the generator's degree
    int rem[6] = {1, 1, 1, 1, 1, 1};  // stale coefficients
    b.findRemainderGF2(msg, 2, gen.data(), 6, rem);
    const int expected[6] = {1, 0, 1, 0, 0, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(rem[k], expected[k]) << k;
}

TEST(MonahansBch, EncodeClearsTheParityPlacesAndDividesByTheGenerator)
{
    const BCH& b = TheBch();
    // 16880 = 240 parity places + 8 * 2080 data bits. The ones left in the parity places let the
    // test see encode clear them.
    std::vector<int> msg(16880, 1);
    const Bytes data = eccref::SeededBytes(2080, 8);
    // data[0] bit 0 is the highest coefficient, 16879, and data[2079] bit 7 the lowest data one:
    // 16879 - 16632 - 7 = 240.
    for (u32 j = 0; j < 2080; ++j)
        for (u32 k = 0; k < 8; ++k)
            msg[16879 - 8 * j - k] = (data[j] >> k) & 1;
    std::vector<int> parity(240, 7);
    b.encode(msg.data(), parity.data());
    for (u32 k = 0; k < 240; ++k)
        EXPECT_EQ(msg[k], 0) << k;
    u8 out[30];
    CalBootRomEcc(data.data(), out);
    // Parity coefficient 0 sits in bit 7 of out[0], so bytes fill from the top bit down, opposite
    // to the data bits.
    for (u32 q = 0; q < 240; ++q)
        ASSERT_EQ(parity[q], (out[q / 8] >> (7 - q % 8)) & 1) << q;
}

Bytes Code(const Bytes& data)
{
    // The filler is not zero, so bytes left unwritten cannot pass for the parity of all-zero data.
    Bytes out(30, 0xCC);
    CalBootRomEcc(data.data(), out.data());
    return out;
}

TEST(CalBootRomEcc, KnownAnswers)
{
    EXPECT_EQ(Code(Bytes(2080, 0)), Bytes(30, 0));
    // Only data[2079] bit 7: c240, so p = g0 .. g239.
    Bytes one(2080, 0);
    one[2079] = 0x80;
    const Bytes out = Code(one);
    const eccref::Coeffs g = eccref::GenBootRom();
    for (u32 q = 0; q < 240; ++q)
        ASSERT_EQ((out[q / 8] >> (7 - q % 8)) & 1, g[q]) << q;
}

TEST(CalBootRomEcc, EqualsTheBitSerialReferenceOnSeededData)
{
    for (u32 seed = 1; seed <= 6; ++seed) {
        const Bytes data = eccref::SeededBytes(2080, seed);
        u8 ref[30];
        eccref::BootRom(data.data(), ref);
        EXPECT_EQ(Code(data), Bytes(ref, ref + 30)) << seed;
    }
}

TEST(CalBootRomEcc, SyndromesAreZeroAndSampledFlipsShow)
{
    const Bytes data = eccref::SeededBytes(2080, 21);
    const Bytes out = Code(data);
    // c(x): c(16879 - 8j - k) = bit k of data[j]; c(q) = p(q) for q < 240.
    std::vector<u8> c(16880, 0);
    for (u32 j = 0; j < 2080; ++j)
        for (u32 k = 0; k < 8; ++k)
            c[16879 - 8 * j - k] = (data[j] >> k) & 1;
    for (u32 q = 0; q < 240; ++q)
        c[q] = (out[q / 8] >> (7 - q % 8)) & 1;
    // alpha^1 to alpha^32 are roots of the generator, so every codeword evaluates to zero at each
    // of them.
    for (u32 i = 1; i <= 32; ++i)
        ASSERT_EQ(eccref::BinarySyndrome(Gf15(), 16880, [&](u32 k) { return c[k] != 0; }, i), 0u) << "S" << i;
    std::vector<u32> power(16880);
    u32 a = 1;
    for (u32 k = 0; k < 16880; ++k) {
        power[k] = a;
        a = Gf15().Mul(a, 2);
    }
    // Flipping coefficient k of a codeword moves S1 from 0 to alpha^k, which is never zero.
    for (u32 flip = 0; flip < 16880; flip += 97) {
        c[flip] ^= 1;
        u32 s1 = 0;
        for (u32 k = 0; k < 16880; ++k)
            if (c[k])
                s1 ^= power[k];
        // Undone before the next flip, so that each pass starts from the codeword.
        c[flip] ^= 1;
        ASSERT_NE(s1, 0u) << flip;
    }
}

TEST(CalBootRomEcc, NullBuffersAreRefused)
{
    Bytes out(30, 0xCC);
    CalBootRomEcc(nullptr, out.data());
    EXPECT_EQ(out, Bytes(30, 0xCC));
    const Bytes data(2080, 0);
    // There is no output to compare here; the call only has to return.
    CalBootRomEcc(data.data(), nullptr);
}

using eccbytes::ValueDigest;

template <u32 N>
u32 Digest(const ecc::Table<int, N>& t)
{
    ValueDigest d;
    for (u32 i = 0; i < N; ++i)
        d.Add(static_cast<u32>(t[i]));
    return d.Value();
}

TEST(MonahansBch, TableDigestsAreTheSameOnEveryHost)
{
    // A digest tells that some entry changed, not which one; the entry-by-entry tests above do
    // that.
    EXPECT_EQ(Digest(BCH::exp2IntConversionTable), 0x82DA0F55u);
    EXPECT_EQ(Digest(BCH::root), 0x0EDB5F65u);
    // The object's log table and generator, and the tables of the division
    // CalBootRomEcc runs on (built at run time from that generator).
    ValueDigest members;
    for (int v : TheBch().logTable)
        members.Add(static_cast<u32>(v));
    for (int v : TheBch().generator)
        members.Add(static_cast<u32>(v));
    EXPECT_EQ(members.Value(), 0xA88FD7A2u);
    const ecc::BchCode<8>& code = BootRomEccCode();
    ValueDigest engine;
    for (u32 k = 0; k < ecc::BchCode<8>::kSlices; ++k)
        for (u32 v = 0; v < 256; ++v)
            for (u32 w = 0; w < 8; ++w)
                engine.Add(code.Entry(k, v, w));
    EXPECT_EQ(engine.Value(), 0x80DB3FA5u);
}

TEST(MonahansBchRefusal, FieldOperationsWithNullOrNegativeArguments)
{
    const BCH& b = TheBch();
    // The fives must survive, because a refused call leaves its output untouched.
    int out[4] = {5, 5, 5, 5};
    const int a[2] = {1, 0};
    b.polyMult(nullptr, 1, a, 1, out);
    b.polyMult(a, -1, a, 1, out);
    int rem[4] = {5, 5, 5, 5};
    b.findRemainderGF2(nullptr, 3, a, 1, rem);
    b.findRemainderGF2(a, 1, a, 0, rem);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k], 5);
        EXPECT_EQ(rem[k], 5);
    }
    // rem has 4 places where a full encode fills 240, so the refusal must come before any parity
    // is written.
    b.encode(nullptr, rem);
    EXPECT_EQ(rem[0], 5);
}

}  // namespace
