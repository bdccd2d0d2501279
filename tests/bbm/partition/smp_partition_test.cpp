// The SMP partition schemes at the scheme's interface: the page addresses
// turned into blocks, the host's selection each leaves, the mark pattern per
// bus width and mark settings, the errors with their lines and files, and
// the fuzz harness as a seeded random test.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "SmpTestSupport.h"
#include "bbm/BbmTestSupport.h"
#include "bbm/partition/SmpPartitionCore.h"
#include "fuzz/SmpHarness.h"

namespace smp_partition {

using smptest::Layout;
using smptest::Part;

const u32 kIds[] = {0x42, 0x78, 0x95, 0xd7};

class SmpTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before host() is used. All 4096 blocks start selected, so a
        // block missing from Selected() afterwards was taken out by the scheme.
        bbmtest::HostTest::SetUp();
        host().SelectAllBlocks(4096);
    }
    // Adds to the settings already on the host. A key that is not in the map keeps its earlier
    // value, which is why the table tests clear settings between rows.
    void Use(const std::map<std::string, u32>& settings)
    {
        for (const auto& s : settings)
            host().SetSetting(s.first, s.second);
    }
    // The defaults describe a 16-bit device with 1024 main words and 32 spare words per page, that
    // is 2048 and 64 bytes. Callers check the result for null before using it where construction
    // is part of what they test.
    SmpPartitionCore* Create(u32 id, u32 wordBits = 16, u32 mainWords = 1024, u32 spareWords = 32)
    {
        // The id reaches Construct only through this host setting, not through the parameters
        // filled in below, so it has to be written first.
        host().SetSetting("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.dev_word_bits = static_cast<u8>(wordBits);
        p.page_size = mainWords;
        p.spare_sz = spareWords;
        // The cast is unchecked: only ids whose class derives from SmpPartitionCore may be passed,
        // such as those in kIds.
        return static_cast<SmpPartitionCore*>(BadBlockMgr::Construct(&p, nullptr));
    }
};

// Start 0, End 16383, Length 8193 pages: blocks 0 to 255 with 129 blocks of
// data; Start 100 is block 1. 0x42 deselects 129 .. 4095 (and block 256 on).
TEST_F(SmpTest, PageAddressesBecomeBlocks)
{
    host().SetSetting("SMP Partition Number", 2);
    host().SetSetting("SMP Partition 1 Start", 0);
    host().SetSetting("SMP Partition 1 End", 16383);
    // One page more than 128 blocks of 64 pages (8192), so the length must round up to 129, while
    // Start and End round down: 16383 / 64 gives 255.
    host().SetSetting("SMP Partition 1 Length", 8193);
    // Page 16484 lies in the middle of block 257, and page 16511 below is the last page of that
    // block, so the partition is exactly one block long.
    host().SetSetting("SMP Partition 2 Start", 16384 + 100);
    host().SetSetting("SMP Partition 2 End", 16384 + 127);
    host().SetSetting("SMP Partition 2 Length", 64);
    SmpPartitionCore* mgr = Create(0x42);
    ASSERT_NE(mgr, nullptr);
    mgr->Initialize();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(mgr->PartStart(0), 0u);
    EXPECT_EQ(mgr->PartEnd(0), 255u);
    EXPECT_EQ(mgr->PartLength(0), 129u);
    // The tail is what remains after the data: 256 blocks in the partition less 129 of data leaves
    // 127.
    EXPECT_EQ(mgr->PartTail(0), 127u);
    EXPECT_EQ(mgr->PartStart(1), 257u);
    EXPECT_EQ(mgr->PartEnd(1), 257u);
    std::set<u32> want;
    for (u32 b = 0; b < 129; ++b)
        want.insert(b);
    // Block 256 lies between the two partitions and stays out of the expected set.
    want.insert(257);
    EXPECT_EQ(Selected(), want);
    // The whole selection is handed to the host in one commit, not one per partition.
    EXPECT_EQ(host().Commits(), 1u);
    mgr->DeleteObj();
}

