// The EFS schemes (0x9 "Qualcomm MSM6100 EFS style", 0x38 "Qualcomm MSM6280
// EFS style", 0x2b "Qualcomm MSM EFS Skip") end to end on the scheme rig:
// four devices with their own factory bad blocks, the image programmed and
// verified, then erased and blank checked, on each path; every device held
// against the test's own layout (code block l at the l-th good block from 0,
// file-system block at the (l - FS image start)-th good block from the device
// FS start), the gap never programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace efs_e2e {

struct Scheme {
    u32 id;
    const char* file;  // of the Initialize errors
    u16 lineOrder;
    u16 lineSettings;
    const char* dtor;
};
const Scheme kSchemes[] = {
    {0x9, "..\\BBMgr_QualcommEFS", 129, 130, "BBMgr_QualcommEFS: dtor\nBBMgr_Qualcomm: dtor\n"},
    {0x38, "..\\BBMgr_QualcommEFS", 129, 130,
     "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\nBBMgr_Qualcomm: dtor\n"},
    {0x2b, "..\\BBMgr_QualcommSkipEFS", 135, 136, "BBMgr_QualcommSkipEFS: dtor\nBBMgr_Qualcomm: dtor\n"},
};

struct Efs {
    u32 code, imageFs, deviceFs;
};

std::map<std::string, u32> Settings(const Efs& e)
{
    return {{"EFS: Boot/Code Partition Size", e.code},
            {"EFS: Image Start block", e.imageFs},
            {"EFS: Device Start block", e.deviceFs}};
}

// (physical block, image block) of a DUT's programmed blocks: the code from
// block 0, the file system (from the larger of code size and FS image start)
// from the device FS start, up to the image's end.
std::vector<std::pair<u32, u32>> Placed(const Efs& e, u32 imageBlocks, const std::vector<u32>& bad)
{
    std::vector<std::pair<u32, u32>> out;
    for (u32 l = 0; l < e.code && l < imageBlocks; ++l)
        out.push_back({rig::KthGood(bad, l), l});
    const u32 fs = std::max(e.code, e.imageFs);
    for (u32 l = fs; l < imageBlocks; ++l)
        out.push_back({rig::KthGood(bad, l - fs, e.deviceFs), l});
    return out;
}

struct Row {
    const char* what;
    Efs efs;
    u32 imageBlocks;
    rig::DutBlocks bad;
};

std::vector<Row> Rows()
{
    return {
        {"code 100, FS 105 on the image and 110 on the device", {100, 105, 110}, 115,
         {{{5, 6}, {}, {50, 109, 111}, {3, 112}}}},
        // DUT 1 holds code up to block 12: the erase goes over it although
        // gap blocks of 0x2b end there without a place.
        {"code 10, FS 14 on both", {10, 14, 14}, 20, {{{3}, {1, 2, 3}, {}, {15}}}},
        {"a code partition past the FS image start", {12, 10, 16}, 24, {{{}, {4}, {13, 17}, {20}}}},
    };
}

TEST(EfsEndToEnd, ProgramVerifyEraseBlankCheckAgainstTheLayout)
{
    for (const Scheme& s : kSchemes) {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(s.file) + " " + std::to_string(s.id) + ": " + row.what);
            rig::Job job;
            job.device = rig::SmallDevice();  // the erase goes over the whole device
            job.scheme = s.id;
            job.settings = Settings(row.efs);
            job.image = rig::Image(row.imageBlocks);
            job.bad = row.bad;
            job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
                EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
                EXPECT_TRUE(out.Reports().empty()) << rig::Joined(out.At(rig::PowerUp).log);
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Erase), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::BlankCheck), static_cast<u32>(ALG_PASS));
                rig::Expect programmed(job);
                for (int d = 0; d < 4; ++d)
                    for (const auto& pl : Placed(row.efs, row.imageBlocks, job.bad[d]))
                        programmed.Holds(d, pl.first, pl.second);
                out.ExpectDevicesAfter(rig::Program, programmed);
                EXPECT_NE(rig::Joined(out.At(rig::Unload).debug).find(s.dtor), std::string::npos);
                EXPECT_EQ(out.LiveAllocationsAfterUnload(), 0u);
            });
        }
    }
}

