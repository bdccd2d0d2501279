// The Hamming packings of the codes library: the known answers of every
// code, each packing against the bit-by-bit parity set with the packing
// written out as its bits (or against the code's own definition where it has
// one), the single-error property of the correcting codes, and the inputs
// they refuse.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bbm/ecc/Hamming.h"
#include "EccTestSupport.h"
#include "support/EccReference.h"

namespace {

using eccref::Bytes;

Bytes Filled(std::size_t n, u8 v, std::initializer_list<std::pair<std::size_t, u8>> set = {})
{
    Bytes d(n, v);
    for (const auto& s : set)
        d[s.first] = s.second;
    return d;
}

Bytes Prefix(const Bytes& head, std::size_t n, u8 rest)
{
    Bytes d(n, rest);
    std::copy(head.begin(), head.end(), d.begin());
    return d;
}

Bytes Le(u32 v, int bytes)
{
    Bytes b;
    for (int k = 0; k < bytes; ++k)
        b.push_back(static_cast<u8>(v >> (8 * k)));
    return b;
}

Bytes Be(u32 v, int bytes)
{
    Bytes b;
    for (int k = bytes - 1; k >= 0; --k)
        b.push_back(static_cast<u8>(v >> (8 * k)));
    return b;
}

// Every code as bytes out of bytes in, as a scheme stores it.
typedef std::function<Bytes(const Bytes&)> Code;

// The N bytes a routine writes.
template <std::size_t N, typename F>
Bytes Into(F call)
{
    Bytes o(N);
    call(o.data());
    return o;
}

Bytes Gen3(const Bytes& d, bool complement)
{
    EccGen3(d.data(), complement);
    return Bytes(ecc_gen, ecc_gen + 3);
}
Bytes Mx31Sector(const Bytes& d) { return Into<3>([&](u8* o) { ecc::make_ecc_512byte(d.data(), o); }); }
Bytes Mx31Spare(const Bytes& d) { return Into<2>([&](u8* o) { ecc::make_ecc_3byte(d.data(), o); }); }
Bytes Kvr(const Bytes& d) { return Into<3>([&](u8* o) { ecc::make_ecc_256word(d.data(), o); }); }
Bytes NfcSector(const Bytes& d) { return Le(make_ecc_512byte(d.data()), 3); }
Bytes NfcSpare(const Bytes& d) { return Le(make_ecc_3byte(d.data()), 2); }
Bytes MeccV1(const Bytes& d) { return Into<4>([&](u8* o) { ecc::ComputeECC_V1(d.data(), o, 0); }); }
// The YQ chunk code as the callers store it: bits 16-23, then 24-31.
Bytes YqChunk(const Bytes& d)
{
    u32 out = 0x5A5A5A5Au;
    ecc::NAND_m_Ecc1Calculate(d.data(), &out, static_cast<u32>(d.size()));
    EXPECT_EQ(out & 0xFFFF, 0u);
    return Bytes{static_cast<u8>(out >> 16), static_cast<u8>(out >> 24)};
}
Bytes HccSpare(const Bytes& d)
{
    return Into<4>([&](u8* o) { ecc::CalculateECC_SpareArea(o, d.data(), static_cast<u32>(d.size())); });
}
Bytes Monahans(const Bytes& d, u8 mode) { return Into<6>([&](u8* o) { ECC_Monahans_6BYTE(d.data(), o, mode); }); }
Bytes Compute256(const Bytes& d) { return Into<3>([&](u8* o) { ecc::Compute256(d.data(), o); }); }
Bytes Atmel(const Bytes& d) { return Into<6>([&](u8* o) { ecc::ECC_Monahans_2_3BByte(d.data(), o); }); }
Bytes Durvane(const Bytes& d)
{
    u32 code = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(d.data(), &code, &crc);
    Bytes o = Le(code, 4);
    o.push_back(crc);
    return o;
}
Bytes Brevanote(const Bytes& d) { return Be(ecc::tools_calculate_ecc(d.data(), static_cast<u32>(d.size())), 4); }
Bytes Calveth(const Bytes& d, u8 mode) { return Into<3>([&](u8* o) { ecc::ECC_Hamming_3BYTE(d.data(), o, mode); }); }
Bytes Icera(const Bytes& d) { return Le(ecc::mphalnand_ECCCalculate(d.data(), static_cast<u32>(d.size())), 4); }
Bytes Oka(const Bytes& d) { return Into<4>([&](u8* o) { ecc::oka::GetECC(d.data(), o); }); }
Bytes Adi(const Bytes& d) { return Into<3>([&](u8* o) { ecc::adi::GetECC(d.data(), o); }); }
Bytes Dcl(const Bytes& d) { return Le(ecc::DclEccGenerate(d.data(), static_cast<u32>(d.size())), 4); }
Bytes DclHeader(const Bytes& d) { return Into<3>([&](u8* o) { ecc::DclHeaderEcc(d.data(), o); }); }
Bytes SwEcc(const Bytes& d) { return Le(ecc::NANDCalcSwEcc(d.data(), static_cast<u32>(d.size())), 4); }
Bytes EccVal(const Bytes& d) { return Into<4>([&](u8* o) { ecc::GetECCVal(d.data(), o); }); }
Bytes Ecc2Of256(const Bytes& d) { return Into<3>([&](u8* o) { ecc::make_ecc_256_ECC2(o, d.data()); }); }
Bytes Ecc2Of8(const Bytes& d) { return Into<2>([&](u8* o) { ecc::make_ecc_8_ECC2(o, d.data()); }); }
Bytes LargeBlkChunk(const Bytes& d)
{
    // The chunk as chunk 0 of a 2048-byte main area: its four bytes at spare 8.
    Bytes main(2048, 0);
    std::copy(d.begin(), d.end(), main.begin());
    Bytes spare(64, 0xEE);
    ecc::UpdateECCLargeBlk(main.data(), spare.data());
    return Bytes(spare.begin() + 8, spare.begin() + 12);
}

// ---- the references: each packing written out bit by bit -------

const std::string kEven512 = "LP16 LP14 LP12 LP10 LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0";
const std::string kOdd512 = "LP17 LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1";

Code Packed(std::vector<std::string> bytes)
{
    return [bytes](const Bytes& d) { return eccref::PackBytes(bytes, d); };
}

Bytes RefDurvane(const Bytes& d)
{
    const Bytes coded = eccref::IndexXor(d, 3);
    const eccref::Parities p = eccref::ParitiesOf(coded);
    Bytes o = Le(eccref::PackValue(kEven512, 27, p) | eccref::PackValue(kOdd512, 11, p), 4);
    o.push_back(static_cast<u8>(eccref::CrcBitSerial(eccref::kMcrf4xx, coded)));
    return o;
}

// The FlashFX code as its own steps compute it, with its two tables.
u32 RefDclEccGenerate(const Bytes& d)
{
    u8 cpTable[256];
    for (u32 v = 0; v < 256; ++v) {
        int cp[6] = {}, par = 0;
        for (u32 b = 0; b < 8; ++b)
            if ((v >> b) & 1) {
                par ^= 1;
                for (u32 k = 0; k < 3; ++k)
                    cp[2 * k + ((b >> k) & 1)] ^= 1;
            }
        cpTable[v] = static_cast<u8>(cp[0] | cp[1] << 1 | cp[2] << 2 | cp[3] << 3 | cp[4] << 4 | cp[5] << 5 | par << 6);
    }
    u8 merge[16];
    for (u32 n = 0; n < 16; ++n)
        merge[n] = static_cast<u8>((n & 1) | ((n & 2) << 1) | ((n & 4) << 2) | ((n & 8) << 3));
    u32 a = 0xFF, b = 0xFFFFFFFFu, c = 0xFFFFFFFFu;
    for (u32 i = 0; i < d.size(); ++i) {
        const u8 e = cpTable[d[i]];
        a ^= e;
        if (e & 0x40) {
            b ^= i;
            c ^= ~i;
        }
    }
    u32 m = 0;
    for (u32 nib = 0; nib < 4; ++nib) {
        const u32 odd = merge[(b >> (4 * nib)) & 15], even = merge[(c >> (4 * nib)) & 15];
        m |= ((odd << 1) | even) << (8 * nib);
    }
    return (m << 6) | (a & 0x3F);
}

Bytes RefDclHeader(const Bytes& d)
{
    const u32 v = RefDclEccGenerate(d);
    return Bytes{static_cast<u8>(v >> 14), static_cast<u8>(v >> 6), static_cast<u8>((v << 2) | 3)};
}

Bytes RefLargeBlkChunk(const Bytes& d)
{
    const eccref::Parities p = eccref::ParitiesOf(d);
    const u32 q1 = eccref::PackValue("LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1", 10, p);
    const u32 q2 = eccref::PackValue("LP14 LP12 LP10 LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0", 10, p);
    Bytes o = Le(q1, 2);
    const Bytes hi = Le(q2, 2);
    o.insert(o.end(), hi.begin(), hi.end());
    return o;
}

struct Packing {
    const char* name;
    u32 size;
    Code library;
    Code reference;
    bool corrects;  // a single-error-correcting code at this size: every bit flip its own pattern
};

std::vector<Packing> Packings()
{
    const Code compute256Ref =
        Packed({"~LP15 ~LP14 ~LP13 ~LP12 ~LP11 ~LP10 ~LP09 ~LP08", "~LP07 ~LP06 ~LP05 ~LP04 ~LP03 ~LP02 ~LP01 ~LP00",
                "~CP5 ~CP4 ~CP3 ~CP2 ~CP1 ~CP0 1 1"});
    const Code mx31Ref =
        Packed({"~LP09 ~LP08 ~LP07 ~LP06 ~LP05 ~LP04 ~LP03 ~LP02", "~LP17 ~LP16 ~LP15 ~LP14 ~LP13 ~LP12 ~LP11 ~LP10",
                "~LP01 ~LP00 ~CP5 ~CP4 ~CP3 ~CP2 ~CP1 ~CP0"});
    const Code mx31SpareRef = Packed({"~CP5 ~CP4 ~CP3 ~CP2 ~CP1 ~CP0 ~LP03 ~LP02", "0 0 0 0 0 0 ~LP01 ~LP00"});
    const Code calveth1 = Packed({"LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0", "LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1",
                                  "LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10"});
    const Code calveth2 = Packed({"LP08 LP06 LP04 LP02 LP01 CP4 CP2 CP0", "LP09 LP07 LP05 LP03 LP00 CP5 CP3 CP1",
                                  "LP17 LP15 LP13 LP11 LP16 LP14 LP12 LP10"});
    return {
        {"make_ecc_512byte (MX31)", 512, Mx31Sector, mx31Ref, true},
        {"make_ecc_256word (KVR)", 512, Kvr, mx31Ref, true},
        {"make_ecc_512byte (value)", 512, NfcSector, mx31Ref, true},
        {"make_ecc_3byte (MX31)", 3, Mx31Spare, mx31SpareRef, true},
        {"make_ecc_3byte (value)", 3, NfcSpare, mx31SpareRef, true},
        {"ComputeECC_V1", 512, MeccV1,
         Packed({"~0 ~0 ~0 ~0 ~LP17 ~LP15 ~LP13 ~LP11", "~LP09 ~LP07 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1",
                 "~0 ~0 ~0 ~0 ~LP16 ~LP14 ~LP12 ~LP10", "~LP08 ~LP06 ~LP04 ~LP02 ~LP00 ~CP4 ~CP2 ~CP0"}),
         true},
        {"NAND_m_Ecc1Calculate", 256, YqChunk, [](const Bytes& d) { return Le(eccref::YqChunkCode(d), 2); }, true},
        {"CalculateECC_SpareArea", 2048, HccSpare, [](const Bytes& d) { return Le(eccref::HccSpareCode(d), 4); },
         true},
        {"CalculateECC_SpareArea (8192)", 8192, HccSpare,
         [](const Bytes& d) { return Le(eccref::HccSpareCode(d), 4); }, false},
        {"ECC_Monahans_6BYTE mode 1", 512, [](const Bytes& d) { return Monahans(d, 1); },
         [](const Bytes& d) { return eccref::Monahans6(d, true); }, true},
        {"ECC_Monahans_6BYTE mode 2", 512, [](const Bytes& d) { return Monahans(d, 2); },
         [](const Bytes& d) { return eccref::Monahans6(d, false); }, true},
        {"Compute256", 256, Compute256, compute256Ref, true},
        {"ECC_Monahans_2_3BByte", 512, Atmel,
         [compute256Ref](const Bytes& d) {
             Bytes o = compute256Ref(eccref::IndexXor(Bytes(d.begin(), d.begin() + 256), 1));
             const Bytes h = compute256Ref(eccref::IndexXor(Bytes(d.begin() + 256, d.end()), 1));
             o.insert(o.end(), h.begin(), h.end());
             return o;
         },
         true},
        {"GenerateECCandCRC_512", 512, Durvane, RefDurvane, true},
        {"tools_calculate_ecc 128", 128, Brevanote,
         Packed({"0 0 0 0 0 0 0 0", "0 0 CP5 CP4 CP3 CP2 CP1 CP0", "0 0 LP13 LP12 LP11 LP10 LP09 LP08",
                 "LP07 LP06 LP05 LP04 LP03 LP02 LP01 LP00"}),
         true},
        {"tools_calculate_ecc 4", 4, Brevanote,
         Packed({"0 0 0 0 0 0 0 0", "0 0 CP5 CP4 CP3 CP2 CP1 CP0", "0 0 0 0 0 0 0 0", "0 0 0 0 LP03 LP02 LP01 LP00"}),
         true},
        {"ECC_Hamming_3BYTE mode 1", 512, [](const Bytes& d) { return Calveth(d, 1); }, calveth1, true},
        {"ECC_Hamming_3BYTE mode 2", 512, [](const Bytes& d) { return Calveth(d, 2); }, calveth2, true},
        {"UpdateECCLargeBlk chunk", 256, LargeBlkChunk, RefLargeBlkChunk, true},
        {"mphalnand_ECCCalculate", 528, Icera,
         [](const Bytes& d) { return Le(eccref::IceraFragmentCode(d.data(), d.size()), 4); }, true},
        {"OKA GetECC", 512, Oka,
         Packed({"~LP07 ~LP06 ~LP05 ~LP04 ~LP03 ~LP02 ~LP01 ~LP00", "~LP15 ~LP14 ~LP13 ~LP12 ~LP11 ~LP10 ~LP09 ~LP08",
                 "~CP5 ~CP4 ~CP3 ~CP2 ~CP1 ~CP0 ~LP17 ~LP16", "1 ~P 1 ~P 0 0 0 0"}),
         true},
        {"ADI GetECC", 512, Adi,
         Packed({"~LP13 ~LP12 ~LP11 ~LP10 ~LP09 ~LP08 ~LP07 ~LP06", "~CP3 ~CP2 ~CP1 ~CP0 ~LP17 ~LP16 ~LP15 ~LP14",
                 "~LP05 ~LP04 ~LP03 ~LP02 ~LP01 ~LP00 ~CP5 ~CP4"}),
         true},
        {"DclEccGenerate", 512, Dcl, [](const Bytes& d) { return Le(RefDclEccGenerate(d), 4); }, true},
        {"DclEccGenerate (100)", 100, Dcl, [](const Bytes& d) { return Le(RefDclEccGenerate(d), 4); }, true},
        {"header ECC", 512, DclHeader, RefDclHeader, false},
        {"NANDCalcSwEcc", 512, SwEcc,
         [](const Bytes& d) {
             const eccref::Parities p = eccref::ParitiesOf(d);
             return Le(eccref::PackValue(kEven512, 23, p) | eccref::PackValue(kOdd512, 11, p), 4);
         },
         true},
        {"GetECCVal", 512, EccVal,
         [](const Bytes& d) {
             const eccref::Parities p = eccref::ParitiesOf(d);
             return Le(eccref::PackValue(kEven512, 11, p) | (eccref::PackValue(kOdd512, 11, p) << 16), 4);
         },
         true},
        {"make_ecc_256_ECC2", 256, Ecc2Of256,
         [](const Bytes& d) {
             const eccref::Parities p = eccref::ParitiesOf(d);
             return Be(eccref::PackValue("0 ~LP14 ~LP12 ~LP10 ~LP08 ~LP06 ~LP04 ~LP02 ~LP00 ~CP4 ~CP2 ~CP0", 23, p) |
                           eccref::PackValue("0 ~LP15 ~LP13 ~LP11 ~LP09 ~LP07 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1", 11, p),
                       3);
         },
         true},
        {"make_ecc_8_ECC2", 8, Ecc2Of8,
         Packed({"0 ~P ~LP04 ~LP02 ~LP00 ~CP4 ~CP2 ~CP0", "0 1 ~LP05 ~LP03 ~LP01 ~CP5 ~CP3 ~CP1"}), true},
    };
}

void PrintTo(const Packing& p, std::ostream* os) { *os << p.name; }

std::string TestName(const char* name)
{
    std::string s;
    for (const char* c = name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            s += *c;
    return s;
}

std::vector<Packing> CorrectingPackings()
{
    std::vector<Packing> r;
    for (const Packing& p : Packings())
        if (p.corrects)
            r.push_back(p);
    return r;
}

class HammingPacking : public testing::TestWithParam<Packing> {};
class HammingCorrection : public testing::TestWithParam<Packing> {};

}  // namespace

TEST_P(HammingPacking, MatchesTheBitwiseReference)
{
    const Packing& p = GetParam();
    for (u32 seed = 1; seed <= 24; ++seed) {
        const Bytes d = eccref::Seeded(seed * 7919 + p.size, p.size);
        ASSERT_EQ(p.library(d), p.reference(d)) << "seed " << seed;
    }
    for (u8 fill : {0x00, 0xFF, 0x55, 0x01}) {
        const Bytes d(p.size, fill);
        ASSERT_EQ(p.library(d), p.reference(d)) << "fill " << int(fill);
    }
}

// Flipping any one bit changes a correcting code by a nonzero pattern of its
// own, so that the pattern names the bit.
TEST_P(HammingCorrection, EachBitFlipHasItsOwnPattern)
{
    const Packing& p = GetParam();
    const Bytes base = eccref::Seeded(4242 + p.size, p.size);
    const Bytes code = p.library(base);
    std::set<Bytes> patterns;
    for (u32 i = 0; i < p.size; ++i)
        for (u32 b = 0; b < 8; ++b) {
            Bytes d = base;
            d[i] = static_cast<u8>(d[i] ^ (1u << b));
            Bytes diff = p.library(d);
            for (std::size_t k = 0; k < diff.size(); ++k)
                diff[k] = static_cast<u8>(diff[k] ^ code[k]);
            ASSERT_NE(diff, Bytes(diff.size(), 0)) << "byte " << i << " bit " << b;
            ASSERT_TRUE(patterns.insert(diff).second) << "byte " << i << " bit " << b << " repeats a pattern";
        }
}

INSTANTIATE_TEST_SUITE_P(Codes, HammingPacking, testing::ValuesIn(Packings()),
                         [](const testing::TestParamInfo<Packing>& i) { return TestName(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Codes, HammingCorrection, testing::ValuesIn(CorrectingPackings()),
                         [](const testing::TestParamInfo<Packing>& i) { return TestName(i.param.name); });

// The first 256 bytes of a YQ header page of a device without bad blocks.
Bytes YqHeader(u8 copy)
{
    Bytes d(256, 0xFF);
    const u8 head[20] = {'B', 'B', 'T', 0, 0, 0, 0, 0, copy, 0, 0, 0, 0x00, 0x02, 0, 0, 0, 0, 0, 0};
    std::copy(head, head + 20, d.begin());
    std::fill(d.begin() + 20, d.begin() + 31, 0x00);
    return d;
}

TEST(HammingPackings, KnownAnswers)
{
    struct Row {
        const char* what;
        Code code;
        Bytes data;
        Bytes expected;
    } rows[] = {
        // Spare codes of 528-byte sectors.
        {"make_ecc_512byte zeros", Mx31Sector, Filled(512, 0x00), {0xFF, 0xFF, 0xFF}},
        {"make_ecc_512byte erased", Mx31Sector, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"make_ecc_512byte byte 0 = 01", Mx31Sector, Filled(512, 0x00, {{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
        {"make_ecc_256word byte 0 = 01", Kvr, Filled(512, 0x00, {{0, 0x01}}), {0xAA, 0xAA, 0xAA}},
        {"make_ecc_512byte value erased", NfcSector, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"make_ecc_3byte zeros", Mx31Spare, Filled(3, 0x00), {0xFF, 0x03}},
        {"make_ecc_3byte erased", Mx31Spare, Filled(3, 0xFF), {0xFF, 0x03}},
        {"make_ecc_3byte 01 00 00", Mx31Spare, {0x01, 0x00, 0x00}, {0xAA, 0x02}},
        {"make_ecc_3byte 42 62 74", Mx31Spare, {0x42, 0x62, 0x74}, {0xAA, 0x01}},
        {"make_ecc_3byte value 42 62 74", NfcSpare, {0x42, 0x62, 0x74}, {0xAA, 0x01}},
        // MPF MECC.
        {"ComputeECC_V1 erased", MeccV1, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ComputeECC_V1 zeros", MeccV1, Filled(512, 0x00), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ComputeECC_V1 byte 0 = 01", MeccV1, Filled(512, 0x00, {{0, 0x01}}), {0xFF, 0xFF, 0xF0, 0x00}},
        // YQ chunk code, stored low byte first.
        {"NAND_m_Ecc1Calculate zeros", YqChunk, Filled(256, 0x00), {0x00, 0x00}},
        {"NAND_m_Ecc1Calculate erased", YqChunk, Filled(256, 0xFF), {0x00, 0x00}},
        {"NAND_m_Ecc1Calculate abc", YqChunk, Prefix({'a', 'b', 'c'}, 256, 0x00), {0x0B, 0xB0}},
        {"NAND_m_Ecc1Calculate header copy 0", YqChunk,
         YqHeader(0),
         {0x79, 0x10}},
        {"NAND_m_Ecc1Calculate header copy 1", YqChunk,
         YqHeader(1),
         {0x39, 0x20}},
        // HCC spare code.
        {"CalculateECC_SpareArea zeros", HccSpare, Filled(2048, 0x00), {0x00, 0x00, 0x00, 0x00}},
        {"CalculateECC_SpareArea abcd", HccSpare, {'a', 'b', 'c', 'd'}, {0xED, 0xFF, 0x12, 0x00}},
        {"CalculateECC_SpareArea empty list page", HccSpare,
         Prefix({0x42, 0x23, 0x1A, 0xBB, 0x7C, 0x8C, 0x68, 0x81, 0x00, 0x00}, 2048, 0xFF), {0xD9, 0xFF, 0x26, 0x00}},
        // Monahans and its variants.
        {"ECC_Monahans_6BYTE mode 1 erased", [](const Bytes& d) { return Monahans(d, 1); }, Filled(512, 0xFF),
         Bytes(6, 0x00)},
        {"ECC_Monahans_6BYTE mode 1 zeros", [](const Bytes& d) { return Monahans(d, 1); }, Filled(512, 0x00),
         Bytes(6, 0x00)},
        {"ECC_Monahans_6BYTE mode 2 erased", [](const Bytes& d) { return Monahans(d, 2); }, Filled(512, 0xFF),
         Bytes(6, 0x00)},
        {"ECC_Monahans_6BYTE mode 2 zeros", [](const Bytes& d) { return Monahans(d, 2); }, Filled(512, 0x00),
         Bytes(6, 0x00)},
        {"ECC_Monahans_2_3BByte erased", Atmel, Filled(512, 0xFF), Bytes(6, 0xFF)},
        {"ECC_Monahans_2_3BByte zeros", Atmel, Filled(512, 0x00), Bytes(6, 0xFF)},
        {"Calculate_ECC erased",
         [](const Bytes& d) {
             Bytes o(3);
             ecc::Calculate_ECC(d.data(), o.data());
             return o;
         },
         Filled(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"Calculate_ECC zeros",
         [](const Bytes& d) {
             Bytes o(3);
             ecc::Calculate_ECC(d.data(), o.data());
             return o;
         },
         Filled(512, 0x00), {0xFF, 0xFF, 0xFF}},
        // Durvane: code word, then the CRC byte.
        {"GenerateECCandCRC_512 erased", Durvane, Filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00, 0x96}},
        {"GenerateECCandCRC_512 zeros", Durvane, Filled(512, 0x00), {0x00, 0x00, 0x00, 0x00, 0x68}},
        // Icera fragment code.
        {"mphalnand byte 5 = 01", Icera, Filled(528, 0x00, {{5, 0x01}}), {0x5D, 0x00, 0x00, 0x00}},
        {"mphalnand erased", Icera, Filled(528, 0xFF), {0x00, 0x00, 0x00, 0x00}},
        // Management pages.
        {"EccGen3 zeros", [](const Bytes& d) { return Gen3(d, false); }, Filled(512, 0x00), {0x00, 0x00, 0x00}},
        {"EccGen3 erased", [](const Bytes& d) { return Gen3(d, false); }, Filled(512, 0xFF), {0x00, 0x00, 0x00}},
        {"EccGen3 zeros, inverted", [](const Bytes& d) { return Gen3(d, true); }, Filled(512, 0x00),
         {0xFF, 0xFF, 0xFF}},
        {"EccGen3 erased, inverted", [](const Bytes& d) { return Gen3(d, true); }, Filled(512, 0xFF),
         {0xFF, 0xFF, 0xFF}},
        {"OKA GetECC zeros", Oka, Filled(512, 0x00), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"OKA GetECC erased", Oka, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"OKA GetECC one bit, byte 3", [](const Bytes& d) { return Bytes{Oka(d)[3]}; },
         Filled(512, 0x00, {{77, 0x10}}), {0xA0}},
        {"ADI GetECC zeros", Adi, Filled(512, 0x00), {0xFF, 0xFF, 0xFF}},
        {"ADI GetECC erased", Adi, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        // FlashFX.
        {"DclEccGenerate erased", Dcl, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"DclEccGenerate zeros", Dcl, Filled(512, 0x00), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"DclEccGenerate odd parity", Dcl, Filled(512, 0x00, {{0, 0x01}}), {0xAA, 0xAA, 0xAA, 0xAA}},
        {"header ECC erased", DclHeader, Filled(512, 0xFF), {0xFF, 0xFF, 0xFF}},
        {"NANDCalcSwEcc erased", SwEcc, Filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00}},
        {"NANDCalcSwEcc zeros", SwEcc, Filled(512, 0x00), {0x00, 0x00, 0x00, 0x00}},
        // MTK.
        {"GetECCVal zeros", EccVal, Filled(512, 0x00), {0x00, 0x00, 0x00, 0x00}},
        {"GetECCVal erased", EccVal, Filled(512, 0xFF), {0x00, 0x00, 0x00, 0x00}},
        {"GetECCVal bit 0 of byte 0", EccVal, Filled(512, 0x00, {{0, 0x01}}), {0xFF, 0x0F, 0x00, 0x00}},
        {"make_ecc_256_ECC2 zeros", Ecc2Of256, Filled(256, 0x00), {0x7F, 0xF7, 0xFF}},
        {"make_ecc_256_ECC2 erased", Ecc2Of256, Filled(256, 0xFF), {0x7F, 0xF7, 0xFF}},
        {"make_ecc_256_ECC2 bit 0 of byte 0", Ecc2Of256, Filled(256, 0x00, {{0, 0x01}}), {0x00, 0x07, 0xFF}},
        {"make_ecc_8_ECC2 zeros", Ecc2Of8, Filled(8, 0x00), {0x7F, 0x7F}},
        {"make_ecc_8_ECC2 erased", Ecc2Of8, Filled(8, 0xFF), {0x7F, 0x7F}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.code(r.data), r.expected) << r.what;
}

TEST(HammingPackings, ValueFormsAreTheStoredBytes)
{
    EXPECT_EQ(make_ecc_512byte(Filled(512, 0xFF).data()), 0xFFFFFFu);
    EXPECT_EQ(make_ecc_512byte(Filled(512, 0x00, {{0, 0x01}}).data()), 0xAAAAAAu);
    EXPECT_EQ(make_ecc_3byte(Filled(3, 0x00).data()), 0x03FFu);
    EXPECT_EQ(make_ecc_3byte(Filled(3, 0xFF).data()), 0x03FFu);
    u32 out = 0;
    ecc::NAND_m_Ecc1Calculate(Prefix({'a', 'b', 'c'}, 256, 0x00).data(), &out, 256);
    EXPECT_EQ(out, 0xB00B0000u);
    EXPECT_EQ(ecc::DclEccGenerate(Filled(512, 0xFF).data(), 512) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(ecc::DclEccGenerate(Filled(512, 0x00).data(), 512) & 0xFFFFFF, 0xFFFFFFu);
    // The same sector through make_ecc_256word and make_ecc_512byte.
    for (u32 seed = 1; seed <= 8; ++seed) {
        const Bytes d = eccref::Seeded(seed, 512);
        EXPECT_EQ(Kvr(d), Mx31Sector(d));
        EXPECT_EQ(NfcSector(d), Mx31Sector(d));
        std::array<u8, 3> s = {}, c = {};
        EccGen_S(d.data(), s.data());
        ecc::Calculate_ECC(d.data(), c.data());
        EXPECT_EQ(s, c);
    }
    // ComputeECC_V1 ignores its offset.
    const Bytes d = eccref::Seeded(99, 512);
    Bytes at0(4), at528(4);
    ecc::ComputeECC_V1(d.data(), at0.data(), 0);
    ecc::ComputeECC_V1(d.data(), at528.data(), 528);
    EXPECT_EQ(at0, at528);
}

// A digest of the packings' tables, each entry one byte: the same on every
// host.
TEST(HammingPackings, TableDigestsAreHostIndependent)
{
    auto digest = [](const u8* t) {
        u32 h = 2166136261u;
        for (int i = 0; i < 256; ++i)
            h = (h ^ t[i]) * 16777619u;
        return h;
    };
    EXPECT_EQ(digest(ecc::XORTable), 0xDEF765C5u);
    EXPECT_EQ(digest(yaffs_column_parity_table), 0x446A60C5u);
}

TEST(HammingPackings, ParityCode)
{
    for (u32 v : {0x00u, 0x01u, 0x80u, 0xA5u, 0xFFu, 0x7Eu}) {
        u32 bits[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        ecc::parity_code(static_cast<u8>(v), bits);
        u32 x = 0;
        for (u32 b = 0; b < 8; ++b) {
            EXPECT_EQ(bits[b], (v >> b) & 1) << v;
            x ^= (v >> b) & 1;
        }
        EXPECT_EQ(bits[8], x) << v;
    }
    for (u32 i = 0; i < 256; ++i) {
        u32 x = 0;
        for (u32 b = 0; b < 8; ++b)
            x ^= (i >> b) & 1;
        ASSERT_EQ(ecc::XORTable[i], x) << i;
    }
}

// The parity set at any length: LP up to the index width, as the definition
// gives it bit by bit; the two parities of a pair XOR to P.
TEST(HammingPackings, ParitySetOfAnyLength)
{
    for (u32 size : {1u, 2u, 3u, 4u, 5u, 8u, 100u, 128u, 528u, 2048u, 4160u, 65536u}) {
        SCOPED_TRACE(size);
        const Bytes d = eccref::Seeded(size * 3, size);
        const eccref::Parities r = eccref::ParitiesOf(d);
        u32 n = 0;
        while ((1u << n) < size)
            ++n;
        u32 lp = 0, cp = 0;
        for (u32 j = 0; j < 2 * n; ++j)
            lp |= u32(r.lp[j]) << j;
        for (u32 j = 0; j < 6; ++j)
            cp |= u32(r.cp[j]) << j;
        const HammingParity p = HammingParitySet(d.data(), size);
        EXPECT_EQ(p.lp, lp);
        EXPECT_EQ(p.cp, cp);
        for (u32 k = 0; k < n; ++k)
            EXPECT_EQ(((p.lp >> (2 * k)) ^ (p.lp >> (2 * k + 1))) & 1, u32(r.p)) << k;
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(((p.cp >> (2 * k)) ^ (p.cp >> (2 * k + 1))) & 1, u32(r.p)) << k;
    }
}

// Only the bytes of the named slots change.
TEST(HammingPackings, LargeBlockCodesTheirSlots)
{
    const Bytes main = eccref::Seeded(5, 2048);
    Bytes spare(64, 0xEE);
    ecc::UpdateECCLargeBlk(main.data(), spare.data());
    for (u32 j = 0; j < 8; ++j) {
        const Bytes chunk(main.begin() + 256 * j, main.begin() + 256 * (j + 1));
        const u32 at = 16 * (j / 2) + 8 + 4 * (j % 2);
        EXPECT_EQ(Bytes(spare.begin() + at, spare.begin() + at + 4), RefLargeBlkChunk(chunk)) << j;
        // P1[i] / P2[i]: the bits whose position has bit i set / clear.
        for (u32 i = 0; i < 11; ++i) {
            u32 p1 = 0, p2 = 0;
            for (u32 pos = 0; pos < 2048; ++pos) {
                const u32 bit = (chunk[pos / 8] >> (pos % 8)) & 1;
                ((pos >> i) & 1 ? p1 : p2) ^= bit;
            }
            EXPECT_EQ(ecc::calculate_ecc1(chunk.data(), 1u << i), p1) << j << " " << i;
            EXPECT_EQ(ecc::calculate_ecc2(chunk.data(), 1u << i), p2) << j << " " << i;
        }
    }
    for (u32 q = 0; q < 4; ++q)
        for (u32 k = 0; k < 8; ++k)
            EXPECT_EQ(spare[16 * q + k], 0xEE) << q << " " << k;
}

TEST(HammingPackings, AtmelHalvesAreSeparate)
{
    // Bit 0 of sector byte 1 is position 0 of the pair-exchanged first half.
    const Bytes zero(512, 0x00);
    const Bytes d = Filled(512, 0x00, {{1, 0x01}});
    const Bytes a = Atmel(zero), b = Atmel(d);
    EXPECT_NE(Bytes(a.begin(), a.begin() + 3), Bytes(b.begin(), b.begin() + 3));
    EXPECT_EQ(Bytes(a.begin() + 3, a.end()), Bytes(b.begin() + 3, b.end()));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), Compute256(Filled(256, 0x00, {{0, 0x01}})));
    Bytes swapped = eccref::Seeded(3, 256);
    const Bytes orig = swapped;
    ecc::Byte256Swap(swapped.data());
    EXPECT_EQ(swapped, eccref::IndexXor(orig, 1));
}

TEST(HammingPackings, IceraSingleBitsAndWriteOrder)
{
    const char* patterns[8] = {"1101", "0111", "1100", "1010", "0110", "1001", "0101", "0011"};
    for (u32 b = 0; b < 8; ++b) {
        const u32 c = ecc::mphalnand_ECCCalculate(Filled(528, 0x00, {{0, static_cast<u8>(1u << b)}}).data(), 528);
        std::string s;
        for (int k = 3; k >= 0; --k)
            s += ((c >> k) & 1) ? '1' : '0';
        EXPECT_EQ(s, patterns[b]) << b;
    }

    // A 2048 + 64-byte page: four fragments, their slots in the last one.
    const u32 pageBytes = 2112, mainBytes = 2048;
    const Bytes image = eccref::Seeded(17, pageBytes);
    Bytes page = image;
    ASSERT_EQ(ecc::mphalnand_PageECCWrite(page.data(), pageBytes, mainBytes), 0);
    // The page orders from the definition: slot zeroed, fragment coded, code stored.
    Bytes expected = image;
    for (u32 i = 0; i < 4; ++i) {
        const u32 slot = mainBytes + 16 * i + 8;
        expected[slot] = expected[slot + 1] = 0;
        const u32 c = eccref::IceraFragmentCode(expected.data() + 528 * i, 528);
        expected[slot] = static_cast<u8>(c);
        expected[slot + 1] = static_cast<u8>(c >> 8);
    }
    EXPECT_EQ(page, expected);
    // Writing the fragments last to first gives another last code.
    Bytes reversed = image;
    for (int i = 3; i >= 0; --i) {
        const u32 slot = mainBytes + 16 * i + 8;
        reversed[slot] = reversed[slot + 1] = 0;
        const u32 c = eccref::IceraFragmentCode(reversed.data() + 528 * i, 528);
        reversed[slot] = static_cast<u8>(c);
        reversed[slot + 1] = static_cast<u8>(c >> 8);
    }
    EXPECT_NE(Bytes(page.begin() + mainBytes + 56, page.begin() + mainBytes + 58),
              Bytes(reversed.begin() + mainBytes + 56, reversed.begin() + mainBytes + 58));

    // The check finds no fault in a written page and leaves it as it was.
    Bytes read = page;
    EXPECT_EQ(ecc::mphalnand_PageECCCheck(read.data(), pageBytes, mainBytes), 0);
    EXPECT_EQ(read, page);
    // A changed data byte of fragment 1 fails fragment 1; its computed code,
    // put back into the slot, then fails the last fragment, which covers it.
    read[600] = static_cast<u8>(read[600] ^ 0x04);
    EXPECT_EQ(ecc::mphalnand_PageECCCheck(read.data(), pageBytes, mainBytes), 2);
    // In the last fragment's own data: that fragment only.
    read = page;
    read[1600] = static_cast<u8>(read[1600] ^ 0x80);
    EXPECT_EQ(ecc::mphalnand_PageECCCheck(read.data(), pageBytes, mainBytes), 1);
    // A changed stored code of fragment 0 fails it, and its corrected code,
    // put back, is covered by the last fragment's check.
    Bytes bad = page;
    bad[mainBytes + 8] = static_cast<u8>(bad[mainBytes + 8] ^ 0x10);
    EXPECT_EQ(ecc::mphalnand_PageECCCheck(bad.data(), pageBytes, mainBytes), 1);
    EXPECT_EQ(bad, page);
}

// ---- refusals: nothing read past the buffers, nothing written ---------------

namespace {

using eccrefusal::Refusal;

// A buffer of exactly n bytes, so that AddressSanitizer sees a read past it.
struct Exact {
    explicit Exact(std::size_t n, u8 fill = 0x5A) : size(n), p(new u8[n == 0 ? 1 : n])
    {
        std::memset(p.get(), fill, size);
    }
    u8* data() { return p.get(); }
    Bytes bytes() const { return Bytes(p.get(), p.get() + size); }
    std::size_t size;
    std::unique_ptr<u8[]> p;
};

// out untouched after a void wrapper refused.
void Untouched(const std::function<void(u8*)>& call, std::size_t outBytes)
{
    Bytes out(outBytes, 0xC3);
    call(out.data());
    EXPECT_EQ(out, Bytes(outBytes, 0xC3));
}

std::vector<Refusal> HammingRefusals()
{
    return {
        {"YqChunkLengthNot256",
         [] {
             for (u32 len : {0u, 255u, 257u, 512u}) {
                 Exact d(len);
                 u32 out = 0xC3C3C3C3u;
                 ecc::NAND_m_Ecc1Calculate(d.data(), &out, len);
                 EXPECT_EQ(out, 0xC3C3C3C3u) << len;
             }
         }},
        {"YqChunkNullBuffers",
         [] {
             u32 out = 0xC3C3C3C3u;
             ecc::NAND_m_Ecc1Calculate(nullptr, &out, 256);
             EXPECT_EQ(out, 0xC3C3C3C3u);
             Exact d(256);
             ecc::NAND_m_Ecc1Calculate(d.data(), nullptr, 256);
         }},
        {"HccSpareLengthNotMultipleOf4",
         [] {
             for (u32 len : {1u, 2u, 3u, 6u, 2047u}) {
                 Exact d(len);
                 Untouched([&](u8* o) { ecc::CalculateECC_SpareArea(o, d.data(), len); }, 4);
             }
         }},
        {"HccSpareLengthAbove8192",
         [] {
             Exact d(8196);
             Untouched([&](u8* o) { ecc::CalculateECC_SpareArea(o, d.data(), 8196); }, 4);
         }},
        {"MonahansModeNot1Or2",
         [] {
             Exact d(512);
             for (u8 mode : {0, 3, 255})
                 Untouched([&](u8* o) { ECC_Monahans_6BYTE(d.data(), o, mode); }, 6);
         }},
        {"CalvethModeNot1Or2",
         [] {
             Exact d(512);
             for (u8 mode : {0, 3, 4})
                 Untouched([&](u8* o) { ecc::ECC_Hamming_3BYTE(d.data(), o, mode); }, 3);
         }},
        {"DclCountAbove512",
         [] {
             Exact d(513, 0x00);
             EXPECT_EQ(ecc::DclEccGenerate(d.data(), 513), 0u);
             Exact e(4096, 0x00);
             EXPECT_EQ(ecc::DclEccGenerate(e.data(), 4096), 0u);
         }},
        {"BrevanoteLengthNot128Or4",
         [] {
             for (u32 n : {0u, 3u, 5u, 127u, 129u}) {
                 Exact d(n, 0x01);
                 EXPECT_EQ(ecc::tools_calculate_ecc(d.data(), n), 0u) << n;
             }
         }},
        {"IceraSlotsPastThePage",
         [] {
             // Four fragments whose last slot (main + 57) would pass the page end.
             Exact page(2112);
             const Bytes before = page.bytes();
             EXPECT_EQ(ecc::mphalnand_PageECCWrite(page.data(), 2112, 2056), -1);
             EXPECT_EQ(ecc::mphalnand_PageECCCheck(page.data(), 2112, 2056), -1);
             EXPECT_EQ(ecc::mphalnand_PageECCWrite(page.data(), 2112, 4096), -1);
             EXPECT_EQ(page.bytes(), before);
             EXPECT_EQ(ecc::mphalnand_PageECCWrite(nullptr, 2112, 2048), -1);
         }},
        {"IceraFragmentLength",
         [] {
             EXPECT_EQ(ecc::mphalnand_ECCCalculate(nullptr, 528), 0u);
             Exact d(65537);
             EXPECT_EQ(ecc::mphalnand_ECCCalculate(d.data(), 65537), 0u);
         }},
        {"LargeBlockMaskNotOneBit",
         [] {
             Exact d(256, 0x01);
             for (u32 mask : {0u, 3u, 1u << 11, 0x80000000u}) {
                 EXPECT_EQ(ecc::calculate_ecc1(d.data(), mask), 0u) << mask;
                 EXPECT_EQ(ecc::calculate_ecc2(d.data(), mask), 0u) << mask;
             }
         }},
        {"ParitySetLength",
         [] {
             Exact d(65537, 0x01);
             for (u32 n : {0u, 65537u}) {
                 const HammingParity p = HammingParitySet(d.data(), n);
                 EXPECT_EQ(p.lp, 0u) << n;
                 EXPECT_EQ(p.cp, 0u) << n;
             }
             const HammingParity p = HammingParitySet(nullptr, 512);
             EXPECT_EQ(p.lp | p.cp, 0u);
             EXPECT_EQ(ecc::NANDCalcSwEcc(d.data(), 65537), 0u);
         }},
        {"NullBuffers",
         [] {
             Exact d(512);
             const u8* none = nullptr;
             Untouched([&](u8* o) { EccGen_S(none, o); }, 3);
             Untouched([&](u8* o) { ecc::make_ecc_512byte(none, o); }, 3);
             Untouched([&](u8* o) { ecc::make_ecc_3byte(none, o); }, 2);
             Untouched([&](u8* o) { ecc::ComputeECC_V1(none, o, 0); }, 4);
             Untouched([&](u8* o) { ecc::CalculateECC_SpareArea(o, none, 4); }, 4);
             Untouched([&](u8* o) { ecc::Compute256(none, o); }, 3);
             Untouched([&](u8* o) { ecc::ECC_Monahans_2_3BByte(none, o); }, 6);
             Untouched([&](u8* o) { ECC_Monahans_6BYTE(none, o, 1); }, 6);
             Untouched([&](u8* o) { ecc::ECC_Hamming_3BYTE(none, o, 1); }, 3);
             Untouched([&](u8* o) { ecc::UpdateECCLargeBlk(none, o); }, 64);
             Untouched([&](u8* o) { ecc::oka::GetECC(none, o); }, 4);
             Untouched([&](u8* o) { ecc::adi::GetECC(none, o); }, 3);
             Untouched([&](u8* o) { ecc::DclHeaderEcc(none, o); }, 3);
             Untouched([&](u8* o) { ecc::GetECCVal(none, o); }, 4);
             Untouched([&](u8* o) { ecc::make_ecc_256_ECC2(o, none); }, 3);
             Untouched([&](u8* o) { ecc::make_ecc_8_ECC2(o, none); }, 2);
             Untouched([&](u8* o) { yaffs_ECCCalculate(none, d.data(), o); }, 16);
             Untouched([&](u8* o) { EccGen_WUV6B(none, o); }, 16);
             Untouched([&](u8* o) { stream_split(none, o, o + 256); }, 512);
             u32 code = 7;
             u8 crc = 7;
             GenerateECCandCRC_512(none, &code, &crc);
             EXPECT_EQ(code, 7u);
             EXPECT_EQ(crc, 7);
             EXPECT_EQ(make_ecc_512byte(none), 0u);
             EXPECT_EQ(make_ecc_3byte(none), 0u);
             EXPECT_EQ(ecc::DclEccGenerate(none, 512), 0u);
             EXPECT_EQ(ecc::NANDCalcSwEcc(none, 512), 0u);
             EXPECT_EQ(ecc::tools_calculate_ecc(none, 128), 0u);
             EXPECT_EQ(ecc::calculate_ecc1(none, 1), 0u);
             ecc::Byte256Swap(nullptr);
             ecc::parity_code(1, nullptr);
             // No output: nothing written, nothing read.
             ecc::make_ecc_512byte(d.data(), nullptr);
             ecc::GetECCVal(d.data(), nullptr);
             EccGen3(none, false);
             make_ecc_512(none);
         }},
    };
}

class HammingRefusal : public testing::TestWithParam<Refusal> {};

}  // namespace

TEST_P(HammingRefusal, NothingTouched) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Cases, HammingRefusal, testing::ValuesIn(HammingRefusals()), eccrefusal::CaseName);