// The selection each scheme leaves, against the test's own rule: 0x42 and
// 0xd7 only the partitions' data; 0x95 all but the spare blocks of
// partitions 2 and up; 0x78 also without partition 1's last block.
TEST_F(SmpTest, SelectionPerScheme)
{
    // Partition 1 has data on 3-6 and spares on 7-9, partition 2 data on 12-16 and spares on
    // 17-20, and partition 3 is all data. So 0x42 and 0xd7 should keep 13 blocks, 0x95 should lose
    // only 17-20, and 0x78 should lose 9 as well.
    const Layout layout = {{3, 9, 4}, {12, 20, 5}, {30, 33, 4}};
    for (u32 id : kIds) {
        SCOPED_TRACE(id);
        // The previous scheme has deselected blocks on the same host, so the full selection is
        // restored for each id.
        host().SelectAllBlocks(4096);
        Use(smptest::Settings(layout));
        SmpPartitionCore* mgr = Create(id);
        ASSERT_NE(mgr, nullptr);
        mgr->Initialize();
        EXPECT_TRUE(ErrorTexts().empty());
        std::set<u32> want;
        const bool inside = id == 0x42 || id == 0xd7;
        for (u32 b = 0; b < 4096; ++b)
            if (!inside)
                want.insert(b);
        for (u32 i = 0; i < layout.size(); ++i) {
            const Part& p = layout[i];
            for (u32 b = p.start; b <= p.end; ++b) {
                const bool data = b < p.start + p.length;
                if (inside && data)
                    want.insert(b);
                // Spares are taken out only from the second partition on; partition 1 keeps 7-9
                // here, apart from the 0x78 case below.
                if (!inside && i > 0 && !data)
                    want.erase(b);
            }
        }
        if (id == 0x78)
            want.erase(layout[0].end);
        EXPECT_EQ(Selected(), want);
        // 0x78 replaces the configured length of 4 with End minus Start, 9 - 3 = 6, so its
        // partition 1 covers 3-8 and leaves the last block over.
        EXPECT_EQ(mgr->PartLength(0), id == 0x78 ? 6u : 4u);
        // Outside every partition: no block on any DUT.
        u32 phys[4];
        mgr->BlockNumTranslate(0, phys);
        mgr->BlockNumTranslate(25, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], 0xFFFFFFFFu);
        mgr->DeleteObj();
        host().ClearRecords();
    }
}

// "SMP Partition Number" 0 on 0x42: every block deselected.
TEST_F(SmpTest, NoPartitionsDeselectEverything)
{
    // Zero is a valid count and raises no error, unlike a missing "SMP Partition Number", which
    // ErrorsWithTheirLinesAndFiles expects to be reported.
    host().SetSetting("SMP Partition Number", 0);
    SmpPartitionCore* mgr = Create(0x42);
    ASSERT_NE(mgr, nullptr);
    mgr->Initialize();
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(Selected().empty());
    mgr->DeleteObj();
}

// The 64 entries per bus width, page size and mark settings, written out.
TEST_F(SmpTest, PatternPerBusWidthAndMarkSettings)
{
    struct Row {
        u32 id, wordBits, mainWords, spareWords;
        u32 valid, offset, masks;             // the three mark settings (valid ~0: none)
        std::vector<std::pair<u32, u16>> set;  // entries other than 0 (63 is 15)
        std::vector<std::string> errors;
    };
    const std::string f42 = "..\\BBMgr_Skip_Partition";
    // Entry 0 is set on both 8- and 16-bit buses, and entry 5 joins it for 512-byte pages (256
    // words or 512 bytes). The configured offset adds its own entry only when Valid is 1. All set
    // entries share one value: 3 on an 8-bit bus, while on a 16-bit bus masks 0, 1, 2 and 3 give
    // 1, 3, 5 and 1. An offset outside the spare area is reported and adds nothing. On 8 bits with
    // 64 spare bytes the limit is 62, because entry 63 is already taken by the 15.
    const std::vector<Row> rows = {
        {0x42, 8, 2048, 64, 1, 2, 0, {{0, 3}, {2, 3}}, {}},
        {0x42, 16, 1024, 32, ~0u, 0, 0, {{0, 1}}, {}},
        {0xd7, 16, 256, 8, 0, 3, 2, {{0, 1}, {5, 1}}, {}},
        {0xd7, 16, 256, 8, 1, 3, 2, {{0, 5}, {3, 5}, {5, 5}}, {}},
        {0x42, 16, 256, 8, 1, 6, 1, {{0, 3}, {5, 3}, {6, 3}}, {}},
        {0x42, 16, 1024, 32, 1, 7, 3, {{0, 1}, {7, 1}}, {}},
        {0x42, 8, 512, 16, 1, 9, 2, {{0, 3}, {5, 3}, {9, 3}}, {}},
        {0x42, 8, 2048, 64, 1, 63, 0, {{0, 3}},
         {"553 446 " + f42 + " Bad Block Marker Offset 63 is outside the spare area (0 to 62)."}},
        {0x42, 16, 1024, 32, 1, 32, 0, {{0, 1}},
         {"553 446 " + f42 + " Bad Block Marker Offset 32 is outside the spare area (0 to 31)."}},
        {0x42, 32, 1024, 32, 0, 0, 0, {},
         {"553 447 " + f42 + " device data width specified niether 16 nor 8!?"}},
        {0xd7, 32, 1024, 32, 0, 0, 0, {},
         {"553 473 ..\\BBMgr_Skip_Partition_V21 device data width specified niether 16 nor 8!?"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " bus " + std::to_string(r.wordBits) + " main " +
                     std::to_string(r.mainWords) + " offset " + std::to_string(r.offset));
        host().ClearRecords();
        Use(smptest::Settings({{0, 9, 4}}));
        // The mark settings of the row before would otherwise remain, and a row with valid ~0 must
        // run with none of the three present.
        host().ClearSetting("Special BB Mark Valid");
        host().ClearSetting("Bad Block Marker Offset");
        host().ClearSetting("Bad Block Mark Masks");
        if (r.valid != ~0u) {
            host().SetSetting("Special BB Mark Valid", r.valid);
            host().SetSetting("Bad Block Marker Offset", r.offset);
            host().SetSetting("Bad Block Mark Masks", r.masks);
        }
        SmpPartitionCore* mgr = Create(r.id, r.wordBits, r.mainWords, r.spareWords);
        ASSERT_NE(mgr, nullptr);
        mgr->Initialize();
        EXPECT_EQ(ErrorTexts(), r.errors);
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& e : r.set)
            want[e.first] = e.second;
        // The pattern is still offered after a refused offset or bus width; in the 32-bit rows it
        // holds nothing but the 15 in entry 63.
        ASSERT_EQ(mgr->HasSpecialBBmark(), 1);
        const u16* got = mgr->GetSpecialBBmark();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::vector<u16>(got, got + 64), want);
        mgr->DeleteObj();
    }
    // 0x78 and 0x95 offer none.
    for (u32 id : {0x78u, 0x95u}) {
        SmpPartitionCore* mgr = Create(id);
        mgr->Initialize();
        EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
        mgr->DeleteObj();
    }
}

