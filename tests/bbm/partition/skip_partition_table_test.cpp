// "Skip in Partitions with Table" (0xb7) end to end on the scheme rig: pairs
// of blocks skipped whole from the table partition on, and each DUT's copy
// of the eight table blocks' pages patched with its own map, counts and
// seals, all worked out here (the pair step, the page fields and groups,
// and the sector parity from the independent BCH reference).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "PairWalkReference.h"
#include "bbm/BbmTestSupport.h"
#include "fuzz/SkipPartitionTableHarness.h"
#include "support/EccReference.h"
#include "support/SchemeRig.h"

namespace skip_partition_table {

const u32 kId = 0xb7;
const u32 kNone = 0xFFFFFFFFu;

// Logical -> physical from block `start` in pairs over the list, up to
// `end`, on a device of `blocks` blocks.
std::vector<u32> PairMap(const std::vector<u32>& bad, u32 start, u32 end, u32 blocks)
{
    return pairwalk::PairMap(bad, start, end, blocks, blocks);
}

// A field of the table, left out where it does not fit the main area.
void Field(std::vector<u8>& page, u32 mainBytes, u32 at, u32 value)
{
    if (at + 4 > mainBytes)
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

// One DUT's side of the table: its map (the pair walk from the table start
// over the whole device: the data pairs, then the spare pairs), its counts.
struct DutTable {
    std::vector<u32> map;
    u32 good;
    u32 badPairs;
};

// Table start 64 (the table blocks 64 .. 71), data start 112, and the free
// blocks at the device end.
DutTable TableOf(const std::vector<u32>& bad, u32 blocks)
{
    DutTable t{PairMap(bad, 64, blocks, blocks), 0, 0};
    std::vector<u32> sorted = bad;
    std::sort(sorted.begin(), sorted.end());
    // Pairs at or above 64 holding a listed block, an even block and the
    // odd one after it counted once; two blocks each.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] >= 64 && !(sorted[i] % 2 == 1 && i > 0 && sorted[i - 1] == sorted[i] - 1))
            t.badPairs += 2;
    t.good = blocks - 64 - t.badPairs;
    return t;
}

// DUT's copy of page p of table block 64 + k: the image page with the DUT's
// fields (those that fit the page) and its sector seals (even pages 0, 2, 3,
// 6 of those the page has, every sector on the page of group 235, odd pages
// 0); pages of blocks 70 and 71 past group 235 as the image holds them.
std::vector<u8> TablePage(const rig::Job& job, const DutTable& t, u32 freeBlocks, u32 k, u32 p)
{
    const sim::NandGeometry g = job.Geometry();
    const u32 ppb = g.pagesPerBlock;
    const u32 pageBytes = g.PageWords() * 2;
    const u32 mainBytes = g.mainWords * 2;
    const u32 sectors = mainBytes / 512;
    const std::shared_ptr<const std::vector<u8>> file = job.image.File(g);
    const u32 l = 64 + k;
    std::vector<u8> page(file->begin() + (l * ppb + p) * pageBytes, file->begin() + (l * ppb + p + 1) * pageBytes);
    const u32 grp = (k / 2) * (ppb / 2) + p / 2;
    if (grp >= 236)
        return page;
    if (p % 2 == 0) {
        for (u32 i = 0; i < 24; ++i)
            Field(page, mainBytes, 12 + 4 * i, t.map[64 + 2 * i]);
        for (u32 i = 0; i < 8; ++i)
            Field(page, mainBytes, 1208 + 4 * i, t.map[112 + 16 * grp + 2 * i]);
        Field(page, mainBytes, 1804, t.map[l & ~1u]);
        Field(page, mainBytes, 3284, t.good);
        Field(page, mainBytes, 3288, t.badPairs);
        if (grp == 235) {
            const u32 from = g.blocks - freeBlocks;
            u32 spare = 0;
            for (u32 b = from; b < g.blocks && t.map[b] != kNone; b += 2)
                Field(page, mainBytes, 2260 + 4 * spare++, t.map[b]);
            Field(page, mainBytes, 2256, spare);
            for (u32 sec = 0; sec < sectors; ++sec)
                SealSector(page, mainBytes, sec);
        } else {
            for (u32 sec : {0u, 2u, 3u, 6u})
                if (sec < sectors)
                    SealSector(page, mainBytes, sec);
        }
    } else {
        for (u32 i = 0; i < 8; ++i)
            Field(page, mainBytes, 16 + 4 * i, t.map[112 + 16 * grp + 2 * i]);
        SealSector(page, mainBytes, 0);
    }
    return page;
}

// Expects DUT d's copy of every page of the eight table blocks 64 .. 71 on
// its pair-mapped blocks.
void ExpectTablePages(rig::Expect& want, int d, const rig::Job& job, const DutTable& t, u32 freeBlocks)
{
    for (u32 k = 0; k < 8; ++k)
        for (u32 p = 0; p < job.Geometry().pagesPerBlock; ++p)
            want.Page(d, t.map[64 + k], p, TablePage(job, t, freeBlocks, k, p));
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Defaults on this device, four sockets with bad blocks in the table
// partition's first pairs; image blocks 0 .. 79 (the table blocks 64 .. 71
// and eight data blocks after them). Program, verify, then read: the read
// puts each page where the image holds it (the table pages too, as the DUT
// holds them), never into the scheme's own pages.
TEST(SkipPartitionTable, DefaultsProgramPairsAndEachDutsTablePages)
{
    rig::Job job;
    job.scheme = kId;
    job.image = rig::Image(80);
    job.bad = {{{65}, {65, 66}, {64, 65}, {}}};
    job.sessions = {{rig::Program, rig::Verify, rig::Read}};
    job.differs = {{rig::Path::Streaming, kStreamCannotServeTablePages}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Read), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        const std::vector<std::string>& log = out.At(rig::Initialize).log;
        EXPECT_TRUE(Has(log, "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = "
                             "0x70\n"));
        EXPECT_TRUE(Has(log, "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start "
                             "block = 0x70\n"));
        const sim::NandGeometry g = job.Geometry();
        const size_t pageBytes = g.PageWords() * 2;
        const std::shared_ptr<const std::vector<u8>> file = job.image.File(g);
        for (int d = 0; d < 4; ++d) {
            const DutTable t = TableOf(job.bad[d], 4096);
            // The worked examples.
            if (d == 0) {
                EXPECT_EQ(t.map[64], 66u);
                EXPECT_EQ(t.map[66], 68u);
                EXPECT_EQ(t.badPairs, 2u);
            }
            if (d == 1) {
                EXPECT_EQ(t.map[64], 68u);
                EXPECT_EQ(t.badPairs, 4u);
            }
            if (d == 2) {
                EXPECT_EQ(t.badPairs, 2u);
            }
            for (u32 l = 72; l < 80; ++l)
                want.Holds(d, t.map[l], l);
            // The two counts at 3284 and 3288 lie past this device's pages.
            ExpectTablePages(want, d, job, t, 208);
            // Read back: blocks 0 .. 63 erased, then the DUT's table pages
            // and the image's data blocks in the image's places.
            std::vector<u8> read(80 * 64 * pageBytes, 0xFF);
            for (u32 k = 0; k < 8; ++k)
                for (u32 p = 0; p < 64; ++p) {
                    const std::vector<u8> page = TablePage(job, t, 208, k, p);
                    std::copy(page.begin(), page.end(), read.begin() + ((64 + k) * 64 + p) * pageBytes);
                }
            std::copy(file->begin() + 72 * 64 * pageBytes, file->begin() + 80 * 64 * pageBytes,
                      read.begin() + 72 * 64 * pageBytes);
            out.ExpectReadBack(d, read);
        }
    });
}

// A device with 4096-byte main areas (16 pages a block, 1024 blocks): the
// two counts at 3284 and 3288 and the sector-6 seal fit the page. Table
// partition 64 + 700 blocks, data start 112, the last 208 blocks free.
// Program and verify, then in a second session erase and blank check.
TEST(SkipPartitionTable, LargePagesCarryTheCountsAndTheSixthSectorSeal)
{
    rig::Job job;
    job.device = LargePages();
    job.scheme = kId;
    job.settings = {{"GRBX:Table Partition Block Number", 700}};
    job.image = rig::Image(76);
    job.bad = {{{65}, {65, 66}, {64, 65, 300}, {500, 501, 700}}};
    job.sessions = {{rig::Program, rig::Verify}, {rig::Erase, rig::BlankCheck}};
    job.differs = {{rig::Path::Streaming, kStreamCannotServeTablePages}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Erase, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::BlankCheck, 1), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(Has(out.At(rig::Unload, 1).debug, "BBMgr_Skip_Partition_Table: dtor\n"));
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d) {
            const DutTable t = TableOf(job.bad[d], 1024);
            for (u32 l = 72; l < 76; ++l)
                programmed.Holds(d, t.map[l], l);
            ExpectTablePages(programmed, d, job, t, 208);
        }
        out.ExpectDevicesAfter(rig::Program, programmed);
        // Erased again at the end: the expectation stays empty.
        (void)want;
    });
}

