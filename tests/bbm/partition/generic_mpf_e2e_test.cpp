// The generic multiple-partition schemes (0x74 "Generic Multiple Partition",
// 0x72 "X-Loader Skip", 0x81 "NFC MPF") end to end on the scheme rig: four
// devices with their own factory bad blocks, an image window programmed and
// verified, then erased and blank checked, on each path; every device held
// against the test's own partition skip (the l-th good block from Start).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "QmpTestSupport.h"
#include "support/SchemeRig.h"

namespace generic_mpf_e2e {

using qmptest::kNone;
using qmptest::Layout;
using qmptest::Part;

const char kBaseDtor[] = "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

struct Scheme {
    u32 id;
    const char* name;
    bool zeroFill;  // initial bad blocks get pages 0 and 1 all zero
};
const Scheme kSchemes[] = {
    {0x74, "Generic Multiple Partition", false},
    {0x72, "X-Loader Skip", false},
    {0x81, "NFC MPF", true},
};

// Partition p's logical block l on a DUT: the (l - Start)-th good block from Start.
u32 Reference(const std::vector<u32>& bad, const Part& p, u32 l) { return rig::KthGood(bad, l - p.start, p.start); }

// 0x81's pattern finds a block bad only when spare words 0 and 5 both
// carry a mark: the factory's mark word at word 0, and one at word 5 of the
// pages the engine looks at (0 and 1).
void MarkWordFive(rig::Job& job)
{
    for (int d = 0; d < 4; ++d)
        for (u32 b : job.bad[d])
            for (u32 page : {0u, 1u})
                job.marks[d].push_back({b, page, 1024 + 5, 0x0000});
}

struct Row {
    const char* what;
    Layout layout;  // partitions 1, 2, ... (kNone: unused)
    u32 first, count;
    rig::DutBlocks bad;
};

std::vector<Row> Rows()
{
    return {
        {"the worked partition", {{10, 20, 5}}, 8, 16, {{{11, 13}, {}, {10, 21}, {14, 20}}}},
        {"holes in the numbering", {{kNone, kNone, 0}, {30, 39, 6}, {kNone, kNone, 0}, {50, 59, 4}},
         28, 34, {{{31}, {50, 51}, {}, {36, 37, 38}}}},
        {"a partition ending at the last block", {{4080, 4095, 8}}, 4078, 18, {{{4080}, {4095}, {4081, 4082}, {}}}},
        {"all sixteen unused", {}, 0, 8, {{{1}, {}, {2}, {}}}},
    };
}

// One case per scheme and row, so that they run side by side.
class GenericMpfRows : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(GenericMpfRows, ProgramVerifyEraseBlankCheckAgainstPartitionSkip)
{
    const Scheme& s = kSchemes[std::get<0>(GetParam())];
    const Row row = Rows()[std::get<1>(GetParam())];
    {
        {
            SCOPED_TRACE(std::string(s.name) + ": " + row.what);
            rig::Job job;
            job.scheme = s.id;
            job.settings = qmptest::LayoutSettings(row.layout);
            job.image = rig::Image(row.first + row.count);
            job.first = row.first;
            job.count = row.count;
            job.bad = row.bad;
            job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
            if (s.zeroFill)
                MarkWordFive(job);
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
                EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
                EXPECT_TRUE(out.Reports().empty());
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Erase), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::BlankCheck), static_cast<u32>(ALG_PASS));
                rig::Expect programmed(job);
                for (int d = 0; d < 4; ++d) {
                    for (const Part& p : row.layout)
                        if (p.start != kNone)
                            for (u32 l = std::max(p.start, row.first); l < p.start + p.length && l < row.first + row.count;
                                 ++l)
                                programmed.Holds(d, Reference(job.bad[d], p, l), l);
                    if (s.zeroFill)
                        for (u32 b : job.bad[d])
                            for (u32 page : {0u, 1u}) {
                                programmed.Zero(d, b, page);
                                want.Zero(d, b, page);  // the erase leaves bad blocks alone
                            }
                }
                out.ExpectDevicesAfter(rig::Program, programmed);
                const std::string dtor = kBaseDtor;
                EXPECT_NE(rig::Joined(out.At(rig::Unload).debug).find(dtor), std::string::npos);
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GenericMpfEndToEnd, GenericMpfRows,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kSchemes)),
                                            ::testing::Range<size_t>(0, Rows().size())),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& i) {
                             char name[24];
                             std::snprintf(name, sizeof name, "Scheme%xRow%zu", kSchemes[std::get<0>(i.param)].id,
                                           std::get<1>(i.param));
                             return std::string(name);
                         });

