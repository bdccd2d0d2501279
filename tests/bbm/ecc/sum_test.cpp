// Sums and parity bits of the codes library against their known answers and
// plain sums written in the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/ecc/Sum.h"
#include "EccTestSupport.h"
#include "support/EccReference.h"

namespace {

using eccref::Bytes;

Bytes Repeat(const Bytes& group, int times)
{
    Bytes d;
    for (int i = 0; i < times; ++i)
        d.insert(d.end(), group.begin(), group.end());
    return d;
}

int Ones(u32 v)
{
    int n = 0;
    for (int b = 0; b < 32; ++b)
        n += (v >> b) & 1;
    return n;
}

}  // namespace

TEST(Sum, IceraHeaderChecksum)
{
    struct Row {
        const char* what;
        Bytes header;  // header bytes 4 .. 59
        u32 value;
        Bytes stored;
    } rows[] = {
        {"zeros", Bytes(56, 0x00), 0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"ones", Bytes(56, 0xFF), 0xFFFF0000u, {0x00, 0x00, 0xFF, 0xFF}},
        {"01 02 03 04", Repeat({0x01, 0x02, 0x03, 0x04}, 14), 0xFFFFF1C1u, {0xC1, 0xF1, 0xFF, 0xFF}},
    };
    for (const Row& r : rows) {
        const u32 v = ecc::CalculateChecksumI4(r.header.data(), 56);
        EXPECT_EQ(v, r.value) << r.what;
        EXPECT_EQ(eccref::IceraChecksum(r.header.data(), 56), r.value) << r.what;
        const Bytes le = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                          static_cast<u8>(v >> 24)};
        EXPECT_EQ(le, r.stored) << r.what;
    }
    for (u32 seed = 1; seed <= 32; ++seed)
        for (u32 len : {56u, 4u, 7u, 60u}) {
            const Bytes d = eccref::Seeded(seed, len);
            EXPECT_EQ(ecc::CalculateChecksumI4(d.data(), len), eccref::IceraChecksum(d.data(), len))
                << seed << " " << len;
        }
}

TEST(Sum, WordSums)
{
    // Each length the formats sum, on seeded data and on all-ones words that
    // carry out of the top.
    for (u32 seed = 1; seed <= 8; ++seed) {
        for (u32 words : {0u, 1u, 32u, 67u, 127u}) {
            const Bytes d = eccref::Seeded(seed + words, 4 * words);
            EXPECT_EQ(ecc::SumLe32(d.data(), words), eccref::Sum32(d.data(), words)) << words;
            EXPECT_EQ(ecc::XorLe32(d.data(), words), eccref::Xor32(d.data(), words)) << words;
        }
        for (u32 words : {0u, 1u, 7u, 31u, 63u}) {
            const Bytes d = eccref::Seeded(seed * 3 + words, 2 * words);
            EXPECT_EQ(ecc::SumLe16(d.data(), words), eccref::Sum16(d.data(), words)) << words;
        }
    }
    const Bytes ones(8, 0xFF);
    EXPECT_EQ(ecc::SumLe32(ones.data(), 2), 0xFFFFFFFEu);
    EXPECT_EQ(ecc::SumLe16(ones.data(), 2), 0xFFFEu);
    EXPECT_EQ(ecc::XorLe32(ones.data(), 2), 0u);
    const Bytes le = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(ecc::SumLe32(le.data(), 1), 0x04030201u);
    EXPECT_EQ(ecc::SumLe16(le.data(), 2), 0x0201u + 0x0403u);

    // The two remap records differ only in their copy byte: copy 0's sum is
    // one less.
    Bytes record = eccref::Seeded(9, 508);
    record[4] = 1;
    const u32 copy1 = ecc::SumLe32(record.data(), 127);
    record[4] = 0;
    EXPECT_EQ(ecc::SumLe32(record.data(), 127), copy1 - 1);
}

TEST(Sum, InsertParityBit)
{
    struct Row32 {
        u32 value;
        int kind, bit;
        u32 expected;
    } rows32[] = {
        {5, 1, 31, 0x80000005u},
        {0x0FA0, 1, 31, 0x80000FA0u},
        {0x80000001u, 1, 31, 0x00000001u},
        {5, 0, 31, 0x00000005u},
        {4, 0, 31, 0x80000004u},
    };
    for (const Row32& r : rows32) {
        u32 v = r.value;
        EXPECT_TRUE(ecc::InsertParityBit(v, r.kind, r.bit));
        EXPECT_EQ(v, r.expected) << r.value;
    }
    struct Row16 {
        u16 value;
        int kind, bit;
        u16 expected;
    } rows16[] = {
        {0, 1, 15, 0x8000}, {0x4000, 1, 15, 0x4000}, {0x0011, 1, 15, 0x8011}, {0x0060, 1, 15, 0x8060},
        {0x0003, 1, 0, 0x0002}, {0x0002, 1, 0, 0x0002}, {0x0006, 1, 0, 0x0007},
    };
    for (const Row16& r : rows16) {
        u16 v = r.value;
        EXPECT_TRUE(ecc::InsertParityBit(v, r.kind, r.bit));
        EXPECT_EQ(v, r.expected) << r.value;
    }
    // Every bit position on seeded words: odd parity for kind 1, even else.
    for (u32 seed = 1; seed <= 16; ++seed) {
        const Bytes d = eccref::Seeded(seed, 4);
        const u32 w = eccref::LeWord32(d.data());
        for (int bit = 0; bit < 32; ++bit)
            for (int kind : {1, 0, 2}) {
                u32 v = w;
                ASSERT_TRUE(ecc::InsertParityBit(v, kind, bit));
                EXPECT_EQ(v & ~(1u << bit), w & ~(1u << bit));
                EXPECT_EQ(Ones(v) % 2, kind == 1 ? 1 : 0) << seed << " " << bit << " " << kind;
                if (bit < 16) {
                    u16 h = static_cast<u16>(w);
                    ASSERT_TRUE(ecc::InsertParityBit(h, kind, bit));
                    EXPECT_EQ(Ones(h) % 2, kind == 1 ? 1 : 0);
                }
            }
    }
}

// ---- refusals ----------------------------------------------------------

namespace {

using eccrefusal::Refusal;

class SumRefusal : public testing::TestWithParam<Refusal> {};

std::vector<Refusal> SumRefusals()
{
    return {
        {"ParityBitOutsideTheWord",
         [] {
             for (int bit : {-1, 16, 31}) {
                 u16 v = 0x1234;
                 EXPECT_FALSE(ecc::InsertParityBit(v, 1, bit)) << bit;
                 EXPECT_EQ(v, 0x1234) << bit;
             }
             for (int bit : {-1, 32, 64}) {
                 u32 v = 0x12345678u;
                 EXPECT_FALSE(ecc::InsertParityBit(v, 1, bit)) << bit;
                 EXPECT_EQ(v, 0x12345678u) << bit;
             }
         }},
        {"NullBuffers",
         [] {
             EXPECT_EQ(ecc::SumLe32(nullptr, 127), 0u);
             EXPECT_EQ(ecc::SumLe16(nullptr, 31), 0u);
             EXPECT_EQ(ecc::XorLe32(nullptr, 32), 0u);
             EXPECT_EQ(ecc::CalculateChecksumI4(nullptr, 56), 0u);
         }},
    };
}

}  // namespace

TEST_P(SumRefusal, NothingTouched) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(Cases, SumRefusal, testing::ValuesIn(SumRefusals()), eccrefusal::CaseName);