// The worked blocks literally: code 100, FS 105 / 110, DUT 0 with bad blocks
// 5 and 6: image block 4 at 4, 5 at 7, 6 at 8, FS block 105 at 110.
TEST(EfsEndToEnd, WorkedExampleBlocks)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.id);
        rig::Job job;
        job.scheme = s.id;
        job.settings = Settings({100, 105, 110});
        job.image = rig::Image(106);
        job.first = 4;
        job.count = 102;
        job.bad[0] = {5, 6};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            want.Holds(0, 4, 4).Holds(0, 7, 5).Holds(0, 8, 6).Holds(0, 110, 105);
            for (u32 l = 7; l < 100; ++l)
                want.Holds(0, l + 2, l);
            for (int d = 1; d < 4; ++d) {
                for (u32 l = 4; l < 100; ++l)
                    want.Holds(d, l, l);
                want.Holds(d, 110, 105);
            }
        });
    }
}

// The power-up checks: per scheme, which DUT fails with which line (socket
// 4 - d), and where the others hold the image. Settings code 100, FS 105 /
// 110 (padding 10).
TEST(EfsEndToEnd, PowerUpChecksFailTheirDutOnly)
{
    const Efs efs = {100, 105, 110};
    struct Check {
        const char* what;
        rig::DutBlocks bad;
        // Per scheme 0x9, 0x38, 0x2b: the failing DUT (-1: none) and its line.
        int dut[3];
        const char* line[3];
    };
    const std::string pad = "There are too many bad blocks before the FS start on the device need:10 blocks of padding on DUT";
    const std::vector<u32> elevenBelow = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<u32> tenBelow = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<u32> elevenAnywhere = {1, 2, 3, 4, 5, 111, 112, 113, 114, 120, 130};
    const std::string dut2Pad = pad + "2 \n";
    const std::vector<Check> rows = {
        {"the device FS start bad", {{{}, {110}, {}, {}}}, {1, -1, -1},
         {"Device FS Start block is bad on DUT 3.", "", ""}},
        {"eleven bad blocks below the FS start", {{{}, {}, elevenBelow, {}}}, {2, 2, 2},
         {dut2Pad.c_str(), "Reserved block array too small, need:11 blocks on DUT2 \n", dut2Pad.c_str()}},
        {"ten bad blocks below the FS start", {{{}, {}, tenBelow, {}}}, {-1, -1, -1}, {"", "", ""}},
        {"eleven bad blocks anywhere", {{{}, {}, elevenAnywhere, {}}}, {-1, 2, -1},
         {"", "Reserved block array too small, need:11 blocks on DUT2 \n", ""}},
    };
    for (size_t k = 0; k < 3; ++k) {
        const Scheme& s = kSchemes[k];
        for (const Check& row : rows) {
            SCOPED_TRACE(std::to_string(s.id) + ": " + row.what);
            rig::Job job;
            job.scheme = s.id;
            job.settings = Settings(efs);
            job.image = rig::Image(112);
            job.first = 95;
            job.count = 17;
            job.bad = row.bad;
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
                EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
                const int failed = row.dut[k];
                if (failed < 0) {
                    EXPECT_TRUE(out.Reports().empty());
                } else {
                    const std::vector<std::string>& log = out.At(rig::PowerUp).log;
                    EXPECT_EQ(std::count(log.begin(), log.end(), row.line[k]), 1) << rig::Joined(log);
                    ASSERT_EQ(out.Reports().size(), 1u);
                    EXPECT_EQ(out.Reports()[0].dutMask, 1u << failed);
                    EXPECT_EQ(out.Reports()[0].op, AlgorithmTypes::READ);
                    EXPECT_EQ(out.Reports()[0].address, 0u);
                    EXPECT_EQ(out.Reports()[0].data, 1u);
                }
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                for (int d = 0; d < 4; ++d)
                    if (d != failed)
                        for (const auto& pl : Placed(efs, 112, job.bad[d]))
                            if (pl.second >= 95)
                                want.Holds(d, pl.first, pl.second);
            });
        }
    }
}

