// The Reed-Solomon encoder and the module's three codes: known answers,
// long division in the test's own field on seeded data, syndromes of the
// codewords from the first root on, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/ecc/Rs.h"
#include "EccBytes.h"
#include "support/EccReference.h"

namespace {

using eccbytes::Bytes;
using eccbytes::Cat;
using eccbytes::Fill;
using eccbytes::Hex;
using eccbytes::With;

enum class Code { Nfc, Sector, SixRoot };

const char* Name(Code c) { return c == Code::Nfc ? "calc_ecc" : c == Code::Sector ? "Encode" : "shm_gen_ecc520"; }
size_t InputBytes(Code c) { return c == Code::Nfc ? 519 : c == Code::Sector ? 512 : 520; }

Bytes Library(Code c, const Bytes& in)
{
    switch (c) {
    case Code::Nfc: {
        Bytes spare(16, 0x5A);
        EXPECT_EQ(calc_ecc(in.data(), spare.data()), 0);
        for (u32 i = 0; i < 7; ++i)
            EXPECT_EQ(spare[i], 0x5A) << "spare byte " << i;
        return Bytes(spare.begin() + 7, spare.end());
    }
    case Code::Sector: {
        static const ecc::RsSectorEncoder enc;
        Bytes p(10, 0xCC);
        EXPECT_TRUE(enc.Encode(in.data(), p.data()));
        return p;
    }
    case Code::SixRoot: {
        Bytes out(528, 0xCC);
        ecc::shm_gen_ecc520(in.data(), out.data());
        for (u32 j = 0; j < 520; ++j)
            EXPECT_EQ(out[j], in[(j & ~3u) + 3 - (j & 3)]) << "byte " << j;
        Bytes p(8, 0xCC);
        ecc::ecc_gen_ecc(out.data(), p.data());
        EXPECT_EQ(p, Bytes(out.begin() + 520, out.end()));
        return p;
    }
    }
    return Bytes();
}

Bytes Reference(Code c, const Bytes& in)
{
    Bytes out(10, 0);
    switch (c) {
    case Code::Nfc:
        eccref::Nfc(in.data(), out.data());
        out.resize(9);
        break;
    case Code::Sector:
        eccref::Rs106(in.data(), out.data());
        break;
    case Code::SixRoot:
        eccref::K4(in.data(), out.data());
        out.resize(8);
        break;
    }
    return out;
}

const Code kCodes[] = {Code::Nfc, Code::Sector, Code::SixRoot};

TEST(RsVectors, KnownAnswers)
{
    const eccbytes::KnownAnswer<Code> cases[] = {
        {"519 x FF", Code::Nfc, Fill(519, 0xFF), "FF FF FF FF FF FF FF FF FF"},
        {"519 x 00", Code::Nfc, Fill(519, 0x00), "0F BD B0 78 C0 40 41 B5 28"},
        {"01 + 518 x 00", Code::Nfc, With(Fill(519, 0), 0, 1), "23 DE 19 D3 C1 A4 2F C3 1B"},
        {"table signature Bbt0", Code::Nfc, Cat(Fill(512, 0xFF), Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}),
         "C8 7C A1 AC F5 D9 62 B7 EB"},
        {"mirror signature 1tbB", Code::Nfc, Cat(Fill(512, 0xFF), Bytes{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF}),
         "C8 2B 8B C6 30 9A EB 9B 35"},
        {"518 x FF + 00", Code::Nfc, With(Fill(519, 0xFF), 518, 0x00), "45 60 C5 27 CE 52 96 79 FC"},
        {"512 x 00", Code::Sector, Fill(512, 0x00), "00 00 00 00 00 00 00 00 00 00"},
        {"512 x FF", Code::Sector, Fill(512, 0xFF), "3F 27 56 F5 29 D8 61 D9 9D 14"},
        {"FC + 511 x FF", Code::Sector, With(Fill(512, 0xFF), 0, 0xFC), "DB E7 BD 62 62 64 6D AA 1B 80"},
        {"520 x FF", Code::SixRoot, Fill(520, 0xFF), "0A DD C5 F4 61 41 F2 CB"},
        {"520 x 00", Code::SixRoot, Fill(520, 0x00), "00 00 00 00 00 00 00 00"},
        {"only unit byte 0 = 01", Code::SixRoot, With(Fill(520, 0), 0, 0x01), "0A D0 81 D5 D0 98 9E 4D"},
    };
    eccbytes::ExpectKnownAnswers(cases, Name, Library, Reference);
}

TEST(RsVectors, LibraryEqualsLongDivisionOnSeededData)
{
    eccbytes::ExpectLibraryEqualsReference(kCodes, 12, InputBytes, eccref::SeededBytes, Name, Library, Reference);
}

