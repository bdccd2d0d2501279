// The host's "stop" answer to a socket-failure report at power-up, in every
// scheme built into the module, end to end on the scheme rig: a bad block
// the scheme's power-up check fails a socket for (block 0, or one bad block
// too many in a partition), the host answering stop; the power-up ends with
// the engine's error, nothing is programmed, and the same happens on every
// path. ("None" fails no socket for its bad blocks, so it has no such check;
// "Skip_Kestrune" fails the socket as block 0 is reported, since block 0 is in
// its required-good range: its own tests answer that with stop.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace stop_answer_e2e {

struct StopRow {
    u32 id;
    bool partitions;  // a partition scheme: the layout below, and its own check
    bool smp = false;  // the layout as "SMP Partition" byte addresses (its own checks are not per partition)
};

std::vector<StopRow> Rows(bool partitionsOnly)
{
    static const std::vector<StopRow> rows = {
        {0x1, false},  {0x3c, false}, {0x15, false}, {0x36, false}, {0x6, false},  {0x1a, true},
        {0x9, false},  {0x5e, false}, {0x73, false}, {0x69, true},  {0x86, false}, {0x17, false}, {0x38, false},
        {0x96, false}, {0x2b, false}, {0x88, true},  {0x99, true},  {0xa6, false}, {0x92, false}, {0xb5, false}, {0xc5, false, true},
        {0xbe, true},  {0xc0, false}, {0xcb, false}, {0xd9, true},  {0xdb, true},  {0xb6, false}, {0xdd, true},
        {0xe7, true},  {0xee, false}, {0xf2, false}, {0xf7, false}, {0xfb, false},
        {0x42, true},  {0x78, true},  {0x95, true},  {0xd7, true},  {0x5d, true},  {0xd5, false},
    };
    std::vector<StopRow> out;
    for (const StopRow& r : rows)
        if (!partitionsOnly || r.partitions)
            out.push_back(r);
    return out;
}

// Partition 1 = blocks 0-99 with 90 blocks of data, partition 2 = 100-4095
// with 3900; as "QMP Partition" and as "IMP Partition" settings, and as
// "SMP Partition" page addresses and counts (64 pages a block). For "Ostra
// MultiPartition" the boot code below block 20 with room for 4 bad blocks,
// the tokens 20-39 with room for 4, the OS image from 40.
void SetLayout(rig::Job& job)
{
    job.settings["VMP: BootCode Parition MaxBB"] = 4;
    job.settings["VMP: Tokens Parition MaxBB"] = 4;
    job.settings["VMP: Tokens Parition Physical Block starts"] = 20;
    job.settings["VMP: OS Image Parition Physical Block starts"] = 40;
    const u32 parts[2][3] = {{0, 99, 90}, {100, 4095, 3900}};
    for (const char* family : {"QMP", "IMP"})
        for (u32 n = 1; n <= 16; ++n) {
            const std::string prefix = std::string(family) + " Partition " + std::to_string(n) + " ";
            const bool used = n <= 2;
            job.settings[prefix + "Start"] = used ? parts[n - 1][0] : 0xFFFFFFFFu;
            job.settings[prefix + "End"] = used ? parts[n - 1][1] : 0xFFFFFFFFu;
            job.settings[prefix + "Length"] = used ? parts[n - 1][2] : 0;
        }
    job.settings["SMP Partition Number"] = 2;
    for (u32 n = 1; n <= 2; ++n) {
        const std::string prefix = "SMP Partition " + std::to_string(n) + " ";
        job.settings[prefix + "Start"] = parts[n - 1][0] * 64;
        job.settings[prefix + "End"] = parts[n - 1][1] * 64 + 63;
        job.settings[prefix + "Length"] = parts[n - 1][2] * 64;
    }
}

// The same two partitions in bytes of the main area (blocks of 64 pages of
// 2048 bytes).
void SetSmpLayout(rig::Job& job)
{
    const u32 B = 64 * 2048;
    job.settings["SMP Partition Number"] = 2;
    const u32 parts[2][3] = {{0, 100 * B - 1, 90 * B}, {100 * B, 4096 * B - 1, 3900 * B}};
    for (u32 n = 1; n <= 2; ++n) {
        const std::string prefix = "SMP Partition " + std::to_string(n) + " ";
        job.settings[prefix + "Start"] = parts[n - 1][0];
        job.settings[prefix + "End"] = parts[n - 1][1];
        job.settings[prefix + "Length"] = parts[n - 1][2];
    }
}

rig::Job JobOf(const StopRow& row, const rig::DutBlocks& bad)
{
    rig::Job job;
    job.scheme = row.id;
    job.settings["Bad Block Marker Offset"] = 0;
    if (row.partitions)
        SetLayout(job);
    if (row.smp)
        SetSmpLayout(job);
    // "MTK_MTD_MP": one partition over the image's 4 blocks (no other
    // scheme reads these names).
    job.settings["Partition 0 Physical Start"] = 0;
    job.settings["Partition 0 Data Size"] = 4 * 64 * 2048;
    job.image = rig::Image(4);
    job.bad = bad;
    // Mark pages all zero: every scheme's mark places show the mark.
    job.badForm = sim::FactoryBadForm::MarkPages;
    job.goOn = false;
    return job;
}

// The engine gave up on the power-up: the error it raises when the scheme's
// check was answered with stop.
bool GaveUp(const rig::Outcome& out)
{
    for (const sim::RaisedError& e : out.At(rig::PowerUp).errors)
        if (e.code == EXC_ALG_ERROR && e.line == 4107 && e.file == "..\\stdnand" &&
            e.msg == "unexpected number or position of bad blocks see eventlog")
            return true;
    return false;
}

std::string RowName(const ::testing::TestParamInfo<StopRow>& info)
{
    char name[16];
    std::snprintf(name, sizeof name, "Scheme0x%X", info.param.id);
    return name;
}

class StopAnswer : public ::testing::TestWithParam<StopRow> {};

// Block 0 bad on DUT 2 (socket 2): the framework's check fails that socket;
// the stop answer ends the power-up.
TEST_P(StopAnswer, BlockZeroBadEndsThePowerUp)
{
    const StopRow& row = GetParam();
    const rig::Job job = JobOf(row, {{{}, {}, {0, 7}, {}}});
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[0].dutMask, 0x04);
        EXPECT_TRUE(GaveUp(out));
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}

INSTANTIATE_TEST_SUITE_P(Schemes, StopAnswer, ::testing::ValuesIn(Rows(false)), RowName);

class StopAnswerInPartitions : public ::testing::TestWithParam<StopRow> {};

// One bad block too many in partition 1 on DUT 1 (socket 3): the partition
// schemes' own check fails the socket; the stop answer ends the power-up.
TEST_P(StopAnswerInPartitions, NotEnoughBlocksEndsThePowerUp)
{
    const StopRow& row = GetParam();
    const rig::Job job = JobOf(row, {{{}, rig::Blocks(10, 21), {}, {}}});
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[0].dutMask, 0x02);
        EXPECT_TRUE(GaveUp(out));
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}

INSTANTIATE_TEST_SUITE_P(Schemes, StopAnswerInPartitions, ::testing::ValuesIn(Rows(true)), RowName);

}  // namespace stop_answer_e2e
