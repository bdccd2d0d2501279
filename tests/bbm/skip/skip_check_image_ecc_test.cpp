// "Skip with Check image ECC" (0xfe): logical block 0 at physical block 0 on
// every DUT even where it is bad, the others at the l-th good block (a bad
// block 0 counted), the framework's power-up checks without the one of block
// 0, and an erase that walks the logical blocks. Unit tests of the scheme
// object, then end to end on the scheme rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_Skip_with_Check_image_ECC.h"

namespace check_image_ecc_test {

const u32 kId = 0xfe;
const char kFile[] = "..\\BBMgr_Skip_with_Check_image_ECC";
const char kStart[] = "Required good block area: Start block";
const char kSize[] = "Required good block area: Number of blocks";

// The l-th good block of a DUT, logical 0 always at block 0.
u32 Where(const std::vector<u32>& bad, u32 l) { return l == 0 ? 0 : rig::KthGood(bad, l); }

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace check_image_ecc_test

using namespace check_image_ecc_test;

class CheckImageEcc : public SkipSchemeTest {};

TEST_F(CheckImageEcc, StatesItselfAndWalksLogicalBlocksOnErase)
{
    sim::Ose::ClearDebug();
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip_with_Check_image_ECC*>(mgr), nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4016u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 4016u);
    EXPECT_EQ(mgr->NeedBBMStyleErase(), 1);
    EXPECT_TRUE(ErrorTexts().empty());
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(bbmtest::DebugText(),
              "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// Both forms of the translation, per DUT against the test's own k-th good
// block; block 0 bad on DUT 0 fails nothing and is counted for logical 1 on.
TEST_F(CheckImageEcc, LogicalZeroAtBlockZeroTheOthersSkip)
{
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    const skiptest::DutBadBlocks bad = {{{0, 12}, {1, 2, 3}, {}, {4, 4095}}};
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_TRUE(ErrorTexts().empty());
    // The rows of the issue: DUT 0, logical 0 -> 0, 1 -> 2, 11 -> 13.
    const u32 want0[][2] = {{0, 0}, {1, 2}, {11, 13}, {12, 14}};
    for (const auto& w : want0) {
        u32 phys[4];
        mgr->BlockNumTranslate(w[0], phys);
        EXPECT_EQ(phys[0], w[1]) << "logical " << w[0];
    }
    for (u32 l : {0u, 1u, 2u, 5u, 100u, 4015u}) {
        u32 two[4], three[4];
        mgr->BlockNumTranslate(l, two);
        mgr->BlockNumTranslate(l, three, 0);
        for (u32 d = 0; d < 4; ++d) {
            EXPECT_EQ(two[d], Where(bad[d], l)) << "DUT " << d << " logical " << l;
            EXPECT_EQ(three[d], two[d]);
        }
    }
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// Past the device end: the scheme's own line, on every DUT that meets it,
// active or not.
TEST_F(CheckImageEcc, PastTheDeviceEndIsItsOwnRangeError)
{
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    skiptest::DutBadBlocks bad;
    bad[2] = rig::Blocks(10, 90);
    PowerUp(mgr, bad);
    SetActiveDuts(0x1);
    host().ClearRecords();
    u32 phys[4];
    mgr->BlockNumTranslate(4015, phys);
    EXPECT_EQ(phys[0], 4015u);
    EXPECT_EQ(phys[2], 4095u);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->BlockNumTranslate(4016, phys);
    EXPECT_EQ(phys[2], 4096u);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 336 " + std::string(kFile) + " <null>"});
    mgr->DeleteObj();
}

// The power-up checks: the count (message, clamp, failure), the
// required-good area with block 0 passed over, block 0 alone never failing.
TEST_F(CheckImageEcc, PowerUpChecksWithoutBlockZero)
{
    const struct {
        const char* what;
        u32 start, size;
        std::vector<u32> bad;  // DUT 1's (socket 3)
        std::string line;      // "" = no failure
    } rows[] = {
        {"block 0 alone", 0, 0, {0}, ""},
        {"block 0 in the area", 0, 5, {0}, ""},
        {"block 0 and one in the area", 0, 5, {0, 4}, "Bad block in Required good block area on Skt3"},
        {"area 10-19, block 15", 10, 10, {15}, "Bad block in Required good block area on Skt3"},
        {"area 10-19, blocks 9 and 20", 10, 10, {9, 20}, ""},
        {"81 bad blocks", 0, 0, rig::Blocks(0, 81), "To many bad blocks on Skt3, need:82 blocks"},
        {"80 bad blocks with block 0", 0, 0, rig::Blocks(0, 80), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        host().SetSetting(kStart, r.start);
        host().SetSetting(kSize, r.size);
        BadBlockMgr* mgr = Create(kId);
        ASSERT_NE(mgr, nullptr);
        skiptest::DutBadBlocks bad;
        bad[1] = r.bad;
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, bad));
        if (r.line.empty()) {
            EXPECT_TRUE(host().FailReports().empty());
        } else {
            EXPECT_TRUE(Has(host().EventLog(), r.line));
            ASSERT_EQ(host().FailReports().size(), 1u);
            const sim::FailReport& f = host().FailReports()[0];
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, 0x2);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
        }
        mgr->DeleteObj();
        host().ClearSetting(kStart);
        host().ClearSetting(kSize);
    }
}

// The host's stop answer to a failure ends the power-up with a failure.
TEST_F(CheckImageEcc, StopAnswerIsReturned)
{
    BadBlockMgr* mgr = Create(kId);
    ASSERT_NE(mgr, nullptr);
    skiptest::DutBadBlocks bad;
    bad[3] = rig::Blocks(0, 81);
    host().SetFailAnswer(false);
    EXPECT_TRUE(PowerUp(mgr, bad));
    mgr->DeleteObj();
}

// A bad block in the required-good area 10-19 fails socket 4 at power-up;
// the others are written.
TEST(CheckImageEccEndToEnd, BadBlockInTheRequiredGoodAreaFailsTheSocket)
{
    const u32 blocks = 4;
    rig::Job job;
    job.scheme = kId;
    job.settings = {{kStart, 10}, {kSize, 10}};
    job.image = rig::Image(blocks);
    job.bad = {{{15}, {3}, {}, {20}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x1);
        EXPECT_EQ(out.Reports()[0].data, 1u);
        EXPECT_TRUE(Has(out.Log(), "Bad block in Required good block area on Skt4"));
        for (int d = 1; d < 4; ++d)
            for (u32 l = 0; l < blocks; ++l)
                want.Holds(d, Where(job.bad[d], l), l);
    });
}

