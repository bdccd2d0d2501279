// "Skip with Specail Bad Block Mark" (0x3c) end to end: where the engine
// finds factory marks on the devices and which spare words an image must
// leave erased, with the mark at spare words 0, 5 and "Bad Block Marker
// Offset", any one of which erased meaning good, in the bits "Bad Block
// Mark Masks" chooses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "support/EngineFixture.h"

namespace skip_bbmark_e2e_test {

using skiptest::DutBadBlocks;
using skiptest::KthGoodBlock;

const u32 kPageWords = 1024 + 32;
const u32 kPageBytes = 2 * kPageWords;
const u32 kPages = 64;
const u32 kBlocks = 12;

// Word i of page p of image block b; spare words 0-15 erased unless a test
// says otherwise.
u16 Word(u32 b, u32 p, u32 i)
{
    if (i == 0)
        return static_cast<u16>(b);
    if (i == 1)
        return static_cast<u16>(p);
    if (i >= 1024 && i < 1024 + 16)
        return 0xFFFF;
    return static_cast<u16>((b * 0x301u) ^ (p << 5) ^ (i * 0x2Du) ^ 0x1E00u);
}

std::vector<u8> Image()
{
    std::vector<u8> img(static_cast<size_t>(kBlocks) * kPages * kPageBytes);
    size_t k = 0;
    for (u32 b = 0; b < kBlocks; ++b)
        for (u32 p = 0; p < kPages; ++p)
            for (u32 i = 0; i < kPageWords; ++i) {
                const u16 w = Word(b, p, i);
                img[k++] = static_cast<u8>(w >> 8);
                img[k++] = static_cast<u8>(w);
            }
    return img;
}

// Sets spare word `word` of every page of image block b.
void SetImageSpare(std::vector<u8>& img, u32 b, u32 word, u16 value)
{
    for (u32 p = 0; p < kPages; ++p) {
        const size_t at = (static_cast<size_t>(b) * kPages + p) * kPageBytes + 2 * (1024 + word);
        img[at] = static_cast<u8>(value >> 8);
        img[at + 1] = static_cast<u8>(value);
    }
}

ImagePageInfo Window(std::vector<u8>& data)
{
    ImagePageInfo info{};
    info.beg_data_p = data.data();
    info.end_data_p = data.data() + data.size() - 1;
    info.first_blk = 0;
    info.num_blks = kBlocks;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    return info;
}

// A value written at some spare words of a block's factory-mark pages.
struct Mark {
    u32 dut, block;
    std::vector<u32> words;
    u16 value;
};

struct MarkRow {
    const char* name;
    int masks;  // "Bad Block Mark Masks"; -1: absent
    std::vector<Mark> marks;
    DutBadBlocks bad;  // what the engine must find, worked out by hand
};

// Offset 10 throughout. Whole word (masks absent or 0): a block is bad only
// when words 0, 5 and 10 all differ from 0xFFFF. Masks 2: only the
// high-order byte of each counts; masks 1: only the low-order byte.
std::vector<MarkRow> MarkRows()
{
    return {
        {"WholeWord",
         -1,
         {{0, 3, {0, 5, 10}, 0x0000},
          {0, 6, {0, 5}, 0x0000},
          {1, 2, {10}, 0x0000},
          {1, 7, {0, 5, 10}, 0x1234},
          {2, 1, {0, 5, 10}, 0xFFFE},
          {3, 9, {5, 10}, 0x0000}},
         {std::vector<u32>{3}, std::vector<u32>{7}, std::vector<u32>{1}, std::vector<u32>{}}},
        {"HighByte",
         2,
         {{0, 4, {0, 5, 10}, 0x00FF},
          {1, 4, {0, 5, 10}, 0xFF00},
          {2, 5, {0, 5, 10}, 0x7FFF},
          {3, 8, {0, 5}, 0x00FF},
          {3, 8, {10}, 0xFF00}},
         {std::vector<u32>{4}, std::vector<u32>{}, std::vector<u32>{5}, std::vector<u32>{}}},
        {"LowByte",
         1,
         {{0, 4, {0, 5, 10}, 0xFF00}, {1, 4, {0, 5, 10}, 0x00FF}, {2, 2, {0, 5, 10}, 0xFFFE}},
         {std::vector<u32>{4}, std::vector<u32>{}, std::vector<u32>{2}, std::vector<u32>{}}},
    };
}

void PrintTo(const MarkRow& row, std::ostream* os) { *os << row.name; }

class SkipBBMarkEndToEnd : public testsupport::EngineTest, public ::testing::WithParamInterface<MarkRow> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host().SetSetting("Bad block handling type", 0x3c);
        host().SetSetting("Bad Block Marker Offset", 10);
        host().SetDropFailedSockets(true);
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(SOCKET_STATE_ON, s);
    }

    bool NotBuilt(const char* op)
    {
        return testsupport::DebugHas(std::string("StdNand::") + op + ": not built yet\n");
    }
};

