// Scheme 0xe3 "Skip_YQ_BBT" end to end on the scheme rig, on the three
// paths. On this device (1024 main words) the scheme is refused at
// construction and the job programs nothing. On devices of the target's
// geometry (8-bit bus, 2048 + 64-byte pages; factory-bad blocks with their
// mark pages all zero, so that the mark at spare byte 48 shows) each DUT
// must hold the image at its k-th good blocks, the first copy of its table
// in its highest good block and the second one good block below (page 0 the
// header, page 1 the two-bit block table, both with the chunk codes of the
// test's own reference from the code's bit definitions), the image in the
// other pages of those blocks, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/EccReference.h"
#include "support/SchemeRig.h"

namespace yq_bbt_e2e_test {

const char kFile[] = "..\\BBMgr_Skip_YQ_BBT";
const u32 kMain = 2048;
const u32 kPageBytes = 2048 + 64;

testsupport::DeviceShape YqDevice(u32 blocks, u32 pages, u32 maxBad)
{
    testsupport::DeviceShape s;
    s.blocks = blocks;
    s.pagesPerBlock = pages;
    s.mainWords = 2048;
    s.spareWords = 64;
    s.busWidth = 8;
    s.blkBadMax = maxBad;
    return s;
}

// 4096 blocks of 64 pages, 80 bad at most; 128 blocks of 16 pages, 8 bad.
testsupport::DeviceShape LargeDevice() { return YqDevice(4096, 64, 80); }
testsupport::DeviceShape SmallYqDevice() { return YqDevice(128, 16, 8); }

// Image blocks [0, blocks) and, past the file, the two table blocks' own
// (their pages 2 and up); spare byte 48, where a mark would show, erased.
rig::Job YqJob(const testsupport::DeviceShape& s, u32 blocks, const rig::DutBlocks& bad)
{
    rig::Job job;
    job.scheme = 0xe3;
    job.device = s;
    job.image = rig::Image(blocks);
    if (blocks < s.blocks - 2)
        job.image.PastTheFile(s.blocks - 2, s.blocks);
    for (u32 b = 0; b < s.blocks; ++b)
        if (b < blocks || b >= s.blocks - 2)
            job.image.Set(b, rig::kEveryPage, kMain + 48, 0xFF);
    job.count = s.blocks;  // the window over the whole device
    job.bad = bad;
    job.badForm = sim::FactoryBadForm::MarkPages;
    return job;
}

// The blocks between the image and the tables out of the host's program
// list, so that the large device is not programmed erased block by block.
void SelectOnlyImageAndTables(rig::Job& job, u32 blocks)
{
    const u32 N = job.device->blocks;
    job.setUp = [blocks, N](sim::Programmer& prog) {
        for (u32 b = blocks; b + 2 < N; ++b)
            prog.host().SetBlockSelected(1, b, false);
    };
}

// The test's own pages: the codes of the eight 256-byte chunks at spare
// bytes 2c (low byte) and 2c + 1, from the bit-by-bit reference.
void PutCodes(std::vector<u8>& page)
{
    for (u32 c = 0; c < 8; ++c) {
        const eccref::Bytes chunk(page.begin() + c * 256, page.begin() + (c + 1) * 256);
        const std::uint32_t code = eccref::YqChunkCode(chunk);
        page[kMain + 2 * c] = static_cast<u8>(code);
        page[kMain + 2 * c + 1] = static_cast<u8>(code >> 8);
    }
}

void PutLe32(std::vector<u8>& page, u32 at, u32 v)
{
    for (u32 i = 0; i < 4; ++i)
        page[at + i] = static_cast<u8>(v >> (8 * i));
}

std::vector<u8> Header(u32 copy, u32 badCount)
{
    std::vector<u8> page(kPageBytes, 0xFF);
    std::fill(page.begin(), page.begin() + 31, 0x00);
    page[0] = 'B';
    page[1] = 'B';
    page[2] = 'T';
    PutLe32(page, 8, copy);
    PutLe32(page, 12, 512);
    PutLe32(page, 16, badCount);
    PutCodes(page);
    return page;
}

// Block b in byte b / 4, bits 2 (b mod 4) + 1 and 2 (b mod 4); 00 = bad.
std::vector<u8> Table(const std::vector<u32>& bad)
{
    std::vector<u8> page(kPageBytes, 0xFF);
    for (u32 b : bad)
        page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
    PutCodes(page);
    return page;
}

// The table blocks of a DUT: page 0 and 1 the copy's, the rest the image's
// own blocks N - 1 and N - 2.
void HoldsTables(const rig::Job& job, rig::Expect& want, int d)
{
    const u32 N = job.device->blocks;
    const std::vector<u32>& bad = job.bad[d];
    for (u32 copy = 0; copy < 2; ++copy) {
        const u32 block = rig::KthGoodDown(bad, copy, N - 1);
        want.Page(d, block, 0, Header(copy, static_cast<u32>(bad.size())));
        want.Page(d, block, 1, Table(bad));
        for (u32 p = 2; p < job.device->pagesPerBlock; ++p)
            want.HoldsPage(d, block, p, N - 1 - copy, p);
    }
}

// Every DUT not in `failed`: logical 0 .. image - 1 at its k-th good blocks
// (erased pages past the file), and its tables.
void ExpectLayout(const rig::Job& job, u32 imageBlocks, u8 failed, rig::Expect& want)
{
    for (int d = 0; d < 4; ++d) {
        if ((failed >> d) & 1)
            continue;
        for (u32 l = 0; l < imageBlocks; ++l) {
            if (l < job.image.Blocks())
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
            else
                for (u32 p = 0; p < job.device->pagesPerBlock; ++p)
                    want.Page(d, rig::KthGood(job.bad[d], l), p, std::vector<u8>(kPageBytes, 0xFF));
        }
        HoldsTables(job, want, d);
    }
}

bool Logged(const rig::Outcome& out, const std::string& line)
{
    const std::vector<std::string> log = out.Log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The test's pages against the worked values: the empty headers' first
// codes, the empty table's, and the table of bad blocks 100 and 4095.
TEST(YqPages, TheTestsOwnPagesGiveTheWorkedValues)
{
    const std::vector<u8> h0 = Header(0, 0);
    const std::vector<u8> h1 = Header(1, 0);
    EXPECT_EQ(std::vector<u8>(h0.begin() + kMain, h0.begin() + kMain + 2), (std::vector<u8>{0x79, 0x10}));
    EXPECT_EQ(std::vector<u8>(h1.begin() + kMain, h1.begin() + kMain + 2), (std::vector<u8>{0x39, 0x20}));
    for (u32 i = 2; i < 16; ++i) {
        EXPECT_EQ(h0[kMain + i], 0x00) << i;
        EXPECT_EQ(h1[kMain + i], 0x00) << i;
    }
    const std::vector<u8> empty = Table({});
    EXPECT_EQ(std::vector<u8>(empty.begin() + kMain, empty.begin() + kMain + 16), std::vector<u8>(16, 0x00));
    const std::vector<u8> t = Table({100, 4095});
    EXPECT_EQ(t[25], 0xFC);
    EXPECT_EQ(t[1023], 0x3F);
    EXPECT_EQ(std::count(t.begin(), t.begin() + kMain, 0xFF), static_cast<long>(kMain - 2));
    EXPECT_EQ(Header(0, 2)[16], 2);
}

// This device (1024 main words on a 16-bit bus): refused at construction,
// so the job fails at Initialize; the module goes on, if asked, without a
// block for any logical block: nothing is programmed.
TEST(YqE2E, ThisDeviceIsRefused)
{
    rig::Job job;
    job.scheme = 0xe3;
    job.image = rig::Image(8);
    job.bad = {{{}, {3}, {}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
        EXPECT_EQ(out.Errors(),
                  std::vector<std::string>{std::string("553 173 ") + kFile + ": Not supported NAND GEOMETRY "});
    });
}

// 4096 blocks through the device-sized window, four DUTs: none bad; 100 and
// 4095 (copies at 4094 and 4093, the worked case); 5, 6 and the two top
// blocks; the 80 blocks from 4016 (the most it may have). Program and
// verify, then a second load that verifies what the first wrote.
TEST(YqE2E, LargeDeviceTablesAtTheTopGoodBlocks)
{
    const u32 image = 10;
    rig::Job job = YqJob(LargeDevice(), image, {{{}, {100, 4095}, {5, 6, 4094, 4095}, rig::Blocks(4016, 4096)}});
    SelectOnlyImageAndTables(job, image);
    job.sessions = {{rig::Program, rig::Verify}, {rig::Verify}};
    EXPECT_EQ(rig::KthGoodDown(job.bad[1], 0, 4095), 4094u);
    EXPECT_EQ(rig::KthGoodDown(job.bad[1], 1, 4095), 4093u);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        ExpectLayout(job, image, 0, want);
    });
}

