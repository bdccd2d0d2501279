// "Mixed style Multiple Partition" (0xcb) end to end on the scheme rig: four
// devices with their own factory bad blocks, the boot partition's image
// blocks 0-3 at the DUT's good blocks from 0 and the file-system partition's
// at its good blocks from 8, as the test counts them itself; blocks past the
// file-system data unprogrammed; the budgets failing a DUT; refused lengths
// programming nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace corrand_e2e {

const char kLength[] = "Corrand FileSystem Partition Length";

// (physical, image block) of a DUT: image blocks below min(image, device)
// and below length + 4, the first four at the good blocks from 0, the
// others at the good blocks from 8.
std::vector<std::pair<u32, u32>> Programmed(u32 length, u32 imageBlocks, u32 devBlocks, const std::vector<u32>& bad)
{
    std::vector<std::pair<u32, u32>> out;
    for (u32 x = 0; x < imageBlocks && x < devBlocks && x < length + 4; ++x)
        out.push_back({x < 4 ? rig::KthGood(bad, x) : rig::KthGood(bad, x - 4, 8), x});
    return out;
}

struct Row {
    const char* what;
    bool small;   // the small device, the whole of it
    u32 setting;  // 0: no setting
    u32 length;
    u32 imageBlocks;
    rig::DutBlocks bad;
};

// Program and verify (on the small device erase and blank check too); each
// DUT's blocks against the test's own placement, the 16-bit warning, the
// destructor lines.
void RunRow(const Row& row)
{
    SCOPED_TRACE(row.what);
    rig::Job job;
    job.scheme = 0xcb;
    if (row.small)
        job.device = rig::SmallDevice();
    if (row.setting != 0)
        job.settings[kLength] = row.setting;
    job.image = rig::Image(row.imageBlocks);
    job.bad = row.bad;
    // Erase and blank check on the small device: they cover the whole device.
    if (row.small)
        job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
    const u32 devBlocks = row.small ? 256 : 4096;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        out.ExpectPassed();
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d)
            for (const auto& x : Programmed(row.length, row.imageBlocks, devBlocks, job.bad[d])) {
                programmed.Holds(d, x.first, x.second);
                // Without an erase the devices end as programmed.
                if (!row.small)
                    want.Holds(d, x.first, x.second);
            }
        out.ExpectDevicesAfter(rig::Program, programmed);
        const std::vector<std::string>& log = out.At(rig::Initialize).log;
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                            "remapping function under 16bit mode.\n"),
                  log.end())
            << rig::Joined(log);
        EXPECT_NE(rig::Joined(out.At(rig::Unload).debug)
                      .find("BBMgr_CorrandSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"),
                  std::string::npos);
    });
}

TEST(CorrandEndToEnd, ProgramVerifyAgainstTheGoodBlocksPerPartition)
{
    for (const Row& row : {
             Row{"the default length", false, 0, 4008, 24, {{{2, 5}, {8}, {1, 3, 9, 10, 11}, {7, 12, 4095}}}},
             Row{"a file system of 10 blocks", false, 10, 10, 24, {{{}, {4, 5, 6, 7}, {13}, {9, 10}}}},
         })
        RunRow(row);
}

// The whole small device, programmed, verified, erased and blank checked:
// default length 240, its last 12 image blocks unprogrammed; a DUT with all
// 8 bad blocks at the device end still holds its data.
TEST(CorrandEndToEnd, TheWholeSmallDevice)
{
    RunRow({"the small device", true, 0, 240, 256,
            {{{}, rig::Blocks(248, 256), {4, 5, 6, 7, 100, 101, 102, 103}, {9, 200}}}});
}

// Worked blocks: bad 2 and 5 -> logical 2 at 3, 3 at 4, 4 at 8; bad 8 ->
// logical 4 at 9.
TEST(CorrandEndToEnd, WorkedBlocks)
{
    rig::Job job;
    job.scheme = 0xcb;
    job.image = rig::Image(8);
    job.bad = {{{2, 5}, {8}, {}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        out.ExpectPassed();
        want.Holds(0, 0, 0).Holds(0, 1, 1).Holds(0, 3, 2).Holds(0, 4, 3).Holds(0, 8, 4);
        want.Holds(1, 9, 4);
        for (int d = 0; d < 4; ++d)
            for (const auto& x : Programmed(4008, 8, 4096, job.bad[d]))
                want.Holds(d, x.first, x.second);
    });
}

// Five bad blocks in 0-7 on DUT 3 ("partition 0 on skt 1", mask 0x08) and,
// with 28 spare blocks, 29 file-system bad blocks on DUT 1 ("partition 1 on
// skt 3", mask 0x02): those DUTs fail and hold nothing, the others hold their
// data. Answered with stop, the power-up fails and nothing is programmed.
TEST(CorrandEndToEnd, BudgetOverflowFailsThatDut)
{
    for (bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "go on" : "stop");
        rig::Job job;
        job.scheme = 0xcb;
        job.settings[kLength] = 4060;
        job.image = rig::Image(12);
        job.bad = {{{6}, rig::Blocks(200, 229), {}, {1, 2, 3, 4, 5}}};
        job.goOn = goOn;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string>& log = out.At(rig::PowerUp).log;
            for (const char* line :
                 {"Not enough blocks in partition 1 on skt 3 \n", "Not enough blocks in partition 0 on skt 1 \n"})
                EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << rig::Joined(log);
            rig::ExpectPowerUpFailReports(out.Reports(), {0x02, 0x08});
            if (!goOn) {
                EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
                return;
            }
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            for (int d : {0, 2})
                for (const auto& x : Programmed(4060, 12, 4096, job.bad[d]))
                    want.Holds(d, x.first, x.second);
        });
    }
}

// A length that does not fit from block 8 to the device end: the error,
// nothing left on the program list, nothing programmed.
const std::string kRefusedLength = "553 110 ..\\BBMgr_CorrandSkipType: Corrand FileSystem Partition Length ";
const rig::RefusedRow kRefusedRows[] = {
    {"LengthPastTheDevice", 0xcb, {{kLength, 4089}},
     kRefusedLength + "4089 does not fit the 4088 blocks from block 8 to the device end.", 12},
    {"LengthAllOnes", 0xcb, {{kLength, 0xFFFFFFFFu}},
     kRefusedLength + "4294967295 does not fit the 4088 blocks from block 8 to the device end.", 12},
};
using rig::Refused;
INSTANTIATE_TEST_SUITE_P(Corrand, Refused, ::testing::ValuesIn(kRefusedRows), rig::RefusedName);

}  // namespace corrand_e2e
