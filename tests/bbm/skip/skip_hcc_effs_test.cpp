// "Skip HCC EFFS" (0xa6) at the scheme's interface: the code vectors of the
// list page, the geometries the page does not fit, no host memory, the
// pages given back, and the page served only for the last page of block 0.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SkipTestSupport.h"

namespace {

TEST(HccCodes, WorkedVectors)
{
    u8 out[4] = {0, 0, 0, 0};
    u8 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, digits, 9);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0x0A, 0x6C, 0xFC, 0x04}));
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, nullptr, 9);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{1, 0, 0, 0}));
    BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(out, digits, 0);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{1, 0, 0, 0}));
    u32 r = 1;
    for (u8 c : digits)
        r = BBMgr_Skip_HCC_EFFS::CRC32Helper(r, c);
    EXPECT_EQ(r, 0x04FC6C0Au);
    u8 abcd[] = {'a', 'b', 'c', 'd'};
    BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(out, abcd, 4);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0xED, 0xFF, 0x12, 0x00}));
}

class HccScheme : public SkipSchemeTest {
protected:
    BadBlockMgr* CreateOn(u32 bits, u32 pageWords, u32 spareWords)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 8);
        p.dev_word_bits = bits;
        p.page_size = pageWords;
        p.spare_sz = spareWords;
        host().ClearRecords();
        return Create(0xa6, p);
    }
    // What the scheme hands out for a page of block 0, on a window of 0x5A.
    std::vector<u8*> Served(BadBlockMgr* mgr, u32 page, BadBlockMgr::DATA_MODE_E& mode)
    {
        std::vector<u8> window(64 * 4 * 2112, 0x5A);
        return PageDataOn(mgr, 0, page, mode, window);
    }
};

// Main areas other than 2048 bytes, or pages shorter than 2060 bytes: the
// page would be built past the buffer; refused, and no DUT gets a page.
TEST_F(HccScheme, GeometriesThePageDoesNotFitAreRefused)
{
    const struct {
        u32 bits, pageWords, spareWords;
        bool fits;
    } rows[] = {
        {16, 1024, 32, true}, {8, 2048, 64, true},  {8, 2048, 12, true},  {8, 2048, 11, false},
        {16, 1024, 5, false}, {16, 1024, 6, true},  {8, 512, 16, false},  {16, 2048, 64, false},
        {8, 4096, 128, false},
    };
    for (const auto& r : rows) {
        BadBlockMgr* mgr = CreateOn(r.bits, r.pageWords, r.spareWords);
        ASSERT_NE(mgr, nullptr);
        const std::vector<std::string> want =
            r.fits ? std::vector<std::string>{}
                   : std::vector<std::string>{
                         "553 61 ..\\BBMgr_Skip_HCC_EFFS Not supported NAND GEOMETRY for the bad block list page"};
        EXPECT_EQ(ErrorTexts(), want) << r.bits << " " << r.pageWords << " " << r.spareWords;
        EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
        BadBlockMgr::DATA_MODE_E mode;
        const std::vector<u8*> data = Served(mgr, 63, mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u8* p : data)
            EXPECT_EQ(p != nullptr, r.fits);
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

TEST_F(HccScheme, NoMemoryForThePagesIsReportedAndServesNone)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 8);
    host().SetSetting("Bad block handling type", 0xa6);
    // The allocations of the framework's own Initialize, before the pages.
    BadBlockMgr* counted = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(counted, nullptr);
    const u32 before = host().MemAllocCalls();
    counted->Initialize();
    const u32 base = host().MemAllocCalls() - before - 4;
    counted->DeleteObj();
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    host().FailMemAllocFrom(base + 3);  // the third page
    mgr->Initialize();
    host().FailMemAllocFrom(0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{
                                "553 66 ..\\BBMgr_Skip_HCC_EFFS Not enough memory for the bad block list pages"});
    // The two pages it had are given back: only the framework's lists live.
    EXPECT_EQ(host().LiveAllocations(), base);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
    BadBlockMgr::DATA_MODE_E mode;
    for (u8* d : Served(mgr, 63, mode))
        EXPECT_EQ(d, nullptr);
    // The next Initialize takes them.
    host().ClearRecords();
    mgr->Initialize();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
    for (u8* d : Served(mgr, 63, mode))
        EXPECT_NE(d, nullptr);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Only page 63 of logical block 0 is the scheme's; the others are the
// window's own (the base lookup).
TEST_F(HccScheme, OnlyTheLastPageOfBlockZeroIsTheList)
{
    BadBlockMgr* mgr = Create(0xa6, 8);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {5, 300}, {}, {}}}));
    const std::vector<u8> list = SchemePage(mgr, 0, 63, 1);
    ASSERT_EQ(list.size(), 2u * (1024 + 32));
    EXPECT_EQ(std::vector<u8>(list.begin() + 8, list.begin() + 14), (std::vector<u8>{2, 0, 5, 0, 0x2C, 1}));
    EXPECT_EQ(SchemePage(mgr, 0, 62, 1), std::vector<u8>(1, 0x5A));
    EXPECT_EQ(SchemePage(mgr, 1, 63, 1), std::vector<u8>(1, 0x5A));
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

}  // namespace
