// "Skip OstraOne" (0x27) end to end on the scheme rig, on this device and
// each path: the image on each socket's good blocks with page 15 of the
// first of them holding that socket's list page (written out in the test,
// with its own bit-serial CRC), the early-bad-block rule and the base checks
// failing sockets at power-up, and the host's "stop" to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ListPageTestSupport.h"
#include "support/SchemeRig.h"

namespace skip_ostraone_e2e_test {

using listpagetest::EightyBad;
using skiptest::DutBadBlocks;

// The list page on this 16-bit device, in dump order: the CRC over bytes
// 0-1023 at bytes 1024-1027.
std::vector<u8> ListPage(const std::vector<u32>& bad)
{
    return listpagetest::OstraListPage(bad, 1024, listpagetest::kPageBytes, 1024);
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct DeviceSet {
    const char* name;
    DutBadBlocks bad;
    // Sockets the power-up fails (the host goes on without them), with the
    // lines that say why.
    u8 failed;
    std::vector<std::string> lines;
};

std::vector<DeviceSet> Sets()
{
    return {
        {"none, 1 and 3, block 0, 7 and 300",
         {{{}, {1, 3}, {0}, {7, 300}}},
         0x4,
         {"Block 0 is bad on Skt2"}},
        {"exactly 80, 1 2 3, 0 1 2 3, none",
         {{EightyBad(), {1, 2, 3}, {0, 1, 2, 3}, {}}},
         0x6,
         // The base checks first, then the early rule of each DUT, which
         // names the DUT index.
         {"Block 0 is bad on Skt2", "Too many early bad blocks on Skt1", "Too many early bad blocks on Skt2",
          "Too many early bad blocks on Skt2"}},
    };
}

class OstraOneEndToEnd : public ::testing::TestWithParam<DeviceSet> {};

INSTANTIATE_TEST_SUITE_P(Sets, OstraOneEndToEnd, ::testing::ValuesIn(Sets()),
                         [](const ::testing::TestParamInfo<DeviceSet>& info) {
                             return std::string(info.index == 0 ? "Mixed" : "EarlyAndEighty");
                         });

}  // namespace skip_ostraone_e2e_test

using namespace skip_ostraone_e2e_test;

// Program and verify: on every socket the power-up leaves, logical block l
// at its l-th good block, page 15 of logical block 0 that socket's list
// page, every other page the image's; the failed sockets untouched.
TEST_P(OstraOneEndToEnd, ImageOnGoodBlocksAndTheListPageInPage15)
{
    const DeviceSet& set = GetParam();
    const u32 blocks = 5;
    rig::Job job;
    job.scheme = 0x27;
    job.image = rig::Image(blocks);
    job.bad = set.bad;
    job.sessions = {{rig::Program, rig::Verify}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        const rig::StageRun& up = out.At(rig::PowerUp);
        // The lines of the checks (not the bad-block lists).
        std::vector<std::string> lines;
        for (const std::string& l : up.log)
            if (l.rfind("Block 0 is bad", 0) == 0 || l.rfind("Too many", 0) == 0)
                lines.push_back(l);
        EXPECT_EQ(lines, set.lines);
        for (const sim::FailReport& f : out.Reports()) {
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1);
        }
        EXPECT_EQ(listpagetest::FailedDuts(out), set.failed);
        EXPECT_EQ(out.Reports().size(), set.lines.size());
        for (int d = 0; d < 4; ++d) {
            if ((set.failed >> d) & 1)
                continue;
            for (u32 l = 0; l < blocks; ++l)
                want.Holds(d, rig::KthGood(set.bad[d], l), l);
            want.Page(d, rig::KthGood(set.bad[d], 0), 15, ListPage(set.bad[d]));
        }
    });
}

// The host answers "stop" to the early-bad-block report: the power-up fails
// and nothing is programmed.
TEST(OstraOneStop, StopToTheEarlyRuleEndsTheJob)
{
    rig::Job job;
    job.scheme = 0x27;
    job.image = rig::Image(2);
    job.bad = {{{}, {1, 2, 3}, {}, {}}};
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Too many early bad blocks on Skt1"));
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x2);
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
        EXPECT_EQ(out.At(rig::PowerUp).errors.size(), 1u);
    });
}

// On the whole smaller device (N - M = 240 blocks walked) a request up to
// the last of them, logical block 239: logical block l at the l-th good
// block, also on a socket with exactly 80 bad blocks, whose last good block
// takes it.
TEST_P(OstraOneEndToEnd, ReachesTheLastBlockOfAWholeSmallDevice)
{
    const DeviceSet& set = GetParam();
    const u32 walked = 240;
    const u32 first = 236;
    rig::Job job;
    job.device = listpagetest::Small320();
    job.scheme = 0x27;
    job.image = rig::Image(walked);
    job.first = first;
    job.count = walked - first;
    job.bad = set.bad;
    job.bad[3].push_back(319);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_EQ(listpagetest::FailedDuts(out), set.failed);
        for (int d = 0; d < 4; ++d) {
            if ((set.failed >> d) & 1)
                continue;
            for (u32 l = first; l < walked; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
        }
    });
}