// The small device over the whole window: every logical block below N - M
// at its k-th good block (erased past the image), N - M .. N - 3 nowhere.
// DUT 3 has M - 2 bad blocks: its last image block lies just below its
// second copy.
TEST(YqE2E, SmallDeviceWholeWindow)
{
    const rig::DutBlocks bad = {{{}, {7, 127}, {1, 120, 126}, {1, 2, 3, 4, 5, 6}}};
    rig::Job job = YqJob(SmallYqDevice(), 100, bad);
    job.setUp = [](sim::Programmer& prog) { prog.host().SetWorkSpace(33792); };
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        ExpectLayout(job, 128 - 8, 0, want);
    });
}

// M - 1 bad blocks below the image's end: its last block would go to the
// DUT's second copy. That DUT fails at power-up and gets nothing; the
// others are programmed. With the host answering stop, the power-up ends
// and nothing is programmed.
TEST(YqE2E, SmallDeviceImageReachingTheTablesFailsThatDut)
{
    const rig::DutBlocks bad = {{{}, rig::Blocks(10, 17), {}, {60}}};
    for (bool goOn : {true, false}) {
        rig::Job job = YqJob(SmallYqDevice(), 120, bad);
        job.goOn = goOn;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            const std::vector<sim::FailReport> reports = out.Reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].dutMask, 0x2);
            EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
            EXPECT_TRUE(Logged(out, "Logical blocks 119 and 126 share block 126 on Skt3"));
            if (!goOn) {
                EXPECT_EQ(out.Result(rig::Program), rig::kNotRun);
                return;
            }
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            ExpectLayout(job, 120, 0x2, want);
        });
    }
}

