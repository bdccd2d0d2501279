// "Multiple Partition Uboot" (0xb8) end to end on the scheme rig: the
// partitions as the generic multiple-partition scheme writes them, and page 0
// of the last two blocks of every DUT against a table page the test builds
// from the DUT's own list (two bits per block over the main area, the
// record, the NFC Reed-Solomon parity of the test's reference per sector,
// the interleave into four 528-byte sectors); the other pages of those
// blocks erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "MpfUbootTestSupport.h"
#include "QmpTestSupport.h"
#include "support/SchemeRig.h"

namespace mpf_uboot_e2e {

using qmptest::Part;

const u32 kBlocks = 4096;
using mpfuboot::kPageBytes;

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& s : lines)
        all += s;
    return all;
}

using mpfuboot::TablePage;

// Page 0 of the last two blocks of a device of `blocks` blocks of `pages`
// pages: the DUT's table pages; the other pages erased.
void ExpectTables(rig::Expect& want, int d, const std::vector<u32>& bad, u32 blocks = kBlocks, u32 pages = 64)
{
    want.Page(d, blocks - 1, 0, TablePage(bad, true));
    want.Page(d, blocks - 2, 0, TablePage(bad, false));
    const std::vector<u8> erased(kPageBytes, 0xFF);
    for (u32 b : {blocks - 2, blocks - 1})
        for (u32 p = 1; p < pages; ++p)
            want.Page(d, b, p, erased);
}

testsupport::DeviceShape Shape(u32 blocks, u32 pages, u32 mainWords, u32 spareWords, u32 bus)
{
    testsupport::DeviceShape s;
    s.blocks = blocks;
    s.pagesPerBlock = pages;
    s.mainWords = mainWords;
    s.spareWords = spareWords;
    s.busWidth = bus;
    s.blkBadMax = 8;
    return s;
}

// The streaming path takes page data only from the image window: it refuses
// the table blocks' pages before anything is programmed.
const char kStreamRefuses[] = "the streaming path serves only pages of the image window";

// On the streaming path: its refusal checked, true.
bool StreamRefused(const rig::Outcome& out)
{
    if (out.path() != rig::Path::Streaming)
        return false;
    EXPECT_NE(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
    const std::vector<std::string> errors = out.Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "553 8913 ..\\stdnand: buf_p != data_pp[0]"), errors.end())
        << Joined(errors);
    // Nothing programmed: the devices at the end as the factory left them
    // (the rig holds them against the empty expectation).
    return true;
}

// The stages passed, without an error or a report.
void ExpectCleanPass(const rig::Outcome& out, std::initializer_list<rig::Stage> stages)
{
    EXPECT_TRUE(out.Errors().empty()) << Joined(out.Errors());
    EXPECT_TRUE(out.Reports().empty());
    for (rig::Stage s : stages)
        EXPECT_EQ(out.Result(s), static_cast<u32>(ALG_PASS)) << rig::StageName(s);
}

// 0xb8 with one partition, blocks 10 .. 20 holding image blocks 10 .. 14,
// the window over the whole device (the table blocks too).
rig::Job UbootJob(u32 blocks = kBlocks)
{
    rig::Job job;
    job.scheme = 0xb8;
    job.settings = qmptest::LayoutSettings({{10, 20, 5}});
    job.image = rig::Image(21);
    job.first = 0;
    job.count = blocks;
    return job;
}

// With empty lists the first sector's spare chunk is the worked one.
TEST(MpfUbootTable, EmptyListChunks)
{
    const std::vector<u8> main = TablePage({}, true);
    const std::vector<u8> mirror = TablePage({}, false);
    const std::vector<u8> wantMain = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8,
                                      0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    const std::vector<u8> wantMirror = {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8,
                                        0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    EXPECT_EQ(std::vector<u8>(main.begin() + 512, main.begin() + 528), wantMain);
    EXPECT_EQ(std::vector<u8>(mirror.begin() + 512, mirror.begin() + 528), wantMirror);
    for (u32 i = 528; i < kPageBytes; ++i)
        ASSERT_EQ(main[i], 0xFF) << i;
}

TEST(MpfUbootEndToEnd, PartitionsAndTablesPerDut)
{
    rig::Job job = UbootJob();
    job.bad = {{{11, 13}, {}, {10, 4091}, {2047, 2048, 4000}}};
    job.sessions = {{rig::Program, rig::Verify, rig::Erase, rig::BlankCheck}};
    job.differs = {{rig::Path::Streaming, kStreamRefuses}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        if (StreamRefused(out))
            return;
        ExpectCleanPass(out, {rig::Program, rig::Verify, rig::Erase, rig::BlankCheck});
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 10; l < 15; ++l)
                programmed.Holds(d, rig::KthGood(job.bad[d], l - 10, 10), l);
            ExpectTables(programmed, d, job.bad[d]);
        }
        out.ExpectDevicesAfter(rig::Program, programmed);
        // The erase leaves every block as the factory left it.
        (void)want;
    });
}