// --- codewords ----------------------------------------------------------------

// The codeword of a framing as symbols, highest degree first, read back from
// the stored bytes as each code places them; and its field and first root.
struct Word {
    const eccref::Gf* f;
    u32 first;
    u32 roots;
    std::vector<u32> sym;
};

u32 StreamBits(const Bytes& b, u32 at, u32 n, bool msbFirst)
{
    u32 v = 0;
    for (u32 i = 0; i < n; ++i) {
        const u32 k = at + i;
        const u32 bit = msbFirst ? (b[k / 8] >> (7 - k % 8)) & 1 : (b[k / 8] >> (k % 8)) & 1;
        v |= bit << i;
    }
    return v;
}

Word Codeword(Code c, const Bytes& in, const Bytes& out)
{
    Word w;
    switch (c) {
    case Code::Nfc: {
        w = {&eccref::Gf9(), 1, 8, std::vector<u32>(462)};
        eccref::NfcSymbols(in.data(), w.sym.data());
        Bytes p(9);
        for (u32 j = 0; j < 9; ++j)
            p[j] = static_cast<u8>(~out[j]);
        for (u32 m = 0; m < 8; ++m)
            w.sym.push_back(StreamBits(p, 9 * m, 9, false));  // b7 .. b0
        break;
    }
    case Code::Sector:
        w = {&eccref::Gf10(), 1, 8, std::vector<u32>(in.begin(), in.end())};
        for (int j = 7; j >= 0; --j)
            w.sym.push_back(StreamBits(out, 10 * static_cast<u32>(j), 10, false));  // p7 .. p0
        break;
    case Code::SixRoot: {
        w = {&eccref::Gf10(), 0, 6, std::vector<u32>(520)};
        eccref::K4Symbols(in.data(), w.sym.data());
        // Bits 4 + 10i .. of the MSB-first string: coefficient x^(5-i), bit 0 first.
        for (u32 i = 0; i < 6; ++i)
            w.sym.push_back(StreamBits(out, 4 + 10 * i, 10, true));
        break;
    }
    }
    return w;
}

TEST(RsCodewords, SyndromesFromTheFirstRootAreZero)
{
    for (Code c : kCodes)
        for (u32 seed = 1; seed <= 3; ++seed) {
            const Bytes in = eccref::SeededBytes(static_cast<u32>(InputBytes(c)), seed + 40);
            const Word w = Codeword(c, in, Library(c, in));
            for (u32 i = 0; i < w.roots; ++i)
                ASSERT_EQ(eccref::RsSyndrome(*w.f, w.sym.data(), static_cast<u32>(w.sym.size()), w.first + i), 0u)
                    << Name(c) << " seed " << seed << " root " << w.first + i;
            // The root before the first is not one.
            EXPECT_NE(eccref::RsSyndrome(*w.f, w.sym.data(), static_cast<u32>(w.sym.size()), w.first + w.roots),
                      0u);
        }
}

TEST(RsCodewords, EveryStoredBitFlippedShows)
{
    for (Code c : kCodes) {
        const Bytes in = eccref::SeededBytes(static_cast<u32>(InputBytes(c)), 3);
        const Bytes out = Library(c, in);
        // Every bit of the message bytes and of the code bytes.
        for (u32 k = 0; k < 8 * (in.size() + out.size()); ++k) {
            Bytes i2 = in, o2 = out;
            Bytes& b = k < 8 * in.size() ? i2 : o2;
            const u32 at = k < 8 * in.size() ? k : k - 8 * static_cast<u32>(in.size());
            b[at / 8] = static_cast<u8>(b[at / 8] ^ (1 << (at % 8)));
            if (c == Code::SixRoot && k >= 8 * in.size() && at >= 4 && at < 8)
                continue;  // the four zero bits (bits 7 .. 4 of the first code byte) are no code bits
            const Word w = Codeword(c, i2, o2);
            ASSERT_NE(eccref::RsSyndrome(*w.f, w.sym.data(), static_cast<u32>(w.sym.size()), w.first), 0u)
                << Name(c) << " bit " << k;
        }
    }
}

// --- the NFC code's generator and tables -----------------------------------

// g0 .. g7 as values and as the exponents the table form keeps; every
// product f x g_i equals the table form dec2gf[(gf2dec[f] + e_i) mod 511].
TEST(NfcCode, GeneratorValuesExponentsAndTableProducts)
{
    const u32 values[8] = {197, 162, 381, 3, 158, 314, 429, 510};
    const u32 exps[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(ecc::NfcRsEccCode.Generator(i), values[i]) << i;
        EXPECT_EQ(eccref::Gf9().Alpha(exps[i]), values[i]) << i;
        EXPECT_EQ(gf2dec[values[i]], exps[i]) << i;
    }
    EXPECT_EQ(ecc::NfcRsEccCode.Generator(8), 1u);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(ecc::NfcRsEccCode.Product(0, i), 0u) << i;
        for (u32 f = 1; f < 512; ++f)
            ASSERT_EQ(ecc::NfcRsEccCode.Product(f, i), dec2gf[(gf2dec[f] + exps[i]) % 511]) << f << " " << i;
    }
}

