// The aligned buffer pool.
#include <gtest/gtest.h>

#include "support/Fixtures.h"

namespace {

class Pool : public testsupport::HostedTest {
protected:
    static u32 Offset(const void* p) { return static_cast<u32>(static_cast<const u8*>(p) - AlignedBufPoolStart()); }
    static u32 Up(u32 v) { return (v + PS_HEAP_ALIGN - 1) / PS_HEAP_ALIGN * PS_HEAP_ALIGN; }
};

TEST_F(Pool, SizesRoundUpToTheAlignmentAndZeroTakesOneUnit)
{
    void* a = LM_Phapi::AlignedBufGet(0);
    void* b = LM_Phapi::AlignedBufGet(5);
    void* c = LM_Phapi::AlignedBufGet(1);
    EXPECT_EQ(Offset(b) - Offset(a), PS_HEAP_ALIGN);
    EXPECT_EQ(Offset(c) - Offset(b), Up(5));
#if MODULE_TARGET_32BIT
    EXPECT_EQ(Offset(b) - Offset(a), 4u);
    EXPECT_EQ(Offset(c) - Offset(b), 8u);
#endif
    for (void* p : {a, b, c})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % PS_HEAP_ALIGN, 0u);
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(Pool, ThirteenElementsAtMost)
{
    for (int i = 0; i < PS_MAX_ELEMENTS; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr) << i;
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), nullptr);
    ASSERT_EQ(host().Errors().size(), 1u);
    EXPECT_EQ(host().Errors()[0].code, EXC_POOL_EXHAUSTED);
    EXPECT_EQ(host().Errors()[0].line, 136);
    EXPECT_EQ(host().Errors()[0].file, "..\\LM_Phapi");
    EXPECT_EQ(host().Errors()[0].msg, "too many elements allocated");
    EXPECT_EQ(AlignedBufCount(), PS_MAX_ELEMENTS);
}

TEST_F(Pool, RequestBeyondThePoolIsRefusedWithItsSize)
{
    const u32 sizes[] = {PS_HEAP_SIZE + 1, 0xFFFFFFFFu, 0xFFFFFFFCu};
    ASSERT_NE(LM_Phapi::AlignedBufGet(100), nullptr);
    for (u32 size : sizes) {
        host().ClearRecords();
        EXPECT_EQ(LM_Phapi::AlignedBufGet(size), nullptr) << size;
        ASSERT_EQ(host().Errors().size(), 1u);
        EXPECT_EQ(host().Errors()[0].line, 153);
        EXPECT_EQ(host().Errors()[0].msg, "unable to alloc " + std::to_string(static_cast<int>(size)) + " bytes");
        EXPECT_EQ(AlignedBufCount(), 1);
    }
    // What is left fits exactly; one more byte does not.
    void* first = LM_Phapi::AlignedBufGet(0);
    LM_Phapi::AlignedBufFree(first);
    const u32 left = PS_HEAP_SIZE - Offset(first);
    host().ClearRecords();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(left + 1), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(left), nullptr);
    EXPECT_EQ(host().Errors().size(), 1u);
}

TEST_F(Pool, ReleasesInStackOrder)
{
    void* a = LM_Phapi::AlignedBufGet(16);
    void* b = LM_Phapi::AlignedBufGet(16);
    LM_Phapi::AlignedBufFree(b);
    void* c = LM_Phapi::AlignedBufGet(40);
    EXPECT_EQ(c, b);
    EXPECT_EQ(Offset(b) - Offset(a), 16u);
    LM_Phapi::AlignedBufFree(c);
    LM_Phapi::AlignedBufFree(a);
    // Releasing with nothing live changes nothing.
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), a);
}

}  // namespace
