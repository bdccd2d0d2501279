// Scheme 0x86 "Skip_MX31" end to end on the scheme rig, on the three paths:
// the boot table in the image's block N - 4, four DUTs with their own bad
// blocks, program and verify. Each DUT must hold the image's first blocks at
// its k-th good blocks, in its four highest good blocks the image's last four
// blocks with pages 0 .. 7 replaced by its own copy of the table (52, 68 and
// every entry whose id is not 0xFF rewritten from the test's own block
// reference, the codes of the first twelve sectors from the bit-by-bit
// parity reference), and nothing else; and the bad inputs are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bbm/skip/BootTableTestSupport.h"
#include "sim/Programmer.h"
#include "support/SchemeRig.h"

namespace {

using boottest::Entry;
const boottest::Layout& L = boottest::kMx31;
const char kFile[] = "..\\BBMgr_Skip_MX31";

// DUT's copy of the table: 52, 68, the entries, the twelve sector codes.
std::vector<u8> CopyRef(std::vector<u8> t, const std::vector<u32>& bad, u32 N, u32 M)
{
    t = boottest::FieldsRef(t, L, bad, N, M);
    for (u32 s = 0; s < 12; ++s) {
        u8* sector = t.data() + 528 * s;
        boottest::SectorCode(sector, sector + 518);
        boottest::SpareCode(sector + 512, sector + 521);
    }
    return t;
}

std::vector<u8> PageOf(const std::vector<u8>& t, u32 p)
{
    return std::vector<u8>(t.begin() + p * L.pageBytes, t.begin() + (p + 1) * L.pageBytes);
}

// The top blocks of the DUT: table pages from its copy, the other pages
// the image's last four blocks (erased past the image file).
void ExpectTop(const rig::Job& job, rig::Expect& want, int d, const std::vector<u8>& table)
{
    const sim::NandGeometry g = job.Geometry();
    const u32 N = g.blocks, M = job.device ? job.device->blkBadMax : 80;
    const std::vector<u8> copy = CopyRef(table, job.bad[d], N, M);
    for (u32 k = 0; k < 4; ++k) {
        const u32 block = rig::KthGoodDown(job.bad[d], k, N - 1);
        const u32 logical = N - 1 - k;
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            if (p < L.pages)
                want.Page(d, block, p, PageOf(copy, p));
            else if (logical < job.image.Blocks())
                want.HoldsPage(d, block, p, logical, p);
            else
                want.Page(d, block, p, std::vector<u8>(L.pageBytes, 0xFF));
        }
    }
}

// Host list 1 after the job: on below N - M - 4 and from N - 4, one commit.
void ExpectSelection(const rig::Outcome& out, u32 N, u32 M)
{
    sim::Host& h = out.programmer().host();
    for (u32 b = 0; b < N; ++b)
        ASSERT_EQ(h.BlockSelectGet(1, b), b < N - M - 4 || b >= N - 4) << "block " << b;
    EXPECT_EQ(h.Commits(), 1u);
}

const std::vector<Entry> kSmallEntries = {{1, 7}, {0xFF, 9}, {2, 254}, {3, 100}, {4, 0}, {5, 247}, {6, 255}};

// The smaller device (256 blocks, 8 bad at most), the whole image over the
// whole device.
TEST(Mx31E2E, SmallDeviceWholeImage)
{
    const u32 N = 256, M = 8;
    rig::Job job;
    job.scheme = 0x86;
    job.device = rig::SmallDevice();
    job.image = rig::Image(N);
    const std::vector<u8> table = boottest::Table(L, kSmallEntries, 1234);
    boottest::IntoImage(job.image, job.Geometry(), N - 4, table, L);
    job.bad = {{{}, {3, 4, 100}, {254, 255}, {7, 250, 253}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        ExpectSelection(out, N, M);
        for (int d = 0; d < 4; ++d) {
            for (u32 l = 0; l < N - M - 4; ++l)
                want.Holds(d, rig::KthGood(job.bad[d], l), l);
            ExpectTop(job, want, d, table);
        }
    });
}

