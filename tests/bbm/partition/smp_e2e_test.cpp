// The SMP partition schemes (0x42, 0x78, 0x95 "Skip with Partition style",
// 0xd7 "Skip with Partition V21 style") end to end on the scheme rig: four
// devices with their own factory bad blocks, program and verify, then erase
// and blank check, on each path; every device held against the test's own
// walk of its good blocks (SmpTestSupport.h), with nothing else programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SmpTestSupport.h"
#include "support/SchemeRig.h"

namespace smp_e2e {

using smptest::Layout;
using smptest::Part;

struct Scheme {
    u32 id;
    const char* dtor;  // the class's destructor line
};
const Scheme kSchemes[] = {
    {0x42, "BBMgr_SkipMPF: dtor\n"},
    {0x78, "BBMgr_SkipMPF_OMAP: dtor\n"},
    {0x95, "BBMgr_SkipMPF_No_OMAP: dtor\n"},
    {0xd7, "BBMgr_SkipMPF_V21: dtor\n"},
};

// What a DUT with these bad blocks gets programmed, as (physical block,
// image block): each partition's data blocks start .. start + length - 1 at
// the walk's blocks. Partition 1 of 0x78 holds copies of image block 0 on
// logical blocks start .. end - 1; partition 1 of 0x95 keeps its spare
// blocks selected, so all of start .. end is programmed. In both, a logical
// block that the walk puts past the partition's end has no block.
std::vector<std::pair<u32, u32>> Programmed(u32 id, const Layout& layout, const std::vector<u32>& bad,
                                            u32 pairFirst = 1, u32 pairLast = 0)
{
    std::vector<std::pair<u32, u32>> out;
    for (u32 i = 0; i < layout.size(); ++i) {
        const Part& p = layout[i];
        const std::map<u32, u32> walk = smptest::Walk(bad, p, pairFirst, pairLast);
        const bool own = i == 0 && (id == 0x78 || id == 0x95);
        const u32 past = id == 0x78 && i == 0 ? p.end : id == 0x95 && i == 0 ? p.end + 1 : p.start + p.length;
        for (u32 l = p.start; l < past; ++l) {
            if (own && walk.at(l) > p.end)
                continue;
            out.push_back({walk.at(l), id == 0x78 && i == 0 ? 0 : l});
        }
    }
    return out;
}

struct Row {
    const char* what;
    Layout layout;
    rig::DutBlocks bad;
};

// Layouts every scheme serves without a failure (0x78's partition 1 may
// hold one bad block: its last block is left for it).
std::vector<Row> Rows()
{
    return {
        {"two partitions with a gap", {{0, 9, 6}, {12, 30, 10}}, {{{3}, {12, 13, 25}, {}, {9, 31}}}},
        {"a partition away from block 0", {{4, 11, 3}, {14, 19, 5}, {20, 27, 2}},
         {{{5}, {14}, {2, 11, 27}, {}}}},
        {"bad blocks 3 and 4 in partition 2 [10, 19]", {{0, 7, 7}, {10, 19, 8}}, {{{}, {13, 14}, {}, {7}}}},
    };
}

TEST(SmpEndToEnd, ProgramVerifyEraseBlankCheckAgainstTheWalk)
{
    for (const Scheme& s : kSchemes) {
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(s.dtor) + row.what);
            rig::Job job;
            job.scheme = s.id;
            job.settings = smptest::Settings(row.layout);
            u32 blocks = 0;
            for (const Part& p : row.layout)
                blocks = std::max(blocks, p.end + 1);
            job.image = rig::Image(blocks);
            job.bad = row.bad;
            job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
                EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
                EXPECT_TRUE(out.Reports().empty());
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Erase), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::BlankCheck), static_cast<u32>(ALG_PASS));
                rig::Expect programmed(job);
                for (int d = 0; d < 4; ++d)
                    for (const auto& x : Programmed(s.id, row.layout, job.bad[d]))
                        programmed.Holds(d, x.first, x.second);
                out.ExpectDevicesAfter(rig::Program, programmed);
                EXPECT_NE(rig::Joined(out.At(rig::Unload).debug)
                              .find(std::string(s.dtor) + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"),
                          std::string::npos);
                EXPECT_EQ(out.LiveAllocationsAfterUnload(), 0u);
            });
        }
    }
}

// Logical blocks of a partition on a DUT with bad blocks 3 and 4 in [0, 9]:
// 0-2 at 0-2, 3 at 5, 4 at 6, 7 at 9; a DUT without bad blocks at l.
TEST(SmpEndToEnd, WorkedSkipInsideAPartition)
{
    rig::Job job;
    job.scheme = 0x42;
    job.settings = smptest::Settings({{0, 11, 8}});
    job.image = rig::Image(12);
    job.bad[0] = {3, 4};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        const u32 dut0[8] = {0, 1, 2, 5, 6, 7, 8, 9};
        for (u32 l = 0; l < 8; ++l) {
            want.Holds(0, dut0[l], l);
            for (int d = 1; d < 4; ++d)
                want.Holds(d, l, l);
        }
    });
}