// calc_ecc writes spare[7 .. 15] and no byte before or after them.
TEST(NfcCode, WritesOnlySpareBytes7To15)
{
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes in = eccref::SeededBytes(519, seed + 60);
        Bytes around(48, 0xA5);
        ASSERT_EQ(calc_ecc(in.data(), around.data() + 16), 0);
        Bytes want(48, 0xA5);
        eccref::Nfc(in.data(), want.data() + 16 + 7);
        EXPECT_EQ(around, want) << "seed " << seed;
    }
}

// --- the GF(2^10) sector code's record -----------------------------------

TEST(RsSectorEncoder, RecordBuiltByTheGeneratorSteps)
{
    const ecc::RsSectorEncoder e;
    EXPECT_EQ(e.n, 520u);
    EXPECT_EQ(e.k, 512u);
    EXPECT_EQ(e.t, 4u);
    const u32 g[9] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE, 0x001};
    const u32 exps[8] = {36, 567, 403, 407, 607, 398, 385, 540};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(e.g[i], g[i]) << i;
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(eccref::Gf10().Log(e.g[i]), exps[i]) << i;
    EXPECT_TRUE(e.field.Usable());
    EXPECT_EQ(e.field.Polynomial(), 0x409u);
    EXPECT_EQ(e.field.Size(), 1024u);
    // The product table rows come from the same generator.
    for (u32 i = 0; i <= 8; ++i)
        EXPECT_EQ(ecc::RsGf10R8.Generator(i), g[i]) << i;
}

TEST(RsCodes, ProductRowsAreTheFieldsProducts)
{
    for (u32 x = 0; x < 1024; x += 7)
        for (u32 i = 0; i < 8; ++i) {
            ASSERT_EQ(ecc::RsGf10R8.Product(x, i), eccref::Gf10().Mul(x, ecc::RsGf10R8.Generator(i)));
            if (i < 6) {
                ASSERT_EQ(ecc::RsGf10R6.Product(x, i), eccref::Gf10().Mul(x, ecc::RsGf10R6.Generator(i)));
            }
        }
    for (u32 x = 0; x < 512; x += 5)
        for (u32 i = 0; i < 8; ++i)
            ASSERT_EQ(ecc::NfcRsEccCode.Product(x, i), eccref::Gf9().Mul(x, ecc::NfcRsEccCode.Generator(i)));
    EXPECT_EQ(ecc::NfcRsEccCode.MessageSymbols(), 462u);
    EXPECT_EQ(ecc::RsGf10R8.MessageSymbols(), 512u);
    EXPECT_EQ(ecc::RsGf10R6.MessageSymbols(), 520u);
    EXPECT_EQ(ecc::RsGf10R6.FirstRoot(), 0u);
}

// --- the NFC code's packer -----------------------------------------------------

TEST(NfcPacker, PacksNineBitValuesAndComplements)
{
    const u32 sym[8] = {0x1FF, 0x000, 0x155, 0x0AA, 0x123, 0x1FE, 0x001, 0x100};
    Bytes buf(528, 0x77);
    ASSERT_EQ(calc_spare(0, 4, sym, buf.data()), 0);
    Bytes ref(9, 0);
    for (u32 m = 0; m < 8; ++m)
        for (u32 b = 0; b < 9; ++b)
            eccref::PutBit(ref.data(), 9 * m + b, (sym[m] >> b) & 1, false);
    for (u8& x : ref)
        x = static_cast<u8>(~x);
    EXPECT_EQ(Bytes(buf.begin() + 519, buf.end()), ref);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 519), Fill(519, 0x77));
}

// --- refusals -------------------------------------------------------------

TEST(RsRefusal, SpareOfMoreOrFewerThanEightSymbols)
{
    const u32 sym[16] = {};
    for (int n : {5, 8, 3, 1, 0, -1}) {
        Bytes buf(600, 0x77);
        EXPECT_EQ(calc_spare(0, n, sym, buf.data()), -1) << n;
        EXPECT_EQ(buf, Fill(600, 0x77)) << n;
    }
}

