// "Skip in Partitions with Table" (0xb7) end to end on the scheme rig: pairs
// of blocks skipped whole from the table partition on, and each DUT's copy
// of the eight table blocks' pages patched with its own map, counts and
// seals, all worked out here (the pair step, the page fields and groups,
// and the sector parity from the independent BCH reference).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/EccReference.h"
#include "support/SchemeRig.h"

namespace skip_partition_table {

const u32 kId = 0xb7;
const u32 kNone = 0xFFFFFFFFu;

// Logical -> physical from block `start` in pairs over the sorted list: p
// moves past every pair that holds a listed block.
std::vector<u32> PairMap(const std::vector<u32>& badIn, u32 start, u32 end, u32 blocks)
{
    std::vector<u32> bad = badIn;
    std::sort(bad.begin(), bad.end());
    std::vector<u32> map(blocks, kNone);
    u32 p = start;
    size_t k = 0;
    for (u32 l = start; l < end; l += 2) {
        while (k < bad.size() && p + 1 >= bad[k]) {
            if (bad[k] == p || bad[k] == p + 1)
                p += 2;
            ++k;
        }
        map[l] = p < blocks ? p : kNone;
        map[l + 1] = p + 1 < blocks ? p + 1 : kNone;
        p += 2;
    }
    return map;
}

void Field(std::vector<u8>& page, u32 at, u32 value)
{
    if (at + 4 > page.size())
        return;
    page[at] = static_cast<u8>(value & 0xFF);
    page[at + 1] = static_cast<u8>((value >> 8) & 0xFF);
    page[at + 2] = 0;
    page[at + 3] = 0;
}

void SealSector(std::vector<u8>& page, u32 mainBytes, u32 s)
{
    u8 msg[515];
    std::copy(page.begin() + 512 * s, page.begin() + 512 * (s + 1), msg);
    std::copy(page.begin() + mainBytes + 16 * s, page.begin() + mainBytes + 16 * s + 3, msg + 512);
    u8 out[13];
    eccref::Ecc13B(msg, out);
    std::copy(out, out + 13, page.begin() + mainBytes + 16 * s + 3);
}

// Each DUT's table pages are the image's pages with that DUT's fields: the
// stream cannot serve pages built from the image's bytes, and the engine
// refuses the scheme there ("ZP not compatible with this BBM").
const char kStreamCannotServeTablePages[] =
    "the streaming path cannot serve per-DUT pages built from the image's bytes: the engine raises 8642";

// 1024 blocks of 16 pages of 4096 + 128 bytes.
testsupport::DeviceShape LargePages()
{
    testsupport::DeviceShape shape;
    shape.blocks = 1024;
    shape.pagesPerBlock = 16;
    shape.mainWords = 2048;
    shape.spareWords = 64;
    shape.blkBadMax = 20;
    return shape;
}

// Expects DUT d's copy of every page of the eight table blocks 64 .. 71 on
// its pair-mapped blocks: the image page with the DUT's fields (the counts
// only where they fit the page) and its sector seals (0, 2, 3, 6 on even
// pages, those the page has; 0 on odd pages).
void ExpectTablePages(rig::Expect& want, int d, const rig::Job& job, const std::vector<u32>& map, u32 good,
                      u32 badPairs)
{
    const sim::NandGeometry g = job.Geometry();
    const u32 ppb = g.pagesPerBlock;
    const u32 pageBytes = g.PageWords() * 2;
    const u32 mainBytes = g.mainWords * 2;
    const u32 sectors = mainBytes / 512;
    const std::shared_ptr<const std::vector<u8>> file = job.image.File(g);
    for (u32 k = 0; k < 8; ++k)
        for (u32 p = 0; p < ppb; ++p) {
            const u32 l = 64 + k;
            std::vector<u8> page(file->begin() + (l * ppb + p) * pageBytes,
                                 file->begin() + (l * ppb + p + 1) * pageBytes);
            const u32 grp = (k / 2) * (ppb / 2) + p / 2;
            if (p % 2 == 0) {
                for (u32 i = 0; i < 24; ++i)
                    Field(page, 12 + 4 * i, map[64 + 2 * i]);
                for (u32 i = 0; i < 8; ++i)
                    Field(page, 1208 + 4 * i, map[112 + 16 * grp + 2 * i]);
                Field(page, 1804, map[l & ~1u]);
                Field(page, 3284, good);
                Field(page, 3288, badPairs);
                for (u32 sec : {0u, 2u, 3u, 6u})
                    if (sec < sectors)
                        SealSector(page, mainBytes, sec);
            } else {
                for (u32 i = 0; i < 8; ++i)
                    Field(page, 16 + 4 * i, map[112 + 16 * grp + 2 * i]);
                SealSector(page, mainBytes, 0);
            }
            want.Page(d, map[l], p, page);
        }
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Defaults on this device, four sockets with bad blocks in the table
// partition's first pairs; image blocks 0 .. 79 (the table blocks 64 .. 71
// and eight data blocks after them).
TEST(SkipPartitionTable, DefaultsProgramPairsAndEachDutsTablePages)
{
    rig::Job job;
    job.scheme = kId;
    job.image = rig::Image(80);
    job.bad = {{{65}, {65, 66}, {64, 65}, {}}};
    job.differs = {{rig::Path::Streaming, kStreamCannotServeTablePages}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        const std::vector<std::string>& log = out.At(rig::Initialize).log;
        EXPECT_TRUE(Has(log, "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = "
                             "0x70\n"));
        EXPECT_TRUE(Has(log, "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start "
                             "block = 0x70\n"));
        for (int d = 0; d < 4; ++d) {
            const std::vector<u32> map = PairMap(job.bad[d], 64, 3888, 4096);
            // The worked examples.
            if (d == 0) {
                EXPECT_EQ(map[64], 66u);
                EXPECT_EQ(map[66], 68u);
            }
            if (d == 1) {
                EXPECT_EQ(map[64], 68u);
            }
            for (u32 l = 72; l < 80; ++l)
                want.Holds(d, map[l], l);
            // The two counts at 3284 and 3288 lie past this device's pages.
            ExpectTablePages(want, d, job, map, 0, 0);
        }
    });
}

// A device with 4096-byte main areas (16 pages a block, 1024 blocks): the
// two counts at 3284 and 3288 and the sector-6 seal fit the page. Table
// partition 64 + 700 blocks, data start 112, the last 208 blocks free.
TEST(SkipPartitionTable, LargePagesCarryTheCountsAndTheSixthSectorSeal)
{
    rig::Job job;
    job.device = LargePages();
    job.scheme = kId;
    job.settings = {{"GRBX:Table Partition Block Number", 700}};
    job.image = rig::Image(76);
    job.bad = {{{65}, {65, 66}, {64, 65, 300}, {500, 501, 700}}};
    job.differs = {{rig::Path::Streaming, kStreamCannotServeTablePages}};
    // Pairs at or above 64 holding a bad block, two blocks each.
    const u32 badPairs[4] = {2, 4, 4, 4};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        for (int d = 0; d < 4; ++d) {
            const std::vector<u32> map = PairMap(job.bad[d], 64, 816, 1024);
            for (u32 l = 72; l < 76; ++l)
                want.Holds(d, map[l], l);
            ExpectTablePages(want, d, job, map, 1024 - 64 - badPairs[d], badPairs[d]);
        }
    });
}