// The engine finds exactly the blocks the rule marks, and the image goes to
// the k-th good block of each DUT around them; a block marked at only some
// of the three positions is good and is written.
TEST_P(SkipBBMarkEndToEnd, FindsTheMarksByTheRuleAndSkipsThem)
{
    const MarkRow& row = GetParam();
    if (row.masks >= 0)
        host().SetSetting("Bad Block Mark Masks", static_cast<u32>(row.masks));
    for (const Mark& m : row.marks) {
        sim::NandDevice& dev = prog.nand(static_cast<int>(m.dut));
        for (u32 p : dev.Config().factoryMarkPages)
            for (u32 w : m.words)
                dev.AddFactoryMark(m.block, p, 1024 + w, m.value);
    }
    std::vector<u8> image = Image();
    host().SetImage(image);

    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(host().Errors().empty());
    n->PowerUp();
    for (u32 d = 0; d < 4; ++d)
        EXPECT_TRUE(Posted(skiptest::BadBlockText(d, row.bad[d]))) << "DUT " << d;
    EXPECT_TRUE(host().FailReports().empty());
    ASSERT_TRUE(n->IDCheck());

    ImagePageInfo info = Window(image);
    const u32 r = n->Program(info);
    if (NotBuilt("Program"))
        GTEST_SKIP() << "the program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().Errors().empty());
    for (u32 d = 0; d < 4; ++d) {
        const sim::NandDevice& dev = prog.nand(static_cast<int>(d));
        for (u32 l = 0; l < kBlocks; ++l) {
            const u32 phys = static_cast<u32>(KthGoodBlock(row.bad[d], l, 0));
            for (u32 p = 0; p < kPages; ++p) {
                std::vector<u16> want(kPageWords);
                for (u32 i = 0; i < kPageWords; ++i)
                    want[i] = Word(l, p, i);
                ASSERT_EQ(dev.PageCells(phys, p), want) << "DUT " << d << " logical " << l << " page " << p;
            }
        }
        for (u32 b : row.bad[d])
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_FALSE(dev.IsProgrammed(b, p)) << "bad block " << b << " programmed on DUT " << d;
        EXPECT_EQ(dev.ProgrammedPages(), static_cast<size_t>(kBlocks) * kPages) << "DUT " << d;
    }
    n->PowerDown();
}

INSTANTIATE_TEST_SUITE_P(Rows, SkipBBMarkEndToEnd, ::testing::ValuesIn(MarkRows()),
                         [](const ::testing::TestParamInfo<MarkRow>& info) { return std::string(info.param.name); });

class SkipBBMarkImageCheck : public SkipBBMarkEndToEnd {};

// The image side of the same rule: a page whose spare words 0, 5 and 10 are
// all written carries a mark and is refused; one of them left erased is
// enough (block 5 writes words 0 and 10 but leaves word 5 erased).
TEST_F(SkipBBMarkImageCheck, ImageSpareMustLeaveOneOfTheThreeErased)
{
    std::vector<u8> image = Image();
    for (u32 w : {0u, 5u, 10u})
        SetImageSpare(image, 2, w, 0x0000);
    for (u32 w : {0u, 10u})
        SetImageSpare(image, 5, w, 0x0000);
    host().SetImage(image);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    n->PowerUp();
    ASSERT_TRUE(n->IDCheck());
    host().ClearRecords();
    ImagePageInfo info = Window(image);
    n->Program(info);
    if (NotBuilt("Program"))
        GTEST_SKIP() << "the program path is not built yet";
    ASSERT_FALSE(host().Errors().empty());
    for (const sim::RaisedError& e : host().Errors()) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 2110u);
        EXPECT_EQ(e.file, "..\\stdnand");
        EXPECT_EQ(e.msg.rfind("Datafile has invalid bad block mark: blk=2, page=", 0), 0u) << e.msg;
    }
}

}  // namespace skip_bbmark_e2e_test