// The worked example literally: DUT 0 with bad blocks 11 and 13 holds
// logical blocks 10-14 at 10, 12, 14, 15, 16; a DUT without bad blocks at 10-14.
TEST(GenericMpfEndToEnd, WorkedExampleBlocks)
{
    rig::Job job;
    job.scheme = 0x74;
    job.settings = qmptest::LayoutSettings({{10, 20, 5}});
    job.image = rig::Image(21);
    job.first = 0;
    job.count = 21;
    job.bad[0] = {11, 13};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        const u32 dut0[] = {10, 12, 14, 15, 16};
        for (u32 k = 0; k < 5; ++k) {
            want.Holds(0, dut0[k], 10 + k);
            for (int d = 1; d < 4; ++d)
                want.Holds(d, 10 + k, 10 + k);
        }
    });
}

// The destructor lines: 0x72 and 0x81 leave none of their own.
TEST(GenericMpfEndToEnd, DestructorLines)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.name);
        rig::Job job;
        job.scheme = s.id;
        job.settings = qmptest::LayoutSettings({{0, 9, 4}});
        job.image = rig::Image(4);
        job.sessions = {{}};
        const rig::Outcome out = rig::Run(job, rig::Path::Software);
        const std::string debug = rig::Joined(out.At(rig::Unload).debug);
        EXPECT_NE(debug.find(kBaseDtor), std::string::npos) << debug;
        EXPECT_EQ(debug.find("BBMgr_XLoader_Skip"), std::string::npos);
        EXPECT_EQ(debug.find("BBMgr_NFC"), std::string::npos);
        EXPECT_EQ(out.LiveAllocationsAfterUnload(), 0u);
    }
}

// Too many bad blocks in a partition on one DUT: its line and report at
// power-up (partition index from 0, socket 4 - d), and the other DUTs are
// programmed. Partition 1 is Start 10, End 12, Length 3; DUT 1 has block 11 bad.
TEST(GenericMpfEndToEnd, NotEnoughBlocksFailsThatDutOnly)
{
    rig::Job job;
    job.scheme = 0x74;
    const Layout layout = {{10, 12, 3}, {20, 29, 5}};
    job.settings = qmptest::LayoutSettings(layout);
    job.image = rig::Image(30);
    job.first = 8;
    job.count = 22;
    job.bad[1] = {11};
    job.bad[2] = {21};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.At(rig::PowerUp).log.size() > 0, true);
        EXPECT_NE(std::find(out.At(rig::PowerUp).log.begin(), out.At(rig::PowerUp).log.end(),
                            "Not enough blocks in partition 0 on DUT3 \n"),
                  out.At(rig::PowerUp).log.end());
        ASSERT_EQ(out.At(rig::PowerUp).reports.size(), 1u);
        const sim::FailReport& r = out.At(rig::PowerUp).reports[0];
        EXPECT_EQ(r.dutMask, 0x02);
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
        EXPECT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        for (int d : {0, 2, 3})
            for (const Part& p : layout)
                for (u32 l = p.start; l < p.start + p.length; ++l)
                    want.Holds(d, Reference(job.bad[d], p, l), l);
    });
}

