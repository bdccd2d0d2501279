// The zone schemes "1000 Logical Block Skip" (0x15) and "1000 Logical Block
// Skip 2.0" (0x36) end to end on the scheme rig, on this device (4096
// blocks: four zones of 1024): requests around the zone boundaries, far into
// the device through the host's window, program and verify on four DUTs
// with different bad blocks, each page checked against the test's own zone
// reference; the first version's zone check with the host going on and
// answering stop; the mark-offset setting on this device and on one with
// 2048-word pages; a device without a whole zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/SchemeRig.h"

namespace zone_skip_e2e_test {

struct ZoneScheme {
    u32 id;
    const char* name;
    const char* file;
    u16 zonesLine;
    // The first logical block of each zone and the blocks the image walks,
    // as the schemes' descriptions put them.
    u32 zoneFirst[4];
    u32 count;
};

const ZoneScheme kFirst = {0x15, "First", "..\\BBMgr_1000_Logical_Block_Skip", 227, {0, 1001, 2001, 3001}, 4001};
const ZoneScheme kSecond = {0x36, "Second", "..\\BBMgr_1000_Logical_Block_Skip_2", 226, {0, 1000, 2000, 3000}, 4000};

// Reference: logical l lies in the last zone whose first logical block is
// at or below it, and goes to the good block of its rank in the zone,
// counted from the zone's first block 1024z (on into the next zone when the
// zone runs out of good blocks).
u32 ZoneBlock(const ZoneScheme& s, const std::vector<u32>& bad, u32 l)
{
    u32 z = 0;
    while (z < 3 && s.zoneFirst[z + 1] <= l)
        ++z;
    return rig::KthGood(bad, l - s.zoneFirst[z], 1024 * z);
}

// The power-up lists a DUT's bad blocks (in lines of at most 85
// characters, cut after a comma).
bool ListsBadBlocks(const rig::Outcome& out, int dut, const std::vector<u32>& bad)
{
    std::string log;
    for (const std::string& l : out.At(rig::PowerUp).log)
        log += l;
    const std::string line = rig::BadBlockLine(dut, bad);
    const size_t at = log.find(line);
    // and no more blocks follow
    return at != std::string::npos && (at + line.size() == log.size() || log[at + line.size()] != ' ');
}

std::vector<std::string> ZoneLines(const rig::Outcome& out)
{
    std::vector<std::string> lines;
    for (const std::string& l : out.Log())
        if (l.rfind("Too many bad blocks", 0) == 0)
            lines.push_back(l);
    return lines;
}

// Image blocks 0-2 in the file, and the blocks of the other requests past it.
rig::Image ZoneImage()
{
    return rig::Image(3).PastTheFile(994, 1004).PastTheFile(1999, 2003).PastTheFile(3998, 4001);
}

// DUT 0: 22 bad blocks at the start of zone 1 (the most that pass); DUT 1:
// none; DUT 2: block 1024; DUT 3: blocks 10 and 20 in zone 0 and 3100 in
// zone 3.
rig::DutBlocks ZoneBad() { return {{rig::Blocks(1024, 1046), {}, {1024}, {10, 20, 3100}}}; }

// A job of the scheme on this device: the zone image and bad blocks, a
// request of `count` blocks from `first`, program and verify.
rig::Job ZoneJob(const ZoneScheme& s, u32 first, u32 count)
{
    rig::Job job;
    job.scheme = s.id;
    job.image = ZoneImage();
    job.first = first;
    job.count = count;
    job.bad = ZoneBad();
    return job;
}

// The program and verify passed, and every DUT but `failed` holds logical
// blocks [from, to) (up to the scheme's last) where the reference puts them.
void ExpectZoneProgram(const rig::Outcome& out, rig::Expect& want, const ZoneScheme& s, const rig::Job& job, u32 from,
                       u32 to, int failed = -1)
{
    EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d)
        for (u32 l = from; l < to && l < s.count && d != failed; ++l)
            want.Holds(d, ZoneBlock(s, job.bad[d], l), l);
}

// The reference's own known answers on a DUT without bad blocks.
TEST(ZoneSkipReference, KnownAnswers)
{
    const struct {
        const ZoneScheme* s;
        u32 logical, block;
    } rows[] = {{&kFirst, 0, 0},       {&kFirst, 1000, 1000}, {&kFirst, 1001, 1024}, {&kFirst, 2001, 2048},
                {&kFirst, 3001, 3072}, {&kFirst, 4000, 4071}, {&kSecond, 999, 999},  {&kSecond, 1000, 1024},
                {&kSecond, 3999, 4071}};
    for (const auto& r : rows)
        EXPECT_EQ(ZoneBlock(*r.s, {}, r.logical), r.block) << r.s->name << " " << r.logical;
    // Bad 1024 moves logical 1001 of the first version there only; bad 10
    // and 20 in zone 0 do not move it.
    EXPECT_EQ(ZoneBlock(kFirst, {1024}, 1001), 1025u);
    EXPECT_EQ(ZoneBlock(kFirst, {10, 20}, 1001), 1024u);
}