// 128 pages a block of 2560 main bytes (five sectors) and 80 spare bytes, on
// 3888 blocks (the fewest that hold the 236 groups' entries from data start
// 112; a 1.3 GB device, whose image window a 32-bit host still maps): the
// pages of group 235 (block 70, pages 86 and 87) carry the spare pairs'
// count and as many of them as the main area holds, and every sector's seal
// on the even page; the pages after them in blocks 70 and 71 pass through
// as the image holds them. Table partition 64 + 3600 blocks with the last
// 208 blocks the spare pairs (bad ones among them); then 64 + 8 blocks with
// 3816 free. The spare list ends at the main area's end, the seals' spare
// bytes and the mark untouched.
TEST(SkipPartitionTable, OneHundredTwentyEightPagesReachGroup235)
{
    struct Row {
        u32 tableBlocks;
        u32 freeBlocks;
        u32 image;
        std::array<u32, 4> sparePairs;
    };
    const Row rows[] = {
        {3600, 208, 74, {103, 103, 102, 103}},
        {8, 3816, 72, {1907, 1907, 1906, 1907}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("free blocks " + std::to_string(row.freeBlocks));
        testsupport::DeviceShape shape = LargePages();
        shape.blocks = 3888;
        shape.pagesPerBlock = 128;
        shape.mainWords = 1280;
        shape.spareWords = 40;
        rig::Job job;
        job.device = shape;
        job.scheme = kId;
        job.settings = {{"GRBX:Table Partition Block Number", row.tableBlocks},
                        {"GRBX:Free Block Numer", row.freeBlocks}};
        job.image = rig::Image(row.image);
        job.bad = {{{65}, {3000, 3001}, {70, 3700}, {3886}}};
        job.differs = {{rig::Path::Streaming, kStreamCannotServeTablePages}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_TRUE(out.Reports().empty());
            EXPECT_TRUE(out.Errors().empty());
            for (int d = 0; d < 4; ++d) {
                const DutTable t = TableOf(job.bad[d], 3888);
                u32 spare = 0;
                for (u32 b = 3888 - row.freeBlocks; b < 3888 && t.map[b] != kNone; b += 2)
                    ++spare;
                EXPECT_EQ(spare, row.sparePairs[d]);
                for (u32 l = 72; l < row.image; ++l)
                    want.Holds(d, t.map[l], l);
                ExpectTablePages(want, d, job, t, row.freeBlocks);
            }
        });
    }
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

class SkipPartitionTableHost : public bbmtest::HostTest {};

// The host out of memory at each allocation of Initialize in turn (the
// scheme's four page buffers and four maps, then the bad-block lists): the
// error, no null access, and nothing served: no DUT gets a block (the maps
// are not built without the lists either, so no bad pair is given out).
// The read is handed the image's own page.
TEST_F(SkipPartitionTableHost, OutOfMemoryServesNothing)
{
    const std::array<std::vector<u32>, 4> bad = {{{65}, {}, {64}, {67}}};
    const sim::NandGeometry g = rig::Job().Geometry();
    const u32 pageBytes = g.PageWords() * 2;
    host().SetImageSpan(80ull * 64 * pageBytes);
    for (u32 from = 1; from <= 15; ++from) {
        SCOPED_TRACE("allocations fail from " + std::to_string(from));
        host().ClearRecords();
        host().SetSetting("Bad block handling type", kId);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 80);
        host().FailMemAllocFrom(from);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr == nullptr)
            continue;
        mgr->Initialize();
        PowerUp(mgr, bad);
        const std::vector<std::string> memory = {
            "553 121 ..\\BBMgr_Skip_Partition_Table: Not Enough Available Memory.",
            "553 0 ..\\BadBlockMgr: Unable to allocate the bad block lists"};
        const bool raised = !host().Errors().empty();
        bool memoryError = false;
        for (const sim::RaisedError& e : host().Errors())
            memoryError = memoryError || Has(memory, rig::Outcome::ErrorText(e));
        EXPECT_EQ(memoryError, raised) << "the error names the memory";
        u32 placed = 0;
        for (u32 l = 64; l < 80; ++l) {
            u32 phys[4] = {0, 0, 0, 0};
            mgr->BlockNumTranslate(l, phys);
            for (u32 d = 0; d < 4; ++d)
                if (phys[d] != kNone) {
                    ++placed;
                    EXPECT_EQ(phys[d], PairMap(bad[d], 64, 3888, 4096)[l]) << "DUT " << d << " block " << l;
                }
        }
        ImagePageInfo window = host().MemoryWindow(0, 80);
        if (raised) {
            EXPECT_EQ(placed, 0u) << "blocks served after the error";
        } else {
            EXPECT_EQ(placed, 64u);
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
            mgr->PageDataGet(64, 0, mode, data, window);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (u32 d = 0; d < 4; ++d) {
                if (data[d] == nullptr) {
                    ADD_FAILURE() << "no table page for DUT " << d;
                    continue;
                }
                const u32 first = PairMap(bad[d], 64, 3888, 4096)[64];
                EXPECT_EQ(static_cast<u32>(data[d][12] | data[d][13] << 8), first) << "DUT " << d;
            }
        }
        // The page the read fills is the image's own, never a DUT's copy.
        u8* read = nullptr;
        mgr->PageDataGetRead(64, 0, read, window);
        EXPECT_EQ(read, window.beg_data_p + 64 * 64 * pageBytes);
        host().FailMemAllocFrom(0);
        mgr->DeleteObj();
    }
}

