// The BCH engine and the module's BCH framings: known answers, the
// bit-serial reference of each framing on seeded data, syndromes of the
// codewords in the test's own field, and every refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/ecc/Bch.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"
#include "EccBytes.h"
#include "support/EccReference.h"

namespace {

using eccbytes::Bytes;
using eccbytes::Cat;
using eccbytes::Fill;
using eccbytes::Hex;
using eccbytes::With;

eccref::Coeffs ToCoeffs(const ecc::BinPoly& p)
{
    eccref::Coeffs c;
    for (int k = 0; k <= p.Degree(); ++k)
        c.push_back(p.Coefficient(static_cast<u32>(k)) ? 1 : 0);
    return c;
}

// --- the wrappers as one kind of call ------------------------------------

enum class Code { Mx51_14, Mx51_8, Ecc13B, Bch108, Bch4m13, V31, EncReg, Parity };

const char* Name(Code c)
{
    switch (c) {
    case Code::Mx51_14: return "ECC_Skip_MX51_14BYTE";
    case Code::Mx51_8: return "ECC_Skip_iMX51_8BYTE";
    case Code::Ecc13B: return "Ecc_13B_BCH";
    case Code::Bch108: return "bch_compute_checks";
    case Code::Bch4m13: return "BCH_4bits_m13";
    case Code::V31: return "make_ecc_512_4bit_v31";
    case Code::EncReg: return "enc_reg";
    case Code::Parity: return "CalculateParity";
    }
    return "";
}

size_t InputBytes(Code c)
{
    switch (c) {
    case Code::Mx51_14: return 524;
    case Code::Mx51_8: return 520;
    case Code::Ecc13B: return 515;
    case Code::V31: return 528;
    case Code::Parity: return 528;
    default: return 512;
    }
}

// The code bytes the wrapper gives for `in`.
Bytes Library(Code c, const Bytes& in)
{
    Bytes out(16, 0xA5);
    switch (c) {
    case Code::Mx51_14:
        ecc::ECC_Skip_MX51_14BYTE(in.data(), out.data());
        out.resize(16);
        break;
    case Code::Mx51_8:
        ecc::ECC_Skip_iMX51_8BYTE(in.data(), out.data());
        out.resize(8);
        break;
    case Code::Ecc13B:
        ecc::Ecc_13B_BCH(in.data(), out.data(), 515);
        out.resize(13);
        break;
    case Code::Bch108: {
        codeparams cp;
        decparams dp;
        EXPECT_EQ(initialize_BCH(&cp, &dp), 0);
        bch_compute_checks(&cp, in.data(), out.data());
        out.resize(13);
        break;
    }
    case Code::Bch4m13:
        BCH_4bits_m13(in.data(), out.data(), static_cast<int>(in.size()), 8);
        out.resize(8);
        break;
    case Code::V31: {
        Bytes s = in;
        ecc::make_ecc_512_4bit_v31(s.data());
        out.assign(s.begin() + 520, s.end());
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 520, s.begin()));
        break;
    }
    case Code::EncReg:
        ecc::enc_reg(static_cast<int>(in.size()), in.data(), out.data());
        out.resize(7);
        break;
    case Code::Parity: {
        u32 p[2] = {0, 0};
        ecc::CalculateParity(in.data(), static_cast<u32>(in.size()), p);
        out = eccbytes::LeWords(p);
        break;
    }
    }
    return out;
}

// The same from the bit-serial reference.
Bytes Reference(Code c, const Bytes& in)
{
    Bytes out(16, 0);
    switch (c) {
    case Code::Mx51_14:
        eccref::Mx51_14Byte(in.data(), out.data());
        break;
    case Code::Mx51_8:
        eccref::Mx51_8Byte(in.data(), out.data());
        out.resize(8);
        break;
    case Code::Ecc13B:
        eccref::Ecc13B(in.data(), out.data());
        out.resize(13);
        break;
    case Code::Bch108:
        eccref::Bch108(in.data(), out.data());
        out.resize(13);
        break;
    case Code::Bch4m13:
        eccref::Bch4m13(in.data(), static_cast<u32>(in.size()), out.data());
        out.resize(8);
        break;
    case Code::V31: {
        Bytes s = in;
        eccref::V31(s.data());
        out.assign(s.begin() + 520, s.end());
        break;
    }
    case Code::EncReg:
        eccref::EncReg(in.data(), static_cast<u32>(in.size()), out.data());
        out.resize(7);
        break;
    case Code::Parity: {
        u32 p[2];
        eccref::CalculateParity(in.data(), static_cast<u32>(in.size()), p);
        out = eccbytes::LeWords(p);
        break;
    }
    }
    return out;
}

