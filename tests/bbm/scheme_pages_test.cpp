// The per-DUT scheme pages: four host pages or none, erased when taken,
// kept by a repeated Take, given back by the owner; field writers that
// write nothing outside the page.
#include <gtest/gtest.h>

#include <vector>

#include "BbmTestSupport.h"
#include "bbm/SchemePages.h"

class SchemePagesTest : public bbmtest::HostTest {};

TEST_F(SchemePagesTest, FourErasedPagesFromTheHostAndBack)
{
    {
        // The inner block ends the owner's life before the last check, which expects its
        // destructor to have returned all four pages.
        SchemePages pages;
        EXPECT_FALSE(pages.Ready());
        EXPECT_EQ(pages[0], nullptr);
        ASSERT_TRUE(pages.Take(&host(), 2112));
        EXPECT_TRUE(pages.Ready());
        EXPECT_EQ(pages.Bytes(), 2112u);
        EXPECT_EQ(host().LiveAllocations(), 4u);
        EXPECT_EQ(host().MemAllocSizes(), (std::vector<u32>{2112, 2112, 2112, 2112}));
        for (u32 d = 0; d < 4; ++d) {
            ASSERT_NE(pages[d], nullptr);
            EXPECT_EQ(std::vector<u8>(pages[d], pages[d] + 2112), std::vector<u8>(2112, 0xFF));
        }
        // There are four DUTs, so index 4 yields null instead of reading past the pointers.
        EXPECT_EQ(pages[4], nullptr);
        // Taken again: the same pages, with what they hold.
        pages[2][7] = 0x12;
        // Both the address and the marked byte are compared, since a repeated Take with the same
        // length must neither allocate nor erase.
        u8* before = pages[2];
        ASSERT_TRUE(pages.Take(&host(), 2112));
        EXPECT_EQ(pages[2], before);
        EXPECT_EQ(pages[2][7], 0x12);
        EXPECT_EQ(host().MemAllocCalls(), 4u);
        // Another length: new pages.
        ASSERT_TRUE(pages.Take(&host(), 528));
        EXPECT_EQ(pages.Bytes(), 528u);
        // Still four, so the 2112-byte pages went back when the 528-byte ones were taken.
        EXPECT_EQ(host().LiveAllocations(), 4u);
        EXPECT_EQ(pages.Erase(2)[7], 0xFF);
    }
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(SchemePagesTest, AllFourOrNone)
{
    // Refusing the first, second or last request leaves 0, 1 or 3 pages already taken, which Take
    // must give back.
    for (u32 refused : {1u, 2u, 4u}) {
        host().ClearRecords();
        SchemePages pages;
        host().FailMemAllocFrom(refused);
        EXPECT_FALSE(pages.Take(&host(), 64)) << refused;
        // Requests succeed again from here, so the Take at the end of the pass shows that the same
        // object recovers after a failure.
        host().FailMemAllocFrom(0);
        EXPECT_FALSE(pages.Ready());
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(pages[d], nullptr);
        EXPECT_EQ(pages.Erase(1), nullptr);
        EXPECT_FALSE(pages.PutByte(1, 0, 0));
        EXPECT_EQ(host().LiveAllocations(), 0u);
        EXPECT_TRUE(pages.Take(&host(), 64));
    }
    SchemePages none;
    EXPECT_FALSE(none.Take(nullptr, 64));
    EXPECT_FALSE(none.Take(&host(), 0));
}

TEST_F(SchemePagesTest, FieldsInsideThePageOnly)
{
    SchemePages pages;
    ASSERT_TRUE(pages.Take(&host(), 16));
    EXPECT_TRUE(pages.PutLe16(1, 0, 0x1234));
    EXPECT_TRUE(pages.PutLe32(1, 2, 0x89ABCDEFu));
    EXPECT_TRUE(pages.PutBe32(1, 6, 0x89ABCDEFu));
    EXPECT_TRUE(pages.PutBytes(1, 10, "xyz", 3));
    EXPECT_TRUE(pages.PutByte(1, 15, 0x01));
    // Overlaps two earlier writes: the 'z' at 12 becomes 0x01 and the 0x01 at 15 becomes 0x04, as
    // the expected bytes show.
    EXPECT_TRUE(pages.PutLe32(1, 12, 0x04030201u));
    // Past the end, straddling it, or a wrapping offset: nothing written.
    EXPECT_FALSE(pages.PutByte(1, 16, 0));
    EXPECT_FALSE(pages.PutLe16(1, 15, 0));
    EXPECT_FALSE(pages.PutLe32(1, 13, 0));
    // In 32 bits 0xFFFFFFFE + 4 wraps to 2, which a plain comparison of the end with the page
    // length would accept.
    EXPECT_FALSE(pages.PutBe32(1, 0xFFFFFFFEu, 0));
    // 8 + 9 = 17 is one byte too long, and not even the bytes that would fit may be written.
    EXPECT_FALSE(pages.PutBytes(1, 8, "123456789", 9));
    EXPECT_FALSE(pages.PutByte(4, 0, 0));
    const std::vector<u8> want = {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x89, 0xAB,
                                  0xCD, 0xEF, 'x',  'y',  0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(std::vector<u8>(pages[1], pages[1] + 16), want);
    EXPECT_EQ(std::vector<u8>(pages[0], pages[0] + 16), std::vector<u8>(16, 0xFF));
}
