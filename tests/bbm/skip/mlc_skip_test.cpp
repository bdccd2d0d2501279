// The MLC page-exclusion schemes end to end on the scheme rig: 0x62, 0x8a,
// 0xb0 and 0xba leave fixed pages of each DUT's first good block erased and
// write everything else as "Skip Bad Blocks" does; 0x8b leaves the pages that
// the image holds as all 0xFF unprogrammed while the host programs, and
// compares them in the verify that follows. The devices are held against
// the test's own k-th-good-block reference and page lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace mlc_skip_test {

struct MlcRow {
    u32 id;
    std::set<u32> excluded;  // pages of logical block 0 that are not programmed
};

const std::set<u32> kMlc = {2, 3, 4, 5, 126, 127};
const std::set<u32> kMlc2 = {4, 5, 6, 7, 8, 9, 126, 127};

std::vector<MlcRow> Rows()
{
    return {{0x62, kMlc},
            {0x8a, kMlc2},
            {0xb0, kMlc2},
            {0xba, kMlc2}};
}

std::string Name(u32 id)
{
    char name[16];
    std::snprintf(name, sizeof name, "Id%02X", id);
    return name;
}

class MlcEndToEnd : public ::testing::TestWithParam<MlcRow> {};

INSTANTIATE_TEST_SUITE_P(Schemes, MlcEndToEnd, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<MlcRow>& info) { return Name(info.param.id); });

// Block 0 good on DUTs 0 and 2, bad on DUTs 1 and 3 (kept in the job, the
// host going on after the power-up's report), so logical block 0 lies on
// block 0, 1, 0 and 2. The excluded pages of logical block 0 stay erased;
// every other page is the image; verify passes; a read stores every page,
// the excluded ones as the devices hold them (erased).
void RunMlc(u32 id, const std::set<u32>& excluded, const rig::Job& base)
{
    rig::Job job = base;
    job.scheme = id;
    job.bad = {{{}, {0}, {7}, {0, 1}}};
    job.sessions = {{rig::Program, rig::Verify, rig::Read}};
    job.setUp = [](sim::Programmer& prog) { prog.host().SetDropFailedSockets(false); };
    const sim::NandGeometry g = job.Geometry();
    const u32 blocks = job.image.Blocks();
    std::vector<u8> readBack = *job.image.File(g);
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
    for (u32 p : excluded)
        if (p < g.pagesPerBlock)
            std::fill_n(readBack.begin() + static_cast<long>(p * pageBytes), pageBytes, 0xFF);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Read), static_cast<u32>(ALG_PASS));
        // The two block-0 reports of the power-up only.
        EXPECT_EQ(out.Reports().size(), 2u);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 0; l < blocks; ++l)
                for (u32 p = 0; p < g.pagesPerBlock; ++p)
                    if (l != 0 || excluded.count(p) == 0)
                        want.HoldsPage(d, rig::KthGood(job.bad[d], l), p, l, p);
            const u32 first = rig::KthGood(job.bad[d], 0);
            for (u32 p : excluded) {
                if (p < g.pagesPerBlock) {
                    EXPECT_EQ(out.After(rig::Program).Programs(d, first * g.pagesPerBlock + p), 0u) << d << " " << p;
                }
            }
            out.ExpectReadBack(d, readBack);
        }
    });
}

TEST_P(MlcEndToEnd, ExcludedPagesOfTheFirstGoodBlockStayErased)
{
    rig::Job job;
    job.image = rig::Image(3);
    RunMlc(GetParam().id, GetParam().excluded, job);
}

// Pages 126 and 127 exist on a device of 128 pages per block, and are left
// out there too.
TEST_P(MlcEndToEnd, PagesPast64OnADeviceOf128PagesPerBlock)
{
    rig::Job job;
    testsupport::DeviceShape shape = rig::SmallDevice();
    shape.blocks = 64;
    shape.pagesPerBlock = 128;
    job.device = shape;
    job.image = rig::Image(2);
    RunMlc(GetParam().id, GetParam().excluded, job);
}

// MLC3 while the host programs (operation code 3): a page that is all 0xFF,
// spare area included, is not programmed (debug line); one byte other than
// 0xFF anywhere in the page, main or spare area, makes it programmed. The
// verify right after (operation code 10) compares the blank page too: a
// device that reads something else there fails it.
struct BlankRow {
    u32 page;
    u32 word;    // kNoWord: the page all 0xFF
    u16 value;
    bool programmed;
};
const u32 kNoWord = 0xFFFFFFFFu;