const Code kCodes[] = {Code::Mx51_14, Code::Mx51_8, Code::Ecc13B, Code::Bch108,
                       Code::Bch4m13, Code::V31,    Code::EncReg, Code::Parity};

Bytes Signature(const char* sig, u8 byte1)
{
    Bytes p = Fill(512, 0xFF);
    p[1] = byte1;
    return Cat(p, Bytes{static_cast<u8>(sig[0]), static_cast<u8>(sig[1]), static_cast<u8>(sig[2]),
                        static_cast<u8>(sig[3]), 0x01, 0xFF, 0xFF, 0xFF});
}

TEST(BchVectors, KnownAnswers)
{
    Bytes v31Low = Fill(528, 0);
    v31Low[0] = 0x01;
    Bytes v31High = Fill(528, 0);
    v31High[519] = 0x80;
    const eccbytes::KnownAnswer<Code> cases[] = {
        {"524 x FF", Code::Mx51_14, Fill(524, 0xFF), "FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00 00"},
        {"524 x 00", Code::Mx51_14, Fill(524, 0x00), "34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D 00 00"},
        {"01 + 523 x 00", Code::Mx51_14, With(Fill(524, 0), 0, 1), "07 AF E4 BD 0D A1 A4 6F 9F 6D 1F 2F FF 51 00 00"},
        {"520 x FF", Code::Mx51_8, Fill(520, 0xFF), "FF FF FF FF FF FF FF FF"},
        {"520 x 00", Code::Mx51_8, Fill(520, 0x00), "FB 9B 27 E6 89 1E FF CF"},
        {"01 + 519 x 00", Code::Mx51_8, With(Fill(520, 0), 0, 1), "33 3D 5F 81 16 95 FF 7F"},
        {"Bbt0 page", Code::Mx51_8, Signature("Bbt0", 0xFF), "53 63 F5 8A C1 18 FF 8F"},
        {"1tbB page", Code::Mx51_8, Signature("1tbB", 0xFF), "25 50 13 AD 3D 2D FF 4F"},
        {"Bbt0 page, blocks 5 and 6 bad", Code::Mx51_8, Signature("Bbt0", 0xC3), "E3 C8 6E F2 C0 A2 FF 7F"},
        {"515 x 00", Code::Ecc13B, Fill(515, 0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"515 x FF", Code::Ecc13B, Fill(515, 0xFF), "C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43"},
        {"01 + 514 x 00", Code::Ecc13B, With(Fill(515, 0), 0, 1), "C5 74 2D 4E 6C 48 24 FE A4 D0 98 62 56"},
        {"512 x 00", Code::Bch108, Fill(512, 0x00), "00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"512 x FF", Code::Bch108, Fill(512, 0xFF), "10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A"},
        {"512 x 00", Code::Bch4m13, Fill(512, 0x00), "00 00 00 00 00 00 00 00"},
        {"512 x FF", Code::Bch4m13, Fill(512, 0xFF), "E6 AB A8 AE 6F 98 90 00"},
        {"80 + 511 x 00", Code::Bch4m13, With(Fill(512, 0), 0, 0x80), "89 F3 74 A7 89 38 A0 00"},
        {"511 x 00 + 01", Code::Bch4m13, With(Fill(512, 0), 511, 0x01), "38 1A 10 BD A2 D8 F0 00"},
        {"528 x FF", Code::V31, Fill(528, 0xFF), "26 20 98 1B 87 6E FC FF"},
        {"528 x 00", Code::V31, Fill(528, 0x00), "00 00 00 00 00 00 00 00"},
        {"bit 0 of byte 0", Code::V31, v31Low, "2E E9 E9 94 B3 1F 0E 00"},
        {"bit 7 of byte 519", Code::V31, v31High, "A2 C4 20 5C 1D 56 0D 00"},
        {"512 x FF", Code::EncReg, Fill(512, 0xFF), "D7 EC 33 C6 69 53 80"},
        {"512 x 00", Code::EncReg, Fill(512, 0x00), "00 00 00 00 00 00 00"},
        {"511 x 00 + 01", Code::EncReg, With(Fill(512, 0), 511, 0x01), "E7 B2 86 27 E4 5F E8"},
    };
    eccbytes::ExpectKnownAnswers(cases, Name, Library, Reference);
}

TEST(BchVectors, LibraryEqualsTheBitSerialReferenceOnSeededData)
{
    eccbytes::ExpectLibraryEqualsReference(kCodes, 12, InputBytes, eccref::SeededBytes, Name, Library, Reference);
}

TEST(BchVectors, CodesAreLinear)
{
    for (Code c : kCodes) {
        if (c == Code::Mx51_14 || c == Code::Mx51_8)
            continue;  // complemented: affine, not linear
        const Bytes a = eccref::SeededBytes(static_cast<u32>(InputBytes(c)), 7);
        const Bytes b = eccref::SeededBytes(static_cast<u32>(InputBytes(c)), 8);
        Bytes x(a.size());
        for (size_t i = 0; i < a.size(); ++i)
            x[i] = static_cast<u8>(a[i] ^ b[i]);
        Bytes pa = Library(c, a), pb = Library(c, b), px = Library(c, x);
        if (c == Code::V31) {
            // Only the parity bits of byte 526 and bytes 520 .. 525 are code.
            for (Bytes* p : {&pa, &pb, &px}) {
                (*p)[6] &= 0x0F;
                p->resize(7);
            }
        }
        for (size_t i = 0; i < pa.size(); ++i)
            EXPECT_EQ(px[i], pa[i] ^ pb[i]) << Name(c) << " byte " << i;
    }
}

// --- generators -------------------------------------------------------------

TEST(BchGenerators, TheModulesCodes)
{
    const struct {
        const char* name;
        const ecc::BinPoly& g;
        const char* hex;
        const eccref::Coeffs& ref;
    } cases[] = {
        {"BchT8Gf13", ecc::BchT8Gf13.Generator(), "115F914E07B0C138741C5C4FB23", eccref::GenT8Gf13()},
        {"BchT4Gf13", ecc::BchT4Gf13.Generator(), "14523043AB86AB", eccref::GenT4Gf13()},
        {"BchT4Gf13 (x + 1)", ecc::BchT4Gf13x1.Generator(), "3CF650C4FC8BFD", eccref::GenT4Gf13x1()},
        {"t 4 over 0x2E91", ecc::Bch4Gf2E91.Generator(), "1381A10BDA2D8F", eccref::Gen2E91()},
        {"t 4 over 0x25AF", ecc::Bch4Gf25AF.Generator(), "1000061B19E2E9", eccref::Gen25AF()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToCoeffs(c.g), eccref::FromHex(c.hex)) << c.name;
        EXPECT_EQ(eccref::FromHex(c.hex), c.ref) << c.name;
    }
}

TEST(BchGenerators, TextsReadLowestDegreeFirst)
{
    EXPECT_EQ(std::strlen(ecc::kBchT8Gf13Text), 105u);
    EXPECT_EQ(std::strlen(ecc::kBchT4Gf13Text), 53u);
    EXPECT_EQ(eccref::FromText(ecc::kBchT8Gf13Text), eccref::FromHex("115F914E07B0C138741C5C4FB23"));
    EXPECT_EQ(eccref::FromText(ecc::kBchT4Gf13Text), eccref::FromHex("14523043AB86AB"));
}

TEST(BchGenerators, IceraFeedbackWord)
{
    EXPECT_EQ(eccref::IceraFeedback(), u64{0x974798D860000});
}

// --- the table-driven t = 8 encoder's data -------------------------------

TEST(BchTableEncoder, ParametersAndConstantData)
{
    codeparams cp;
    std::memset(&cp, 0xEE, sizeof cp);
    decparams dp;
    std::memset(&dp, 0x5A, sizeof dp);
    ASSERT_EQ(initialize_BCH(&cp, &dp), 0);
    EXPECT_EQ(cp.m, 13u);
    EXPECT_EQ(cp.t, 8u);
    EXPECT_EQ(cp.check_bits, 104u);
    EXPECT_EQ(cp.data_bits, 4096u);
    EXPECT_EQ(cp.codeword_bits, 4200u);
    EXPECT_EQ(cp.check_bytes, 13u);
    EXPECT_EQ(cp.field_order, 0x1FFFu);
    EXPECT_EQ(cp.table_entries, 256u);
    EXPECT_EQ(cp.table_entry_bytes, 13u);
    EXPECT_EQ(cp.table_step_bits, 8u);
    EXPECT_EQ(cp.generator, &ecc::_bgenpoly_data[0]);
    EXPECT_EQ(cp.table, &ecc::_encode_LUT_data[0]);
    const u8* raw = reinterpret_cast<const u8*>(&dp);
    for (size_t i = 0; i < sizeof dp; ++i)
        EXPECT_EQ(raw[i], 0x5A);
    EXPECT_EQ(Bytes(ecc::_bgenpoly_data, ecc::_bgenpoly_data + 13), Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"));
    EXPECT_EQ(Bytes(ecc::_encode_LUT_data[1], ecc::_encode_LUT_data[1] + 13), Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23"));
    // Entry i = i(x) x^104 mod g: the reference division of the byte i.
    static eccref::BitSerialDivider d(eccref::GenT8Gf13());
    for (u32 i = 0; i < 256; ++i) {
        u8 ref[13];
        const u8 b = static_cast<u8>(i);
        eccref::MsbParity(d, &b, 1, ref);
        ASSERT_EQ(Bytes(ecc::_encode_LUT_data[i], ecc::_encode_LUT_data[i] + 13), Bytes(ref, ref + 13)) << i;
    }
}

TEST(BchTableEncoder, DataAndParityAreDivisibleByTheGenerator)
{
    eccref::BitSerialDivider d(eccref::GenT8Gf13());
    for (u32 seed = 1; seed <= 4; ++seed) {
        const Bytes data = eccref::SeededBytes(512, seed);
        const Bytes word = Cat(data, Library(Code::Bch108, data));
        d.Reset();
        for (u8 byte : word)
            for (int b = 7; b >= 0; --b)
                d.Bit((byte >> b) & 1);
        for (u32 k = 0; k < 104; ++k)
            ASSERT_EQ(d.R(k), 0u) << seed << " x^" << k;
    }
}

// --- codewords ------------------------------------------------------------------

// The codeword of a framing as bits, highest degree first: the message bits
// in stream order, then the parity r_(D-1) .. r_0, read back from the
// stored bytes where each framing places them.
std::vector<u8> Codeword(Code c, const Bytes& in, const Bytes& out)
{
    std::vector<u8> w;
    auto msb = [&](const u8* p, size_t n, u8 x) {
        for (size_t i = 0; i < n; ++i)
            for (int b = 7; b >= 0; --b)
                w.push_back(((p[i] ^ x) >> b) & 1);
    };
    auto lsb = [&](const u8* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < 8; ++b)
                w.push_back((p[i] >> b) & 1);
    };
    switch (c) {
    case Code::Mx51_14:
    case Code::Mx51_8: {
        const u32 deg = c == Code::Mx51_14 ? 104 : 52;
        for (size_t j = 0; j < in.size(); j += 2) {
            const u8 pair[2] = {in[j + 1], in[j]};
            msb(pair, 2, 0xFF);
        }
        // Output bit k: bit 15 - k % 16 of little-endian word k / 16.
        for (u32 k = 0; k < deg; ++k) {
            const u32 word = out[2 * (k / 16)] | (out[2 * (k / 16) + 1] << 8);
            w.push_back(((word >> (15 - k % 16)) & 1) ^ 1);
        }
        break;
    }
    case Code::Ecc13B: {
        u8 f[515];
        eccref::Ecc13BMessage(in.data(), f);
        lsb(f, 515);
        for (int k = 103; k >= 0; --k)
            w.push_back((out[k / 8] >> (k % 8)) & 1);
        break;
    }
    case Code::Bch108:
    case Code::Bch4m13:
    case Code::EncReg: {
        const u32 deg = c == Code::Bch108 ? 104 : c == Code::Bch4m13 ? 52 : 53;
        msb(in.data(), in.size(), 0);
        for (u32 k = 0; k < deg; ++k)
            w.push_back((out[k / 8] >> (7 - k % 8)) & 1);
        break;
    }
    case Code::V31:
        lsb(in.data(), 520);
        for (u32 k = 0; k < 52; ++k)
            w.push_back((out[k / 8] >> (k % 8)) & 1);
        break;
    case Code::Parity:
        lsb(in.data(), 528);
        // out: S little-endian, S bit k = r_(51 - k).
        for (u32 k = 0; k < 52; ++k)
            w.push_back((out[k / 8] >> (k % 8)) & 1);
        break;
    }
    return w;
}

struct CodeField {
    eccref::Gf f;
    u32 roots;  // S1 .. S_roots
};

CodeField FieldOf(Code c)
{
    switch (c) {
    case Code::Bch4m13: return {{13, 0x2E91}, 8};
    case Code::Parity: return {{13, 0x25AF}, 8};
    case Code::Mx51_14:
    case Code::Ecc13B:
    case Code::Bch108: return {{13, 0x201B}, 16};
    default: return {{13, 0x201B}, 8};
    }
}

// S_i of a codeword given highest degree first.
u32 Syndrome(const eccref::Gf& f, const std::vector<u8>& w, u32 i)
{
    const u32 n = static_cast<u32>(w.size());
    return eccref::BinarySyndrome(f, n, [&](u32 k) { return w[n - 1 - k] != 0; }, i);
}

TEST(BchCodewords, SyndromesAreZeroAndEverySingleFlipShows)
{
    for (Code c : kCodes) {
        const CodeField cf = FieldOf(c);
        const Bytes in = eccref::SeededBytes(static_cast<u32>(InputBytes(c)), 99 + static_cast<u32>(c));
        std::vector<u8> w = Codeword(c, in, Library(c, in));
        for (u32 i = 1; i <= cf.roots; ++i)
            ASSERT_EQ(Syndrome(cf.f, w, i), 0u) << Name(c) << " S" << i;
        // S1 of the word with bit k flipped: the sum of alpha^k over its ones.
        const u32 n = static_cast<u32>(w.size());
        std::vector<u32> power(n);
        u32 a = 1;
        for (u32 k = 0; k < n; ++k) {
            power[k] = a;
            a = cf.f.Mul(a, 2);
        }
        for (u32 flip = 0; flip < n; ++flip) {
            w[flip] ^= 1;
            u32 s1 = 0;
            for (u32 k = 0; k < n; ++k)
                if (w[n - 1 - k])
                    s1 ^= power[k];
            w[flip] ^= 1;
            ASSERT_NE(s1, 0u) << Name(c) << " flip " << flip;
        }
    }
}

TEST(BchCodewords, SpareCodeWordsHaveEvenWeight)
{
    for (u32 seed = 1; seed <= 8; ++seed) {
        const Bytes in = eccref::SeededBytes(512, seed);
        const std::vector<u8> w = Codeword(Code::EncReg, in, Library(Code::EncReg, in));
        u32 ones = 0;
        for (u8 b : w)
            ones += b;
        EXPECT_EQ(ones % 2, 0u) << seed;
    }
}

TEST(BchWrappers, SpareRowsAreTheEnginesFeedback)
{
    static eccref::BitSerialDivider d(eccref::GenT4Gf13x1());
    for (u32 i = 0; i < 256; ++i) {
        u8 row[7], ref[7];
        ecc::enc_mult(static_cast<u8>(i), row);
        const u8 b = static_cast<u8>(i);
        eccref::MsbParity(d, &b, 1, ref);
        ASSERT_EQ(Bytes(row, row + 7), Bytes(ref, ref + 7)) << i;
    }
    u8 one[7];
    ecc::enc_mult(1, one);
    // x^53 mod G = G without its leading term, shifted left by 3.
    EXPECT_EQ(Bytes(one, one + 7), Hex("E7 B2 86 27 E4 5F E8"));
}

TEST(BchWrappers, SectorCodeKeepsTheBytesAroundItsParity)
{
    Bytes s = eccref::SeededBytes(528, 5);
    s[526] = 0xA7;
    s[527] = 0x3C;
    Bytes ref = s;
    eccref::V31(ref.data());
    ecc::make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(s, ref);
    EXPECT_EQ(s[526] & 0xF0, 0xA0);
    EXPECT_EQ(s[527], 0x3C);
}

TEST(BchWrappers, SectorCodeUsesNoHostMemory)
{
    // The sector code keeps no work areas: with the host's memory exhausted
    // it still writes the same parity.
    sim::Programmer prog;
    sim::Host& host = prog.host();
    LM_Phapi::LMRegisterAPI(&host);
    host.FailMemAllocFrom(1);
    const u32 calls = host.MemAllocCalls();
    for (u32 seed = 1; seed <= 3; ++seed) {
        Bytes s = eccref::SeededBytes(528, seed);
        Bytes ref = s;
        eccref::V31(ref.data());
        ecc::make_ecc_512_4bit_v31(s.data());
        EXPECT_EQ(s, ref) << seed;
    }
    EXPECT_EQ(host.MemAllocCalls(), calls);
    LM_Phapi::LMRegisterAPI(nullptr);
}

TEST(BchWrappers, TMinus4CodeTakesAnyDataLength)
{
    for (u32 n : {0u, 1u, 2u, 3u, 255u, 511u, 513u, 1024u}) {
        const Bytes in = eccref::SeededBytes(n + 1, n + 3);  // never empty: data is not null
        u8 out[8], ref[8];
        std::memset(out, 0xCC, 8);
        BCH_4bits_m13(in.data(), out, static_cast<int>(n), 8);
        eccref::Bch4m13(in.data(), n, ref);
        EXPECT_EQ(Bytes(out, out + 8), Bytes(ref, ref + 8)) << n;
    }
}

TEST(BchWrappers, TMinus4CodeClearsTheWholeParityBuffer)
{
    const Bytes in = Fill(512, 0xFF);
    u8 out[12];
    std::memset(out, 0xCC, sizeof out);
    BCH_4bits_m13(in.data(), out, 512, 11);
    EXPECT_EQ(Bytes(out, out + 12), Hex("E6 AB A8 AE 6F 98 90 00 00 00 00 CC"));
    std::memset(out, 0xCC, sizeof out);
    BCH_4bits_m13(in.data(), out, 512, 7);
    EXPECT_EQ(Bytes(out, out + 8), Hex("E6 AB A8 AE 6F 98 90 CC"));
}

TEST(BchWrappers, IceraParityTakesAtMost8139Bits)
{
    for (u32 n : {0u, 1u, 5u, 520u, 528u, 1016u, 1017u, 1018u, 1019u, 1024u, 2112u}) {
        const Bytes in = eccref::SeededBytes(n, n * 11 + 1);
        EXPECT_EQ(Library(Code::Parity, in), Reference(Code::Parity, in)) << n;
    }
    // Bits past the cap change nothing; the last three bits before it do.
    Bytes a = eccref::SeededBytes(2112, 4);
    const Bytes pa = Library(Code::Parity, a);
    a[1017] ^= 0xF8;
    a[2000] ^= 0x01;
    EXPECT_EQ(Library(Code::Parity, a), pa);
    a[1017] ^= 0x04;
    EXPECT_NE(Library(Code::Parity, a), pa);
}

// The reference page walk: fragments in order, each code stored before the
// next fragment is taken.
void RefPageCodes(Bytes& page, u32 mainBytes)
{
    const u32 n = static_cast<u32>(page.size()) / 528;
    for (u32 i = 0; i < n; ++i) {
        u32 p[2];
        eccref::CalculateParity(page.data() + 528 * i, i + 1 == n ? 520 : 528, p);
        for (u32 b = 0; b < 4; ++b) {
            page[mainBytes + 16 * i + 8 + b] = static_cast<u8>(p[0] >> (8 * b));
            page[mainBytes + 16 * i + 12 + b] = static_cast<u8>(p[1] >> (8 * b));
        }
    }
}

TEST(BchWrappers, IceraPageCodes)
{
    for (u32 seed = 1; seed <= 4; ++seed) {
        const Bytes orig = eccref::SeededBytes(2112, seed);
        Bytes page = orig, ref = orig;
        ASSERT_TRUE(ecc::Calculate4bitECC(page.data(), 2112, 2048));
        RefPageCodes(ref, 2048);
        EXPECT_EQ(page, ref) << seed;
        // Only the code bytes change.
        for (u32 i = 0; i < 2112; ++i) {
            const bool code = i >= 2056 && (i - 2048) % 16 >= 8;
            if (!code) {
                ASSERT_EQ(page[i], orig[i]) << i;
            }
        }
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(page[2048 + 16 * i + 15], 0x00);
    }
    // The last fragment covers the codes written before it.
    Bytes a = eccref::SeededBytes(2112, 9), b = a;
    ASSERT_TRUE(ecc::Calculate4bitECC(a.data(), 2112, 2048));
    b[2056] ^= 0x01;  // a different first code before the walk
    ASSERT_TRUE(ecc::Calculate4bitECC(b.data(), 2112, 2048));
    EXPECT_EQ(Bytes(a.begin() + 2056, a.begin() + 2104), Bytes(b.begin() + 2056, b.begin() + 2104));
    // A page that is not a whole number of fragments leaves its tail alone.
    Bytes odd = eccref::SeededBytes(1100, 3), oddRef = odd;
    ASSERT_TRUE(ecc::Calculate4bitECC(odd.data(), 1100, 1024));
    RefPageCodes(oddRef, 1024);
    EXPECT_EQ(odd, oddRef);
}

// --- the engine ------------------------------------------------------------------

// Every framing flag and every length up to past two table steps, on a
// register of W words, against the bit-serial division.
template <u32 W>
void CheckEngine(const eccref::Coeffs& gc, ecc::BchTableOrder order)
{
    SCOPED_TRACE(order == ecc::kBchTablesLsbFirst ? "LSB-first tables" : "MSB-first tables");
    ecc::BinPoly g;
    for (size_t k = 0; k < gc.size(); ++k)
        if (gc[k])
            g.Flip(static_cast<u32>(k));
    const ecc::BchCode<W> code(g, order);
    EXPECT_EQ(code.TableOrder(), order);
    ASSERT_TRUE(code.Usable());
    eccref::BitSerialDivider d(gc);
    for (u32 flags = 0; flags < 16; ++flags)
        for (u32 n = 0; n <= 2 * ecc::BchCode<W>::kSlices + 3; ++n) {
            const Bytes in = eccref::SeededBytes(n + 1, flags * 32 + n);
            typename ecc::BchCode<W>::State s;
            ecc::BchCode<W>::Clear(s);
            code.Feed(s, in.data(), n, flags);
            u8 got[32];
            code.Remainder(s, got);
            d.Reset();
            for (u32 i = 0; i < n; ++i) {
                u32 pos = i;
                if (flags & ecc::kBchReverse)
                    pos = n - 1 - i;
                else if ((flags & ecc::kBchPairSwap) && (i ^ 1) < n)
                    pos = i ^ 1;
                u8 b = in[pos];
                if (flags & ecc::kBchComplement)
                    b = static_cast<u8>(~b);
                for (int k = 0; k < 8; ++k)
                    d.Bit((flags & ecc::kBchLsbFirst) ? (b >> k) & 1 : (b >> (7 - k)) & 1);
            }
            u8 ref[32] = {};
            for (u32 k = 0; k < d.Degree(); ++k)
                eccref::PutBit(ref, k, d.R(d.Degree() - 1 - k), true);
            ASSERT_EQ(Bytes(got, got + code.RemainderBytes()), Bytes(ref, ref + code.RemainderBytes()))
                << W << " words, degree " << d.Degree() << " flags " << flags << " n " << n;
        }
    // Rows are the same in either table order.
    const ecc::BchCode<W> msb(g);
    for (u32 v = 0; v < 256; ++v) {
        u8 a[32], b[32];
        code.Row(static_cast<u8>(v), a);
        msb.Row(static_cast<u8>(v), b);
        ASSERT_EQ(Bytes(a, a + code.RemainderBytes()), Bytes(b, b + code.RemainderBytes())) << v;
    }
    // Bits one at a time: the same as whole bytes.
    typename ecc::BchCode<W>::State s;
    ecc::BchCode<W>::Clear(s);
    code.FeedBits(s, 0x5, 3);
    code.FeedBits(s, 0x1B, 5);
    typename ecc::BchCode<W>::State t;
    ecc::BchCode<W>::Clear(t);
    const u8 byte = 0xBB;
    code.Feed(t, &byte, 1, ecc::kBchMsbFirst);
    u8 x[32], y[32];
    code.Remainder(s, x);
    code.Remainder(t, y);
    EXPECT_EQ(Bytes(x, x + code.RemainderBytes()), Bytes(y, y + code.RemainderBytes()));
}

TEST(BchEngine, EveryFramingOfAnyLengthMatchesTheBitSerialDivision)
{
    // Degree 5 (below a byte), 33 and 64 (whole words), 90.
    const eccref::Coeffs g5 = eccref::FromHex("25"), g33 = eccref::FromHex("1A5A5A5A5"),
                         g64 = eccref::FromHex("1C0FFEE123456789B"), g90 = eccref::FromHex("7123456789ABCDEF012345B");
    for (ecc::BchTableOrder order : {ecc::kBchTablesMsbFirst, ecc::kBchTablesLsbFirst}) {
        CheckEngine<1>(g5, order);
        CheckEngine<2>(g5, order);
        CheckEngine<2>(g33, order);
        CheckEngine<2>(g64, order);
        CheckEngine<3>(g5, order);
        CheckEngine<3>(g33, order);
        CheckEngine<3>(g90, order);
        CheckEngine<4>(g90, order);
        CheckEngine<8>(g90, order);
    }
}

// --- refusals -------------------------------------------------------------

ecc::BinPoly PolyOfDegree(u32 d)
{
    ecc::BinPoly g;
    g.Flip(0);
    g.Flip(d);
    return g;
}

TEST(BchRefusal, GeneratorDegreeAbove240)
{
    const ecc::BchCode<8> code(PolyOfDegree(241));
    EXPECT_FALSE(code.Usable());
    EXPECT_TRUE(ecc::BchCode<8>(PolyOfDegree(240)).Usable());
    // An unusable code divides nothing and writes nothing.
    ecc::BchCode<8>::State s;
    ecc::BchCode<8>::Clear(s);
    const Bytes in = Fill(4, 0xFF);
    code.Feed(s, in.data(), 4, 0);
    code.FeedBits(s, 1, 1);
    u8 out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    code.Remainder(s, out);
    EXPECT_EQ(Bytes(out, out + 4), Fill(4, 0xCC));
    for (u32 w = 0; w < 8; ++w)
        EXPECT_EQ(s.r[w], 0u);
}

TEST(BchRefusal, GeneratorWiderThanTheRegister)
{
    EXPECT_FALSE(ecc::BchCode<1>(PolyOfDegree(33)).Usable());
    EXPECT_TRUE(ecc::BchCode<1>(PolyOfDegree(32)).Usable());
}

TEST(BchRefusal, ConstantGenerator)
{
    EXPECT_FALSE(ecc::BchCode<2>(PolyOfDegree(0)).Usable());
    EXPECT_FALSE(ecc::BchCode<2>(ecc::BinPoly()).Usable());
}

TEST(BchRefusal, BitsBeyondAWord)
{
    ecc::BchCode<2>::State s;
    ecc::BchCode<2>::Clear(s);
    ecc::BchT4Gf13.FeedBits(s, 0xFFFFFFFF, 33);
    EXPECT_EQ(s.r[0], 0u);
    EXPECT_EQ(s.r[1], 0u);
}

// A call that must not touch its output.
void ExpectUntouched(const std::function<void(u8*)>& call, size_t n, const char* what)
{
    Bytes out(n, 0xCC);
    call(out.data());
    EXPECT_EQ(out, Fill(n, 0xCC)) << what;
}

TEST(BchRefusal, NullBuffersOfTheI_MX51Codes)
{
    ExpectUntouched([](u8* o) { ecc::ECC_Skip_MX51_14BYTE(nullptr, o); }, 16, "14BYTE null src");
    ExpectUntouched([](u8* o) { ecc::ECC_Skip_iMX51_8BYTE(nullptr, o); }, 8, "8BYTE null src");
    Bytes src = Fill(524, 0);
    ecc::ECC_Skip_MX51_14BYTE(src.data(), nullptr);
    ecc::ECC_Skip_iMX51_8BYTE(src.data(), nullptr);
    EXPECT_EQ(src, Fill(524, 0));
}

TEST(BchRefusal, Ecc13BOfAnotherLength)
{
    const Bytes src = Fill(1024, 0xFF);
    for (int len : {514, 516, 512, 0, -1, 1024})
        ExpectUntouched([&](u8* o) { ecc::Ecc_13B_BCH(src.data(), o, len); }, 13, "len");
    ExpectUntouched([](u8* o) { ecc::Ecc_13B_BCH(nullptr, o, 515); }, 13, "null src");
}

TEST(BchRefusal, TableEncoderWithoutParameters)
{
    EXPECT_NE(initialize_BCH(nullptr, nullptr), 0);
    const Bytes data = Fill(512, 0xFF);
    codeparams cp;
    std::memset(&cp, 0, sizeof cp);
    ExpectUntouched([&](u8* o) { bch_compute_checks(&cp, data.data(), o); }, 13, "not initialised");
    ExpectUntouched([&](u8* o) { bch_compute_checks(nullptr, data.data(), o); }, 13, "null params");
    ASSERT_EQ(initialize_BCH(&cp, nullptr), 0);
    ExpectUntouched([&](u8* o) { bch_compute_checks(&cp, nullptr, o); }, 13, "null data");
}

TEST(BchRefusal, TMinus4CodeWithAParityBufferUnder7Bytes)
{
    const Bytes data = Fill(512, 0xFF);
    for (int pb : {6, 1, 0, -8})
        ExpectUntouched([&](u8* o) { BCH_4bits_m13(data.data(), o, 512, pb); }, 8, "parity bytes");
}

TEST(BchRefusal, TMinus4CodeWithANegativeDataLengthOrNullData)
{
    const Bytes data = Fill(512, 0xFF);
    ExpectUntouched([&](u8* o) { BCH_4bits_m13(data.data(), o, -1, 8); }, 8, "negative data");
    ExpectUntouched([&](u8* o) { BCH_4bits_m13(nullptr, o, 512, 8); }, 8, "null data");
}

TEST(BchRefusal, IceraParityNullBuffers)
{
    u32 out[2] = {0xCCCCCCCC, 0xCCCCCCCC};
    ecc::CalculateParity(nullptr, 528, out);
    EXPECT_EQ(out[0], 0xCCCCCCCCu);
    EXPECT_EQ(out[1], 0xCCCCCCCCu);
    const Bytes data = Fill(528, 1);
    ecc::CalculateParity(data.data(), 528, nullptr);
}

TEST(BchRefusal, IceraPageWhoseLastSlotPassesItsEnd)
{
    // 2112 bytes: four fragments, the last slot at main + 56 .. main + 63.
    for (u32 mainBytes : {2049u, 2100u, 4096u, 0xFFFFFFF0u}) {
        Bytes page = eccref::SeededBytes(2112, 1);
        const Bytes orig = page;
        EXPECT_FALSE(ecc::Calculate4bitECC(page.data(), 2112, mainBytes)) << mainBytes;
        EXPECT_EQ(page, orig) << mainBytes;
    }
    EXPECT_FALSE(ecc::Calculate4bitECC(nullptr, 2112, 2048));
}

TEST(BchRefusal, SpareCodeWithANegativeLengthOrNullBuffers)
{
    const Bytes data = Fill(512, 0xFF);
    ExpectUntouched([&](u8* o) { ecc::enc_reg(-1, data.data(), o); }, 7, "negative len");
    ExpectUntouched([&](u8* o) { ecc::enc_reg(512, nullptr, o); }, 7, "null data");
    ecc::enc_reg(512, data.data(), nullptr);
    ecc::enc_mult(0x12, nullptr);
}

TEST(BchRefusal, SectorCodeNullSector)
{
    ecc::make_ecc_512_4bit_v31(nullptr);  // nothing to write, nothing read
}

}  // namespace