TEST(RsRefusal, SpareWithAFlagOtherThan0)
{
    const u32 sym[8] = {};
    for (char flag : {static_cast<char>(1), static_cast<char>(-1), static_cast<char>(0x40)}) {
        Bytes buf(528, 0x77);
        EXPECT_EQ(calc_spare(flag, 4, sym, buf.data()), -1);
        EXPECT_EQ(buf, Fill(528, 0x77));
    }
}

TEST(RsRefusal, SpareAndNfcCodeWithNullBuffers)
{
    const u32 sym[8] = {};
    Bytes buf(528, 0x77);
    EXPECT_EQ(calc_spare(0, 4, nullptr, buf.data()), -1);
    EXPECT_EQ(calc_spare(0, 4, sym, nullptr), -1);
    EXPECT_EQ(buf, Fill(528, 0x77));
    Bytes spare(16, 0x77);
    EXPECT_EQ(calc_ecc(nullptr, spare.data()), -1);
    EXPECT_EQ(spare, Fill(16, 0x77));
    const Bytes data = Fill(519, 0);
    EXPECT_EQ(calc_ecc(data.data(), nullptr), -1);
}

TEST(RsRefusal, SectorEncoderNullBuffers)
{
    const ecc::RsSectorEncoder e;
    Bytes p(10, 0x77);
    EXPECT_FALSE(e.Encode(nullptr, p.data()));
    EXPECT_EQ(p, Fill(10, 0x77));
    const Bytes data = Fill(512, 0);
    EXPECT_FALSE(e.Encode(data.data(), nullptr));
}

TEST(RsRefusal, SixRootCodeNullBuffers)
{
    Bytes out(528, 0x77);
    ecc::shm_gen_ecc520(nullptr, out.data());
    ecc::ecc_gen_ecc(nullptr, out.data());
    EXPECT_EQ(out, Fill(528, 0x77));
    const Bytes data = Fill(520, 0);
    ecc::shm_gen_ecc520(data.data(), nullptr);
    ecc::ecc_gen_ecc(data.data(), nullptr);
}

TEST(RsRefusal, MoreThan16ParitySymbols)
{
    static const ecc::RsCode<6, 17> code(ecc::BinaryGaloisField(6), 17, 1, 10);
    EXPECT_FALSE(code.Usable());
    static const ecc::RsCode<6, 16> ok(ecc::BinaryGaloisField(6), 16, 1, 10);
    EXPECT_TRUE(ok.Usable());
}

TEST(RsRefusal, CodewordLongerThanTheField)
{
    // k + r = 16 > 2^4 - 1.
    static const ecc::RsCode<4, 4> code(ecc::BinaryGaloisField(4), 4, 1, 12);
    EXPECT_FALSE(code.Usable());
    static const ecc::RsCode<4, 4> ok(ecc::BinaryGaloisField(4), 4, 1, 11);
    EXPECT_TRUE(ok.Usable());
}

TEST(RsRefusal, UnusableField)
{
    static const ecc::RsCode<4, 4> code(ecc::BinaryGaloisField(4, 0x1F), 4, 1, 8);
    EXPECT_FALSE(code.Usable());
    // A field wider than the code's table.
    static const ecc::RsCode<4, 4> wide(ecc::BinaryGaloisField(5), 4, 1, 8);
    EXPECT_FALSE(wide.Usable());
}

TEST(RsRefusal, ParityCountOtherThanTheTables)
{
    static const ecc::RsCode<4, 4> code(ecc::BinaryGaloisField(4), 3, 1, 8);
    EXPECT_FALSE(code.Usable());
    static const ecc::RsCode<4, 4> none(ecc::BinaryGaloisField(4), 4, 1, 0);
    EXPECT_FALSE(none.Usable());
    // An unusable code leaves its register alone.
    ecc::RsCode<4, 4>::State s;
    ecc::RsCode<4, 4>::Clear(s);
    code.Feed(s, 5);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ((ecc::RsCode<4, 4>::Coefficient(s, i)), 0u);
}

TEST(RsEncoder, AnyCodeEqualsLongDivision)
{
    static const ecc::RsCode<8, 5> code(ecc::BinaryGaloisField(8), 5, 3, 200);
    ASSERT_TRUE(code.Usable());
    const eccref::Gf f{8, 0x11D};
    const std::vector<u32> g = eccref::RsGenerator(f, 5, 3);
    const Bytes msg = eccref::SeededBytes(200, 17);
    ecc::RsCode<8, 5>::State s;
    ecc::RsCode<8, 5>::Clear(s);
    std::vector<u32> sym(msg.begin(), msg.end());
    for (u32 v : sym)
        code.Feed(s, v);
    u32 ref[5];
    eccref::RsRemainder(f, g, sym.data(), 200, ref);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ((ecc::RsCode<8, 5>::Coefficient(s, i)), ref[i]) << i;
}

}  // namespace