// A file system whose last block would lie past the device end on a DUT
// fails that DUT at power-up. The engine's block count is the device's less
// its 80 bad blocks at most, 4016: FS image blocks 10-4015 from device block
// 88 end at block 4093 and take two bad blocks more; DUT 1 has three.
TEST(EfsEndToEnd, FileSystemPastTheDeviceEndFailsThatDut)
{
    const Efs efs = {5, 10, 88};
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.id);
        rig::Job job;
        job.scheme = s.id;
        job.settings = Settings(efs);
        job.image = rig::Image(16);
        job.bad[1] = {4000, 4001, 4002};
        job.bad[2] = {4000, 4001};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
            const std::vector<std::string>& log = out.At(rig::PowerUp).log;
            EXPECT_EQ(std::count(log.begin(), log.end(),
                                 "The file system does not fit on the device after its bad blocks on DUT3 \n"),
                      1)
                << rig::Joined(log);
            ASSERT_EQ(out.Reports().size(), 1u) << rig::Joined(log);
            EXPECT_EQ(out.Reports()[0].dutMask, 0x2u);
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            for (int d : {0, 2, 3})
                for (const auto& pl : Placed(efs, 16, job.bad[d]))
                    want.Holds(d, pl.first, pl.second);
        });
    }
}

// The host answering stop to a scheme's failure of a DUT: the power-up ends
// with the engine's error and nothing is programmed.
TEST(EfsEndToEnd, StopAnswerToTheSchemesCheckEndsThePowerUp)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.id);
        rig::Job job;
        job.scheme = s.id;
        job.settings = Settings({100, 105, 110});
        job.image = rig::Image(8);
        job.bad[2] = rig::Blocks(1, 12);  // eleven, the padding ten
        job.goOn = false;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            ASSERT_EQ(out.Reports().size(), 1u);
            EXPECT_EQ(out.Reports()[0].dutMask, 0x04);
            EXPECT_EQ(out.Errors(), std::vector<std::string>{"553 4107 ..\\stdnand: unexpected number or position of "
                                                             "bad blocks see eventlog"});
            EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
        });
    }
}

// Settings refused at Initialize: the error, then nothing programmed.
TEST(EfsEndToEnd, RefusedSettingsProgramNothing)
{
    struct Bad {
        const char* what;
        Efs efs;
        bool order;  // the order error, else the settings error
        const char* text;
    };
    const std::vector<Bad> rows = {
        {"image FS above device FS", {100, 1000, 990}, true, "Device FS start is less than the Image FS start."},
        {"code above device FS", {120, 105, 110}, false,
         "EFS settings are invalid (Code Partition Size 120, Image Start 105, Device Start 110, 4096 blocks)."},
        {"image FS 0", {0, 0, 10}, false,
         "EFS settings are invalid (Code Partition Size 0, Image Start 0, Device Start 10, 4096 blocks)."},
        {"device FS at the device end", {2, 5, 4096}, false,
         "EFS settings are invalid (Code Partition Size 2, Image Start 5, Device Start 4096, 4096 blocks)."},
        {"all ones", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, false,
         "EFS settings are invalid (Code Partition Size 4294967295, Image Start 4294967295, Device Start "
         "4294967295, 4096 blocks)."},
    };
    for (const Scheme& s : kSchemes) {
        for (const Bad& row : rows) {
            SCOPED_TRACE(std::to_string(s.id) + ": " + row.what);
            rig::Job job;
            job.scheme = s.id;
            job.settings = Settings(row.efs);
            job.image = rig::Image(20);
            job.bad[2] = {3};
            const std::string want = "553 " + std::to_string(row.order ? s.lineOrder : s.lineSettings) + " " +
                                     s.file + ": " + row.text;
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
                EXPECT_EQ(out.Errors(), std::vector<std::string>{want});
                EXPECT_TRUE(out.Reports().empty());
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            });
        }
    }
}

}  // namespace efs_e2e
