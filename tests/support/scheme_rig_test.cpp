// The scheme rig's own checks fail where they must: a block in the wrong
// place, a page programmed where nothing is expected, a page programmed
// twice, a path that leaves
// other devices than the software path, and a mark of a known difference
// that no longer differs.
#include <gtest/gtest-spi.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "sim/FpgaMap.h"
#include "sim/Programmer.h"
#include "support/SchemeRig.h"

namespace scheme_rig_test {

// Whether running `fn` fails with a message that contains `text`; the
// failures are caught, not reported.
template <typename Fn>
::testing::AssertionResult FailsWith(Fn fn, const std::string& text)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        fn();
    }
    std::string seen;
    for (int i = 0; i < results.size(); ++i) {
        const std::string m = results.GetTestPartResult(i).message();
        if (m.find(text) != std::string::npos)
            return ::testing::AssertionSuccess();
        seen += "\n  " + m;
    }
    return ::testing::AssertionFailure() << "no failure says \"" << text << "\"; the failures:" << seen;
}

// "Skip Bad Blocks", two image blocks, block 1 bad on DUT 1.
rig::Job SmallJob()
{
    rig::Job job;
    job.image = rig::Image(2);
    job.bad[1] = {1};
    job.sessions = {{rig::Program}};
    return job;
}

// The expectation of the small job: logical block l at the l-th good block.
void Skipped(const rig::Job& job, rig::Expect& want)
{
    for (int d = 0; d < 4; ++d)
        for (u32 l = 0; l < 2; ++l)
            want.Holds(d, rig::KthGood(job.bad[d], l), l);
}

// The row of the rig's usage note, as it stands there.
TEST(SkipBadBlocks, EachDutHoldsTheImageAtItsGoodBlocks)
{
    rig::Job job;
    job.scheme = 0x1;                                   // "Bad block handling type"
    job.settings = {{"Bad Block Marker Offset", 10}};   // numbers; job.texts for strings
    job.image = rig::Image(8);                          // image blocks 0-7, each page naming its block
    job.bad = {{{}, {3, 4, 9}, {7, 4095}, rig::Blocks(4016, 4096)}};  // DUT 0-3 (socket 4-1)
    job.sessions = {{rig::Program, rig::Verify}};       // after power-up and ID check
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 8; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);   // physical block, image block
    });
}

TEST(SchemeRig, RightExpectationPasses)
{
    const rig::Job job = SmallJob();
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        Skipped(job, want);
    });
}

TEST(SchemeRig, BlockInTheWrongPlaceFails)
{
    const rig::Job job = SmallJob();
    auto unskipped = [&](const rig::Outcome&, rig::Expect& want) {
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 2; ++l)
                want.Holds(d, l, l);
    };
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, unskipped); },
                          "DUT 1 (socket 3) block 2 page 0 is programmed, where nothing is expected (words 0-1 read "
                          "0x0001 0x0000)"));
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, unskipped); },
                          "DUT 1 (socket 3) block 1 page 0 word 0 is 0xFFFF, expected 0x0001 of image block 1 page 0"));
}

TEST(SchemeRig, PageNotExpectedFails)
{
    const rig::Job job = SmallJob();
    auto lastPageLeftOut = [&](const rig::Outcome&, rig::Expect& want) {
        for (int d = 0; d < 4; ++d) {
            want.Holds(d, rig::KthGood(job.bad[d], 0), 0);
            for (u32 p = 0; p < 63; ++p)
                want.HoldsPage(d, rig::KthGood(job.bad[d], 1), p, 1, p);
        }
    };
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, lastPageLeftOut); },
                          "DUT 3 (socket 1) block 1 page 63 is programmed, where nothing is expected"));
}

// The same job on devices of other shapes: the smaller test device and an
// 8-bit one with 2048-word pages; bad blocks at both ends.
TEST(SchemeRig, OtherDevicesOnEachPath)
{
    testsupport::DeviceShape eightBit = rig::SmallDevice();
    eightBit.busWidth = 8;
    eightBit.mainWords = 2048;
    eightBit.spareWords = 64;
    for (const testsupport::DeviceShape& shape : {rig::SmallDevice(), eightBit}) {
        SCOPED_TRACE(shape.busWidth);
        rig::Job job;
        job.device = shape;
        job.image = rig::Image(6);
        job.bad = {{{}, {1, 2}, {5, 255}, {254, 255}}};
        job.sessions = {{rig::Program, rig::Verify, rig::Read}};
        const std::vector<u8> image = *job.image.File(job.Geometry());
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(image.size(), 6u * 64 * (shape.mainWords + shape.spareWords) * shape.busWidth / 8);
            for (int d = 0; d < 4; ++d) {
                for (u32 l = 0; l < 6; ++l)
                    want.Holds(d, rig::KthGood(job.bad[d], l), l);
                out.ExpectReadBack(d, image);
            }
        });
    }
}