// A bad block in the last four blocks fails that DUT at power-up; 4091
// below them is only entered in the table.
TEST(MpfUbootEndToEnd, BadBlockInTableAreaFailsThatDut)
{
    rig::Job job = UbootJob();
    job.bad = {{{4091}, {5, 4093}, {}, {}}};
    job.sessions = {{rig::Program, rig::Verify}};
    job.differs = {{rig::Path::Streaming, kStreamRefuses}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        if (StreamRefused(out))
            return;
        const std::vector<std::string> log = out.At(rig::PowerUp).log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Device failed due to bad block in table area: skt:1 blkNum:4093"),
                  log.end())
            << Joined(log);
        ASSERT_EQ(out.At(rig::PowerUp).reports.size(), 1u);
        EXPECT_EQ(out.At(rig::PowerUp).reports[0].dutMask, 0x02);
        EXPECT_EQ(out.At(rig::PowerUp).reports[0].op, AlgorithmTypes::BADBLOCK);
        for (int d : {0, 2, 3}) {
            for (u32 l = 10; l < 15; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l - 10, 10), l);
            ExpectTables(want, d, job.bad[d]);
        }
        const std::vector<u8> t0 = TablePage(job.bad[0], true);
        EXPECT_EQ(t0[4091 / 4 + 16], 0x3F);  // table byte 1022 at page byte 1038
    });
}

// A second load on the same devices: marks that appeared on DUT 0 (block
// 12, in the partition) and DUT 3 (block 3000) after the first load's
// program, which its power-down reports and its erase leaves standing. The
// second power-up reads them in its lists: DUT 0's data moves past 12, and
// both DUTs' tables show the new bad blocks; the others are as before.
TEST(MpfUbootEndToEnd, SecondPowerUpWritesTheTablesOfTheNewLists)
{
    const u32 kMarkWord = 1024;
    rig::Job job = UbootJob();
    job.bad = {{{}, {5}, {4091}, {}}};
    job.faults[0] = {sim::NandFault::LateMarkAt(12, 0, kMarkWord, 0x0000, 1)};
    job.faults[3] = {sim::NandFault::LateMarkAt(3000, 0, kMarkWord, 0x0000, 1)};
    job.sessions = {{rig::Program, rig::Erase}, {rig::Program, rig::Verify}};
    // The first load's power-down reports the new marks; answered with stop
    // the host keeps the sockets for the next job.
    job.answers = {false};
    job.differs = {{rig::Path::Streaming, kStreamRefuses}};
    rig::DutBlocks now = job.bad;
    now[0].push_back(12);
    now[3].push_back(3000);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        want.NewBad(0, 12);
        want.NewBad(3, 3000);
        if (StreamRefused(out))
            return;
        const std::vector<sim::FailReport>& down = out.At(rig::PowerDown, 0).reports;
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].dutMask, 0x09);
        const std::vector<std::string>& lists = out.At(rig::PowerUp, 1).log;
        for (int d : {0, 3})
            EXPECT_NE(std::find(lists.begin(), lists.end(), rig::BadBlockLine(d, now[d])), lists.end())
                << Joined(lists);
        EXPECT_EQ(out.Result(rig::Program, 0), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Erase, 0), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Program, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        rig::Expect first(job);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 10; l < 15; ++l)
                if (!(d == 0 && l == 12))  // the new mark shows there
                    first.Holds(d, rig::KthGood(job.bad[d], l - 10, 10), l);
            ExpectTables(first, d, job.bad[d]);
        }
        first.NewBad(0, 12);
        first.NewBad(3, 3000);
        out.ExpectDevicesAfter(rig::Program, first, 0);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 10; l < 15; ++l)
                want.Holds(d, rig::KthGood(now[d], l - 10, 10), l);
            ExpectTables(want, d, now[d]);
        }
        EXPECT_NE(TablePage(now[0], true), TablePage(job.bad[0], true));
    });
}

// Partition data that the skip would push onto the table blocks: DUT 1 has
// six bad blocks in a partition of 16 blocks holding 10, so its logical
// blocks 4088 and 4089 would land on 4094 and 4095. That DUT is failed with
// the partition's "not enough blocks" line at power-up; the others hold the
// data and their tables.
TEST(MpfUbootEndToEnd, DataPushedOntoTheTableBlocksFailsThatDut)
{
    rig::Job job = UbootJob();
    job.settings = qmptest::LayoutSettings({{4080, 4095, 10}});
    job.image = rig::Image(4090);
    job.bad[1] = rig::Blocks(4080, 4086);
    job.bad[3] = {4081};
    job.sessions = {{rig::Program, rig::Verify}};
    job.differs = {{rig::Path::Streaming, kStreamRefuses}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        if (StreamRefused(out))
            return;
        const std::vector<std::string> log = out.At(rig::PowerUp).log;
        EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on DUT3 \n"), log.end())
            << Joined(log);
        ASSERT_EQ(out.At(rig::PowerUp).reports.size(), 1u);
        EXPECT_EQ(out.At(rig::PowerUp).reports[0].dutMask, 0x02);
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d : {0, 2, 3}) {
            for (u32 l = 4080; l < 4090; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l - 4080, 4080), l);
            ExpectTables(want, d, job.bad[d]);
        }
    });
}