// Each error with its code, line, file and text.
TEST_F(SmpTest, ErrorsWithTheirLinesAndFiles)
{
    struct Row {
        u32 id;
        std::map<std::string, u32> settings;
        std::vector<std::string> drop;  // settings taken away
        std::vector<std::string> errors;
    };
    const std::string f42 = "..\\BBMgr_Skip_Partition";
    const std::string f78 = "..\\BBMgr_Skip_Partition_OMAP_boot";
    const std::string f95 = "..\\BBMgr_Skip_Partition_NO_OMAP_boot";
    const std::string fd7 = "..\\BBMgr_Skip_Partition_V21";
    const auto two = smptest::Settings({{0, 9, 4}, {10, 19, 4}});
    // Takes the map by value, so "two" stays unchanged for the other rows and calls can be nested
    // to change several settings.
    auto with = [&](std::map<std::string, u32> s, const std::string& k, u32 v) {
        s[k] = v;
        return s;
    };
    // Values are in pages of 64 to a block. End 4096 * 64 is block 4096, one past the last, while
    // 4096 * 64 - 1 is still block 4095 and passes. Length 11 * 64 asks for 11 blocks in a
    // partition of 10, and Start 9 * 64 overlaps partition 1, which ends at block 9. The special
    // range 10 to 12 has three blocks and is refused as odd. A range Start without an End is not
    // reported as a missing parameter.
    const std::vector<Row> rows = {
        {0x42, two, {"SMP Partition Number"}, {"553 271 " + f42 + " Missing parameter: SMP Partition Number"}},
        {0x78, two, {"SMP Partition Number"}, {"553 225 " + f78 + " Missing parameter: SMP Partition Number"}},
        {0x95, two, {"SMP Partition Number"}, {"553 221 " + f95 + " Missing parameter: SMP Partition Number"}},
        {0xd7, two, {"SMP Partition Number"}, {"553 297 " + fd7 + " Missing parameter: SMP Partition Number"}},
        {0x42, two, {"SMP Partition 2 Start"}, {"553 277 " + f42 + " Missing parameter: SMP Partition 2 Start"}},
        {0x78, two, {"SMP Partition 1 End"}, {"553 232 " + f78 + " Missing parameter: SMP Partition 1 End"}},
        {0x95, two, {"SMP Partition 2 Length"}, {"553 229 " + f95 + " Missing parameter: SMP Partition 2 Length"}},
        {0xd7, two, {"SMP Partition 1 Start"}, {"553 303 " + fd7 + " Missing parameter: SMP Partition 1 Start"}},
        {0x42, with(two, "SMP Partition 2 End", 4096 * 64), {},
         {"553 300 " + f42 + " Partition End Address exceeds device size."}},
        {0x78, with(two, "SMP Partition 2 End", 4096 * 64), {},
         {"553 254 " + f78 + " Partition End Address exceeds device size."}},
        {0x95, with(two, "SMP Partition 1 End", 0xFFFFFFFFu), {},
         {"553 250 " + f95 + " Partition End Address exceeds device size."}},
        {0xd7, with(two, "SMP Partition 2 End", 4096 * 64), {},
         {"553 326 " + fd7 + " Partition End Address exceeds device size."}},
        {0x42, with(two, "SMP Partition 2 End", 4096 * 64 - 1), {}, {}},
        {0x42, with(two, "SMP Partition Number", 29), {},
         {"553 272 " + f42 + " SMP Partition Number 29 is more than the 28 partitions this scheme holds."}},
        {0x78, with(two, "SMP Partition Number", 17), {},
         {"553 226 " + f78 + " SMP Partition Number 17 is more than the 16 partitions this scheme holds."}},
        {0x95, with(two, "SMP Partition Number", 0xFFFFFFFFu), {},
         {"553 222 " + f95 + " SMP Partition Number 4294967295 is more than the 16 partitions this scheme holds."}},
        {0xd7, with(two, "SMP Partition 2 Length", 11 * 64), {},
         {"553 327 " + fd7 + " Partition 2 layout is invalid (Start 10, End 19, Length 11)."}},
        {0x95, with(two, "SMP Partition 2 Start", 9 * 64), {},
         {"553 251 " + f95 + " Partition 2 layout is invalid (Start 9, End 19, Length 4)."}},
        {0xd7, with(with(two, "SWP: Special Range Start Block", 10), "SWP: Special Range End Block", 12), {},
         {"553 202 " + fd7 + " The special Range must have even number of blocks!"}},
        {0xd7, with(two, "SWP: Special Range Start Block", 510), {},
         {"553 202 " + fd7 + " The special Range must have even number of blocks!"}},
        {0xd7, with(two, "SWP: Special Range Start Block", 3), {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.errors.empty() ? std::string("no error") : r.errors[0]);
        host().ClearRecords();
        // Only the keys of this 28-partition layout matter, not its values: they name the settings
        // of as many partitions as 0x42 accepts, so nothing from an earlier row is left.
        for (const auto& s : smptest::Settings(Layout(28, Part{0, 0, 0})))
            host().ClearSetting(s.first);
        host().ClearSetting("SWP: Special Range Start Block");
        host().ClearSetting("SWP: Special Range End Block");
        Use(r.settings);
        // Dropped after Use, because the row's map contains the key and would put it back.
        for (const std::string& k : r.drop)
            host().ClearSetting(k);
        SmpPartitionCore* mgr = Create(r.id);
        ASSERT_NE(mgr, nullptr);
        mgr->Initialize();
        EXPECT_EQ(ErrorTexts(), r.errors);
        mgr->DeleteObj();
    }
}

// A Length near the top of the numbers does not wrap to a small one.
TEST_F(SmpTest, HugeLengthIsRefusedNotWrapped)
{
    auto s = smptest::Settings({{0, 9, 4}});
    // This is 67108863.75 blocks, which rounds up to the 67108864 in the message. Adding 63 in 32
    // bits before dividing would wrap to 47 and give a length of 0 blocks.
    s["SMP Partition 1 Length"] = 0xFFFFFFF0u;
    Use(s);
    SmpPartitionCore* mgr = Create(0x42);
    mgr->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 301 ..\\BBMgr_Skip_Partition Partition 1 layout is invalid "
                                                     "(Start 0, End 9, Length 67108864)."});
    // The refused partition is the first one, so no data block is left selected.
    EXPECT_TRUE(Selected().empty());
    mgr->DeleteObj();
}