// This device (4096 blocks, 80 bad at most), the window over the top eight
// blocks, the table in the host's device-sized image past the image file;
// DUTs with 4094 and 4095 bad, with 4092 bad, and with the 80 blocks from
// 4016 bad.
TEST(Mx31E2E, ThisDeviceTopBlocks)
{
    const u32 N = 4096;
    rig::Job job;
    job.scheme = 0x86;
    job.image = rig::Image(8);
    job.first = N - 8;
    job.count = 8;
    const std::vector<Entry> entries = {{1, 7}, {0xFF, 9}, {2, 4094}, {3, 4011}, {4, 4095}, {9, 4093}};
    const std::vector<u8> table = boottest::Table(L, entries, 99);
    job.setUp = [&](sim::Programmer& prog) {
        const size_t at = static_cast<size_t>(N - 4) * 64 * L.pageBytes;
        std::memcpy(prog.host().ImageWindow() + at, table.data(), table.size());
    };
    job.bad = {{{}, {4094, 4095}, {5, 4092}, rig::Blocks(4016, 4096)}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        ExpectSelection(out, N, 80);
        for (int d = 0; d < 4; ++d)
            ExpectTop(job, want, d, table);
    });
    // The Part's example: 4095 -> 4093, 4094 -> 4092, 4093 -> 4091, 4092 -> 4090.
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(rig::KthGoodDown(job.bad[1], k, N - 1), 4093 - k);
}

// Refusals that leave nothing selected and no table page: the work space,
// an image that ends before the table, a page other than 2112 bytes.
TEST(Mx31E2E, RefusedSetUpsProgramNothing)
{
    const u32 N = 4096;
    const size_t blockBytes = 64 * L.pageBytes;
    struct Row {
        const char* what;
        std::function<void(sim::Programmer&)> setUp;
        std::optional<testsupport::DeviceShape> device;
        std::string error;
        u32 count;  // the window: 0 the whole device
    };
    testsupport::DeviceShape big;
    big.blocks = 128;
    big.pagesPerBlock = 16;
    big.mainWords = 4096;
    big.spareWords = 224;
    big.busWidth = 8;
    big.blkBadMax = 8;
    const std::vector<Row> rows = {
        {"work space one byte short", [](sim::Programmer& p) { p.host().SetWorkSpace(84479); }, std::nullopt,
         std::string("545 438 ") + kFile + ": Work Space not large enough, check Database !!!", 0},
        {"image ends inside the table",
         [&](sim::Programmer& p) { p.host().SetImageSpan(static_cast<u64>(N - 4) * blockBytes + 16895); },
         std::nullopt, std::string("553 439 ") + kFile + ": The image holds no 16896 bytes of boot table at block 4092.", 8},
        {"4096 + 224-byte pages", nullptr, big, std::string("40 437 ") + kFile, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        rig::Job job;
        job.scheme = 0x86;
        job.device = r.device;
        job.image = rig::Image(8);
        job.setUp = r.setUp;
        job.first = 0;
        job.count = r.count != 0 ? r.count : job.Geometry().blocks;
        job.sessions = {{rig::Program}};
        job.bad = {{{}, {3}, {}, {}}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            EXPECT_EQ(out.Errors(), std::vector<std::string>{r.error});
            sim::Host& h = out.programmer().host();
            for (u32 b = 0; b < job.Geometry().blocks; ++b)
                ASSERT_FALSE(h.BlockSelectGet(1, b)) << "block " << b;
            // nothing programmed: the empty expectation holds every page erased
        });
    }
}

// Bad tables on this device: a wrong signature (one error per byte, the
// scheme goes on), entries past the device or on blocks without a block
// (refused and left as the image has them).
TEST(Mx31E2E, BadTables)
{
    const u32 N = 4096;
    rig::Job job;
    job.scheme = 0x86;
    job.image = rig::Image(8);
    job.first = N - 4;
    job.count = 4;
    const std::vector<Entry> entries = {{1, 5000}, {2, 4050}, {3, 4095}, {4, 0xFFFFFFFFu}};
    std::vector<u8> table = boottest::Table(L, entries, 99);
    boottest::Put32(table, L, 0, 0x400DB1B2u);  // one byte wrong
    job.setUp = [&](sim::Programmer& prog) {
        const size_t at = static_cast<size_t>(N - 4) * 64 * L.pageBytes;
        std::memcpy(prog.host().ImageWindow() + at, table.data(), table.size());
    };
    job.bad = {{{}, {4095}, {}, {}}};
    job.sessions = {{rig::Program}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        const std::string f = std::string(" ") + kFile;
        EXPECT_EQ(out.Errors(),
                  (std::vector<std::string>{
                      "40 436" + f,
                      "553 440" + f + ": Boot table entry 0 names block 5000, which has no block on the devices.",
                      "553 440" + f + ": Boot table entry 1 names block 4050, which has no block on the devices.",
                      "553 440" + f +
                          ": Boot table entry 3 names block 4294967295, which has no block on the devices.",
                  }));
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            ExpectTop(job, want, d, table);
    });
}

}  // namespace
