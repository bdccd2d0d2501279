// The required-good-range schemes "Skip_Kestrune" (0x58, blocks 0-9) and
// "Skip with Required Good Blocks" (0x5e, the range from two settings) end
// to end on the scheme rig: on a device with 64 spare words (8-bit bus,
// 2048-word pages) a bad block inside the range fails its DUT as the engine
// reports it and is not listed, one failure per DUT of the report, the
// others programmed and verified at their good blocks; the host keeping a
// failed DUT in shows that the block inside the range is not stepped over;
// the host's stop; RGB's missing settings and a range past the device; and
// this device, whose 32 spare words both schemes refuse at Initialize, the
// job going on with the range all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sim/Programmer.h"
#include "support/SchemeRig.h"

namespace required_good_skip_e2e_test {

const char kStart[] = "Required good block area: Start block";
const char kSize[] = "Required good block area: Number of blocks";

struct RangeScheme {
    u32 id;
    const char* cls;
    const char* file;
    u16 spareLine;
};

const RangeScheme kKestrune = {0x58, "BBMgr_Skip_Kestrune", "..\\BBMgr_Skip_Kestrune", 166};
const RangeScheme kRgb = {0x5e, "BBMgr_Skip_RGB", "..\\BBMgr_Skip_RGB", 168};

// 256 blocks of 2048 + 64 bytes on an 8-bit bus, at most 8 bad.
testsupport::DeviceShape LargePages()
{
    testsupport::DeviceShape s = rig::SmallDevice();
    s.busWidth = 8;
    s.mainWords = 2048;
    s.spareWords = 64;
    return s;
}

struct RangeRow {
    const char* name;
    const RangeScheme* s;
    u32 start, size;  // RGB's settings (Kestrune: its fixed 0, 10)
    rig::DutBlocks bad;
    u32 first, count;  // the request
    // What the test expects: the failures in order (DUT, block), and per
    // DUT the blocks listed (the others of its bad blocks).
    std::vector<std::pair<int, u32>> fails;
    rig::DutBlocks listed;
    int tooMany = -1;  // the DUT the framework fails for too many listed blocks
};

void PrintTo(const RangeRow& r, std::ostream* os) { *os << r.name; }

std::vector<RangeRow> Rows()
{
    return {
        // DUT 1 reports 5 (inside 0-9) and 10.
        {"Kestrune", &kKestrune, 0, 10, {{{}, {5, 10}, {12, 13}, {200}}}, 0, 16, {{1, 5}}, {{{}, {10}, {12, 13}, {200}}}},
        // The range's first and last blocks; 10 is outside.
        {"KestruneEnds", &kKestrune, 0, 10, {{{0}, {}, {9, 10}, {}}}, 0, 16, {{0, 0}, {2, 9}}, {{{}, {}, {10}, {}}}},
        // Start 100, size 20: 119 fails, 120 and 99 are listed; one
        // report of block 105 for three DUTs fails each of them.
        {"Rgb",
         &kRgb,
         100,
         20,
         {{{105, 119, 120}, {99}, {105}, {100, 105}}},
         95,
         30,
         {{3, 100}, {0, 105}, {2, 105}, {3, 105}, {0, 119}},
         {{{120}, {99}, {}, {}}}},
        // Nine listed on DUT 2 (the device allows 8): the framework's
        // check fails it, after DUT 1's failure for 110 inside the range.
        {"RgbTooMany", &kRgb, 100, 20, {{{}, {110}, rig::Blocks(130, 139), {}}}, 95, 30, {{1, 110}},
         {{{}, {}, rig::Blocks(130, 139), {}}},
         2},
        // Size 0: nothing is inside.
        {"RgbSizeZero", &kRgb, 100, 0, {{{100, 101}, {}, {119}, {}}}, 95, 30, {}, {{{100, 101}, {}, {119}, {}}}},
    };
}

rig::Job JobOf(const RangeRow& r)
{
    rig::Job job;
    job.device = LargePages();
    job.scheme = r.s->id;
    if (r.s == &kRgb)
        job.settings = {{kStart, r.start}, {kSize, r.size}};
    job.image = r.first == 0 ? rig::Image(r.count) : rig::Image(1).PastTheFile(r.first, r.first + r.count);
    job.first = r.first;
    job.count = r.count;
    job.bad = r.bad;
    return job;
}

std::string RangeLine(const RangeRow& r, u32 block)
{
    return std::string(r.s->cls) + "::ReportBadBlock() ERROR:  badblk#" + std::to_string(block) +
           " found within the block#" + std::to_string(r.start) + "~#" + std::to_string(r.start + r.size - 1) +
           " is not allowed\n";
}

// The power-up line of a DUT with `found` reported and `listed` listed; a
// DUT the host took out at its failure shows as disabled.
std::string FoundLine(int dut, size_t found, const std::vector<u32>& listed, bool disabled)
{
    if (!disabled && found == listed.size())
        return rig::BadBlockLine(dut, listed);
    char head[64];
    if (disabled)
        std::snprintf(head, sizeof head, "Skt%d bad blocks= <disabled> ", 4 - dut);
    else
        std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2d> found(only %2d listed)", 4 - dut,
                      static_cast<int>(found), static_cast<int>(listed.size()));
    std::string line = head;
    for (u32 b : listed)
        line += " " + std::to_string(b) + ",";
    return line;
}

