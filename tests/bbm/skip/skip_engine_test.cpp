// The skip schemes end to end on the scheme rig: an image whose pages carry
// their own block and page numbers programmed on four sockets with different
// factory bad blocks, verified and read back, on each path; every device
// then held against an independent k-th-good-block reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "support/SchemeRig.h"

namespace skip_engine_test {

using skiptest::DutBadBlocks;

struct EngineRow {
    u32 id;
    std::vector<std::string> initErrors;  // "code line file"
};

void PrintTo(const EngineRow& row, std::ostream* os) { *os << "scheme 0x" << std::hex << row.id; }

std::vector<EngineRow> EngineRows()
{
    return {{0x1, {}},
            {0x3c, {}},
            {0x17, {}},
            {0x96, {"553 186 ..\\BBMgr_Veldrast_Nav_Skip"}},
            {0xb5, {}},
            {0xc0, {}},
            {0xfb, {}}};
}

// The job of a row. Factory bad blocks as the scheme finds them: scheme
// 0x3c looks at spare words 0, 5 and 10 and needs all three marked.
rig::Job JobOf(const EngineRow& row, const DutBadBlocks& bad, u32 blocks)
{
    rig::Job job;
    job.scheme = row.id;
    job.settings = {{"Bad Block Marker Offset", 10}};
    job.image = rig::Image(blocks);
    job.bad = bad;
    if (row.id == 0x3c)
        for (int d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                for (u32 p : sim::NandConfig::H8KES0UU0MER().factoryMarkPages)
                    for (u32 w : {5u, 10u})
                        job.marks[d].push_back({b, p, 1024 + w, 0x0000});
    return job;
}

// Errors of the load and Initialize as "code line file".
std::vector<std::string> InitErrors(const rig::Outcome& out)
{
    std::vector<std::string> texts;
    for (rig::Stage s : {rig::Load, rig::Initialize})
        for (const sim::RaisedError& e : out.At(s).errors)
            texts.push_back(std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.file);
    return texts;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class SkipEndToEnd : public ::testing::TestWithParam<EngineRow> {};

INSTANTIATE_TEST_SUITE_P(Schemes, SkipEndToEnd, ::testing::ValuesIn(EngineRows()),
                         [](const ::testing::TestParamInfo<EngineRow>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Id%02X", info.param.id);
                             return std::string(name);
                         });

// None; adjacent bad blocks at the target; the first and the last block
// (block 0 bad fails the socket at power-up: it is never written); 80 at
// the top. Program, verify and read back.
TEST_P(SkipEndToEnd, ProgramsEachDutOnItsGoodBlocksVerifiesAndReadsBack)
{
    const DutBadBlocks bad = skiptest::FourDuts();
    const u32 blocks = 24;
    rig::Job job = JobOf(GetParam(), bad, blocks);
    job.sessions = {{rig::Program, rig::Verify, rig::Read}};
    const std::vector<u8> image = *job.image.File(job.Geometry());
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(InitErrors(out), GetParam().initErrors);
        // The base check fails the socket whose block 0 is bad.
        const rig::StageRun& up = out.At(rig::PowerUp);
        EXPECT_TRUE(Has(up.log, "Block 0 is bad on Skt2"));
        ASSERT_EQ(up.reports.size(), 1u);
        EXPECT_EQ(up.reports[0].dutMask, 0x4);
        for (int d = 0; d < 3; ++d)
            EXPECT_TRUE(Has(up.log, rig::BadBlockLine(d, bad[d]))) << d;
        EXPECT_EQ(out.Result(rig::IDCheck), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Read), static_cast<u32>(ALG_PASS));
        // No failure after the power-up's.
        EXPECT_EQ(out.Reports().size(), 1u);
        // Each device holds logical block l at its l-th good block; DUT 2
        // nothing.
        for (int d : {0, 1, 3}) {
            for (u32 l = 0; l < blocks; ++l)
                want.Holds(d, rig::KthGood(bad[d], l), l);
            out.ExpectReadBack(d, image);
        }
    });
}

// An image larger than the device less the bad-block budget is cut to the
// scheme's count: with a budget of 4076 only 20 of 24 blocks are written.
TEST_P(SkipEndToEnd, ImageLargerThanTheBudgetAllowsIsCut)
{
    DutBadBlocks bad;
    bad[1] = {3, 4};
    rig::Job job = JobOf(GetParam(), bad, 24);
    job.settings["BB: max allowed"] = 4076;
    job.sessions = {{rig::Program}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 20; ++l)
                want.Holds(d, rig::KthGood(bad[d], l), l);
    });
}

}  // namespace skip_engine_test