// The host without memory for the maps and the pattern: each raised, no
// table written.
TEST_F(SmpTest, NoMemoryForMapsOrPattern)
{
    Use(smptest::Settings({{0, 9, 4}}));
    SmpPartitionCore* mgr = Create(0xd7);
    ASSERT_NE(mgr, nullptr);
    // Set after Create, so that construction still gets its memory and only Initialize runs short.
    host().FailMemAllocFrom(1);
    mgr->Initialize();
    const std::string f = "..\\BBMgr_Skip_Partition_V21";
    // Four map errors and then the pattern's are expected, so one failed allocation must not stop
    // the steps after it.
    std::vector<std::string> want(4, "553 328 " + f + " Not Enough Available Memory.");
    want.push_back("553 474 " + f + " Not Enough Available Memory.");
    const std::vector<std::string> got = ErrorTexts();
    // The framework's own lists may fail first.
    ASSERT_GE(got.size(), want.size());
    // Only the tail is compared. The size check above has to be an ASSERT, since with fewer errors
    // this iterator would point before the start of the vector.
    EXPECT_EQ(std::vector<std::string>(got.end() - want.size(), got.end()), want);
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    u32 phys[4];
    // Block 0 is inside partition 1's data, so it is the absent map that leaves it without a
    // physical block on each DUT.
    mgr->BlockNumTranslate(0, phys);
    for (u32 d = 0; d < 4; ++d)
        EXPECT_EQ(phys[d], 0xFFFFFFFFu);
    host().FailMemAllocFrom(0);
    mgr->DeleteObj();
}

