// "MTK_MTD_MP" (0xd5) end to end on the scheme rig: partitions laid one after
// another in the image, each written from its own physical start, the bad
// blocks stepped over by the test's own skip from device block 0; image
// blocks outside every partition left unprogrammed; refused layouts
// programming nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace mtk_mtd_e2e {

const u32 kUnit = 2048 * 64;  // main-area bytes of one block on this device

struct Part {
    u32 startBlock, blocks;
};

std::map<std::string, u32> Settings(const std::vector<Part>& parts)
{
    std::map<std::string, u32> s;
    for (size_t i = 0; i < parts.size(); ++i) {
        s["Partition " + std::to_string(i) + " Physical Start"] = parts[i].startBlock * kUnit;
        s["Partition " + std::to_string(i) + " Data Size"] = parts[i].blocks * kUnit;
    }
    return s;
}

// 1 MiB at 0 and 384 KiB at 2 MiB: image blocks 0-7 from block 0, 8-10 from
// block 16; the image's blocks 11-20 are outside both partitions.
TEST(MtkMtdEndToEnd, ProgramVerifyEraseBlankCheckAgainstTheSkipFromZero)
{
    const std::vector<Part> parts = {{0, 8}, {16, 3}};
    rig::Job job;
    job.scheme = 0xd5;
    job.settings = Settings(parts);
    job.image = rig::Image(21);
    job.bad = {{{3}, {}, {16, 17}, {2, 9, 18}}};
    job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        out.ExpectPassed();
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d) {
            u32 image = 0;
            for (const Part& p : parts)
                for (u32 k = 0; k < p.blocks; ++k, ++image)
                    programmed.Holds(d, rig::KthGood(job.bad[d], p.startBlock + k), image);
        }
        out.ExpectDevicesAfter(rig::Program, programmed);
        const std::vector<std::string> log = out.Log();
        for (const char* line : {"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#8\n",
                                 "Partition #1: PhyStartBlock#16, DataStartBlock#8, DataBlocks#3\n",
                                 "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
                                 "Please note FW >= 5.35.00 required!!!!\n"})
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << rig::Joined(log);
        EXPECT_NE(rig::Joined(out.At(rig::Unload).debug).find("BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n"),
                  std::string::npos);
    });
}

// The worked blocks: bad 3 on DUT 0 moves logical 3 to 4 and logical 8 to
// 17; logical 8 is 16 on the other DUTs.
TEST(MtkMtdEndToEnd, WorkedBlocks)
{
    rig::Job job;
    job.scheme = 0xd5;
    job.settings = {{"Partition 0 Physical Start", 0},
                    {"Partition 0 Data Size", 1048576},
                    {"Partition 1 Physical Start", 2097152},
                    {"Partition 1 Data Size", 393216}};
    job.image = rig::Image(11);
    job.bad[0] = {3};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        want.Holds(0, 4, 3);
        want.Holds(0, 17, 8);
        for (int d = 1; d < 4; ++d)
            want.Holds(d, 16, 8);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 0; l < 8; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
            for (u32 l = 8; l < 11; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], 16 + l - 8), l);
        }
    });
}

// Layouts refused at Initialize: the error, and nothing programmed.
std::map<std::string, u32> WithSetting(const char* name, u32 value)
{
    std::map<std::string, u32> s = Settings({{0, 8}, {16, 3}});
    s[name] = value;
    return s;
}

const std::string kF = " ..\\BBMgr_MTK_MTD_MP: ";

const rig::RefusedRow kRefusedRows[] = {
    {"HalfABlockOfData", 0xd5, WithSetting("Partition 0 Data Size", kUnit + kUnit / 2),
     "553 300" + kF + "Partition 0 Physical Start or Data Size is not a whole number of blocks", 12},
    {"StartInsideABlock", 0xd5, WithSetting("Partition 1 Physical Start", 16 * kUnit + 2048),
     "553 300" + kF + "Partition 1 Physical Start or Data Size is not a whole number of blocks", 12},
    {"SecondInsideTheFirst", 0xd5, Settings({{0, 8}, {4, 3}}),
     "553 301" + kF + "Partition 1 overlaps another partition or lies past the device", 12},
    {"SecondBelowAndOverTheFirst", 0xd5, Settings({{10, 2}, {0, 11}}),
     "553 301" + kF + "Partition 1 overlaps another partition or lies past the device", 12},
    {"PastTheDevice", 0xd5, Settings({{0, 8}, {4095, 2}}),
     "553 301" + kF + "Partition 1 overlaps another partition or lies past the device", 12},
};

using rig::Refused;
INSTANTIATE_TEST_SUITE_P(MtkMtd, Refused, ::testing::ValuesIn(kRefusedRows), rig::RefusedName);

}  // namespace mtk_mtd_e2e