struct WindowRow {
    const ZoneScheme* s;
    u32 first, count;
};

void PrintTo(const WindowRow& r, std::ostream* os) { *os << r.s->name << " " << r.first << "+" << r.count; }

class ZoneSkipEndToEnd : public ::testing::TestWithParam<WindowRow> {};

// Each request programs and verifies its logical blocks where the zone
// reference puts them on each DUT, and nothing else; a request past the
// scheme's last logical block (4000 in the first version, 3999 in 2.0)
// stops there.
TEST_P(ZoneSkipEndToEnd, RequestsAroundTheZoneBoundaries)
{
    const WindowRow& row = GetParam();
    const rig::Job job = ZoneJob(*row.s, row.first, row.count);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(ZoneLines(out).empty());
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(ListsBadBlocks(out, d, job.bad[d])) << "DUT " << d;
        ExpectZoneProgram(out, want, *row.s, job, row.first, row.first + row.count);
    });
}

INSTANTIATE_TEST_SUITE_P(Windows, ZoneSkipEndToEnd,
                         ::testing::Values(WindowRow{&kFirst, 0, 3}, WindowRow{&kFirst, 998, 6},
                                           WindowRow{&kFirst, 1999, 4}, WindowRow{&kFirst, 3998, 3},
                                           WindowRow{&kSecond, 0, 3}, WindowRow{&kSecond, 998, 6},
                                           WindowRow{&kSecond, 1999, 4}, WindowRow{&kSecond, 3998, 3}),
                         [](const ::testing::TestParamInfo<WindowRow>& i) {
                             return std::string(i.param.s->name) + "From" + std::to_string(i.param.first);
                         });

// 23 bad blocks in zone 1 of DUT 0: the first version fails that DUT at
// power-up (its line with 1, 1 and 23; a READ failure, address 0, data 1)
// and the host takes it out, the others are programmed; version 2.0 fails
// nothing and skips the 23 in the zone.
TEST(ZoneSkipEndToEnd, TooManyBadBlocksInAZone)
{
    for (const ZoneScheme* s : {&kFirst, &kSecond}) {
        SCOPED_TRACE(s->name);
        rig::Job job = ZoneJob(*s, 998, 6);
        job.bad[0] = rig::Blocks(1024, 1047);
        const bool fails = s == &kFirst;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
            const std::vector<sim::FailReport> reports = out.Reports();
            if (fails) {
                EXPECT_EQ(ZoneLines(out), std::vector<std::string>{"Too many bad blocks in DUT1 (Zone 1: 23 blks)"});
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
                EXPECT_EQ(reports[0].dutMask, 0x1);
                EXPECT_EQ(reports[0].address, 0u);
                EXPECT_EQ(reports[0].data, 1u);
            } else {
                EXPECT_TRUE(ZoneLines(out).empty());
                EXPECT_TRUE(reports.empty());
            }
            ExpectZoneProgram(out, want, *s, job, 998, 1004, fails ? 0 : -1);
        });
    }
}

// 81 bad blocks on DUT 3, 20 or 21 in each zone: one more than the device
// allows, the framework's check fails the DUT in both versions (no zone is
// over the first version's limit); the others are programmed.
TEST(ZoneSkipEndToEnd, MoreBadBlocksThanTheDeviceAllows)
{
    for (const ZoneScheme* s : {&kFirst, &kSecond}) {
        SCOPED_TRACE(s->name);
        rig::Job job = ZoneJob(*s, 998, 6);
        job.bad[3].clear();
        for (u32 z = 0; z < 4; ++z)
            for (u32 b = 1024 * z + 500; b < 1024 * z + 520 + (z == 3 ? 1 : 0); ++b)
                job.bad[3].push_back(b);
        ASSERT_EQ(job.bad[3].size(), 81u);
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_TRUE(out.Errors().empty());
            EXPECT_TRUE(ZoneLines(out).empty());
            std::vector<std::string> lines;
            for (const std::string& l : out.At(rig::PowerUp).log)
                if (l.rfind("To many", 0) == 0)
                    lines.push_back(l);
            EXPECT_EQ(lines, std::vector<std::string>{"To many bad blocks on Skt1, need:82 blocks"});
            ASSERT_EQ(out.Reports().size(), 1u);
            EXPECT_EQ(out.Reports()[0].dutMask, 0x8);
            ExpectZoneProgram(out, want, *s, job, 998, 1004, 3);
        });
    }
}

// The host answers the zone check's failure with stop: the power-up ends
// with the engine's error and nothing is programmed.
TEST(ZoneSkipEndToEnd, StopAnswerToTheZoneCheckEndsThePowerUp)
{
    rig::Job job = ZoneJob(kFirst, 998, 6);
    job.bad[2] = rig::Blocks(2048, 2071);
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(ZoneLines(out), std::vector<std::string>{"Too many bad blocks in DUT3 (Zone 2: 23 blks)"});
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x4);
        EXPECT_EQ(out.Errors(), std::vector<std::string>{
                                    "553 4107 ..\\stdnand: unexpected number or position of bad blocks see eventlog"});
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}

