// "Qualcomm Multiple Partition v2.1" (0x73) and "Welkram Q500 0.4" (0xb6) end
// to end on the scheme rig: four devices with their own factory bad blocks,
// the image programmed and verified, then erased and blank checked, on each
// path; every device held against the test's own placement of the data
// blocks (Qmp21TestSupport.h), the header blocks and everything else never
// programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Qmp21TestSupport.h"
#include "support/SchemeRig.h"

namespace qmp21_e2e {

using qmp21test::kBlockWords;
using qmp21test::kNone;
using qmp21test::Layout;

struct Scheme {
    u32 id;
    const char* file;
    const char* dtor;
};
const Scheme kSchemes[] = {
    {0x73, "..\\BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21: dtor\nBBMgr_Qualcomm: dtor\n"},
    {0xb6, "..\\BBMgr_WK_Q500_04", "BBMgr_WK_Q500_04: dtor\nBBMgr_Qualcomm: dtor\n"},
};

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

struct Row {
    const char* what;
    Layout layout;
    u32 offset;  // blocks
    u32 count;   // "QMP Max Partitions" (kNone: the layout's)
    u32 imageBlocks;
    rig::DutBlocks bad;
};

std::vector<Row> Rows()
{
    return {
        {"a header of three blocks", {{10, 30, 5}}, 3, kNone, 18, {{{}, {11}, {10, 12, 13}, {3}}}},
        {"holes and three partitions", {{0, 9, 4}, {kNone, kNone, 0}, {20, 39, 10}, {40, 49, 9}}, 1, kNone, 50,
         {{{21}, {45}, {5}, {}}}},
        {"no header", {{2, 11, 6}, {12, 19, 3}}, 0, kNone, 20, {{{2}, {12, 13}, {}, {19}}}},
        // Partition 2 is set but not counted: nothing of it is programmed.
        {"a count of two", {{0, 5, 2}, {6, 11, 3}, {12, 17, 4}}, 2, 2, 20, {{{8}, {}, {1}, {}}}},
    };
}

TEST(Qmp21EndToEnd, ProgramVerifyEraseBlankCheckAgainstThePlacement)
{
    for (const Scheme& s : kSchemes) {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(s.file) + ": " + row.what);
            rig::Job job;
            job.device = rig::SmallDevice();  // the erase goes over the whole device
            job.scheme = s.id;
            job.settings = qmp21test::Settings(row.layout, row.offset, row.count);
            job.image = rig::Image(row.imageBlocks);
            job.bad = row.bad;
            job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
            const size_t parts = row.count == kNone ? row.layout.size() : row.count;
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
                EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
                EXPECT_TRUE(out.Reports().empty());
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Erase), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::BlankCheck), static_cast<u32>(ALG_PASS));
                rig::Expect programmed(job);
                for (int d = 0; d < 4; ++d)
                    for (const auto& pl : qmp21test::Placed(s.id, row.layout, row.offset, job.bad[d], parts))
                        programmed.Holds(d, pl.first, pl.second);
                out.ExpectDevicesAfter(rig::Program, programmed);
                EXPECT_NE(rig::Joined(out.At(rig::Unload).debug).find(s.dtor), std::string::npos);
                EXPECT_EQ(out.LiveAllocationsAfterUnload(), 0u);
            });
        }
    }
}

// The worked example literally: a header of three blocks, Start 10, End 30,
// Length 5; image blocks 13-17 at 10-14, and with bad block 11 at 10, 12, 13,
// 14, 15. In 0xb6 this is partition 0, one to one: image block 14 has no place
// on the DUT with block 11 bad.
TEST(Qmp21EndToEnd, WorkedExampleBlocks)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.file);
        rig::Job job;
        job.scheme = s.id;
        job.settings = qmp21test::Settings({{10, 30, 5}}, 3);
        job.image = rig::Image(18);
        job.bad[1] = {11};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            const u32 skipped[] = {10, 12, 13, 14, 15};
            for (u32 k = 0; k < 5; ++k) {
                for (int d : {0, 2, 3})
                    want.Holds(d, 10 + k, 13 + k);
                if (s.id == 0x73)
                    want.Holds(1, skipped[k], 13 + k);
                else if (13 + k != 14)
                    want.Holds(1, 10 + k, 13 + k);
            }
        });
    }
}

