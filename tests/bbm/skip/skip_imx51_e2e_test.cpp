// Scheme 0xc5 "Skip_iMX51_2Kpage" end to end on the scheme rig: the scheme
// chosen by its id, partitions given as byte addresses, four DUTs with their
// own bad blocks, program and verify over the whole device on every path.
// Each DUT must hold the partitions' data at its k-th good blocks, in page 0
// of its highest good block the main table and one good block below the
// mirror (pages the test builds with its own two-bit table and the
// bit-serial BCH reference), the image in the other pages of those blocks,
// and nothing anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/skip/Imx51TestSupport.h"
#include "support/SchemeRig.h"

namespace {

// A partition in blocks: first .. last, `data` blocks of image.
struct Range {
    u32 first, last, data;
};

std::vector<imx51test::Part> Parts(const std::vector<Range>& ranges)
{
    std::vector<imx51test::Part> parts;
    for (const Range& r : ranges)
        parts.push_back(imx51test::Blocks(r.first, r.last, r.data));
    return parts;
}

rig::Job Imx51Job(const std::vector<Range>& ranges, const rig::DutBlocks& bad, u32 imageBlocks)
{
    rig::Job job;
    job.scheme = imx51test::kScheme;
    job.settings = imx51test::Settings(Parts(ranges));
    job.image = rig::Image(imageBlocks);
    job.bad = bad;
    return job;
}

// The window over the whole device: the table blocks are its last two.
void WholeDevice(rig::Job& job) { job.count = job.Geometry().blocks; }

// Physical block `block` of the DUT holds image block `logical`; past the
// image file, erased pages (which the engine may program as they are).
void HoldsImage(const rig::Job& job, rig::Expect& want, int d, u32 block, u32 logical, u32 fromPage = 0)
{
    const sim::NandGeometry g = job.Geometry();
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
    for (u32 p = fromPage; p < g.pagesPerBlock; ++p) {
        if (logical < job.image.Blocks())
            want.HoldsPage(d, block, p, logical, p);
        else
            want.Page(d, block, p, std::vector<u8>(pageBytes, 0xFF));
    }
}

// What every DUT not in `failed` holds: the data blocks of the partitions,
// and the blocks before and between them (the host selects every block), at
// its k-th good blocks; the two table blocks at its top.
void ExpectLayout(const rig::Job& job, const std::vector<Range>& ranges, u8 failed, rig::Expect& want)
{
    const sim::NandGeometry g = job.Geometry();
    const u32 N = g.blocks;
    const u32 pageBytes = g.PageWords() * (g.busWidth / 8);
    for (int d = 0; d < 4; ++d) {
        if ((failed >> d) & 1)
            continue;
        const std::vector<u32>& bad = job.bad[d];
        u32 from = 0;  // the first block after the partition before
        for (const Range& r : ranges) {
            for (u32 l = from; l < r.first + r.data; ++l)
                HoldsImage(job, want, d, rig::KthGood(bad, l), l);
            from = r.last + 1;
        }
        const u32 top = rig::KthGoodDown(bad, 0, N - 1);
        const u32 below = rig::KthGoodDown(bad, 1, N - 1);
        want.Page(d, top, 0, imx51test::TablePage(true, bad, pageBytes));
        want.Page(d, below, 0, imx51test::TablePage(false, bad, pageBytes));
        HoldsImage(job, want, d, top, N - 1, 1);
        HoldsImage(job, want, d, below, N - 2, 1);
    }
}

// The host's program list after the job: the partitions' data blocks and
// the two table blocks (the host selects every block and the partitions
// leave no gap), set with one commit per load of the module.
void ExpectSelection(const rig::Outcome& out, const std::vector<Range>& ranges, u32 loads)
{
    sim::Host& h = out.programmer().host();
    const u32 N = out.job().Geometry().blocks;
    std::vector<u32> want, got;
    for (const Range& r : ranges)
        for (u32 b = r.first; b < r.first + r.data; ++b)
            want.push_back(b);
    want.push_back(N - 2);
    want.push_back(N - 1);
    for (u32 b = 0; b < N; ++b)
        if (h.BlockSelectGet(1, b))
            got.push_back(b);
    EXPECT_EQ(got, want);
    EXPECT_EQ(h.Commits(), loads);
}

bool Logged(const rig::Outcome& out, const std::string& line)
{
    const std::vector<std::string> log = out.Log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// This device (4096 blocks, 80 bad at most): two partitions, blocks 0-31
// with 10 data blocks and 32-63 with 2 from a Length that rounds up; a DUT
// without bad blocks, one with 3, 4 and 40, one with 2047 (the table's last
// block), and one with 4095, which the table cannot show: that DUT fails at
// power-up and gets nothing.
TEST(Imx51E2E, ThisDeviceTwoPartitionsFourDuts)
{
    const std::vector<Range> ranges = {{0, 31, 10}, {32, 63, 2}};
    rig::Job job = Imx51Job(ranges, {{{}, {3, 4, 40}, {2047}, {4095}}}, 64);
    job.settings["SMP Partition 2 Length"] = imx51test::kBlockBytes + 1;
    WholeDevice(job);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].dutMask, 0x8);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
        EXPECT_TRUE(out.At(rig::PowerDown).reports.empty()) << "the power-down found a new bad block";
        EXPECT_TRUE(Logged(out, "Bad block 4095 on Skt1 is past the blocks the bad block table shows (0 to 2047)"));
        ExpectSelection(out, ranges, 1);
        ExpectLayout(job, ranges, 0x8, want);
    });
}