bool Failed(const RangeRow& r, int d);

void ExpectFailures(const rig::Outcome& out, const RangeRow& r, bool keptIn)
{
    const std::vector<sim::FailReport> reports = out.Reports();
    ASSERT_EQ(reports.size(), r.fails.size() + (r.tooMany >= 0 ? 1 : 0));
    std::vector<std::string> tooMany;
    for (const std::string& l : out.At(rig::PowerUp).log)
        if (l.rfind("To many", 0) == 0)
            tooMany.push_back(l);
    if (r.tooMany >= 0) {
        const sim::FailReport& f = reports.back();
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        EXPECT_EQ(f.dutMask, 1u << r.tooMany);
        EXPECT_EQ(f.address, 0u);
        EXPECT_EQ(f.data, 1u);
        EXPECT_EQ(tooMany, std::vector<std::string>{"To many bad blocks on Skt" + std::to_string(4 - r.tooMany) +
                                                    ", need:10 blocks"});
    } else {
        EXPECT_TRUE(tooMany.empty());
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < r.fails.size(); ++i) {
        EXPECT_EQ(reports[i].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[i].dutMask, 1u << r.fails[i].first) << i;
        EXPECT_EQ(reports[i].address, r.fails[i].second * 4096 + 2048) << i;
        EXPECT_EQ(reports[i].data, 0u);
        lines.push_back(RangeLine(r, r.fails[i].second));
    }
    std::vector<std::string> debug;
    for (const std::string& l : out.At(rig::PowerUp).debug)
        if (l.find("::ReportBadBlock() ERROR:") != std::string::npos)
            debug.push_back(l);
    EXPECT_EQ(debug, lines);
    for (int d = 0; d < 4; ++d) {
        bool failedAtReport = false;
        for (const auto& f : r.fails)
            failedAtReport = failedAtReport || f.first == d;
        const std::string want = FoundLine(d, r.bad[d].size(), r.listed[d], !keptIn && failedAtReport);
        bool has = false;
        for (const std::string& l : out.At(rig::PowerUp).log)
            has = has || l == want;
        EXPECT_TRUE(has) << want;
    }
}

// What a program leaves on DUT d: the request's logical blocks at the k-th
// good block of `skipped`; with Kestrune the engine first writes its mark
// (0x00 at page bytes 2053, 2069, 2085 and 2101) into every page of each of
// the DUT's factory-bad blocks, and an image block that lands on such a
// block is programmed over it.
void ExpectProgrammed(const rig::Job& job, const RangeRow& r, int d, const std::vector<u32>& skipped,
                      rig::Expect& want)
{
    std::map<u32, u32> at;  // physical block -> logical block
    for (u32 l = r.first; l < r.first + r.count; ++l)
        at[rig::KthGood(skipped, l)] = l;
    const sim::NandGeometry g = job.Geometry();
    const size_t pageBytes = g.PageWords() * (g.busWidth / 8u);
    const bool marks = r.s == &kKestrune && g.mainWords == 2048;
    std::vector<u8> block(g.BlockBytes());
    for (const auto& e : at)
        if (!marks || std::find(job.bad[d].begin(), job.bad[d].end(), e.first) == job.bad[d].end())
            want.Holds(d, e.first, e.second);
    if (!marks)
        return;
    for (u32 b : job.bad[d]) {
        const auto image = at.find(b);
        if (image != at.end())
            job.image.Fill(block.data(), image->second, image->second + 1, g);
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            std::vector<u8> page(pageBytes, 0xFF);
            if (image != at.end())
                page.assign(block.begin() + static_cast<long>(p * pageBytes),
                            block.begin() + static_cast<long>((p + 1) * pageBytes));
            for (size_t m : {2053u, 2069u, 2085u, 2101u})
                page[m] = 0x00;
            want.Page(d, b, p, page);
        }
    }
}

bool Failed(const RangeRow& r, int d)
{
    if (r.tooMany == d)
        return true;
    for (const auto& f : r.fails)
        if (f.first == d)
            return true;
    return false;
}

// A job whose host takes the failed DUTs out: the failures, then the
// program and verify of the others.
void ExpectOthersProgrammed(const rig::Outcome& out, const rig::Job& job, const RangeRow& r, rig::Expect& want)
{
    ExpectFailures(out, r, false);
    EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d)
        if (!Failed(r, d))
            ExpectProgrammed(job, r, d, job.bad[d], want);
}