// The streaming path hands the scheme a window that holds no image bytes
// (they come from the stream), so the blank-page rule sees no all-0xFF page
// there and the stream programs it with ones.
const char kStreamSeesNoImage[] = "the blank-page rule cannot see the streamed image's bytes";

TEST(Mlc3EndToEnd, BlankPagesAreNotProgrammedAndAreVerified)
{
    const BlankRow rows[] = {
        {5, kNoWord, 0, false},      // all 0xFF
        {6, 0, 0xFFFE, true},        // first main word, one low byte
        {7, 1023, 0x7FFF, true},     // last main word, the high byte
        {8, 1024, 0xFEFF, true},     // spare word 0
        {9, 1055, 0xFFEF, true},     // last spare word
        {10, kNoWord, 0, false},
    };
    for (u32 scheme : {0x8bu, 0x1u}) {
        rig::Job job;
        job.scheme = scheme;
        job.image = rig::Image(3);
        for (const BlankRow& r : rows) {
            for (u32 block : {0u, 2u}) {
                job.image.Erased(block, r.page);
                if (r.word != kNoWord)
                    job.image.Set(block, r.page, r.word, r.value);
            }
        }
        job.bad = {{{}, {0}, {1}, {}}};
        job.setUp = [](sim::Programmer& prog) { prog.host().SetDropFailedSockets(false); };
        if (scheme == 0x8b)
            job.differs = {{rig::Path::Streaming, kStreamSeesNoImage}};
        const u32 ppb = job.Geometry().pagesPerBlock;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d = 0; d < 4; ++d) {
                for (u32 l = 0; l < 3; ++l) {
                    const u32 phys = rig::KthGood(job.bad[d], l);
                    for (u32 p = 0; p < ppb; ++p)
                        want.HoldsPage(d, phys, p, l, p);
                    for (const BlankRow& r : rows) {
                        if (l == 1 || out.path() == rig::Path::Streaming)
                            continue;
                        const bool programmed = scheme == 0x1 || r.programmed;
                        EXPECT_EQ(out.After(rig::Program).Programs(d, phys * ppb + r.page), programmed ? 1u : 0u)
                            << "scheme " << scheme << " DUT " << d << " block " << l << " page " << r.page;
                    }
                }
            }
            if (out.path() == rig::Path::Streaming)
                return;
            const std::vector<std::string>& debug = out.At(rig::Program).debug;
            const auto skips = std::count_if(debug.begin(), debug.end(), [](const std::string& l) {
                return l.rfind("Page Skip on Blk = ", 0) == 0;
            });
            EXPECT_EQ(skips, scheme == 0x8b ? 4 : 0);
            if (scheme == 0x8b) {
                for (const char* line : {"Page Skip on Blk = 0, Page = 5\n", "Page Skip on Blk = 2, Page = 10\n"})
                    EXPECT_TRUE(std::find(debug.begin(), debug.end(), line) != debug.end()) << line;
                for (const std::string& l : out.At(rig::Verify).debug)
                    EXPECT_EQ(l.rfind("Page Skip", 0), std::string::npos) << l;
            }
        });
    }
}

// The verify compares the page that was left erased: DUT 0 reading 0x0000
// at one of its words fails the verify on that DUT alone. On the software
// and state-machine paths (the streaming path programs the page, above).
TEST(Mlc3EndToEnd, TheVerifyComparesTheBlankPage)
{
    rig::Job job;
    job.scheme = 0x8b;
    job.image = rig::Image(2).Erased(1, 5);
    job.marks[0].push_back({1, 5, 3, 0x0000});
    job.sessions = {{rig::Program, rig::Verify}};
    const u32 ppb = job.Geometry().pagesPerBlock;
    for (rig::Path path : {rig::Path::Software, rig::Path::StateMachine}) {
        const rig::Outcome out = rig::Run(job, path);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.At(rig::Program).reports.empty());
        EXPECT_EQ(out.After(rig::Program).Programs(0, 1 * ppb + 5), 0u);
        const std::vector<sim::FailReport> reports = out.At(rig::Verify).reports;
        ASSERT_FALSE(reports.empty());
        for (const sim::FailReport& r : reports) {
            EXPECT_EQ(r.dutMask, 0x1);
            EXPECT_EQ(r.address >> 12, 1u);
        }
        rig::Expect want(job);
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 2; ++l)
                for (u32 p = 0; p < ppb; ++p)
                    if (l != 1 || p != 5 || d != 0)
                        want.HoldsPage(d, l, p, l, p);
        out.ExpectDevices(want);
    }
}

}  // namespace mlc_skip_test
