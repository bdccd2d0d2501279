// Scheme 0xc5 "Skip_iMX51_2Kpage" on the host alone: its partition settings
// and block selection, every refused input with its error, the maps and
// table pages of a power-up, the DUTs it fails, its host memory; and a
// seeded random test of partition settings. The references (k-th good
// block, table pages, selections) are the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "bbm/skip/BBMgr_Skip_iMX51_2Kpage.h"
#include "bbm/skip/Imx51TestSupport.h"
#include "support/SchemeRig.h"

namespace {

using imx51test::Blocks;
using imx51test::Part;
typedef std::array<std::vector<u32>, 4> DutBad;

const u32 kN = 4096;
const u32 kM = 80;
const u32 kNone = 0xFFFFFFFFu;

std::string E(u32 code, u32 line, const std::string& msg)
{
    return std::to_string(code) + " " + std::to_string(line) + " " + imx51test::kFile + " " + msg;
}

std::set<u32> Range(u32 from, u32 to)
{
    std::set<u32> s;
    for (u32 b = from; b < to; ++b)
        s.insert(b);
    return s;
}

std::set<u32> Union(std::set<u32> a, const std::set<u32>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

std::set<u32> Minus(std::set<u32> a, const std::set<u32>& b)
{
    for (u32 x : b)
        a.erase(x);
    return a;
}

class Imx51Test : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        SetActiveDuts(0xF);
        host().SelectAllBlocks(kN);
        host().SetDropFailedSockets(true);
    }
    void TearDown() override
    {
        if (mgr_ != nullptr)
            mgr_->DeleteObj();
        mgr_ = nullptr;
        bbmtest::HostTest::TearDown();
    }

    void SetLayout(const std::vector<Part>& parts, int number = -1)
    {
        for (const auto& s : imx51test::Settings(parts, number))
            host().SetSetting(s.first, s.second);
    }

    // The engine's sequence: construction by setting, mark offset, Initialize.
    BBMgr_Skip_iMX51_2Kpage* Create(BadBlockMgr::BB_SCHEME_PARAMS p)
    {
        host().SetSetting("Bad block handling type", imx51test::kScheme);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr == nullptr)
            return nullptr;
        mgr_ = mgr;
        mgr->GetBadBlockMarkOffset();
        mgr->Initialize();
        mgr->NewImageDataNotify();
        return dynamic_cast<BBMgr_Skip_iMX51_2Kpage*>(mgr);
    }
    BBMgr_Skip_iMX51_2Kpage* Create() { return Create(bbmtest::DeviceParams(&host())); }


    std::array<u32, 4> Translate(u32 logical)
    {
        std::array<u32, 4> phys;
        mgr_->BlockNumTranslate(logical, phys.data());
        return phys;
    }

    BadBlockMgr* mgr_ = nullptr;
};

// --- frame ------------------------------------------------------------------

TEST_F(Imx51Test, RegisteredAsItsClassAndGivesItsMemoryBack)
{
    const size_t live = host().LiveAllocations();
    SetLayout({Blocks(0, 31, 10)});
    BBMgr_Skip_iMX51_2Kpage* s = Create();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host().EventLog().back(), "Bad blocking scheme = Skip_iMX51_2Kpage");
    EXPECT_EQ(s->NumBlocksProgGet(), kN);
    EXPECT_EQ(s->NumBlocksReadGet(), kN);
    EXPECT_EQ(s->HasSpecialBBmark(), 0);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
    sim::Ose::ClearDebug();
    mgr_->DeleteObj();
    mgr_ = nullptr;
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Skip_iMX51_2Kpage: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), live);
    EXPECT_TRUE(host().Errors().empty()) << ErrorTexts()[0];
}

// --- partition settings and selection ------------------------------------------