// Layouts refused at Initialize: the range errors the scheme names, then
// the refusal naming the partition; nothing of it or of a later one is
// programmed, the partitions before it are.
TEST(GenericMpfEndToEnd, RefusedLayoutsProgramOnlyThePartitionsBefore)
{
    const std::string f = "..\\BBMgr_GenericMPF";
    struct Bad {
        const char* what;
        Layout layout;
        u32 kept;  // partitions 1 .. kept programmed
        std::vector<std::string> errors;
    };
    const std::vector<Bad> rows = {
        {"End at the device", {{0, 9, 4}, {20, 4096, 5}}, 1,
         {"553 183 " + f + ": Partition End Address exceeds device size.",
          "553 184 " + f + ": Partition 2 layout is invalid (Start 20, End 4096, Length 5)."}},
        {"End -1 on a used partition", {{0, 9, 4}, {20, kNone, 5}}, 1,
         {"553 184 " + f + ": Partition 2 layout is invalid (Start 20, End -1, Length 5)."}},
        {"Start past the device", {{0, 9, 4}, {4097, 4100, 1}}, 1,
         {"553 183 " + f + ": Partition End Address exceeds device size.",
          "553 202 " + f + ": Partition Start Address is invalid value.",
          "553 204 " + f + ": Partition Length is invalid value.",
          "553 184 " + f + ": Partition 2 layout is invalid (Start 4097, End 4100, Length 1)."}},
        {"Start negative", {{0x80000000u, 20, 5}}, 0,
         {"553 202 " + f + ": Partition Start Address is invalid value.",
          "553 204 " + f + ": Partition Length is invalid value.",
          "553 184 " + f + ": Partition 1 layout is invalid (Start -2147483648, End 20, Length 5)."}},
        {"Start + Length past the device", {{0, 9, 4}, {4090, 4095, 7}}, 1,
         {"553 204 " + f + ": Partition Length is invalid value.",
          "553 184 " + f + ": Partition 2 layout is invalid (Start 4090, End 4095, Length 7)."}},
        {"Start above End", {{0, 9, 4}, {30, 20, 0}}, 1,
         {"553 184 " + f + ": Partition 2 layout is invalid (Start 30, End 20, Length 0)."}},
        {"Length above size", {{0, 9, 4}, {20, 24, 6}, {40, 49, 2}}, 1,
         {"553 184 " + f + ": Partition 2 layout is invalid (Start 20, End 24, Length 6)."}},
        {"overlapping", {{0, 9, 4}, {9, 19, 2}}, 1,
         {"553 184 " + f + ": Partition 2 layout is invalid (Start 9, End 19, Length 2)."}},
        {"unordered", {{20, 29, 4}, {0, 9, 2}}, 1,
         {"553 184 " + f + ": Partition 2 layout is invalid (Start 0, End 9, Length 2)."}},
    };
    for (const Bad& row : rows) {
        SCOPED_TRACE(row.what);
        rig::Job job;
        job.scheme = 0x74;
        job.settings = qmptest::LayoutSettings(row.layout);
        job.image = rig::Image(40);
        job.bad[0] = {1};
        job.bad[3] = {21};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.At(rig::Initialize).errors.size(), row.errors.size());
            std::vector<std::string> got;
            for (const sim::RaisedError& e : out.At(rig::Initialize).errors)
                got.push_back(rig::Outcome::ErrorText(e));
            EXPECT_EQ(got, row.errors);
            EXPECT_EQ(out.Errors().size(), row.errors.size()) << "no assertion from the mapping";
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d = 0; d < 4; ++d)
                for (u32 i = 0; i < row.kept; ++i)
                    for (u32 l = row.layout[i].start; l < row.layout[i].start + row.layout[i].length && l < 40; ++l)
                        want.Holds(d, Reference(job.bad[d], row.layout[i], l), l);
        });
    }
}

// A missing setting: its error with its line and name; that partition is
// unused, the others are programmed.
TEST(GenericMpfEndToEnd, MissingSettingLeavesThatPartitionUnused)
{
    const Layout layout = {{0, 9, 4}, {10, 19, 3}, {20, 29, 2}};
    const char* const kinds[] = {"Start", "End", "Length"};
    for (u32 k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k]);
        rig::Job job;
        job.scheme = 0x74;
        job.settings = qmptest::LayoutSettings(layout);
        job.settings.erase(std::string("QMP Partition 2 ") + kinds[k]);
        job.image = rig::Image(30);
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Errors(), std::vector<std::string>{"553 " + std::to_string(176 + k) +
                                                             " ..\\BBMgr_GenericMPF: Missing parameter: QMP Partition 2 " +
                                                             kinds[k]});
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            for (int d = 0; d < 4; ++d)
                for (u32 i : {0u, 2u})
                    for (u32 l = layout[i].start; l < layout[i].start + layout[i].length; ++l)
                        want.Holds(d, l, l);
        });
    }
}

}  // namespace generic_mpf_e2e