// Version 2.0 has no zone limit: 30 bad blocks in zone 0 of DUT 3 fail
// nothing, and zone 0's last logical blocks (994-999) land in zone 1's first
// blocks (1024-1029), which zone 1's logical 1000-1005 use as well (so a
// request over both would program them twice; this request stops at 999).
TEST(ZoneSkipEndToEnd, SecondVersionRunsAFullZoneOnIntoTheNext)
{
    rig::Job job = ZoneJob(kSecond, 994, 6);
    job.bad[3] = rig::Blocks(100, 130);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(out.Reports().empty());
        ExpectZoneProgram(out, want, kSecond, job, 994, 1000);
        EXPECT_EQ(ZoneBlock(kSecond, job.bad[3], 994), 1024u);
        EXPECT_EQ(ZoneBlock(kSecond, job.bad[3], 1000), 1024u);
    });
}

// "Bad Block Marker Offset" = 1 on this device's 1024-word pages: the first
// version raises its line as the engine creates it and goes on with the
// mark where it was, so the job programs as without the setting; version
// 2.0 does not read the setting.
TEST(ZoneSkipEndToEnd, MarkOffsetSettingOnThisDevice)
{
    for (const ZoneScheme* s : {&kFirst, &kSecond}) {
        SCOPED_TRACE(s->name);
        rig::Job job;
        job.scheme = s->id;
        job.settings = {{"Bad Block Marker Offset", 1}};
        job.image = rig::Image(3);
        job.bad = ZoneBad();
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string> refused = {
                "553 155 ..\\BBMgr_1000_Logical_Block_Skip: Invalid setting for \"BB Marker Offset\""};
            EXPECT_EQ(out.Errors(), s == &kFirst ? refused : std::vector<std::string>{});
            EXPECT_EQ(out.At(rig::Initialize).errors.size(), s == &kFirst ? 1u : 0u);
            ExpectZoneProgram(out, want, *s, job, 0, 3);
        });
    }
}

// On a device with 2048-word pages (1024 blocks, one zone, 8-bit bus) the
// setting puts the first version's mark at spare word 53: the engine finds
// the factory marks there and not at word 0, and an image page must leave
// word 53 erased.
TEST(ZoneSkipEndToEnd, MarkOffsetSettingOnLargePages)
{
    testsupport::DeviceShape shape;
    shape.blocks = 1024;
    shape.blkBadMax = 20;
    shape.mainWords = 2048;
    shape.spareWords = 64;
    shape.busWidth = 8;
    const u32 kMarkWord = 2048 + 53;
    rig::Job job;
    job.device = shape;
    job.scheme = kFirst.id;
    job.settings = {{"Bad Block Marker Offset", 1}};
    job.image = rig::Image(8);
    for (u32 b = 0; b < 8; ++b)
        job.image.Set(b, rig::kEveryPage, kMarkWord, 0xFF);
    // Word 53 marks block 3 on DUT 1 and block 5 on DUT 2; DUT 3 carries
    // the factory's mark word at word 0 of block 2, which this mark offset
    // does not see (program only: the verify would find the mark word).
    for (u32 p : {0u, 1u}) {
        job.marks[1].push_back({3, p, kMarkWord, 0x00});
        job.marks[2].push_back({5, p, kMarkWord, 0x00});
    }
    job.bad[3] = {2};
    job.sessions = {{rig::Program}};
    const rig::DutBlocks found = {{{}, {3}, {5}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(ListsBadBlocks(out, d, found[d])) << "DUT " << d;
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 8; ++l)
                want.Holds(d, ZoneBlock(kFirst, found[d], l), l);
    });

    // An image page that writes word 53 carries a mark there.
    job.image.Set(4, 0, kMarkWord, 0x00);
    job.differs = {{rig::Path::Streaming, "the streaming path does not check the image's mark pages"}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        bool raised = false;
        for (const sim::RaisedError& e : out.At(rig::Program).errors)
            raised = raised || (e.code == 553 && e.line == 2144 &&
                                e.msg.rfind("m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
                                            "m_BadBlkmarkOffset = 53",
                                            0) == 0);
        EXPECT_TRUE(raised) << (out.Errors().empty() ? std::string("no error") : out.Errors()[0]);
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 8; ++l)
                want.Holds(d, ZoneBlock(kFirst, found[d], l), l);
    });
}

// A device below 1024 blocks has no zone: both versions raise their line at
// Initialize (the host ends such a job there).
TEST(ZoneSkipEndToEnd, ADeviceWithoutAWholeZone)
{
    for (const ZoneScheme* s : {&kFirst, &kSecond}) {
        SCOPED_TRACE(s->name);
        rig::Job job;
        job.device = rig::SmallDevice();
        job.scheme = s->id;
        job.image = rig::Image(2);
        job.sessions = {{}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
            EXPECT_EQ(out.Errors(), std::vector<std::string>{"553 " + std::to_string(s->zonesLine) + " " + s->file +
                                                             ": Device does not contain the correct number of "
                                                             "blocks for this method"});
        });
    }
}

}  // namespace zone_skip_e2e_test
