// The table-driven CRC of the codes library against the catalogue values of
// its parameter sets, the known answers of the pages that carry them, and the
// bit-serial model (plus the list pages' own loops) on seeded data of every
// size the formats use.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bbm/ecc/Crc.h"
#include "EccTestSupport.h"
#include "support/EccReference.h"

namespace {

using eccref::Bytes;

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

struct SetCase {
    const char* name;
    const ecc::Crc& crc;
    eccref::CrcModel model;
    u32 check;  // of "123456789"
};

const SetCase kSets[] = {
    {"CRC-32/BZIP2", ecc::kCrc32Bzip2, eccref::kBzip2, 0xFC891918u},
    {"HCC list page", ecc::kCrc32Hcc, eccref::kHcc, 0x04FC6C0Au},
    {"QRTM boot table", ecc::kCrc16Qrtm, eccref::kQrtm, 0x2771u},
    {"CRC-16/MCRF4XX", ecc::kCrc16Mcrf4xx, eccref::kMcrf4xx, 0x6F91u},
    {"CRC-32/ISO-HDLC", ecc::kCrc32IsoHdlc, eccref::kIsoHdlc, 0xCBF43926u},
};

const u32 kSizes[] = {0, 1, 3, 4, 5, 9, 56, 440, 512, 515, 2048, 2112};

}  // namespace

TEST(Crc, CatalogueValues)
{
    const Bytes digits = Text("123456789");
    for (const SetCase& s : kSets) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.crc.Usable());
        EXPECT_EQ(eccref::CrcBitSerial(s.model, digits), s.check);
        EXPECT_EQ(s.crc.Compute(digits.data(), 9), s.check);
    }
    // The engine takes any set: CRC-32/MPEG-2, which the list page's value is
    // when its main area ends in four 0xFF.
    const ecc::Crc mpeg2({32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0});
    EXPECT_EQ(mpeg2.Compute(digits.data(), 9), 0x0376E6E7u);
    EXPECT_EQ(eccref::CrcBitSerial(eccref::kMpeg2, digits), 0x0376E6E7u);
}

TEST(Crc, TablesAreTheOneByteRemainders)
{
    struct Row {
        const char* name;
        const u32 (&table)[256];
        eccref::CrcModel model;
        u32 first[3];
    } rows[] = {
        {"crctab", ecc::crctab, eccref::kBzip2, {0x00000000u, 0x04C11DB7u, 0x09823B6Eu}},
        {"crctbl", ecc::crctbl, eccref::kMcrf4xx, {0x0000u, 0x1189u, 0x2312u}},
        {"rgulCrc32Table", ecc::rgulCrc32Table, eccref::kIsoHdlc, {0x00000000u, 0x77073096u, 0xEE0E612Cu}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.table[i], r.first[i]) << i;
        // Entry i: the register after the byte i from an empty register, no
        // final step.
        eccref::CrcModel bare = r.model;
        bare.init = 0;
        bare.xorOut = 0;
        bare.refOut = bare.refIn;
        for (u32 i = 0; i < 256; ++i)
            ASSERT_EQ(r.table[i], eccref::CrcBitSerial(bare, Bytes{static_cast<u8>(i)})) << i;
    }
    EXPECT_EQ(&ecc::crctab, &ecc::kCrc32Bzip2.Table());
    EXPECT_EQ(&ecc::crctbl, &ecc::kCrc16Mcrf4xx.Table());
    EXPECT_EQ(&ecc::rgulCrc32Table, &ecc::kCrc32IsoHdlc.Table());
}

