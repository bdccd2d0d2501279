// The QMP partition schemes end to end on the scheme rig: four devices with
// factory bad blocks, an image window programmed and verified on each path,
// and each device held against an independent partition-skip reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "support/SchemeRig.h"

namespace qmp_e2e {

using qmptest::Layout;
using qmptest::Part;

// Logical block l of a partition on a DUT: the (l - start)-th block at or
// above the start that is not bad.
u32 Reference(const std::vector<u32>& bad, const Part& p, u32 l) { return rig::KthGood(bad, l - p.start, p.start); }

// Expects each DUT to hold the window's data blocks of every partition at
// their partition-skip blocks; returns the physical blocks of DUT d.
std::set<u32> ExpectPartitions(rig::Expect& want, int d, const Layout& layout, const std::vector<u32>& bad, u32 first,
                               u32 count)
{
    std::set<u32> blocks;
    for (const Part& p : layout)
        for (u32 l = first; l < first + count; ++l)
            if (p.start != qmptest::kNone && l >= p.start && l < p.start + p.length) {
                const u32 phys = Reference(bad, p, l);
                blocks.insert(phys);
                want.Holds(d, phys, l);
            }
    return blocks;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

rig::Job QmpJob(u32 scheme, const Layout& layout, u32 first, u32 count)
{
    rig::Job job;
    job.scheme = scheme;
    job.settings = qmptest::LayoutSettings(layout);
    job.image = rig::Image(first + count);
    job.first = first;
    job.count = count;
    return job;
}

// The worked example's layout on four devices; the window covers logical
// blocks 80 .. 109 (partition 1's last data blocks, its spare room, and
// partition 2's first blocks). DUT 3 has one bad block too many in
// partition 1 and fails at power-up; the others are programmed.
TEST(QmpEndToEnd, ProgramAndVerifyAgainstPartitionSkip)
{
    const Layout layout = {{0, 99, 90}, {100, 4095, 3900}};
    rig::Job job = QmpJob(0x1a, layout, 80, 30);
    job.bad[0] = {5, 6, 150};
    job.bad[1] = {82, 100, 4095};  // inside partition 1's data, partition 2's first and last block
    job.bad[2] = {99, 200};        // partition 1's last block, just below partition 2
    job.bad[3] = rig::Blocks(10, 21);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        // Only socket 1 (DUT 3) failed, at power-up.
        size_t dut3 = 0;
        for (const sim::FailReport& r : out.Reports()) {
            EXPECT_EQ(r.dutMask, 0x08) << "only DUT 3 fails";
            dut3 += r.dutMask == 0x08 && r.op == AlgorithmTypes::READ;
        }
        EXPECT_EQ(dut3, 1u);
        EXPECT_EQ(out.At(rig::PowerUp).reports.size(), 1u);
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Not enough blocks in partition 0 on SKT 1 \n"));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(ExpectPartitions(want, d, layout, job.bad[d], 80, 30).size(), 20u) << "DUT " << d;
    });
}

// "Marvell File System" (0x69) end to end: its block selection reaches the
// host (committed), so the blocks of partition 1's spare room are not
// programmed onto partition 2's first blocks; Program and Verify pass and
// each device holds the partition-skip layout and nothing else. The bad
// blocks read as the target expects (mark pages all zero, so both places the
// scheme's pattern looks at carry a mark).
TEST(QmpEndToEnd, MarvellProgramsOnlyItsSelectionAndVerifies)
{
    const Layout layout = {{0, 9, 8}, {10, 29, 15}};
    rig::Job job = QmpJob(0x69, layout, 0, 30);
    job.badForm = sim::FactoryBadForm::MarkPages;
    job.bad[0] = {3};     // partition 1's data: its last data block moves into the spare room
    job.bad[1] = {12};    // inside partition 2
    job.bad[3] = {8, 9};  // partition 1's whole spare room
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        const rig::Devices& now = out.Now();
        for (int d = 0; d < 4; ++d) {
            ExpectPartitions(want, d, layout, job.bad[d], 0, 30);
            // No page programmed twice, nor any page of a bad block.
            for (u32 row : now.Rows(d))
                EXPECT_LE(now.Programs(d, row), 1u) << "DUT " << d << " row " << row;
            for (u32 b : job.bad[d])
                for (u32 p = 0; p < 64; ++p)
                    EXPECT_EQ(now.Programs(d, b * 64 + p), 0u) << "DUT " << d << " bad block " << b;
        }
    });
}

// End equal to the device size: the error at Initialize, and nothing of the
// refused partition is programmed.
TEST(QmpEndToEnd, EndAtDeviceSizeProgramsNothingOfThatPartition)
{
    rig::Job job = QmpJob(0x1a, {{0, 99, 90}, {100, 4096, 3900}}, 85, 20);
    job.sessions = {{rig::Program}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        bool raised = false;
        for (const sim::RaisedError& e : out.At(rig::Initialize).errors)
            raised = raised || rig::Outcome::ErrorText(e) ==
                                   "553 251 ..\\BBMgr_QualcommMPF: Partition End Address exceeds device size.";
        EXPECT_TRUE(raised);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 85; l < 90; ++l)
                want.Holds(d, l, l);
    });
}

// "QMP with Special BB Mark" with the engine's "bad block detection" on: the
// bad blocks are the ones whose first main-area word is not erased in page 0
// or 1; the image is laid out around them as the partition skip says.
TEST(QmpEndToEnd, MainAreaMarksFoundAndSkipped)
{
    const Layout layout = {{0, 99, 90}, {100, 4095, 3900}};
    rig::Job job = QmpJob(0xdb, layout, 80, 30);
    job.settings["bad block detection"] = 1;
    job.sessions = {{rig::Program}};
    // The image leaves the words the target reads as marks erased, so that
    // the power-down's scan finds no block turned bad.
    for (u32 b = 0; b < job.image.Blocks(); ++b)
        for (u32 p : {0u, 1u})
            job.image.Set(b, p, 0, 0xFFFF);
    job.marks[0] = {{85, 1, 0, 0x0000}};   // page 1 only
    job.marks[2] = {{101, 0, 0, 0x00FF}};  // one byte of the word
    job.marks[3] = {{102, 2, 0, 0x0000}};  // page 2 is not examined
    rig::DutBlocks found;
    found[0] = {85};
    found[2] = {101};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        // DUT 3's block 102 counts as good: it is programmed (over its
        // page-2 word).
        for (int d = 0; d < 4; ++d)
            ExpectPartitions(want, d, layout, found[d], 80, 30);
    });
}

}  // namespace qmp_e2e