// Welkram: block 7 bad on DUT 3 (socket 1) with three used partitions after
// the first: the line and the DUT's failure once per such partition; the
// DUT is programmed no further, the others are. v2.1 has no such check.
TEST(Qmp21EndToEnd, WelkramBlock7FailsTheDutOncePerLaterPartition)
{
    const Layout layout = {{0, 5, 3}, {10, 19, 5}, {20, 29, 5}, {30, 39, 5}};
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.file);
        rig::Job job;
        job.scheme = s.id;
        job.settings = qmp21test::Settings(layout, 0);
        job.image = rig::Image(40);
        job.bad[3] = {7};
        job.bad[0] = {12};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string>& log = out.At(rig::PowerUp).log;
            EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            const size_t lines = s.id == 0xb6 ? 3 : 0;
            EXPECT_EQ(CountOf(log, "Block#7 is bad on DUT1 \n"), lines) << rig::Joined(log);
            ASSERT_EQ(out.Reports().size(), lines);
            for (const sim::FailReport& r : out.Reports()) {
                EXPECT_EQ(r.dutMask, 0x08);
                EXPECT_EQ(r.op, AlgorithmTypes::READ);
                EXPECT_EQ(r.address, 0u);
                EXPECT_EQ(r.data, 1u);
            }
            for (int d = 0; d < (s.id == 0xb6 ? 3 : 4); ++d)
                for (const auto& pl : qmp21test::Placed(s.id, layout, 0, job.bad[d]))
                    want.Holds(d, pl.first, pl.second);
        });
    }
}

// Too many bad blocks in a walked partition on one DUT: the line (partition
// index from 0, socket 4 - d) and the DUT's failure at power-up; the others
// are programmed. Partition 1: blocks 10-14, a header block and three data
// blocks, so two may be bad; DUT 2 has three.
TEST(Qmp21EndToEnd, NotEnoughBlocksFailsThatDutOnly)
{
    const Layout layout = {{0, 4, 2}, {10, 14, 3}};
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.file);
        rig::Job job;
        job.scheme = s.id;
        job.settings = qmp21test::Settings(layout, 1);
        job.image = rig::Image(15);
        job.bad[2] = {10, 12, 13};
        job.bad[0] = {11};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string>& log = out.At(rig::PowerUp).log;
            EXPECT_EQ(CountOf(log, "Not enough blocks in partition 1 on DUT2 \n"), 1u) << rig::Joined(log);
            ASSERT_EQ(out.Reports().size(), 1u);
            EXPECT_EQ(out.Reports()[0].dutMask, 0x04);
            EXPECT_EQ(out.Reports()[0].op, AlgorithmTypes::READ);
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            for (int d : {0, 1, 3})
                for (const auto& pl : qmp21test::Placed(s.id, layout, 1, job.bad[d]))
                    want.Holds(d, pl.first, pl.second);
        });
    }
}

// The host answering stop to a scheme's own failure of a DUT: the power-up
// ends with the engine's error and nothing is programmed.
TEST(Qmp21EndToEnd, StopAnswerToTheSchemesCheckEndsThePowerUp)
{
    struct Stop {
        u32 id;
        Layout layout;
        rig::DutBlocks bad;
        u8 dutMask;
    };
    const std::vector<Stop> rows = {
        {0x73, {{0, 4, 2}, {10, 14, 3}}, {{{}, {}, {10, 12, 13}, {}}}, 0x04},
        {0xb6, {{0, 4, 2}, {10, 14, 3}}, {{{}, {}, {10, 12, 13}, {}}}, 0x04},
        {0xb6, {{0, 4, 2}, {10, 14, 3}}, {{{}, {7}, {}, {}}}, 0x02},
    };
    for (const Stop& row : rows) {
        SCOPED_TRACE(row.id);
        rig::Job job;
        job.scheme = row.id;
        job.settings = qmp21test::Settings(row.layout, 1);
        job.image = rig::Image(15);
        job.bad = row.bad;
        job.goOn = false;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            ASSERT_EQ(out.Reports().size(), 1u);
            EXPECT_EQ(out.Reports()[0].dutMask, row.dutMask);
            EXPECT_EQ(out.Errors(), std::vector<std::string>{"553 4107 ..\\stdnand: unexpected number or position of "
                                                             "bad blocks see eventlog"});
            EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
        });
    }
}

