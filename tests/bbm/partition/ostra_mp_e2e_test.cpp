// "Ostra MultiPartition" (0x5d) end to end on the scheme rig: four devices
// with their own factory bad blocks, each partition (boot code from 0,
// tokens from TP, OS image from OP) held against the test's own skip from
// the partition start, the reserves left unprogrammed; the power-up budgets;
// refused settings programming nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace ostra_e2e {

struct Layout {
    u32 b, t, tp, op;
};

std::map<std::string, u32> Settings(const Layout& l)
{
    return {{"VMP: BootCode Parition MaxBB", l.b},
            {"VMP: Tokens Parition MaxBB", l.t},
            {"VMP: Tokens Parition Physical Block starts", l.tp},
            {"VMP: OS Image Parition Physical Block starts", l.op}};
}

// (physical, image block) of a DUT: each partition's data blocks, the
// reserves [TP - B, TP) and [OP - T, OP) left out.
std::vector<std::pair<u32, u32>> Programmed(const Layout& l, u32 imageBlocks, const std::vector<u32>& bad)
{
    std::vector<std::pair<u32, u32>> out;
    for (u32 x = 0; x < imageBlocks; ++x) {
        if ((x >= l.tp - l.b && x < l.tp) || (x >= l.op - l.t && x < l.op))
            continue;
        const u32 start = x < l.tp ? 0 : x < l.op ? l.tp : l.op;
        out.push_back({rig::KthGood(bad, x - start, start), x});
    }
    return out;
}

const Layout kWorked = {4, 4, 20, 40};

// Erase and blank check cover the program count of the device: the small
// device (256 blocks), here with at most 16 bad, so that the count, 256 - 16
// + B + T, leaves the OS image room for 16 - B - T bad blocks.
struct WholeRow {
    const char* name;
    Layout layout;
    u32 imageBlocks;
    rig::DutBlocks bad;
};

const WholeRow kWholeRows[] = {
    {"WorkedLayout", kWorked, 48, {{{3}, {20}, {15, 16, 38}, {255, 41, 45}}}},
    {"ReservesFull", kWorked, 48, {{{1, 5, 9, 12}, {20, 21, 22, 23}, {}, {19, 39}}}},
    {"NoReservesBadOnlyInTheOsImage", {0, 0, 10, 30}, 34, {{{}, {31}, {30, 33}, {255}}}},
};

class OstraMpWholeDevice : public ::testing::TestWithParam<WholeRow> {};

TEST_P(OstraMpWholeDevice, ProgramVerifyEraseBlankCheckAgainstTheSkipPerPartition)
{
    const WholeRow& row = GetParam();
    rig::Job job;
    job.device = rig::SmallDevice();
    job.device->blkBadMax = 16;
    job.scheme = 0x5d;
    job.settings = Settings(row.layout);
    job.image = rig::Image(row.imageBlocks);
    job.bad = row.bad;
    job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        out.ExpectPassed();
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d)
            for (const auto& x : Programmed(row.layout, row.imageBlocks, job.bad[d]))
                programmed.Holds(d, x.first, x.second);
        out.ExpectDevicesAfter(rig::Program, programmed);
        EXPECT_NE(rig::Joined(out.At(rig::Unload).debug).find("BBMgr_OstraMP: dtor\nBadBlockMgr: dtor\n"),
                  std::string::npos);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, OstraMpWholeDevice, ::testing::ValuesIn(kWholeRows),
                         [](const ::testing::TestParamInfo<WholeRow>& info) { return std::string(info.param.name); });

// Worked blocks: bad 3 -> logical 3 at 4, 15 at 16, 20 at 20; bad 20 ->
// logical 20 at 21; OS logical 60 with bad 45 and 50 at 62 (bad blocks
// below OP, here 10, do not count).
TEST(OstraMpEndToEnd, WorkedBlocks)
{
    rig::Job job;
    job.scheme = 0x5d;
    job.settings = Settings(kWorked);
    job.image = rig::Image(61);
    job.bad = {{{3}, {20}, {10, 45, 50}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        want.Holds(0, 4, 3);
        want.Holds(0, 16, 15);
        want.Holds(0, 20, 20);
        want.Holds(1, 21, 20);
        want.Holds(2, 62, 60);
        for (int d = 0; d < 4; ++d)
            for (const auto& x : Programmed(kWorked, 61, job.bad[d]))
                want.Holds(d, x.first, x.second);
    });
}

// Five bad blocks below TP on DUT 1 with B 4: the line names 5 and DUT 1
// (the DUT index), the report has mask 0x02; then a tokens overflow on DUT 3.
TEST(OstraMpEndToEnd, BudgetOverflowFailsThatDut)
{
    rig::Job job;
    job.scheme = 0x5d;
    job.settings = Settings(kWorked);
    job.image = rig::Image(48);
    job.bad = {{{}, {1, 2, 3, 4, 5}, {}, {20, 21, 22, 23, 24}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        const std::vector<std::string>& log = out.At(rig::PowerUp).log;
        EXPECT_NE(std::find(log.begin(), log.end(), "There are too many bad blocks#5 in bootcode partition on DUT1 \n"),
                  log.end())
            << rig::Joined(log);
        EXPECT_NE(std::find(log.begin(), log.end(), "There are too many bad blocks#5 in tokens partition on DUT3 \n"),
                  log.end())
            << rig::Joined(log);
        rig::ExpectPowerUpFailReports(out.Reports(), {0x02, 0x08});
        for (int d : {0, 2})
            for (const auto& x : Programmed(kWorked, 48, job.bad[d]))
                want.Holds(d, x.first, x.second);
    });
}

// Missing or inconsistent settings: the error, and nothing programmed.
std::map<std::string, u32> Without(const char* name)
{
    std::map<std::string, u32> s = Settings(kWorked);
    s.erase(name);
    return s;
}

const std::string kF = " ..\\BBMgr_Ostra_MultiPartition: ";

const rig::RefusedRow kRefusedRows[] = {
    {"NoBootCodeMaxBB", 0x5d, Without("VMP: BootCode Parition MaxBB"),
     "553 149" + kF + "Missed Special Feature 'VMP: BootCode Parition MaxBB'", 48},
    {"NoTokensMaxBB", 0x5d, Without("VMP: Tokens Parition MaxBB"),
     "553 152" + kF + "Missed Special Feature 'VMP: Tokens Parition MaxBB'", 48},
    {"NoTokensStart", 0x5d, Without("VMP: Tokens Parition Physical Block starts"),
     "553 155" + kF + "Missed VMP: Tokens Parition Physical Block starts'", 48},
    {"NoOsImageStart", 0x5d, Without("VMP: OS Image Parition Physical Block starts"),
     "553 158" + kF + "Missed VMP: OS Image Parition Physical Block starts'", 48},
    {"BootCodeMaxBBAboveTokensStart", 0x5d, Settings({21, 4, 20, 40}),
     "553 162" + kF + "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock", 48},
    {"TokensMaxBBFillsTheTokens", 0x5d, Settings({4, 20, 20, 40}),
     "553 164" + kF + "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock", 48},
    {"OsImageBelowTokens", 0x5d, Settings({4, 4, 40, 20}),
     "553 166" + kF + "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock or past the device", 48},
    {"OsImagePastTheDevice", 0x5d, Settings({4, 4, 20, 4097}),
     "553 166" + kF + "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock or past the device", 48},
};

using rig::Refused;
INSTANTIATE_TEST_SUITE_P(OstraMp, Refused, ::testing::ValuesIn(kRefusedRows), rig::RefusedName);

}  // namespace ostra_e2e