// The fuzz harness on seeded inputs: half of them laid out in ascending
// partitions (raw page values), so that many layouts are used and valid.
TEST_F(SmpTest, FuzzHarnessOnSeededInputs)
{
    // The fixed seed makes the run number in a failure message enough to find the same input again
    // with the same build.
    std::mt19937 rng(18);
    for (int run = 0; run < 200; ++run) {
        std::vector<uint8_t> bytes;
        bytes.push_back(static_cast<uint8_t>(run));
        bytes.push_back(static_cast<uint8_t>(rng() % 32));
        const bool laidOut = run % 2 == 0;
        // Laid-out ranges start at blocks 100 to 139 and reach at most 178, around the first two
        // partitions; the other runs take both ends at random, so Start may lie above End.
        const u32 rangeStart = static_cast<u32>(laidOut ? 100 + rng() % 40 : rng() % 4096);
        const u32 rangeEnd = static_cast<u32>(laidOut ? rangeStart + rng() % 40 : rng() % 4096);
        for (u32 v : {rangeStart, rangeEnd}) {
            // High byte first; the values stay below 4096 and fit in two bytes.
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        }
        for (u32 n = 0; n < 28; ++n) {
            // Partitions begin 140 blocks apart, plus up to 19. An End lies 30 to 129 blocks after
            // its base, so it reaches n * 140 + 148 at most: neighbours overlap now and then, and
            // the last partition ends by block 3928, inside the device. Lengths go up to 40 blocks
            // while the smallest partition has 31, so some are too long.
            const u32 base = n * 140 + rng() % 20;
            const u32 values[3] = {static_cast<u32>(base * 64 + rng() % 64),
                                   static_cast<u32>((base + 30 + rng() % 100) * 64 + rng() % 64),
                                   static_cast<u32>(rng() % (40 * 64))};
            for (u32 v : values) {
                // About one value in 16 of a laid-out run is replaced by a random one, which mixes
                // broken settings into otherwise ordered layouts.
                if (laidOut && rng() % 16 != 0) {
                    bytes.push_back(200);
                    for (int sh = 24; sh >= 0; sh -= 8)
                        bytes.push_back(static_cast<uint8_t>(v >> sh));
                } else {
                    // Selectors 0 to 5 are drawn on purpose one time in eight, as they would be
                    // rare among 256 values. A selector below 128 is followed by one byte and a
                    // higher one by four, in step with the 200 written above.
                    const u32 sel = static_cast<u32>(rng() % 8 == 0 ? rng() % 6 : 6 + rng() % 250);
                    bytes.push_back(static_cast<uint8_t>(sel));
                    for (int k = 0; k < (sel < 128 ? 1 : 4); ++k)
                        bytes.push_back(static_cast<uint8_t>(rng()));
                }
            }
        }
        const u32 bad = static_cast<u32>(rng() % 120);
        for (u32 k = 0; k < bad; ++k) {
            // In the random runs only the low 16 bits are kept, so a bad block number can lie past
            // the 4096 blocks of the device.
            const u32 block = static_cast<u32>(laidOut ? rng() % 4096 : rng());
            bytes.push_back(static_cast<uint8_t>(block >> 8));
            bytes.push_back(static_cast<uint8_t>(block));
        }
        // An empty string means no fault. All runs share the fixture's host, and the ASSERT stops
        // at the first run that reports one.
        const std::string fault = smp_harness::Run(host(), bytes.data(), bytes.size());
        ASSERT_TRUE(fault.empty()) << "run " << run << ": " << fault;
    }
}

}  // namespace smp_partition