// On the whole smaller device: DUT 0 with bad blocks 0 and 5 gets logical 0
// at block 0 and logical 1 at block 2; the others their own good blocks;
// nothing fails at power-up. The erase walks the logical blocks: it takes
// every block the program wrote, block 0 of DUT 0 with them (only its mark,
// which survives an erase, is left), and leaves the other factory bad blocks
// alone. A factory mark in block 0 keeps that block from verifying or
// reading blank, so verify and blank check run with a good block 0.
TEST(CheckImageEccEndToEnd, ProgramsAndErasesBlockZeroEvenWhereItIsBad)
{
    const u32 blocks = 12;
    for (bool block0Bad : {true, false}) {
        SCOPED_TRACE(block0Bad ? "block 0 bad on DUT 0" : "block 0 good");
        rig::Job job;
        job.device = rig::SmallDevice();
        job.scheme = kId;
        job.image = rig::Image(blocks);
        job.bad = {{block0Bad ? std::vector<u32>{0, 5} : std::vector<u32>{5}, {3, 4, 250}, {}, {1, 255}}};
        if (block0Bad)
            job.sessions = {{rig::Program}, {rig::Erase}};
        else
            job.sessions = {{rig::Program, rig::Verify}, {rig::Erase, rig::BlankCheck}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Erase, 1), static_cast<u32>(ALG_PASS));
            if (!block0Bad) {
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::BlankCheck, 1), static_cast<u32>(ALG_PASS));
            }
            EXPECT_TRUE(out.Reports().empty());
            EXPECT_TRUE(out.Errors().empty());
            rig::Expect programmed(job);
            for (int d = 0; d < 4; ++d)
                for (u32 l = 0; l < blocks; ++l)
                    programmed.Holds(d, Where(job.bad[d], l), l);
            out.ExpectDevicesAfter(rig::Program, programmed);
            EXPECT_GT(out.After(rig::Program).Programs(0, 0), 0u);
            EXPECT_EQ(out.Now().Programs(0, 0), 0u);
        });
    }
}

// The host answers the failure of a bad block in the required-good area
// with stop: the power-up ends with the engine's error and nothing is
// programmed.
TEST(CheckImageEccEndToEnd, StopAnswerEndsThePowerUp)
{
    rig::Job job;
    job.scheme = kId;
    job.settings = {{kStart, 10}, {kSize, 10}};
    job.image = rig::Image(2);
    job.bad = {{{}, {0, 12}, {}, {}}};
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x2);
        bool gaveUp = false;
        for (const sim::RaisedError& e : out.At(rig::PowerUp).errors)
            gaveUp = gaveUp || (e.code == EXC_ALG_ERROR && e.line == 4107 && e.file == "..\\stdnand");
        EXPECT_TRUE(gaveUp);
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}
