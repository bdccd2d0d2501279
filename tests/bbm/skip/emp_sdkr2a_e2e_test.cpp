// "EMP File System for SDKR2A" (0x92) end to end on the scheme rig: the
// image at the k-th good block of each DUT, the factory-mark scan and the
// image check with the mark at the low-order byte of spare words 0, 1 and 5
// (any one of them erased means good), and the DUTs whose MBBS block
// (block 0) or IFBS block (block 1) is bad failed at power-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/skip/ImageMarkCheck.h"
#include "support/SchemeRig.h"

namespace emp_sdkr2a_e2e_test {

const u32 kBlocks = 10;
const u32 kSpare = 1024;  // first spare word of a page on this device

rig::Job EmpJob()
{
    rig::Job job;
    job.scheme = 0x92;
    job.image = rig::Image(kBlocks);
    // A listed bad block carries the mark at all three places.
    job.badForm = sim::FactoryBadForm::MarkPages;
    job.sessions = {{rig::Program, rig::Verify}};
    return job;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The scheme's own lines and the base's block-0 line at power-up.
std::vector<std::string> CheckLines(const rig::StageRun& up)
{
    std::vector<std::string> lines;
    for (const std::string& l : up.log)
        if (l.find("MBBS") != std::string::npos || l.find("IFBS") != std::string::npos ||
            l.rfind("Block 0 is bad", 0) == 0)
            lines.push_back(l);
    return lines;
}

struct DeviceSet {
    const char* name;
    rig::DutBlocks bad;
    u8 failed;                       // DUTs the power-up fails
    std::vector<std::string> lines;  // in the order posted
    std::vector<u16> reportData;     // data of each socket-fail report, in order
};

std::vector<DeviceSet> Sets()
{
    return {
        {"NoneOnBlocks0And1", {{{}, {3, 4}, {7, 9}, {2}}}, 0x0, {}, {}},
        // DUT 2 with bad 1 and 7: one IFBS line naming DUT 3, mask 0x04.
        {"Ifbs", {{{5}, {}, {1, 7}, {8}}}, 0x4, {"\tIFBS block of DUT3\tis bad\n"}, {0}},
        // Block 0: the base line (data 1) first, then the scheme's own (data 0).
        {"MbbsAndBoth",
         {{{0, 6}, {}, {}, {0, 1}}},
         0x9,
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt1", "\tMBBS block of DUT1\tis bad\n",
          "\tMBBS block of DUT4\tis bad\n", "\tIFBS block of DUT4\tis bad\n"},
         {1, 1, 0, 0, 0}},
    };
}

void PrintTo(const DeviceSet& set, std::ostream* os) { *os << set.name; }

class EmpEndToEnd : public ::testing::TestWithParam<DeviceSet> {};

INSTANTIATE_TEST_SUITE_P(Sets, EmpEndToEnd, ::testing::ValuesIn(Sets()),
                         [](const ::testing::TestParamInfo<DeviceSet>& info) { return std::string(info.param.name); });

// Program and verify on four DUTs with their own bad blocks: each DUT the
// power-up leaves holds logical block l at its l-th good block; a failed DUT
// is left as the factory made it.
TEST_P(EmpEndToEnd, ImageOnGoodBlocksAndDutsWithBadMbbsOrIfbsFailed)
{
    const DeviceSet& set = GetParam();
    rig::Job job = EmpJob();
    job.bad = set.bad;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(CheckLines(out.At(rig::PowerUp)), set.lines);
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), set.reportData.size());
        u8 failed = 0;
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].op, AlgorithmTypes::READ);
            EXPECT_EQ(reports[i].address, 0u);
            EXPECT_EQ(reports[i].data, set.reportData[i]) << "report " << i;
            EXPECT_EQ(__builtin_popcount(reports[i].dutMask), 1);
            failed |= reports[i].dutMask;
        }
        EXPECT_EQ(failed, set.failed);
        for (int d = 0; d < 4; ++d) {
            EXPECT_TRUE(Has(out.At(rig::PowerUp).log, rig::BadBlockLine(d, set.bad[d]))) << "DUT " << d;
            if ((set.failed >> d) & 1)
                continue;
            for (u32 l = 0; l < kBlocks; ++l)
                want.Holds(d, rig::KthGood(set.bad[d], l), l);
        }
    });
}