// A digest of every table, written as four bytes per entry least significant
// first: the same on every host.
TEST(Crc, TableDigestsAreHostIndependent)
{
    auto digest = [](const u32 (&t)[256]) {
        u32 h = 2166136261u;
        for (u32 v : t)
            for (int k = 0; k < 4; ++k)
                h = (h ^ ((v >> (8 * k)) & 0xFF)) * 16777619u;
        return h;
    };
    struct Row {
        const char* name;
        const ecc::Crc& crc;
        u32 digest;
    } rows[] = {
        {"CRC-32/BZIP2", ecc::kCrc32Bzip2, 0x072EFEC5u},
        {"HCC list page", ecc::kCrc32Hcc, 0x4346C745u},
        {"QRTM boot table", ecc::kCrc16Qrtm, 0x45D92E45u},
        {"CRC-16/MCRF4XX", ecc::kCrc16Mcrf4xx, 0x525D0985u},
        {"CRC-32/ISO-HDLC", ecc::kCrc32IsoHdlc, 0x0E683DA5u},
    };
    for (const Row& r : rows)
        EXPECT_EQ(digest(r.crc.Table()), r.digest) << r.name;
}

TEST(Crc, MatchesTheBitSerialModelOnSeededData)
{
    for (const SetCase& s : kSets)
        for (u32 size : kSizes)
            for (u32 seed = 1; seed <= 3; ++seed) {
                SCOPED_TRACE(std::string(s.name) + " size " + std::to_string(size) + " seed " + std::to_string(seed));
                const Bytes d = eccref::Seeded(seed * 131 + size, size);
                const u32 expected = eccref::CrcBitSerial(s.model, d);
                EXPECT_EQ(s.crc.Compute(d.data(), size), expected);
                // A byte at a time through the register.
                u32 reg = s.crc.Start();
                for (u8 b : d)
                    reg = s.crc.Step(reg, b);
                EXPECT_EQ(s.crc.Final(reg), expected);
            }
}

// The list page's check: its own loop, the BZIP2 remainder of all but the
// last four bytes XORed with them, and MPEG-2 when they are FF.
TEST(Crc, ListPageCheckIsItsOwnLoop)
{
    for (u32 size : {4u, 5u, 8u, 9u, 512u, 2048u}) {
        SCOPED_TRACE(size);
        Bytes d = eccref::Seeded(size, size);
        const int len = static_cast<int>(size);
        EXPECT_EQ(ecc::calc_crc(d.data(), len), eccref::OstraCalcCrc(d.data(), len));
        const u32 last = (u32(d[size - 4]) << 24) | (u32(d[size - 3]) << 16) | (u32(d[size - 2]) << 8) | d[size - 1];
        EXPECT_EQ(ecc::calc_crc(d.data(), len), eccref::CrcBitSerial(eccref::kBzip2, d.data(), size - 4) ^ last);
        for (u32 k = size - 4; k < size; ++k)
            d[k] = 0xFF;
        EXPECT_EQ(ecc::calc_crc(d.data(), len), eccref::CrcBitSerial(eccref::kMpeg2, d.data(), size - 4));
    }
    ecc::crc32_init();
    EXPECT_EQ(ecc::crctab[255], eccref::CrcBitSerial({32, 0x04C11DB7u, 0, false, false, 0}, Bytes{0xFF}));
    EXPECT_EQ(EndianSwap(0x12345678u), 0x78563412u);
    EXPECT_EQ(EndianSwap(0xBAADFACEu), 0xCEFAADBAu);
}

TEST(Crc, HccCheckValue)
{
    const Bytes digits = Text("123456789");
    u8 dst[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ecc::CalculateECC_Page63_CRC32(dst, digits.data(), 9);
    EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x0A, 0x6C, 0xFC, 0x04}));

    // A list page without bad blocks: count 00 00, then 0xFF to byte 2047;
    // the value covers bytes 8 .. 2047.
    Bytes page(2048, 0xFF);
    page[8] = 0x00;
    page[9] = 0x00;
    ecc::CalculateECC_Page63_CRC32(dst, page.data() + 8, 2040);
    EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x7C, 0x8C, 0x68, 0x81}));

    // No data: the start value.
    ecc::CalculateECC_Page63_CRC32(dst, nullptr, 9);
    EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x01, 0x00, 0x00, 0x00}));
    std::memset(dst, 0xEE, 4);
    ecc::CalculateECC_Page63_CRC32(dst, digits.data(), 0);
    EXPECT_EQ(Bytes(dst, dst + 4), (Bytes{0x01, 0x00, 0x00, 0x00}));

    for (u32 size : kSizes) {
        const Bytes d = eccref::Seeded(size + 7, size);
        u32 reg = 1;
        for (u8 b : d)
            reg = ecc::CRC32Helper(reg, b);
        EXPECT_EQ(reg, eccref::HccCheckValue(d.data(), size)) << size;
        if (size == 0)
            continue;
        ecc::CalculateECC_Page63_CRC32(dst, d.data(), size);
        EXPECT_EQ(eccref::LeWord32(dst), eccref::HccCheckValue(d.data(), size)) << size;
    }
}