// The table partition reaching the device end (no free blocks): a DUT with
// one bad pair in it has no block for its last entry and fails with the
// line at power-up (no operation follows).
TEST(SkipPartitionTable, DutWithoutRoomForTheTablePartitionFails)
{
    rig::Job job;
    job.device = LargePages();
    job.scheme = kId;
    job.settings = {{"GRBX:Table Partition Block Number", 960}, {"GRBX:Free Block Numer", 0}};
    job.image = rig::Image(72);
    job.bad = {{{}, {}, {101}, {}}};
    job.sessions = {{}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        ASSERT_EQ(out.Reports().size(), 1u);
        EXPECT_EQ(out.Reports()[0].dutMask, 0x4u);
        EXPECT_EQ(out.Reports()[0].op, AlgorithmTypes::READ);
        EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Not enough blocks in partition 1 on DUT2 \n"));
        EXPECT_TRUE(Has(out.At(rig::PowerUp).debug, "m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = 1024\n"));
    });
}

// Settings that do not fit the device: the error at Initialize, and nothing
// programmed at all.
TEST(SkipPartitionTable, SettingsOutsideTheDeviceProgramNothing)
{
    struct Row {
        const char* what;
        u32 ts, tl, ds, fr;
    };
    const Row rows[] = {
        {"table start at the device end", 4096, 3776, 112, 208},
        {"table blocks past the device", 4090, 3776, 112, 208},
        {"free blocks leave nothing after the table start", 64, 3776, 112, 4032},
        {"table partition into the free blocks", 64, 3825, 112, 208},
        {"group entries past the device", 64, 3776, 2050, 208},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        rig::Job job;
        job.scheme = kId;
        job.settings = {{"GRBX:Table Partition Start Block", row.ts},
                        {"GRBX:Table Partition Block Number", row.tl},
                        {"GRBX:Data Partition Start Block", row.ds},
                        {"GRBX:Free Block Numer", row.fr}};
        job.image = rig::Image(80);
        job.sessions = {{rig::Program}};
        const std::string error = "553 120 ..\\BBMgr_Skip_Partition_Table: Table partition settings do not fit the "
                                  "device (Table Start " +
                                  std::to_string(row.ts) + ", Table Blocks " + std::to_string(row.tl) +
                                  ", Data Start " + std::to_string(row.ds) + ", Free Blocks " +
                                  std::to_string(row.fr) + ").";
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            bool raised = false;
            for (const sim::RaisedError& e : out.At(rig::Initialize).errors)
                raised = raised || rig::Outcome::ErrorText(e) == error;
            EXPECT_TRUE(raised) << error;
        });
    }
}

}  // namespace skip_partition_table