TEST_F(Imx51Test, PartitionAddressesBecomeBlocks)
{
    const u32 B = imx51test::kBlockBytes;
    const struct {
        const char* what;
        Part part;
        u32 start, end, length;
    } cases[] = {
        {"Start 0, End 0x3FFFF, Length 0x20000", {0, 0x3FFFF, 0x20000}, 0, 1, 1},
        {"End 0x3FFFE: end block 0", {0, 0x3FFFE, 0x20000}, 0, 0, 1},
        {"a length that rounds up", {0, 0x3FFFF, 0x20001}, 0, 1, 2},
        {"a start inside a block", {B + 5, 10 * B - 1, 0}, 1, 9, 0},
        {"End + 1 below a block: no end block", {0, B - 2, 0}, 0, kNone, 0},
        {"End 0xFFFFFFFF", {0, 0xFFFFFFFFu, 0}, 0, 32767, 0},
        {"Length 0xFFFFFFFF", {0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, 32767, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        SetLayout({c.part});
        BBMgr_Skip_iMX51_2Kpage* s = Create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->PartNum(), 1u);
        EXPECT_EQ(s->PartStart(0), c.start);
        EXPECT_EQ(s->PartEnd(0), c.end);
        EXPECT_EQ(s->PartLength(0), c.length);
        mgr_->DeleteObj();
        mgr_ = nullptr;
    }
}

TEST_F(Imx51Test, TheFirstPartitionsCaseSelectsBlock0AndNotBlock1)
{
    SetLayout({{0, 0x3FFFF, 0x20000}});
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(Selected(), (std::set<u32>{0, kN - 2, kN - 1}));
    EXPECT_EQ(host().Commits(), 1u);
    EXPECT_TRUE(host().Errors().empty());
}

// Data blocks on, the rest of each partition off, nothing behind the last
// partition but the two table blocks; blocks before and between partitions
// as the host had them; one commit.
TEST_F(Imx51Test, Selection)
{
    const u32 B = imx51test::kBlockBytes;
    const struct {
        const char* what;
        std::vector<Part> parts;
        std::vector<u32> hostOff;  // deselected by the host before
        std::set<u32> selected;
    } cases[] = {
        {"two partitions, a length that rounds up",
         {Blocks(0, 31, 10), {32 * B, 64 * B - 1, B + 1}},
         {},
         Union(Union(Range(0, 10), Range(32, 34)), {kN - 2, kN - 1})},
        {"gaps before and between keep the host's choice, data blocks on",
         {Blocks(10, 19, 5), Blocks(30, 39, 10)},
         {3, 25, 35, 4000},
         Minus(Union(Union(Range(0, 15), Range(20, 40)), {kN - 2, kN - 1}), {3, 25})},
        {"a partition up to the device's last block",
         {Blocks(0, 9, 4), Blocks(100, kN - 1, 50)},
         {},
         Union(Union(Range(0, 4), Range(10, 150)), {kN - 2, kN - 1})},
        {"a partition with no data",
         {Blocks(0, 9, 0)},
         {},
         {kN - 2, kN - 1}},
        {"data up to the last block the skip places",
         {Blocks(0, kN - kM - 1, kN - kM)},
         {},
         Union(Range(0, kN - kM), {kN - 2, kN - 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        host().SelectAllBlocks(kN);
        for (u32 b : c.hostOff)
            host().SetBlockSelected(1, b, false);
        SetLayout(c.parts);
        BBMgr_Skip_iMX51_2Kpage* s = Create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(host().Commits(), 1u);
        EXPECT_EQ(s->PartsUsed(), c.parts.size());
        EXPECT_TRUE(host().Errors().empty()) << ErrorTexts()[0];
        for (const auto& ch : host().SelectChanges(1))
            EXPECT_LT(ch.first, kN);
        mgr_->DeleteObj();
        mgr_ = nullptr;
    }
}

// --- refused inputs -------------------------------------------------------------

TEST_F(Imx51Test, RefusedSettingsRaiseTheirErrorAndSelectNothingWrong)
{
    const u32 B = imx51test::kBlockBytes;
    const std::set<u32> tables = {kN - 2, kN - 1};
    const std::set<u32> first = Union(Range(0, 10), tables);  // partition 1 = Blocks(0, 31, 10)
    const std::string bad = "Partition 2 layout is invalid ";
    const struct {
        const char* what;
        std::vector<Part> parts;
        int number;              // -1: the parts given
        const char* clear;       // a setting taken away
        std::vector<std::string> errors;
        u32 used;
        std::set<u32> selected;
    } cases[] = {
        {"no partition number", {Blocks(0, 31, 10)}, -1, "SMP Partition Number",
         {E(553, 438, "Missing parameter: SMP Partition Number")}, 0, {}},
        {"partition number 0", {Blocks(0, 31, 10)}, 0, nullptr,
         {E(553, 439, "SMP Partition Number 0 is invalid (1 to 16 allowed).")}, 0, {}},
        {"partition number 17", {Blocks(0, 31, 10)}, 17, nullptr,
         {E(553, 439, "SMP Partition Number 17 is invalid (1 to 16 allowed).")}, 0, {}},
        {"partition 2 without its Length", {Blocks(0, 31, 10), Blocks(32, 63, 2)}, -1, "SMP Partition 2 Length",
         {E(553, 447, "Missing parameter: SMP Partition 2 Length")}, 1, first},
        {"partition 1 without its Start", {Blocks(0, 31, 10)}, -1, "SMP Partition 1 Start",
         {E(553, 445, "Missing parameter: SMP Partition 1 Start")}, 0, {}},
        {"partition 1 without its End", {Blocks(0, 31, 10)}, -1, "SMP Partition 1 End",
         {E(553, 446, "Missing parameter: SMP Partition 1 End")}, 0, {}},
        {"End past the device", {Blocks(0, 31, 10), {32 * B, (kN + 1) * B - 1, B}}, -1, nullptr,
         {E(553, 468, "Partition End Address exceeds device size.")}, 1, first},
        {"End below Start", {Blocks(0, 31, 10), {40 * B, 35 * B, B}}, -1, nullptr,
         {E(553, 469, bad + "(Start 40, End 34, Length 1).")}, 1, first},
        {"End inside block 0", {{0, 0x100, 0}}, -1, nullptr,
         {E(553, 469, "Partition 1 layout is invalid (Start 0, End -1, Length 0).")}, 0, {}},
        {"Length larger than the partition", {Blocks(0, 31, 10), Blocks(32, 63, 33)}, -1, nullptr,
         {E(553, 469, bad + "(Start 32, End 63, Length 33).")}, 1, first},
        {"overlapping partitions", {Blocks(0, 31, 10), Blocks(31, 63, 2)}, -1, nullptr,
         {E(553, 469, bad + "(Start 31, End 63, Length 2).")}, 1, first},
        {"descending partitions", {Blocks(100, 131, 10), Blocks(0, 31, 2)}, -1, nullptr,
         {E(553, 469, bad + "(Start 0, End 31, Length 2).")}, 1, Union(Range(0, 100), Union(Range(100, 110), tables))},
        {"data past the blocks the skip places", {Blocks(0, 31, 10), Blocks(4000, 4095, 17)}, -1, nullptr,
         {E(553, 470, "Partition 2 data (blocks 4000 to 4016) reaches past block 4015, the last for image data.")}, 1,
         first},
        {"partition 3 after a refused partition 2", {Blocks(0, 31, 10), Blocks(40, 35, 1), Blocks(64, 95, 3)}, -1,
         nullptr, {E(553, 469, bad + "(Start 40, End 35, Length 1).")}, 1, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        host().SelectAllBlocks(kN);
        SetLayout(c.parts, c.number);
        if (c.clear != nullptr)
            host().ClearSetting(c.clear);
        BBMgr_Skip_iMX51_2Kpage* s = Create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ErrorTexts(), c.errors);
        EXPECT_EQ(s->PartsUsed(), c.used);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(host().Commits(), 1u);
        for (const auto& ch : host().SelectChanges(1))
            EXPECT_LT(ch.first, kN);
        mgr_->DeleteObj();
        mgr_ = nullptr;
        for (u32 n = 1; n <= 17; ++n)
            for (const char* k : {"Start", "End", "Length"})
                host().ClearSetting("SMP Partition " + std::to_string(n) + " " + k);
    }
}

TEST_F(Imx51Test, AMainAreaOtherThan2048BytesSelectsNothing)
{
    SetLayout({{0, 64 * 512 * 32 - 1, 64 * 512 * 4}});  // blocks of 64 pages of 512 bytes
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.page_size = 256;  // words of a 16-bit bus: 512 bytes
    p.spare_sz = 8;
    sim::Ose::ClearDebug();
    ASSERT_NE(Create(p), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string("40 475 ") + imx51test::kFile + " <null>"});
    EXPECT_NE(bbmtest::DebugText().find("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"),
              std::string::npos);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(Imx51Test, MarkOffsetWithinTheSpareWords)
{
    const struct {
        const char* what;
        bool given;
        u32 value;
        u32 offset;
        std::vector<std::string> errors;
    } cases[] = {
        {"absent", false, 0, 0, {}},
        {"5", true, 5, 5, {}},
        {"the last spare word", true, 31, 31, {}},
        {"past the spare words", true, 32, 0,
         {E(553, 150, "Invalid setting for \"Bad Block Marker Offset\" = 32 (0 to 31 allowed)")}},
        {"257 (low byte 1)", true, 257, 0,
         {E(553, 150, "Invalid setting for \"Bad Block Marker Offset\" = 257 (0 to 31 allowed)")}},
    };
    SetLayout({Blocks(0, 31, 10)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        if (c.given)
            host().SetSetting("Bad Block Marker Offset", c.value);
        else
            host().ClearSetting("Bad Block Marker Offset");
        BBMgr_Skip_iMX51_2Kpage* s = Create();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset);
        EXPECT_EQ(ErrorTexts(), c.errors);
        mgr_->DeleteObj();
        mgr_ = nullptr;
    }
}

// Each of the scheme's own allocations refused in turn.
TEST_F(Imx51Test, RefusedHostMemory)
{
    SetLayout({Blocks(0, 31, 10)});
    // Where the scheme's allocations fall among Initialize's.
    host().ClearRecords();
    const u32 before = host().MemAllocCalls();
    ASSERT_NE(Create(), nullptr);
    std::vector<u32> sizes(host().MemAllocSizes().begin() + before, host().MemAllocSizes().end());
    mgr_->DeleteObj();
    mgr_ = nullptr;
    const auto map = std::find(sizes.begin(), sizes.end(), kN * 4);
    const auto area = std::find(sizes.begin(), sizes.end(), 16896u);
    ASSERT_NE(map, sizes.end());
    ASSERT_NE(area, sizes.end());
    ASSERT_EQ(std::count(sizes.begin(), sizes.end(), kN * 4), 4);

    const struct {
        const char* what;
        u32 failFrom;  // n-th allocation of Initialize
        std::string error;
        bool maps, tables;
    } cases[] = {
        {"the maps", static_cast<u32>(map - sizes.begin()) + 1, E(553, 471, "Not Enough Available Memory."), false,
         false},
        {"the table pages", static_cast<u32>(area - sizes.begin()) + 1, E(553, 472, "Not Enough Available Memory."),
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        const size_t live = host().LiveAllocations();
        host().SetSetting("Bad block handling type", imx51test::kScheme);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        mgr_ = BadBlockMgr::Construct(&p, nullptr);
        ASSERT_NE(mgr_, nullptr);
        host().FailMemAllocFrom(c.failFrom);
        mgr_->Initialize();
        host().FailMemAllocFrom(0);
        auto* s = dynamic_cast<BBMgr_Skip_iMX51_2Kpage*>(mgr_);
        const std::vector<std::string> errors = ErrorTexts();
        EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end());
        PowerUp(mgr_, {});
        EXPECT_EQ(Translate(5)[0], c.maps ? 5u : kNone);
        EXPECT_EQ(s->MainPage(0) != nullptr, c.tables);
        // Page 0 of a table block: no page at all rather than memory it lacks.
        std::vector<u8> image(16, 0);
        ImagePageInfo info{};
        info.beg_data_p = image.data();
        info.end_data_p = image.data() + image.size() - 1;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {image.data(), image.data(), image.data(), image.data()};
        mgr_->PageDataGet(kN - 1, 0, mode, data, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (u8* d : data)
            EXPECT_EQ(d, nullptr);
        mgr_->DeleteObj();
        mgr_ = nullptr;
        EXPECT_EQ(host().LiveAllocations(), live);
    }
}

// --- power-up: maps, tables, failed DUTs --------------------------------------------

TEST_F(Imx51Test, PowerUpMapsAndTables)
{
    SetLayout({Blocks(0, 31, 10), Blocks(32, 63, 2)});
    // DUT 3 (socket 1) lists blocks the table cannot show: failed, but its
    // map and table are made as for the others.
    const DutBad bad = {{{}, {3, 4, 40}, {2047}, {5, 6, 4094, 4095}}};
    ASSERT_NE(Create(), nullptr);
    auto* s = dynamic_cast<BBMgr_Skip_iMX51_2Kpage*>(mgr_);
    EXPECT_FALSE(PowerUp(mgr_, bad));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x8);
    for (u32 d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        for (u32 l = 0; l < kN - kM; ++l)
            ASSERT_EQ(Translate(l)[d], rig::KthGood(bad[d], l)) << l;
        for (u32 l = kN - kM; l < kN - 2; ++l)
            ASSERT_EQ(Translate(l)[d], kNone) << l;
        EXPECT_EQ(Translate(kN - 1)[d], rig::KthGoodDown(bad[d], 0, kN - 1));
        EXPECT_EQ(Translate(kN - 2)[d], rig::KthGoodDown(bad[d], 1, kN - 1));
        EXPECT_EQ(Translate(kN)[d], kNone);
        const std::vector<u8> main(s->MainPage(d), s->MainPage(d) + imx51test::kPageBytes);
        const std::vector<u8> mirror(s->MirrorPage(d), s->MirrorPage(d) + imx51test::kPageBytes);
        EXPECT_EQ(main, imx51test::TablePage(true, bad[d]));
        EXPECT_EQ(mirror, imx51test::TablePage(false, bad[d]));
    }
    EXPECT_EQ(Translate(kN - 1)[3], 4093u);
    EXPECT_EQ(Translate(kN - 2)[3], 4092u);

    // Another set of devices: its own bad blocks only.
    const DutBad other = {{{7}, {}, {100}, {}}};
    EXPECT_FALSE(PowerUp(mgr_, other));
    for (u32 d = 0; d < 4; ++d) {
        const std::vector<u8> main(s->MainPage(d), s->MainPage(d) + imx51test::kPageBytes);
        EXPECT_EQ(main, imx51test::TablePage(true, other[d])) << d;
        EXPECT_EQ(Translate(kN - 1)[d], kN - 1);
    }
}

TEST_F(Imx51Test, TablePagesServedForPage0OfTheTwoTopBlocksOnly)
{
    SetLayout({Blocks(0, 31, 10)});
    ASSERT_NE(Create(), nullptr);
    auto* s = dynamic_cast<BBMgr_Skip_iMX51_2Kpage*>(mgr_);
    PowerUp(mgr_, {{{}, {9}, {}, {}}});
    std::vector<u8> image(2112 * 64 * 3, 0x11);
    ImagePageInfo info{};
    // A window over blocks N-3 .. N-1.
    info.beg_data_p = image.data();
    info.end_data_p = image.data() + image.size() - 1;
    const u64 offset = static_cast<u64>(kN - 3) * 64 * 2112;
    info.data_offset = static_cast<u32>(offset);
    info.data_offset_hi = static_cast<u32>(offset >> 32);
    const struct {
        u32 block, page;
        bool table, main;
    } cases[] = {{kN - 1, 0, true, true}, {kN - 2, 0, true, false}, {kN - 1, 1, false, false},
                 {kN - 3, 0, false, false}, {kN - 2, 63, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        mgr_->PageDataGet(c.block, c.page, mode, data, info);
        EXPECT_EQ(mode, c.table ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_SHARED);
        for (u32 d = 0; d < 4; ++d) {
            const u8* want = c.table ? (c.main ? s->MainPage(d) : s->MirrorPage(d))
                                     : image.data() + ((c.block - (kN - 3)) * 64 + c.page) * 2112;
            EXPECT_EQ(data[d], want);
        }
    }
    EXPECT_TRUE(host().Errors().empty()) << ErrorTexts()[0];
}

// A DUT whose bad blocks the table cannot show (2048 and up) is failed; one
// with 2047 is not.
TEST_F(Imx51Test, ADutWithABadBlockPastTheTableFails)
{
    SetLayout({Blocks(0, 31, 10)});
    ASSERT_NE(Create(), nullptr);
    const DutBad bad = {{{2047}, {2048}, {}, {100, 4095}}};
    EXPECT_FALSE(PowerUp(mgr_, bad));
    const std::vector<sim::FailReport>& r = host().FailReports();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dutMask, 0x2);
    EXPECT_EQ(r[1].dutMask, 0x8);
    for (const sim::FailReport& f : r) {
        EXPECT_EQ(f.op, AlgorithmTypes::READ);
        EXPECT_EQ(f.address, 0u);
        EXPECT_EQ(f.data, 1u);
    }
    const std::vector<std::string>& log = host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Bad block 2048 on Skt3 is past the blocks the bad block table shows (0 to 2047)"),
              log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Bad block 4095 on Skt1 is past the blocks the bad block table shows (0 to 2047)"),
              log.end());
}

TEST_F(Imx51Test, AStopAnswerEndsThePowerUp)
{
    SetLayout({Blocks(0, 31, 10)});
    ASSERT_NE(Create(), nullptr);
    host().SetFailAnswer(false);
    EXPECT_TRUE(PowerUp(mgr_, {{{}, {}, {3000}, {}}}));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
}

// A DUT with so many bad blocks that the linear part reaches its table
// blocks: failed when both logical blocks are selected, not otherwise.
TEST_F(Imx51Test, ADutWhoseDataReachesItsTableBlocksFails)
{
    std::vector<u32> many;  // 79 bad blocks low on the device: linear 4015 -> 4094
    for (u32 b = 100; b < 179; ++b)
        many.push_back(b);
    std::vector<u32> full = many;  // 80: linear 4015 -> 4095
    full.push_back(179);
    const struct {
        const char* what;
        std::vector<Part> parts;
        DutBad bad;
        std::vector<u8> failed;
        std::vector<std::string> lines;
    } cases[] = {
        {"data up to logical 4015, 79 bad", {Blocks(4000, 4015, 16)}, {{{}, many, {}, {}}}, {0x2},
         {"Logical blocks 4015 and 4094 share block 4094 on Skt3"}},
        {"data up to logical 4015, 80 bad", {Blocks(4000, 4015, 16)}, {{full, {}, {}, {}}}, {0x1},
         {"Logical blocks 4015 and 4095 share block 4095 on Skt4"}},
        {"data up to logical 4014, 79 bad", {Blocks(4000, 4015, 15)}, {{{}, many, {}, {}}}, {}, {}},
        {"78 bad", {Blocks(4000, 4015, 16)}, {{{}, std::vector<u32>(many.begin() + 1, many.end()), {}, {}}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host().ClearRecords();
        host().SelectAllBlocks(kN);
        SetActiveDuts(0xF);
        SetLayout(c.parts);
        ASSERT_NE(Create(), nullptr);
        EXPECT_FALSE(PowerUp(mgr_, c.bad));
        std::vector<u8> failed;
        for (const sim::FailReport& f : host().FailReports())
            failed.push_back(f.dutMask);
        EXPECT_EQ(failed, c.failed);
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(host().EventLog().begin(), host().EventLog().end(), line), host().EventLog().end())
                << line;
        EXPECT_TRUE(host().Errors().empty()) << ErrorTexts()[0];
        mgr_->DeleteObj();
        mgr_ = nullptr;
    }
}

// --- seeded random partition settings ---------------------------------------------

u32 Rand(u32& x)
{
    x = x * 1103515245u + 12345u;
    return x >> 8;
}

// A value of a partition setting: the edges of blocks and of the device,
// the 32-bit extremes, or any number.
u32 RandomAddress(u32& x)
{
    const u32 B = imx51test::kBlockBytes;
    const u32 blk = Rand(x) % (kN + 2);
    switch (Rand(x) % 8) {
    case 0: return blk * B;
    case 1: return blk * B - 1;
    case 2: return blk * B + 1;
    case 3: return 0;
    case 4: return 0x7FFFFFFFu + Rand(x) % 3;
    case 5: return 0xFFFFFFFFu;
    case 6: return Rand(x) % (64 * B);
    default: return Rand(x) * 7919u;
    }
}

TEST_F(Imx51Test, SeededRandomPartitionSettings)
{
    const u32 dataLimit = kN - kM;
    for (u32 seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        u32 x = seed * 2654435761u;
        host().ClearRecords();
        host().SelectAllBlocks(kN);
        SetActiveDuts(0xF);
        const u32 number = Rand(x) % 19;  // 0 .. 18
        std::vector<Part> parts;
        // Mostly ascending block-aligned layouts from block 0 or from
        // anywhere on the device, with random values mixed in.
        u32 at = Rand(x) % 2 == 0 ? 0 : Rand(x) % kN;
        for (u32 i = 0; i < (number < 16 ? number : 16); ++i) {
            if (Rand(x) % 4 == 0) {
                parts.push_back({RandomAddress(x), RandomAddress(x), RandomAddress(x)});
                continue;
            }
            const u32 first = at + Rand(x) % 40;
            const u32 last = first + Rand(x) % 300;
            const u32 data = Rand(x) % (last - first + 3);
            parts.push_back(Blocks(first, last, data));
            at = last + 1;
        }
        SetLayout(parts, static_cast<int>(number));
        BBMgr_Skip_iMX51_2Kpage* s = Create();
        ASSERT_NE(s, nullptr);
        const bool refusedAny = number == 0 || s->PartsUsed() < number;
        EXPECT_EQ(refusedAny, !host().Errors().empty())
            << "an error exactly for a refused layout: " << (host().Errors().empty() ? "none" : ErrorTexts()[0])
            << " (" << s->PartsUsed() << " of " << number << " kept)";
        for (const auto& ch : host().SelectChanges(1))
            ASSERT_LT(ch.first, kN);
        const std::set<u32> selected = Selected();
        for (u32 b : selected)
            ASSERT_TRUE(b < dataLimit || b >= kN - 2) << "block " << b << " selected";
        if (s->PartsUsed() == 0) {
            EXPECT_TRUE(selected.empty());
        }
        for (u32 i = 0; i < s->PartsUsed(); ++i)
            for (u32 b = s->PartStart(i); b < s->PartStart(i) + s->PartLength(i); ++b)
                ASSERT_EQ(selected.count(b), 1u) << "data block " << b;

        // A power-up with random bad blocks: every DUT not failed has its
        // selected blocks on distinct good blocks of the device.
        DutBad bad;
        for (u32 d = 0; d < 4; ++d) {
            std::set<u32> b;
            const u32 n = Rand(x) % (kM + 1);
            while (b.size() < n)
                b.insert(1 + Rand(x) % (kN - 1));  // block 0 stays good
            bad[d].assign(b.begin(), b.end());
        }
        PowerUp(mgr_, bad);
        u32 failed = 0;
        for (const sim::FailReport& f : host().FailReports())
            failed |= f.dutMask;
        for (u32 d = 0; d < 4; ++d) {
            if (failed & (1u << d))
                continue;
            const std::set<u32> badSet(bad[d].begin(), bad[d].end());
            std::set<u32> used;
            for (u32 l : selected) {
                const u32 p = Translate(l)[d];
                ASSERT_LT(p, kN) << "DUT " << d << " logical " << l;
                ASSERT_EQ(badSet.count(p), 0u) << "DUT " << d << " logical " << l;
                ASSERT_TRUE(used.insert(p).second) << "DUT " << d << " block " << p << " twice";
            }
        }
        mgr_->DeleteObj();
        mgr_ = nullptr;
        for (u32 n = 1; n <= 16; ++n)
            for (const char* k : {"Start", "End", "Length"})
                host().ClearSetting("SMP Partition " + std::to_string(n) + " " + k);
    }
}

}  // namespace