// Settings the schemes refuse: the errors (code, line, file, text), then
// nothing programmed, or only the partitions before a refused one.
TEST(Qmp21EndToEnd, RefusedSettingsProgramNothingWrongly)
{
    struct Bad {
        const char* what;
        std::map<std::string, u32> settings;
        std::vector<std::string> erase;   // settings taken out
        u32 kept;  // partitions 0 .. kept - 1 of `layout` programmed (offset `o`; a missing setting: unused)
        u32 o;
        Layout layout;
        // Per scheme: (line of 0x73, line of 0xb6, text) of each error.
        std::vector<std::tuple<u16, u16, std::string>> errors;
    };
    const Layout two = {{0, 9, 4}, {10, 19, 5}};
    auto with = [](Layout l, u32 o, u32 count = kNone) { return qmp21test::Settings(l, o, count); };
    auto offsetWords = [&](u32 words) {
        std::map<std::string, u32> s = with(two, 0);
        s["QMP Data Offset"] = words;
        return s;
    };
    std::map<std::string, u32> allOnes = with(two, 0);
    allOnes["QMP Max Partitions"] = 0xFFFFFFFFu;
    const std::vector<Bad> rows = {
        {"no partition count", with(two, 0), {"QMP Max Partitions"}, 0, 0, two,
         {{210, 201, "Missing parameter: QMP Max Partitions"}}},
        {"a count of 0", with(two, 0, 0), {}, 0, 0, two, {{212, 203, "Image Error: Number of Partitions set to 0."}}},
        {"a count above the device's blocks", with(two, 0, 4097), {}, 0, 0, two,
         {{213, 204, "Image Error: Number of Partitions 4097 is above the 4096 blocks of the device."}}},
        {"a count of all ones", allOnes, {}, 0, 0, two,
         {{213, 204, "Image Error: Number of Partitions 4294967295 is above the 4096 blocks of the device."}}},
        {"no offset", with(two, 0), {"QMP Data Offset"}, 0, 0, two,
         {{214, 205, "Missing parameter: QMP Data Offset"}}},
        {"an offset of a block and a word", offsetWords(kBlockWords + 1), {}, 0, 0, two,
         {{229, 220, "This algorithm only supports data beginning at a block offset."}}},
        {"an offset past the device", offsetWords(5000 * kBlockWords), {}, 0, 0, two,
         {{254, 245, "Partition 0 layout is invalid (Start 0, End 9, Length 4)."}}},
        {"Length + offset above the size", with({{0, 9, 4}, {10, 14, 4}}, 2), {}, 1, 2, {{0, 9, 4}, {10, 14, 4}},
         {{254, 245, "Partition 1 layout is invalid (Start 10, End 14, Length 4)."}}},
        {"unordered", with({{20, 29, 4}, {0, 9, 2}}, 0), {}, 1, 0, {{20, 29, 4}, {0, 9, 2}},
         {{254, 245, "Partition 1 layout is invalid (Start 0, End 9, Length 2)."}}},
        {"overlapping", with({{0, 9, 4}, {9, 19, 2}}, 0), {}, 1, 0, {{0, 9, 4}, {9, 19, 2}},
         {{254, 245, "Partition 1 layout is invalid (Start 9, End 19, Length 2)."}}},
        {"Start above End", with({{0, 9, 4}, {30, 20, 0}}, 0), {}, 1, 0, {{0, 9, 4}, {30, 20, 0}},
         {{254, 245, "Partition 1 layout is invalid (Start 30, End 20, Length 0)."}}},
        {"End at the device end", with({{0, 9, 4}, {20, 4096, 5}}, 0), {}, 1, 0, {{0, 9, 4}, {20, 4096, 5}},
         {{253, 244, "Partition End Address exceeds device size."}}},
        {"a partition's Length missing", with({{0, 9, 4}, {10, 19, 5}, {20, 29, 3}}, 1), {"QMP Partition 1 Length"},
         3, 1, {{0, 9, 4}, {kNone, kNone, 0}, {20, 29, 3}},
         {{248, 239, "Missing parameter: QMP Partition 1 Length"}}},
        {"a partition's Start missing", with({{0, 9, 4}, {10, 19, 5}}, 1), {"QMP Partition 0 Start"}, 2, 1,
         {{kNone, kNone, 0}, {10, 19, 5}},
         {{242, 233, "Missing parameter: QMP Partition 0 Start"}}},
    };
    for (const Scheme& s : kSchemes) {
        for (const Bad& row : rows) {
            SCOPED_TRACE(std::string(s.file) + ": " + row.what);
            rig::Job job;
            job.scheme = s.id;
            job.settings = row.settings;
            for (const std::string& name : row.erase)
                job.settings.erase(name);
            job.image = rig::Image(32);
            job.bad[0] = {1};
            job.bad[3] = {21};
            std::vector<std::string> errors;
            for (const auto& e : row.errors)
                errors.push_back("553 " + std::to_string(s.id == 0x73 ? std::get<0>(e) : std::get<1>(e)) + " " +
                                 s.file + ": " + std::get<2>(e));
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
                EXPECT_EQ(out.Errors(), errors);
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                for (int d = 0; d < 4; ++d)
                    for (const auto& pl : qmp21test::Placed(s.id, row.layout, row.o, job.bad[d], row.kept))
                        want.Holds(d, pl.first, pl.second);
            });
        }
    }
}

}  // namespace qmp21_e2e
