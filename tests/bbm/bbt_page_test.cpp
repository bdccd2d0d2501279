// The bad-block-table page: block entries, the records, and whole pages
// against the known codes and against pages the test builds itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BbtPage.h"
#include "bbm/ecc/Bch.h"
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
#include "bbm/skip/Imx51TestSupport.h"

namespace {

typedef std::vector<u8> Bytes;

std::vector<BadBlockMgr::BadBlkTable> List(const std::vector<u32>& blocks)
{
    std::vector<BadBlockMgr::BadBlkTable> l;
    for (u32 b : blocks)
        l.push_back({b, 0});
    return l;
}

Bytes Build(const u8* record, const std::vector<u32>& bad, u32 pageBytes, u32* unshown = nullptr,
            u32* first = nullptr)
{
    Bytes page(pageBytes + 4, 0xA5);  // four guard bytes past the page
    const auto list = List(bad);
    EXPECT_TRUE(BbtPage::Build(page.data(), pageBytes, record, list.data(), static_cast<u32>(list.size()),
                               &ecc::ECC_Skip_iMX51_8BYTE, unshown, first));
    EXPECT_EQ(Bytes(page.end() - 4, page.end()), Bytes(4, 0xA5)) << "written past the page";
    page.resize(pageBytes);
    return page;
}

TEST(BbtPage, BlockEntries)
{
    const struct {
        u32 block, byte, mask;
    } cases[] = {{0, 0, 0xFC}, {1, 0, 0xF3}, {2, 0, 0xCF}, {3, 0, 0x3F}, {4, 1, 0xFC},
                 {6, 1, 0xCF}, {7, 1, 0x3F}, {2047, 511, 0x3F}, {4095, 1023, 0x3F}};
    for (const auto& c : cases) {
        u32 byte = 99, mask = 99;
        BbtPage::ParseBlockNum(c.block, byte, mask);
        EXPECT_EQ(byte, c.byte) << c.block;
        EXPECT_EQ(mask, c.mask) << c.block;
        BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(c.block, byte, mask);
        EXPECT_EQ(mask, c.mask) << c.block;
    }
}

TEST(BbtPage, Records)
{
    EXPECT_EQ(Bytes(BbtPage::kMirrorRecord, BbtPage::kMirrorRecord + 8),
              (Bytes{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(BbtPage::kMainRecord, BbtPage::kMainRecord + 8), (Bytes{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BBMgr_Skip_iMX51_2Kpage::table0, BbtPage::kMirrorRecord);
    EXPECT_EQ(BBMgr_Skip_iMX51_2Kpage::table1, BbtPage::kMainRecord);
}

// The pages of the scheme's known cases, and pages with blocks at the table's
// edges, against the test's own page.
TEST(BbtPage, PagesEqualTheTestsOwn)
{
    const struct {
        const char* what;
        bool main;
        std::vector<u32> bad;
        const char* ecc;  // known code of bytes 0 .. 519, or null
        u32 byte, value;  // one table byte
    } cases[] = {
        {"empty main", true, {}, "53 63 F5 8A C1 18 FF 8F", 0, 0xFF},
        {"empty mirror", false, {}, "25 50 13 AD 3D 2D FF 4F", 511, 0xFF},
        {"main, blocks 5 and 6 bad", true, {5, 6}, "E3 C8 6E F2 C0 A2 FF 7F", 1, 0xC3},
        {"mirror, blocks 5 and 6 bad", false, {5, 6}, nullptr, 1, 0xC3},
        {"block 0 bad", true, {0}, nullptr, 0, 0xFC},
        {"block 2047 bad", true, {2047}, nullptr, 511, 0x3F},
        {"blocks 4-7 bad, unordered", false, {7, 5, 4, 6}, nullptr, 1, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u32 unshown = 7;
        const Bytes page = Build(c.main ? BbtPage::kMainRecord : BbtPage::kMirrorRecord, c.bad, 2112, &unshown);
        EXPECT_EQ(unshown, 0u);
        EXPECT_EQ(page, imx51test::TablePage(c.main, c.bad));
        EXPECT_EQ(page[c.byte], c.value);
        if (c.ecc != nullptr) {
            char text[32];
            std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X %02X %02X", page[520], page[521], page[522],
                          page[523], page[524], page[525], page[526], page[527]);
            EXPECT_EQ(std::string(text), c.ecc);
        }
    }
}

TEST(BbtPage, BlocksPastTheTableAreCountedNotWritten)
{
    u32 unshown = 0, first = 0;
    const Bytes page = Build(BbtPage::kMainRecord, {5, 2048, 4095, 2049}, 2112, &unshown, &first);
    EXPECT_EQ(unshown, 3u);
    EXPECT_EQ(first, 2048u);
    EXPECT_EQ(page, imx51test::TablePage(true, {5}));
}

TEST(BbtPage, AnyPageLengthFromTheUsedBytesOn)
{
    const Bytes page = Build(BbtPage::kMirrorRecord, {9}, 528);
    EXPECT_EQ(page, imx51test::TablePage(false, {9}, 528));
    const Bytes longer = Build(BbtPage::kMirrorRecord, {9}, 4224);
    EXPECT_EQ(longer, imx51test::TablePage(false, {9}, 4224));
}

TEST(BbtPage, RefusedPagesAreLeftAlone)
{
    Bytes page(527, 0xA5);
    EXPECT_FALSE(BbtPage::Build(page.data(), 527, BbtPage::kMainRecord, nullptr, 0, &ecc::ECC_Skip_iMX51_8BYTE, nullptr));
    EXPECT_EQ(page, Bytes(527, 0xA5));
    page.assign(528, 0xA5);
    EXPECT_FALSE(BbtPage::Build(page.data(), 528, nullptr, nullptr, 0, &ecc::ECC_Skip_iMX51_8BYTE, nullptr));
    EXPECT_FALSE(BbtPage::Build(page.data(), 528, BbtPage::kMainRecord, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(BbtPage::Build(nullptr, 528, BbtPage::kMainRecord, nullptr, 0, &ecc::ECC_Skip_iMX51_8BYTE, nullptr));
    EXPECT_EQ(page, Bytes(528, 0xA5));
}

// A table over a whole 2048-byte main area (blocks 0 .. 8191), as a scheme
// without a record keeps it.
TEST(BbtPage, MarkBadOnATableOfAnotherLength)
{
    Bytes table(2048 + 1, 0xFF);
    const auto list = List({100, 4095, 8192});
    u32 first = 0;
    EXPECT_EQ(BbtPage::MarkBad(table.data(), 2048, list.data(), 3, &first), 1u);
    EXPECT_EQ(first, 8192u);
    Bytes want(2048 + 1, 0xFF);
    want[25] = 0xFC;
    want[1023] = 0x3F;
    EXPECT_EQ(table, want);
}

}  // namespace