// The boot-table pages: the CRC of the bytes before it, low byte first.
TEST(Crc, BootTablePages)
{
    struct Row {
        const char* what;
        Bytes head;
        u8 lo, hi;
    } rows[] = {
        {"no bad blocks", {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0x34, 0xF7},
        {"bad blocks 0x123 and 0xFFF", {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x02, 0x01, 0x23, 0x0F, 0xFF}, 0xF5, 0x19},
    };
    for (const Row& r : rows) {
        const u32 v = ecc::kCrc16Qrtm.Compute(r.head.data(), static_cast<u32>(r.head.size()));
        EXPECT_EQ(v & 0xFF, r.lo) << r.what;
        EXPECT_EQ(v >> 8, r.hi) << r.what;
    }
    // The status page of a device without bad blocks.
    Bytes status(2020, 0xFF);
    const u8 head[16] = {0x53, 0x54, 0x41, 0x54, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    std::memcpy(status.data(), head, 16);
    std::memset(status.data() + 1266, 0x00, 4);
    const u32 v = ecc::kCrc16Qrtm.Compute(status.data(), 2020);
    EXPECT_EQ(v & 0xFF, 0xB8u);
    EXPECT_EQ(v >> 8, 0x1Fu);
}

// ---- refusals: nothing read or written --------------------------------

namespace {

using eccrefusal::Refusal;

class CrcRefusal : public testing::TestWithParam<Refusal> {};

// Buffers of exactly the size handed over, so that AddressSanitizer sees
// any read past them.
std::vector<Refusal> CrcRefusals()
{
    return {
        {"WidthNot16Or32",
         [] {
             for (u32 width : {0u, 8u, 24u, 64u}) {
                 const ecc::Crc bad({width, 0x07u, 0, false, false, 0});
                 const Bytes d = eccref::Seeded(1, 16);
                 EXPECT_FALSE(bad.Usable()) << width;
                 EXPECT_EQ(bad.Compute(d.data(), 16), 0u) << width;
                 EXPECT_EQ(bad.Update(0x1234u, d.data(), 16), 0x1234u) << width;
                 EXPECT_EQ(bad.Final(0x1234u), 0u) << width;
             }
         }},
        {"ListPageCheckUnderFourBytes",
         [] {
             for (int len = 0; len < 4; ++len) {
                 std::unique_ptr<u8[]> b(new u8[len == 0 ? 1 : len]);
                 std::memset(b.get(), 0x5A, len == 0 ? 1 : len);
                 EXPECT_EQ(ecc::calc_crc(b.get(), len), 0u) << len;
             }
             const u8 four[4] = {1, 2, 3, 4};
             EXPECT_EQ(ecc::calc_crc(four, -1), 0u);
         }},
        {"ListPageCheckNullBuffer", [] { EXPECT_EQ(ecc::calc_crc(nullptr, 16), 0u); }},
        {"EngineNullBuffer",
         [] {
             EXPECT_EQ(ecc::kCrc32IsoHdlc.Update(0x55u, nullptr, 100), 0x55u);
             EXPECT_EQ(ecc::kCrc32IsoHdlc.Compute(nullptr, 100), ecc::kCrc32IsoHdlc.Compute(nullptr, 0));
         }},
        {"HccCheckValueNullDestination",
         [] {
             const Bytes d = eccref::Seeded(2, 9);
             ecc::CalculateECC_Page63_CRC32(nullptr, d.data(), 9);
         }},
    };
}

}  // namespace

TEST_P(CrcRefusal, NothingTouched) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Cases, CrcRefusal, testing::ValuesIn(CrcRefusals()), eccrefusal::CaseName);
