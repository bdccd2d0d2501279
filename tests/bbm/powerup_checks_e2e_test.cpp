// The scheme base class's power-up checks end to end on the scheme rig:
// "Skip Bad Blocks" (which keeps the base checks), factory bad blocks in the
// four devices, the engine's power-up on each path; out come the check
// lines, the socket-fail reports and whether the engine gives up on the set
// of devices.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace powerup_checks_e2e {

struct Row {
    const char* what;
    rig::DutBlocks bad;
    bool area;  // the required-good area is set
    u32 areaStart, areaSize;
    std::vector<bool> answers;       // the host's answers, go on = true
    std::vector<std::string> lines;  // check lines, in DUT order
    std::vector<u8> failMasks;       // socket-fail reports, in order
    bool gaveUp;                     // the engine raised its error
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

// 82 bad blocks: two more than the 80 a device may have.
std::vector<u32> TooMany() { return rig::Blocks(1000, 1082); }

std::vector<std::string> CheckLines(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.rfind("To many", 0) == 0 || l.rfind("Block 0", 0) == 0 || l.rfind("Bad block in", 0) == 0)
            out.push_back(l);
    return out;
}

bool GaveUp(const std::vector<sim::RaisedError>& errors)
{
    for (const sim::RaisedError& e : errors)
        if (e.code == EXC_ALG_ERROR && e.msg == "unexpected number or position of bad blocks see eventlog")
            return true;
    return false;
}

std::vector<Row> Rows()
{
    return {
        {"nothing wrong", {{{5}, {9, 4095}, {}, {80}}}, false, 0, 0, {}, {}, {}, false},
        {"too many on socket 3 only", {{{7}, TooMany(), {}, {}}}, false, 0, 0, {},
         {"To many bad blocks on Skt3, need:82 blocks"}, {0x02}, false},
        {"block 0 on DUT 2", {{{}, {}, {0, 7}, {}}}, false, 0, 0, {}, {"Block 0 is bad on Skt2"}, {0x04}, false},
        {"area 10+5: its last block", {{{14}, {}, {}, {}}}, true, 10, 5, {},
         {"Bad block in Required good block area on Skt4"}, {0x01}, false},
        {"area 10+5: its first block", {{{}, {}, {}, {3, 10}}}, true, 10, 5, {},
         {"Bad block in Required good block area on Skt1"}, {0x08}, false},
        {"area 10+5: just outside", {{{9}, {15}, {9, 15}, {}}}, true, 10, 5, {}, {}, {}, false},
        {"stop answer", {{{}, {}, {}, {0}}}, false, 0, 0, {false}, {"Block 0 is bad on Skt1"}, {0x08}, true},
        {"go on, then stop", {{{0}, TooMany(), {}, {}}}, false, 0, 0, {true, false},
         {"Block 0 is bad on Skt4", "To many bad blocks on Skt3, need:82 blocks"}, {0x01, 0x02}, true},
    };
}

class PowerUpChecks : public ::testing::TestWithParam<Row> {};

TEST_P(PowerUpChecks, FailOnlyTheSocketsConcerned)
{
    const Row& r = GetParam();
    rig::Job job;
    job.scheme = 0x1;
    if (r.area)
        job.settings = {{"Required good block area: Start block", r.areaStart},
                        {"Required good block area: Number of blocks", r.areaSize}};
    job.bad = r.bad;
    job.answers = r.answers;
    job.sessions = {{}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        const rig::StageRun& up = out.At(rig::PowerUp);
        EXPECT_EQ(CheckLines(up.log), r.lines);
        ASSERT_EQ(up.reports.size(), r.failMasks.size());
        for (size_t i = 0; i < r.failMasks.size(); ++i) {
            const sim::FailReport& f = up.reports[i];
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, r.failMasks[i]);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
        }
        EXPECT_EQ(GaveUp(up.errors), r.gaveUp);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, PowerUpChecks, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c)
                                 if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
                                     name += *c;
                             return name;
                         });

}  // namespace powerup_checks_e2e