// The fuzz harness on seeded random inputs: settings near the defaults
// mostly, so that layouts often fit, extreme ones mixed in; the pages a
// block and main areas of the harness's shapes.
TEST_F(SkipPartitionTableHost, FuzzHarnessOnSeededInputs)
{
    std::mt19937 rng(0xb7);
    const u32 near[4] = {64, 3600, 112, 208};
    for (int run = 0; run < 200; ++run) {
        std::vector<uint8_t> bytes;
        bytes.push_back(static_cast<uint8_t>(rng()));
        for (u32 i = 0; i < 4; ++i) {
            if (rng() % 4 != 0) {
                // A word near the default: the selector for four bytes.
                const u32 v = near[i] + rng() % 64 - (i == 1 ? 200 : 0);
                bytes.insert(bytes.end(), {0x80, static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
            } else {
                for (int j = 0; j < 5; ++j)
                    bytes.push_back(static_cast<uint8_t>(rng()));
            }
        }
        // Bad blocks: in the table partition's first pairs and anywhere.
        const u32 n = rng() % 24;
        for (u32 i = 0; i < n; ++i) {
            const u32 block = rng() % 2 == 0 ? 60 + rng() % 40 : rng() % 4096;
            const u32 v = (rng() % 4) << 14 | block;
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        }
        const std::string fault = skip_partition_table_harness::Run(host(), bytes.data(), bytes.size());
        ASSERT_TRUE(fault.empty()) << "run " << run << ": " << fault;
    }
}

}  // namespace skip_partition_table