// Image blocks past the file: "Skip Bad Blocks" programs and verifies
// blocks 3000-3002 of a two-block file through the host's window as big as
// the device, on every path; the pages there are the image's pattern, and a
// block in the wrong place shows.
TEST(SchemeRig, ImageBlocksPastTheFile)
{
    rig::Job job;
    job.image = rig::Image(2).PastTheFile(3000, 3003).Set(3001, 5, 7, 0x1234);
    job.first = 3000;
    job.count = 3;
    job.bad = {{{}, {10}, {3001}, {}}};
    EXPECT_TRUE(job.image.Holds(3002));
    EXPECT_FALSE(job.image.Holds(3003));
    EXPECT_FALSE(job.image.Holds(2));
    const sim::NandGeometry g = job.Geometry();
    std::vector<u8> block(g.BlockBytes());
    job.image.Fill(block.data(), 3001, 3002, g);
    const size_t pageBytes = g.PageWords() * 2u;
    EXPECT_EQ(block[5 * pageBytes + 14], 0x12);
    EXPECT_EQ(block[5 * pageBytes + 15], 0x34);
    EXPECT_EQ(block[5 * pageBytes + 0] << 8 | block[5 * pageBytes + 1], 3001);
    auto at = [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        for (int d = 0; d < 4; ++d)
            for (u32 l = 3000; l < 3003; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
    };
    rig::ForEachPath(job, at);
    EXPECT_TRUE(FailsWith(
        [&] {
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
                at(out, want);
                want.Holds(2, 3003, 3001);
            });
        },
        "DUT 2 (socket 2) block 3003 page 0 word 0 is 0x0BBA, expected 0x0BB9 of image block 3001 page 0"));
}

// A second session loads the module afresh on the same devices: its power-up
// finds them as the first left them, and its verify passes.
TEST(SchemeRig, SecondSessionFindsTheDevicesAsTheFirstLeftThem)
{
    rig::Job job = SmallJob();
    job.sessions = {{rig::Program}, {rig::Verify}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program, 0), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Load, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.LiveAllocationsAfterUnload(0), 0u);
        EXPECT_EQ(out.LiveAllocationsAfterUnload(1), 0u);
        Skipped(job, want);
    });
}

// A page programmed before the job is programmed again by it.
TEST(SchemeRig, DoubleProgramFails)
{
    rig::Job job = SmallJob();
    job.setUp = [](sim::Programmer& prog) { prog.nand(0).Preload(0, 0, {0xFFFF, 0xFFFF, 0x0000}); };
    auto check = [&](const rig::Outcome&, rig::Expect& want) { Skipped(job, want); };
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, check); },
                          "software path, at the end: DUT 0 (socket 4) block 0 page 0 is programmed 2 times since its "
                          "erase, 1 of its words programmed again"));
}

// A device that differs on one path only: the streaming path's DUT 0 has a
// page of its own before the job.
TEST(SchemeRig, PathThatDiffersFails)
{
    rig::Job job = SmallJob();
    job.setUp = [](sim::Programmer& prog) {
        if (prog.fpga().Version() == sim::FPGA_VERSION_STREAM)
            prog.nand(0).Preload(100, 0, {0x1234});
    };
    auto check = [&](const rig::Outcome&, rig::Expect& want) { Skipped(job, want); };
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, check); },
                          "the streaming path differs from the software path: devices at the end: 1 page differs "
                          "from the software path's on DUT 0, the first DUT 0 (socket 4) block 100 page 0"));
    job.differs = {{rig::Path::Streaming, "its DUT 0 holds a page of its own"}};
    rig::ForEachPath(job, check);
}

TEST(SchemeRig, KnownDifferenceThatIsGoneFails)
{
    rig::Job job = SmallJob();
    job.differs = {{rig::Path::StateMachine, "a mend that has landed"}};
    auto check = [&](const rig::Outcome&, rig::Expect& want) { Skipped(job, want); };
    EXPECT_TRUE(FailsWith([&] { rig::ForEachPath(job, check); },
                          "the state-machine path now leaves the same devices and records as the software path: "
                          "remove its mark (a mend that has landed)"));
}

}  // namespace scheme_rig_test