// More bad blocks than the device may have: the base check fails that DUT
// (one report, the count cut to the maximum); the others are programmed.
TEST(YqE2E, SmallDeviceTooManyBadBlocksFailsThatDut)
{
    const rig::DutBlocks bad = {{{5}, {}, rig::Blocks(20, 29), {}}};
    rig::Job job = YqJob(SmallYqDevice(), 40, bad);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].dutMask, 0x4);
        EXPECT_TRUE(Logged(out, "To many bad blocks on Skt2, need:10 blocks"));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        ExpectLayout(job, 120, 0x4, want);
    });
}

// A work space one byte short of the four DUTs' pages: refused at
// Initialize. Asked on, the module serves no table page: the image goes to
// the good blocks and pages 2 and up of the table blocks, pages 0 and 1
// stay erased.
TEST(YqE2E, WorkSpaceTooSmallIsRefused)
{
    rig::Job job = YqJob(SmallYqDevice(), 8, {{{}, {3}, {}, {127}}});
    job.setUp = [](sim::Programmer& prog) { prog.host().SetWorkSpace(33791); };
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Errors(), std::vector<std::string>{std::string("545 421 ") + kFile +
                                                         ": Work Space not large enough, check Database !!!"});
        EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
        const u32 N = job.device->blocks;
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 0; l < 8; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
            for (u32 l = 8; l < N - 8; ++l)
                for (u32 p = 0; p < job.device->pagesPerBlock; ++p)
                    want.Page(d, rig::KthGood(job.bad[d], l), p, std::vector<u8>(kPageBytes, 0xFF));
            for (u32 copy = 0; copy < 2; ++copy)
                for (u32 p = 2; p < job.device->pagesPerBlock; ++p)
                    want.HoldsPage(d, rig::KthGoodDown(job.bad[d], copy, N - 1), p, N - 1 - copy, p);
        }
    });
}

}  // namespace yq_bbt_e2e_test