// Three bad blocks in partition 1 (size 10, length 8) on DUT 0: the line
// with partition 0 and socket 4, a report with mask 0x01; the other DUTs are
// programmed.
TEST(SmpEndToEnd, NotEnoughBlocksFailsThatDut)
{
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.dtor);
        rig::Job job;
        job.scheme = s.id;
        const Layout layout = {{0, 9, 8}, {10, 19, 4}};
        job.settings = smptest::Settings(layout);
        job.image = rig::Image(20);
        job.bad[0] = {1, 2, 5};
        job.bad[2] = {12};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string>& log = out.At(rig::PowerUp).log;
            EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT4 \n"), log.end())
                << rig::Joined(log);
            ASSERT_EQ(out.Reports().size(), 1u);
            const sim::FailReport r = out.Reports()[0];
            EXPECT_EQ(r.dutMask, 0x01);
            EXPECT_EQ(r.op, AlgorithmTypes::READ);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d = 1; d < 4; ++d)
                for (const auto& x : Programmed(s.id, layout, job.bad[d]))
                    want.Holds(d, x.first, x.second);
        });
    }
}

// V21: the range [10, 13] inside partition [0, 20] (data 15 blocks) is
// mapped in pairs of adjacent good blocks.
TEST(SmpEndToEnd, V21PairsInsideTheRange)
{
    struct Case {
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> seen;  // logical -> physical, as worked out by hand
    };
    const std::vector<Case> cases = {
        {{11}, {{10, 12}, {11, 13}, {12, 14}, {13, 15}, {14, 16}}},
        {{10, 11, 14}, {{10, 12}, {11, 13}, {12, 16}, {13, 17}, {14, 18}}},
    };
    const Layout layout = {{0, 20, 15}};
    for (const Case& c : cases) {
        rig::Job job;
        job.scheme = 0xd7;
        job.settings = smptest::Settings(layout);
        job.settings["SWP: Special Range Start Block"] = 10;
        job.settings["SWP: Special Range End Block"] = 13;
        job.image = rig::Image(21);
        job.bad[1] = c.bad;
        job.bad[3] = {5, 12};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
            EXPECT_TRUE(out.Reports().empty());
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d = 0; d < 4; ++d) {
                const std::map<u32, u32> ref = smptest::Walk(job.bad[d], layout[0], 10, 13);
                for (u32 l = 0; l < 15; ++l)
                    want.Holds(d, ref.at(l), l);
            }
            for (const auto& lp : c.seen)
                EXPECT_EQ(smptest::Walk(c.bad, layout[0], 10, 13).at(lp.first), lp.second);
        });
    }
}

// V21: a pair with a bad block costs two blocks; when that pushes data past
// the partition's end the DUT fails (the count of bad blocks alone passes):
// partition [0, 9] with 9 blocks of data, range [2, 9], bad block 3 on DUT 2
// (logical 8 would go to block 10, partition 2's first).
TEST(SmpEndToEnd, V21LostPairsFailTheDut)
{
    rig::Job job;
    job.scheme = 0xd7;
    const Layout layout = {{0, 9, 9}, {10, 15, 2}};
    job.settings = smptest::Settings(layout);
    job.settings["SWP: Special Range Start Block"] = 2;
    job.settings["SWP: Special Range End Block"] = 9;
    job.image = rig::Image(16);
    job.bad[2] = {3};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        const std::vector<std::string>& log = out.At(rig::PowerUp).log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT2 \n"), log.end())
            << rig::Joined(log);
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x04);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d : {0, 1, 3})
            for (const auto& x : Programmed(0xd7, layout, job.bad[d], 2, 9))
                want.Holds(d, x.first, x.second);
        // Nothing of DUT 2: its socket is out after the report.
    });
}

// 0x78: partition 1 = blocks 0-3 with bad block 2 on DUT 1: blocks 0, 1 and 3
// hold image block 0 (main and spare area); with bad blocks 1 and 2 (DUT 3)
// the DUT fails for partition 0.
TEST(SmpEndToEnd, OmapBootCopiesOfImageBlockZero)
{
    rig::Job job;
    job.scheme = 0x78;
    const Layout layout = {{0, 3, 1}, {4, 9, 4}};
    job.settings = smptest::Settings(layout);
    job.image = rig::Image(10);
    job.bad[1] = {2};
    job.bad[3] = {1, 2};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
        const std::vector<std::string>& log = out.At(rig::PowerUp).log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT1 \n"), log.end())
            << rig::Joined(log);
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x08);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        for (u32 b : {0u, 1u, 3u})
            want.Holds(1, b, 0);
        for (int d : {0, 2})
            for (u32 b : {0u, 1u, 2u})
                want.Holds(d, b, 0);
        for (int d : {0, 1, 2})
            for (u32 l = 4; l < 8; ++l)
                want.Holds(d, l, l);
    });
}

