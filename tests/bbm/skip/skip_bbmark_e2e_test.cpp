// "Skip with Specail Bad Block Mark" (0x3c) end to end on the scheme rig:
// where the engine finds factory marks on the devices and which spare words
// an image must leave erased, with the mark at spare words 0, 5 and "Bad
// Block Marker Offset", any one of which erased meaning good, in the bits
// "Bad Block Mark Masks" chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/skip/ImageMarkCheck.h"
#include "support/SchemeRig.h"

namespace skip_bbmark_e2e_test {

const u32 kBlocks = 12;

// A value written at some spare words of a block's factory-mark pages.
struct Mark {
    int dut;
    u32 block;
    std::vector<u32> words;
    u16 value;
};

struct MarkRow {
    const char* name;
    int masks;  // "Bad Block Mark Masks"; -1: absent
    std::vector<Mark> marks;
    rig::DutBlocks bad;  // what the engine must find, worked out by hand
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

rig::Job MarkJob()
{
    rig::Job job;
    job.scheme = 0x3c;
    job.settings = {{"Bad Block Marker Offset", 10}};
    job.image = rig::Image(kBlocks);
    job.sessions = {{rig::Program}};
    return job;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SkipBBMarkEndToEnd : public ::testing::TestWithParam<MarkRow> {};

// The engine finds exactly the blocks the rule marks, and the image goes to
// the k-th good block of each DUT around them; a block marked at only some
// of the three positions is good and is written (over its marks).
TEST_P(SkipBBMarkEndToEnd, FindsTheMarksByTheRuleAndSkipsThem)
{
    const MarkRow& row = GetParam();
    rig::Job job = MarkJob();
    if (row.masks >= 0)
        job.settings["Bad Block Mark Masks"] = static_cast<u32>(row.masks);
    for (const Mark& m : row.marks)
        for (u32 p : sim::NandConfig::H8KES0UU0MER().factoryMarkPages)
            for (u32 w : m.words)
                job.marks[m.dut].push_back({m.block, p, 1024 + w, m.value});
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(Has(out.At(rig::PowerUp).log, rig::BadBlockLine(d, row.bad[d]))) << "DUT " << d;
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_EQ(out.Result(rig::IDCheck), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < kBlocks; ++l)
                want.Holds(d, rig::KthGood(row.bad[d], l), l);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, SkipBBMarkEndToEnd, ::testing::ValuesIn(MarkRows()),
                         [](const ::testing::TestParamInfo<MarkRow>& info) { return std::string(info.param.name); });

// The image side of the same rule: a page whose spare words 0, 5 and 10 are
// all written carries a mark and raises an error; one of them left erased is
// enough (block 5 writes words 0 and 10 but leaves word 5 erased). The
// engine goes on and programs the image as it is.
TEST(SkipBBMarkImageCheck, ImageSpareMustLeaveOneOfTheThreeErased)
{
    rig::Job job = MarkJob();
    for (u32 w : {0u, 5u, 10u})
        job.image.Set(2, rig::kEveryPage, 1024 + w, 0x0000);
    for (u32 w : {0u, 10u})
        job.image.Set(5, rig::kEveryPage, 1024 + w, 0x0000);
    // Found by the scheme rig and reported, not mended yet: the streaming
    // path programs the image without checking its mark pages (no error).
    job.differs = {{rig::Path::Streaming, "the streaming path does not check the image's mark pages"}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        skiptest::ExpectImageMarkErrors(out, want, 2, kBlocks);
    });
}

}  // namespace skip_bbmark_e2e_test