class RequiredGoodEndToEnd : public ::testing::TestWithParam<RangeRow> {};

// The host takes a failed DUT out: the others are programmed and verified
// at their k-th good blocks, the failed ones hold nothing.
TEST_P(RequiredGoodEndToEnd, ABadBlockInsideTheRangeFailsItsDut)
{
    const RangeRow& r = GetParam();
    const rig::Job job = JobOf(r);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        ExpectOthersProgrammed(out, job, r, want);
    });
}

// A host that keeps the failed DUTs in: on each DUT only the listed blocks
// are stepped over, so a block inside the range is written as if it were
// good (over its factory mark; program only, the verify would find the
// mark).
TEST_P(RequiredGoodEndToEnd, OnlyTheListedBlocksAreSkipped)
{
    const RangeRow& r = GetParam();
    rig::Job job = JobOf(r);
    job.sessions = {{rig::Program}};
    job.setUp = [](sim::Programmer& prog) { prog.host().SetDropFailedSockets(false); };
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        ExpectFailures(out, r, true);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            ExpectProgrammed(job, r, d, r.listed[d], want);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, RequiredGoodEndToEnd, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<RangeRow>& i) { return std::string(i.param.name); });

// The host answers the second failure with stop: the scheme still fails
// the other DUTs of that report (RGB's block 105 on DUTs 0, 2 and 3), the
// engine ends the power-up with its error and nothing is programmed.
TEST(RequiredGoodEndToEnd, StopAnswerEndsThePowerUp)
{
    const std::vector<RangeRow> rows = Rows();
    for (const RangeRow* r : {&rows[1], &rows[2]}) {
        SCOPED_TRACE(r->name);
        rig::Job job = JobOf(*r);
        job.answers = {true, false};
        const size_t reported = r->s == &kRgb ? 4 : 2;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            const std::vector<sim::FailReport> reports = out.Reports();
            ASSERT_EQ(reports.size(), reported);
            for (size_t i = 0; i < reported; ++i) {
                EXPECT_EQ(reports[i].dutMask, 1u << r->fails[i].first) << i;
                EXPECT_EQ(reports[i].address, r->fails[i].second * 4096 + 2048) << i;
            }
            EXPECT_EQ(out.Errors(), std::vector<std::string>{"553 4092 ..\\stdnand: Unknown error calling ReportBadBlock"});
            EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
        });
    }
}

// RGB's two settings are mandatory (each its own line); a range past the
// device is the framework's refusal of the same settings. The host ends such
// a job at Initialize.
TEST(RequiredGoodEndToEnd, RgbSettings)
{
    const std::string start = "553 172 ..\\BBMgr_Skip_RGB: Missed Special Feature 'Required good block area: Start block'";
    const std::string size =
        "553 174 ..\\BBMgr_Skip_RGB: Missed Special Feature 'Required good block area: Number of blocks'";
    const struct {
        std::map<std::string, u32> settings;
        std::vector<std::string> errors;
    } rows[] = {
        {{{kSize, 20}}, {start}},
        {{{kStart, 100}}, {size}},
        {{}, {start, size}},
        {{{kStart, 250}, {kSize, 7}}, {"553 545 ..\\BadBlockMgr: NeededGoodBlock area exceeds device size."}},
        {{{kStart, 250}, {kSize, 6}}, {}},
    };
    for (const auto& row : rows) {
        rig::Job job;
        job.device = LargePages();
        job.scheme = kRgb.id;
        job.settings = row.settings;
        job.image = rig::Image(1);
        job.sessions = {{}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            EXPECT_EQ(out.Errors(), row.errors);
            EXPECT_EQ(out.At(rig::Initialize).errors.size(), row.errors.size());
        });
    }
}

// This device has 32 spare words: both schemes raise their line at
// Initialize, and a host that goes on finds them skipping with the range
// all the same (Kestrune's DUT 1 fails for its bad block 5; RGB's DUTs for
// 100, 105 and 119). The engine's Kestrune mark wants 2048-word pages: on
// this device's 1024 it raises its own error at the program and writes no
// mark.
TEST(RequiredGoodEndToEnd, ThisDeviceIsRefusedAtInitialize)
{
    const std::vector<RangeRow> rows = Rows();
    for (const RangeRow& r : {rows[0], rows[2]}) {
        SCOPED_TRACE(r.name);
        rig::Job job = JobOf(r);
        job.device.reset();
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::string refused = "553 " + std::to_string(r.s->spareLine) + " " + r.s->file +
                                        ": Only Large page devices supportted by this BBM now";
            EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
            std::vector<std::string> errors = {refused};
            if (r.s == &kKestrune)
                errors.push_back("552 7246 ..\\stdnand: MarkBadBlock() can only run with large page device!");
            EXPECT_EQ(out.Errors(), errors);
            ExpectOthersProgrammed(out, job, r, want);
        });
    }
}

}  // namespace required_good_skip_e2e_test
