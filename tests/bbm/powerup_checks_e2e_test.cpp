// The scheme base class's power-up checks end to end: the module loaded on
// the simulated programmer with "Skip Bad Blocks" (which keeps the base
// checks), factory bad blocks planted in the four devices, the engine's
// power-up; out come the check lines, the socket-fail reports and whether
// the engine gives up on the set of devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace powerup_checks_e2e {

struct Row {
    const char* what;
    std::vector<std::vector<u32>> bad;  // factory bad blocks per DUT
    bool area;                          // the required-good area is set
    u32 areaStart, areaSize;
    std::vector<bool> answers;          // the host's answers, go on = true
    std::vector<std::string> lines;     // check lines, in DUT order
    std::vector<u8> failMasks;          // socket-fail reports, in order
    bool gaveUp;                        // the engine raised its error
};

// 82 bad blocks: two more than the 80 a device may have.
std::vector<u32> TooMany()
{
    std::vector<u32> v;
    for (u32 b = 1000; b < 1082; ++b)
        v.push_back(b);
    return v;
}

class PowerUpChecks : public testsupport::EngineTest, public ::testing::WithParamInterface<Row> {
protected:
    std::vector<std::string> CheckLines()
    {
        std::vector<std::string> out;
        for (const std::string& l : prog.host().EventLog())
            if (l.rfind("To many", 0) == 0 || l.rfind("Block 0", 0) == 0 || l.rfind("Bad block in", 0) == 0)
                out.push_back(l);
        return out;
    }
    bool EngineGaveUp()
    {
        for (const sim::RaisedError& e : prog.host().Errors())
            if (e.code == EXC_ALG_ERROR && e.msg == "unexpected number or position of bad blocks see eventlog")
                return true;
        return false;
    }
};

std::vector<Row> Rows()
{
    return {
        {"nothing wrong", {{5}, {9, 4095}, {}, {80}}, false, 0, 0, {}, {}, {}, false},
        {"too many on socket 3 only", {{7}, TooMany(), {}, {}}, false, 0, 0, {},
         {"To many bad blocks on Skt3, need:82 blocks"}, {0x02}, false},
        {"block 0 on DUT 2", {{}, {}, {0, 7}, {}}, false, 0, 0, {}, {"Block 0 is bad on Skt2"}, {0x04}, false},
        {"area 10+5: its last block", {{14}, {}, {}, {}}, true, 10, 5, {},
         {"Bad block in Required good block area on Skt4"}, {0x01}, false},
        {"area 10+5: its first block", {{}, {}, {}, {3, 10}}, true, 10, 5, {},
         {"Bad block in Required good block area on Skt1"}, {0x08}, false},
        {"area 10+5: just outside", {{9}, {15}, {9, 15}, {}}, true, 10, 5, {}, {}, {}, false},
        {"stop answer", {{}, {}, {}, {0}}, false, 0, 0, {false}, {"Block 0 is bad on Skt1"}, {0x08}, true},
        {"go on, then stop", {{0}, TooMany(), {}, {}}, false, 0, 0, {true, false},
         {"Block 0 is bad on Skt4", "To many bad blocks on Skt3, need:82 blocks"}, {0x01, 0x02}, true},
    };
}

TEST_P(PowerUpChecks, FailOnlyTheSocketsConcerned)
{
    const Row& r = GetParam();
    {
        host().SetSetting("Bad block handling type", 0x1);
        if (r.area) {
            host().SetSetting("Required good block area: Start block", r.areaStart);
            host().SetSetting("Required good block area: Number of blocks", r.areaSize);
        } else {
            host().ClearSetting("Required good block area: Start block");
            host().ClearSetting("Required good block area: Number of blocks");
        }
        for (int d = 0; d < 4; ++d)
            for (u32 b : r.bad[d])
                prog.nand(d).AddFactoryBadBlock(b);
        StdNand* n = BootAndInit();
        ASSERT_NE(n, nullptr);
        host().ClearRecords();
        for (bool a : r.answers)
            host().QueueFailAnswer(a);
        n->PowerUp();
        EXPECT_EQ(CheckLines(), r.lines);
        ASSERT_EQ(host().FailReports().size(), r.failMasks.size());
        for (size_t i = 0; i < r.failMasks.size(); ++i) {
            const sim::FailReport& f = host().FailReports()[i];
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, r.failMasks[i]);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
        }
        EXPECT_EQ(EngineGaveUp(), r.gaveUp);
    }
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
