// "Dravik Mode4 style" (0x35) and "Dravik Mode5 style" (0x48) end to end on
// the scheme rig, on each path: the image at each socket's good blocks past
// the list block (or past the offset's blocks), the list block holding the
// socket's list page (written out in the test) in every page, the socket
// whose block 0 is bad failed at power-up, and MODE5's selection of its
// last block for program and erase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "support/SchemeRig.h"

namespace dravik_list_e2e_test {

using skiptest::DutBadBlocks;

struct ModeRow {
    const char* name;
    u32 id;
};

const ModeRow kModes[] = {{"Mode4", 0x35}, {"Mode5", 0x48}};

// 80 bad blocks: 4, 6, ... 162.
std::vector<u32> EightyBad()
{
    std::vector<u32> v;
    for (u32 i = 0; i < 80; ++i)
        v.push_back(4 + 2 * i);
    return v;
}

class DravikEndToEnd : public ::testing::TestWithParam<ModeRow> {};

INSTANTIATE_TEST_SUITE_P(Modes, DravikEndToEnd, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

}  // namespace dravik_list_e2e_test

using namespace dravik_list_e2e_test;

// With "device blocks offset" 3 on this device no list page is written:
// logical block l goes to the (l + 4)-th good block, good blocks 0-3 stay
// as the factory left them; two sets of sockets (none, 1 and 3, block 0
// bad, 7 and 300; exactly 80 bad).
TEST_P(DravikEndToEnd, OffsetLeavesTheFirstGoodBlocksAlone)
{
    const DutBadBlocks sets[] = {{{{}, {1, 3}, {0}, {7, 300}}}, {{EightyBad(), {}, {2, 3, 5}, {}}}};
    for (const DutBadBlocks& bad : sets) {
        const u32 blocks = 4;
        rig::Job job;
        job.scheme = GetParam().id;
        job.settings = {{"device blocks offset", 3}};
        job.image = rig::Image(blocks);
        job.bad = bad;
        const bool block0Bad = !bad[2].empty() && bad[2][0] == 0;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
            EXPECT_EQ(out.Reports().size(), block0Bad ? 1u : 0u);
            for (int d = 0; d < 4; ++d) {
                if (d == 2 && block0Bad)
                    continue;
                for (u32 l = 0; l < blocks; ++l)
                    want.Holds(d, rig::KthGood(bad[d], l + 4), l);
            }
        });
    }
}

// An offset that leaves no block is refused at Initialize: the scheme's
// error, and nothing is programmed or compared.
TEST_P(DravikEndToEnd, OffsetThatLeavesNoBlockIsRefused)
{
    rig::Job job;
    job.scheme = GetParam().id;
    job.settings = {{"device blocks offset", 4016}};
    job.image = rig::Image(2);
    job.bad = {{{}, {1}, {}, {}}};
    const std::string error = std::string("553 ") + (GetParam().id == 0x35 ? "104 ..\\BBMgr_MODE4" : "161 ..\\BBMgr_MODE5") +
                              ": Invalid setting for \"device blocks offset\" = 4016 (0 to 4015 allowed)";
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.Errors(), std::vector<std::string>{error});
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
    });
}