// The smaller test device (256 blocks, 8 bad at most), the whole image:
// tables at the top good blocks wherever the bad blocks put them.
TEST(Imx51E2E, SmallDeviceTablePlacement)
{
    const rig::DutBlocks bad = {{{}, {5, 6}, {255}, {254, 255}}};
    const std::vector<Range> ranges = {{0, 31, 10}, {32, 63, 2}};
    rig::Job job = Imx51Job(ranges, bad, 256);
    job.device = rig::SmallDevice();
    WholeDevice(job);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        ExpectSelection(out, ranges, 1);
        ExpectLayout(job, ranges, 0, want);
    });
}

// The host answers stop to the failure of the DUT whose bad block the table
// cannot show: the power-up ends with the engine's error and nothing is
// programmed.
TEST(Imx51E2E, AStopAnswerToABadBlockPastTheTableEndsThePowerUp)
{
    rig::Job job = Imx51Job({{0, 31, 10}}, {{{}, {}, {3000}, {}}}, 10);
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].dutMask, 0x4);
        bool gaveUp = false;
        for (const sim::RaisedError& e : out.At(rig::PowerUp).errors)
            gaveUp = gaveUp || (e.code == EXC_ALG_ERROR && e.line == 4107 && e.file == "..\\stdnand");
        EXPECT_TRUE(gaveUp);
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}

// A second load on the same devices: the same tables again, so a verify of
// what the first wrote passes, and neither power-down finds a new bad block.
TEST(Imx51E2E, SmallDeviceVerifiedByASecondLoad)
{
    const std::vector<Range> ranges = {{0, 99, 60}, {120, 200, 40}};
    rig::Job job = Imx51Job(ranges, {{{7}, {}, {100, 130, 253}, {1, 2, 3, 250}}}, 256);
    job.device = rig::SmallDevice();
    job.sessions = {{rig::Program, rig::Verify}, {rig::Verify}};
    WholeDevice(job);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        ExpectLayout(job, ranges, 0, want);
    });
}

// A DUT with 7 bad blocks (one less than the maximum) and data up to the
// last block the skip places: its data would reach its table block; it
// fails at power-up and the others are programmed.
TEST(Imx51E2E, SmallDeviceDataReachingTheTablesFailsThatDut)
{
    const std::vector<Range> ranges = {{0, 247, 248}};
    rig::Job job = Imx51Job(ranges, {{{}, rig::Blocks(10, 17), {}, {200}}}, 256);
    job.device = rig::SmallDevice();
    WholeDevice(job);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].dutMask, 0x2);
        EXPECT_TRUE(Logged(out, "Logical blocks 247 and 254 share block 254 on Skt3"));
        ExpectLayout(job, ranges, 0x2, want);
    });
}

// Refused settings: an error through the host and nothing programmed
// wrongly.
TEST(Imx51E2E, SmallDeviceWithoutPartition2LengthWritesPartition1AndTheTables)
{
    const std::vector<Range> ranges = {{0, 31, 10}, {32, 63, 2}};
    rig::Job job = Imx51Job(ranges, {{{}, {5, 6}, {}, {}}}, 256);
    job.settings.erase("SMP Partition 2 Length");
    job.device = rig::SmallDevice();
    WholeDevice(job);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Errors(), std::vector<std::string>{std::string("553 447 ") + imx51test::kFile +
                                                          ": Missing parameter: SMP Partition 2 Length"});
        ExpectLayout(job, {ranges[0]}, 0, want);
    });
}

TEST(Imx51E2E, SmallDeviceMainAreaOf512BytesProgramsNothing)
{
    rig::Job job = Imx51Job({}, {{{}, {5}, {}, {}}}, 16);
    testsupport::DeviceShape s = rig::SmallDevice();
    s.mainWords = 256;  // 512 bytes on the 16-bit bus
    s.spareWords = 8;
    job.device = s;
    job.settings = imx51test::Settings({{0, 64 * 512 * 8 - 1, 64 * 512 * 4}});
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.Errors(), std::vector<std::string>{std::string("40 475 ") + imx51test::kFile});
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
    });
}

}  // namespace