// Devices the table is not made for: the error at Initialize, the partition
// data programmed, and nothing at all in the last two blocks.
struct GeometryRow {
    const char* what;
    testsupport::DeviceShape shape;
    const char* error;
};


TEST(MpfUbootEndToEnd, RefusedGeometriesServeNoTable)
{
    const GeometryRow rows[] = {
        {"a table larger than the main area", Shape(8200, 2, 1024, 32, 16),
         "553 120 ..\\BBMgr_MPF_Uboot: Bad block manager does not support creating tables larger than 1 page."},
        {"512 + 16-byte pages", Shape(64, 4, 256, 8, 16),
         "553 121 ..\\BBMgr_MPF_Uboot: Bad block manager supports only pages of 2048 + 64 bytes."},
        {"4096 + 128-byte pages", Shape(64, 4, 2048, 64, 16),
         "553 121 ..\\BBMgr_MPF_Uboot: Bad block manager supports only pages of 2048 + 64 bytes."},
    };
    for (const GeometryRow& row : rows) {
        SCOPED_TRACE(row.what);
        rig::Job job = UbootJob(row.shape.blocks);
        job.device = row.shape;
        job.sessions = {{rig::Program, rig::Verify}};
        // Without a table page the streaming path programs the same.
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<std::string> errors = out.Errors();
            EXPECT_NE(std::find(errors.begin(), errors.end(), row.error), errors.end()) << Joined(errors);
            for (int d = 0; d < 4; ++d)
                for (u32 l = 10; l < 15; ++l)
                    want.Holds(d, l, l);
        });
    }
}

// The host answering stop to the table-area report ends the power-up (the
// engine's error), and nothing is programmed on any DUT.
TEST(MpfUbootEndToEnd, StopAnswerToTheTableAreaReportEndsThePowerUp)
{
    rig::Job job = UbootJob();
    job.bad = {{{}, {}, {4092}, {}}};
    job.goOn = false;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].op, AlgorithmTypes::BADBLOCK);
        EXPECT_EQ(reports[0].dutMask, 0x04);
        bool gaveUp = false;
        for (const sim::RaisedError& e : out.At(rig::PowerUp).errors)
            gaveUp = gaveUp || (e.code == EXC_ALG_ERROR && e.line == 4107 && e.file == "..\\stdnand");
        EXPECT_TRUE(gaveUp) << Joined(out.Errors());
        EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
    });
}

// The page check with the engine's "bad block detection" on: page bytes 512,
// 517 and 2048 of page 0 are, on a 16-bit bus, the high-order byte of word
// 256, the low-order byte of word 258 and the high-order byte of word 1024;
// on an 8-bit bus words 512, 517 and 2048. A block whose three bytes all
// differ from 0xFF on DUT 2 is bad on DUT 2 alone (skipped, and entered in
// its table); block 30, outside the data, marked at two of them is good (not
// in the table). The tables stand in the last two blocks of either device.
struct PageCheckRow {
    const char* what;
    std::optional<testsupport::DeviceShape> shape;  // none: this device
    u32 blocks, pages;
    u32 words[3];
    u16 marks[3];  // the three marks as factory words
    u16 erased;    // the image's value at the three words
};

TEST(MpfUbootEndToEnd, PageCheckFindsBlocksMarkedAtAllThreeBytes)
{
    const PageCheckRow rows[] = {
        {"this 16-bit device", std::nullopt, kBlocks, 64, {256, 258, 1024}, {0x00FF, 0xFF00, 0x00FF}, 0xFFFF},
        {"an 8-bit 2048 + 64-byte device", Shape(128, 16, 2048, 64, 8), 128, 16, {512, 517, 2048}, {0, 0, 0}, 0xFF},
    };
    for (const PageCheckRow& row : rows) {
        SCOPED_TRACE(row.what);
        rig::Job job = UbootJob(row.blocks);
        job.device = row.shape;
        job.settings["bad block detection"] = 1;
        job.sessions = {{rig::Program, rig::Verify}};
        // The image leaves the mark bytes erased, so that no programmed block
        // reads as marked.
        for (u32 b = 0; b < job.image.Blocks(); ++b)
            for (u32 w : row.words)
                job.image.Set(b, 0, w, row.erased);
        for (u32 k = 0; k < 3; ++k)
            job.marks[2].push_back({12, 0, row.words[k], row.marks[k]});
        for (u32 k : {0u, 2u})
            job.marks[2].push_back({30, 0, row.words[k], row.marks[k]});
        rig::DutBlocks found;
        found[2] = {12};
        job.differs = {{rig::Path::Streaming, kStreamRefuses}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            if (StreamRefused(out))
                return;
            ExpectCleanPass(out, {rig::Program, rig::Verify});
            for (int d = 0; d < 4; ++d) {
                for (u32 l = 10; l < 15; ++l)
                    want.Holds(d, rig::KthGood(found[d], l - 10, 10), l);
                ExpectTables(want, d, found[d], row.blocks, row.pages);
            }
        });
    }
}

}  // namespace mpf_uboot_e2e