// 0x78 without a work space that holds block 0: its error; partition 1 gets
// nothing, the other partitions their data.
TEST(SmpEndToEnd, OmapWithoutWorkSpaceProgramsNoBootCopies)
{
    rig::Job job;
    job.scheme = 0x78;
    const Layout layout = {{0, 3, 1}, {4, 9, 4}};
    job.settings = smptest::Settings(layout);
    job.image = rig::Image(10);
    job.setUp = [](sim::Programmer& prog) { prog.host().SetWorkSpace(64 * 2112 - 1); };
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Errors(), std::vector<std::string>{"545 257 ..\\BBMgr_Skip_Partition_OMAP_boot: The work space "
                                                         "(135167 bytes) cannot hold image block 0 (135168 bytes)."});
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 4; l < 8; ++l)
                want.Holds(d, l, l);
    });
}

// Refused layouts: the errors with their lines and the scheme's file; the
// partitions before the refused one are programmed, nothing else.
TEST(SmpEndToEnd, RefusedLayoutsProgramOnlyThePartitionsBefore)
{
    struct Bad {
        const char* what;
        Layout layout;
        u32 kept;
        std::vector<std::string> errors;  // after "553 <line> <file>: "
        std::vector<u16> lines;
    };
    const std::vector<Bad> rows = {
        {"End at the device", {{0, 9, 4}, {20, 4096, 5}}, 1, {"Partition End Address exceeds device size."}, {300}},
        {"Start above End", {{0, 9, 4}, {30, 20, 1}}, 1,
         {"Partition 2 layout is invalid (Start 30, End 20, Length 1)."}, {301}},
        {"Length above size", {{0, 9, 4}, {20, 24, 6}, {40, 49, 2}}, 1,
         {"Partition 2 layout is invalid (Start 20, End 24, Length 6)."}, {301}},
        {"overlapping", {{0, 9, 4}, {9, 19, 2}}, 1, {"Partition 2 layout is invalid (Start 9, End 19, Length 2)."},
         {301}},
        {"unordered", {{20, 29, 4}, {0, 9, 2}}, 1, {"Partition 2 layout is invalid (Start 0, End 9, Length 2)."},
         {301}},
    };
    for (const Bad& row : rows) {
        SCOPED_TRACE(row.what);
        rig::Job job;
        job.scheme = 0x42;
        job.settings = smptest::Settings(row.layout);
        job.image = rig::Image(30);
        job.bad[0] = {1};
        job.bad[3] = {21};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            std::vector<std::string> expected;
            for (size_t k = 0; k < row.errors.size(); ++k)
                expected.push_back("553 " + std::to_string(row.lines[k]) + " ..\\BBMgr_Skip_Partition: " +
                                   row.errors[k]);
            EXPECT_EQ(out.Errors(), expected);
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d = 0; d < 4; ++d)
                for (u32 i = 0; i < row.kept; ++i)
                    for (u32 l = row.layout[i].start; l < row.layout[i].start + row.layout[i].length; ++l)
                        want.Holds(d, smptest::Walk(job.bad[d], row.layout[i]).at(l), l);
        });
    }
}

// 0x95 leaves partition 1's spare blocks selected: a logical block there
// that the walk pushes past the partition's end gets no block, so partition
// 2's first block is programmed once, with its own data. Partition 1 is
// [0, 4] with 3 blocks of data, DUT 0 has block 1 bad; image blocks 3 and 4
// (partition 1's spare blocks) carry data too.
TEST(SmpEndToEnd, NoOmapSpareBlocksOfPartitionOneNeverReachPartitionTwo)
{
    rig::Job job;
    job.scheme = 0x95;
    const Layout layout = {{0, 4, 3}, {5, 9, 3}};
    job.settings = smptest::Settings(layout);
    job.image = rig::Image(10);
    job.bad[0] = {1};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << rig::Joined(out.Errors());
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        // Partition 1 keeps its spare blocks selected: logical 3 and 4 are
        // programmed where the walk puts them inside the partition.
        const u32 dut0[4] = {0, 2, 3, 4};  // logical 0-3; logical 4 has no block
        for (u32 l = 0; l < 4; ++l)
            want.Holds(0, dut0[l], l);
        for (int d = 1; d < 4; ++d)
            for (u32 l = 0; l < 5; ++l)
                want.Holds(d, l, l);
        for (int d = 0; d < 4; ++d)
            for (u32 l = 5; l < 8; ++l)
                want.Holds(d, l, l);
    });
}

}  // namespace smp_e2e