// A second load of the module on the same devices reads their bad blocks
// again: after an erase the image goes to the same good blocks.
TEST(EmpSecondSession, ReadsTheBadBlocksAgainAndReprograms)
{
    rig::Job job = EmpJob();
    job.bad = {{{2}, {4, 5}, {}, {9}}};
    job.sessions = {{rig::Program}, {rig::Erase, rig::Program, rig::Verify}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < kBlocks; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
    });
}

struct Mark {
    int dut;
    u32 block;
    std::vector<u32> words;
    u16 value;
};

// The factory-mark scan with the scheme's pattern: a block is bad only when
// the low-order byte of spare words 0, 1 and 5 all differ from 0xFF. A mark
// at one or two of them, or in the high-order bytes, leaves a good block,
// which is written (over its marks).
TEST(EmpMarkScan, BadOnlyWhenAllThreeLowBytesAreWritten)
{
    const std::vector<Mark> marks = {
        {0, 3, {0, 1, 5}, 0xFF00},  // bad
        {0, 6, {0, 1}, 0x0000},     // good: word 5 erased
        {1, 2, {5}, 0x0000},        // good
        {1, 4, {0, 1, 5}, 0x00FF},  // good: the high-order bytes only
        {2, 8, {0, 1, 5}, 0xFFFE},  // bad
        {3, 7, {1, 5}, 0x0000},     // good: word 0 erased
    };
    const rig::DutBlocks bad = {{{3}, {}, {8}, {}}};
    rig::Job job = EmpJob();
    job.sessions = {{rig::Program}};
    for (const Mark& m : marks)
        for (u32 p : sim::NandConfig::H8KES0UU0MER().factoryMarkPages)
            for (u32 w : m.words)
                job.marks[m.dut].push_back({m.block, p, kSpare + w, m.value});
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d) {
            EXPECT_TRUE(Has(out.At(rig::PowerUp).log, rig::BadBlockLine(d, bad[d]))) << "DUT " << d;
            for (u32 l = 0; l < kBlocks; ++l)
                want.Holds(d, rig::KthGood(bad[d], l), l);
        }
    });
}

// The image side: a page whose spare words 0, 1 and 5 all have their
// low-order byte written carries a mark and raises the engine's error; one
// of them erased (block 5), or only the high-order bytes written (block 7),
// is no mark. The engine goes on and programs the image as it is.
TEST(EmpImageCheck, ImageSpareMustLeaveOneOfTheThreeLowBytesErased)
{
    rig::Job job = EmpJob();
    job.sessions = {{rig::Program}};
    for (u32 w : {0u, 1u, 5u})
        job.image.Set(2, rig::kEveryPage, kSpare + w, 0xFF00);
    for (u32 w : {0u, 1u})
        job.image.Set(5, rig::kEveryPage, kSpare + w, 0x0000);
    for (u32 w : {0u, 1u, 5u})
        job.image.Set(7, rig::kEveryPage, kSpare + w, 0x00FF);
    // As for the other schemes with a pattern: the streaming path programs
    // the image without checking its mark pages.
    job.differs = {{rig::Path::Streaming, "the streaming path does not check the image's mark pages"}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        skiptest::ExpectImageMarkErrors(out, want, 2, kBlocks);
    });
}

// The host answers "stop" to the IFBS report: the power-up fails and
// nothing is programmed.
TEST(EmpStop, StopToTheIfbsReportEndsTheJob)
{
    rig::Job job = EmpJob();
    job.bad = {{{}, {1}, {}, {}}};
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "\tIFBS block of DUT2\tis bad\n"));
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x2);
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
        EXPECT_EQ(out.At(rig::PowerUp).errors.size(), 1u);
    });
}

}  // namespace emp_sdkr2a_e2e_test
