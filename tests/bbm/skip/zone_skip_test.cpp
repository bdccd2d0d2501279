// The zone schemes "1000 Logical Block Skip" (0x15) and "1000 Logical Block
// Skip 2.0" (0x36), created as the engine creates them, against the
// simulated host: the zone maps against the test's own zone reference (known
// answers, a seeded random walk over bad-block lists drawn per zone), counts,
// the first version's zone check, the mark-offset setting, the range errors,
// small and part-zone devices, names, files and destructor lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip.h"
#include "bbm/skip/BBMgr_1000_Logical_Block_Skip_2.h"
#include "support/SchemeRig.h"

namespace {

// What each scheme states about itself, and its zones as the test sees
// them: zone 0 begins at logical 0, zone z >= 1 at logical 1000z + lead.
struct ZoneRow {
    u32 id;
    const char* name;
    const char* file;
    const std::type_info* cls;
    u32 lead;  // 1: zone 0 also holds logical 0 ahead of its run of 1000
    u16 zonesLine, rangeLine;
    const char* dtor;
};

const ZoneRow kZoneSchemes[] = {
    {0x15, "1000 Logical Block Skip", "..\\BBMgr_1000_Logical_Block_Skip", &typeid(BBMgr_1000_Logical_Block_Skip), 1,
     227, 336, "BBMgr_1000_Logical_Block_Skip: dtor\nBadBlockMgr: dtor\n"},
    {0x36, "1000 Logical Block Skip 2.0", "..\\BBMgr_1000_Logical_Block_Skip_2", &typeid(BBMgr_2_1000_LogBlock_Skip), 0,
     226, 335, "BBMgr_2_1000_LogBlock_Skip: dtor\nBadBlockMgr: dtor\n"},
};

const ZoneRow& First() { return kZoneSchemes[0]; }
const ZoneRow& Second() { return kZoneSchemes[1]; }

// Reference: the first logical block of zone z.
u64 FirstLogical(const ZoneRow& s, u32 z) { return z == 0 ? 0 : 1000ull * z + s.lead; }
// The physical blocks of logical 0 .. count - 1 on a DUT with these bad
// blocks: in each zone, its logical blocks on its good blocks in order,
// from the zone's first physical block upwards (on into the next zone when
// the zone runs out).
std::vector<u64> ReferenceMap(const ZoneRow& s, const std::vector<u32>& bad, u32 count)
{
    const std::set<u64> badSet(bad.begin(), bad.end());
    std::vector<u64> map;
    for (u32 z = 0; map.size() < count; ++z) {
        u64 b = 1024ull * z;
        for (u64 l = FirstLogical(s, z); l < FirstLogical(s, z + 1) && map.size() < count; ++l, ++b) {
            while (badSet.count(b) != 0)
                ++b;
            map.push_back(b);
        }
    }
    return map;
}

// The two lists as one.
std::vector<u32> Join(std::vector<u32> a, const std::vector<u32>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string Error(u32 code, u16 line, const std::string& file, const std::string& msg = "<null>")
{
    return std::to_string(code) + " " + std::to_string(line) + " " + file + " " + msg;
}

}  // namespace

class ZoneSkip : public SkipSchemeTest {
protected:
    BadBlockMgr* Make(const ZoneRow& s, u32 devBlocks = 4096, u32 imageBlocks = 4096)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), imageBlocks);
        p.dev_blocks = devBlocks;
        return Create(s.id, p);
    }
    std::vector<sim::FailReport> Reports() { return host().FailReports(); }
};

TEST_F(ZoneSkip, CreatedByIdWithItsNameClassFileAndDestructorLines)
{
    for (const ZoneRow& s : kZoneSchemes) {
        host().ClearRecords();
        BadBlockMgr* mgr = Make(s);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(typeid(*mgr) == *s.cls) << typeid(*mgr).name();
        ASSERT_FALSE(host().EventLog().empty());
        EXPECT_EQ(host().EventLog()[0], std::string("Bad blocking scheme = ") + s.name);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(markOffset_, 0u);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
        BadBlockMgr::BBQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(s.id), &fn));
        void* file = nullptr;
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
        EXPECT_EQ(std::string(static_cast<const char*>(file)), s.file);
        sim::Ose::ClearDebug();
        mgr->DeleteObj();
        EXPECT_EQ(bbmtest::DebugText(), s.dtor);
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// The known answers: no bad blocks, then bad 1024 on DUT 2 only, then bad
// 10 and 20 in zone 0, which do not move logical 1001.
TEST_F(ZoneSkip, KnownAnswers)
{
    const struct {
        const ZoneRow* s;
        u32 logical;
        u32 phys;
    } none[] = {{&First(), 0, 0},       {&First(), 1000, 1000}, {&First(), 1001, 1024}, {&First(), 2001, 2048},
                {&First(), 3001, 3072}, {&First(), 4000, 4071}, {&Second(), 999, 999},  {&Second(), 1000, 1024},
                {&Second(), 3999, 4071}};
    for (const auto& r : none) {
        BadBlockMgr* mgr = Make(*r.s);
        ASSERT_NE(mgr, nullptr);
        PowerUp(mgr, rig::DutBlocks{});
        u32 phys[4] = {};
        mgr->BlockNumTranslate(r.logical, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], r.phys) << r.s->name << " logical " << r.logical << " DUT " << d;
        mgr->DeleteObj();
    }

    BadBlockMgr* mgr = Make(First());
    ASSERT_NE(mgr, nullptr);
    rig::DutBlocks bad;
    bad[2] = {1024};
    bad[1] = {10, 20};
    EXPECT_FALSE(PowerUp(mgr, bad));
    u32 phys[4] = {};
    mgr->BlockNumTranslate(1001, phys);
    EXPECT_EQ(phys[0], 1024u);
    EXPECT_EQ(phys[1], 1024u);
    EXPECT_EQ(phys[2], 1025u);
    EXPECT_EQ(phys[3], 1024u);
    mgr->BlockNumTranslate(15, phys);
    EXPECT_EQ(phys[1], 16u);
    EXPECT_EQ(phys[2], 15u);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

TEST_F(ZoneSkip, CountsAreTheImageCutToTheZones)
{
    const struct {
        const ZoneRow* s;
        u32 dev, image, count;
    } rows[] = {{&First(), 4096, 4096, 4001}, {&Second(), 4096, 4096, 4000}, {&First(), 4096, 100, 100},
                {&Second(), 4096, 4000, 4000}, {&First(), 4096, 4002, 4001},  {&First(), 2560, 2560, 2513},
                {&Second(), 2560, 2560, 2512}};
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Make(*r.s, r.dev, r.image);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), r.count) << r.s->name << " " << r.dev << " " << r.image;
        EXPECT_EQ(mgr->NumBlocksReadGet(), r.count) << r.s->name << " " << r.dev << " " << r.image;
        EXPECT_EQ(static_cast<ZoneSkipCore*>(mgr)->NumZones(), r.dev >> 10);
        mgr->DeleteObj();
    }
}

// First version: 23 bad blocks in zone 1 of DUT 0 fail it with the zone
// line and a READ failure (address 0, data 1); 22 in a zone pass; a DUT
// fails once, for its first zone over the limit; the host's stop makes the
// power-up fail.
TEST_F(ZoneSkip, FirstVersionFailsADutWithMoreThan22BadBlocksInAZone)
{
    const struct {
        rig::DutBlocks bad;
        std::vector<std::string> lines;
        std::vector<u8> masks;
    } rows[] = {
        {{{rig::Blocks(1024, 1047), {}, {}, {}}}, {"Too many bad blocks in DUT1 (Zone 1: 23 blks)"}, {0x1}},
        {{{rig::Blocks(1024, 1046), rig::Blocks(1, 23), {}, {}}}, {}, {}},
        {{{{}, {}, {}, rig::Blocks(3073, 3096)}}, {"Too many bad blocks in DUT4 (Zone 3: 23 blks)"}, {0x8}},
        // zones 1 and 2 both over the limit: one line, the first zone's
        {{{{}, Join(rig::Blocks(1100, 1125), rig::Blocks(2100, 2130)), rig::Blocks(3048, 3071), {}}},
         {"Too many bad blocks in DUT2 (Zone 1: 25 blks)", "Too many bad blocks in DUT3 (Zone 2: 23 blks)"},
         {0x2, 0x4}},
    };
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Make(First());
        ASSERT_NE(mgr, nullptr);
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, r.bad));
        std::vector<std::string> zoneLines;
        for (const std::string& l : host().EventLog())
            if (l.rfind("Too many", 0) == 0)
                zoneLines.push_back(l);
        EXPECT_EQ(zoneLines, r.lines);
        ASSERT_EQ(Reports().size(), r.masks.size());
        for (size_t i = 0; i < r.masks.size(); ++i) {
            EXPECT_EQ(Reports()[i].op, AlgorithmTypes::READ);
            EXPECT_EQ(Reports()[i].dutMask, r.masks[i]);
            EXPECT_EQ(Reports()[i].address, 0u);
            EXPECT_EQ(Reports()[i].data, 1u);
        }
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }

    BadBlockMgr* mgr = Make(First());
    ASSERT_NE(mgr, nullptr);
    host().SetFailAnswer(false);
    rig::DutBlocks bad;
    bad[0] = rig::Blocks(1024, 1047);
    EXPECT_TRUE(PowerUp(mgr, bad));
    mgr->DeleteObj();
}

// The zone check follows the framework's checks and does not run once the
// host has answered one of those with stop.
TEST_F(ZoneSkip, FirstVersionZoneCheckFollowsTheFrameworkChecks)
{
    BadBlockMgr* mgr = Make(First());
    ASSERT_NE(mgr, nullptr);
    rig::DutBlocks bad;
    bad[0] = rig::Blocks(0, 23);  // block 0 bad, and 23 in zone 0
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, bad));
    std::vector<std::string> lines;
    for (const std::string& l : host().EventLog())
        if (l.rfind("Block 0", 0) == 0 || l.rfind("Too many", 0) == 0)
            lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"Block 0 is bad on Skt4", "Too many bad blocks in DUT1 (Zone 0: 23 blks)"}));
    EXPECT_EQ(Reports().size(), 2u);

    host().ClearRecords();
    host().SetFailAnswer(false);
    EXPECT_TRUE(PowerUp(mgr, bad));
    EXPECT_EQ(Reports().size(), 1u);
    mgr->DeleteObj();
}

// Version 2.0 keeps the framework's checks only: 30 bad blocks in zone 0
// fail nothing, and the last logical blocks of zone 0 land in zone 1.
TEST_F(ZoneSkip, SecondVersionHasNoZoneLimit)
{
    BadBlockMgr* mgr = Make(Second());
    ASSERT_NE(mgr, nullptr);
    rig::DutBlocks bad;
    bad[1] = rig::Blocks(100, 130);
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_TRUE(Reports().empty());
    u32 phys[4] = {};
    mgr->BlockNumTranslate(999, phys);
    EXPECT_EQ(phys[1], 1029u);
    EXPECT_EQ(phys[0], 999u);
    mgr->BlockNumTranslate(993, phys);
    EXPECT_EQ(phys[1], 1023u);
    mgr->BlockNumTranslate(994, phys);
    EXPECT_EQ(phys[1], 1024u);
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// A translated block at or past the device end: EXC_OUT_OF_RANGE with the
// scheme's line and file, no message, once for every DUT that meets it,
// active or not; the value is kept.
TEST_F(ZoneSkip, PastTheDeviceEndRaisesItsOwnLine)
{
    for (const ZoneRow& s : kZoneSchemes) {
        for (u16 active : {0xF, 0x7}) {
            SetActiveDuts(active);
            BadBlockMgr* mgr = Make(s);
            ASSERT_NE(mgr, nullptr);
            rig::DutBlocks bad;
            bad[3] = rig::Blocks(4071, 4096);
            bad[2] = rig::Blocks(4071, 4096);
            ReportAll(mgr, bad);
            host().ClearRecords();
            const u32 last = 3999 + s.lead;
            u32 phys[4] = {};
            mgr->BlockNumTranslate(last - 1, phys);
            EXPECT_EQ(phys[3], 4070u);
            EXPECT_TRUE(ErrorTexts().empty());
            mgr->BlockNumTranslate(last, phys);
            EXPECT_EQ(phys[0], 4071u);
            EXPECT_EQ(phys[2], 4096u);
            EXPECT_EQ(phys[3], 4096u);
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>(2, Error(40, s.rangeLine, s.file)))
                << s.name << " active " << active;
            mgr->DeleteObj();
        }
    }
}

// The three-argument form is the framework's skip from the start given.
TEST_F(ZoneSkip, TheFormWithAStartIsTheFrameworksSkip)
{
    for (const ZoneRow& s : kZoneSchemes) {
        BadBlockMgr* mgr = Make(s);
        ASSERT_NE(mgr, nullptr);
        rig::DutBlocks bad;
        bad[0] = {3, 4, 9};
        PowerUp(mgr, bad);
        u32 phys[4] = {};
        mgr->BlockNumTranslate(9, phys, 4);
        EXPECT_EQ(phys[0], 11u);
        mgr->BlockNumTranslate(4, phys, 4);
        EXPECT_EQ(phys[0], 5u);
        mgr->DeleteObj();
    }
}

// A device below 1024 blocks has no zone: both versions refuse it at
// Initialize, with their own lines, and go on with the framework's set-up.
TEST_F(ZoneSkip, ADeviceWithoutAWholeZoneIsRefusedAtInitialize)
{
    for (const ZoneRow& s : kZoneSchemes) {
        for (u32 blocks : {1000u, 1023u}) {
            host().ClearRecords();
            BadBlockMgr* mgr = Make(s, blocks, blocks);
            ASSERT_NE(mgr, nullptr);
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{Error(553, s.zonesLine, s.file,
                                                                 "Device does not contain the correct number of "
                                                                 "blocks for this method")})
                << s.name << " " << blocks;
            EXPECT_EQ(static_cast<ZoneSkipCore*>(mgr)->NumZones(), 0u);
            mgr->DeleteObj();
        }
        host().ClearRecords();
        BadBlockMgr* mgr = Make(s, 1024, 1024);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(mgr->NumBlocksProgGet(), 1000u + s.lead);
        mgr->DeleteObj();
    }
}

// Two whole zones and a part: logical blocks behind zone 1 go to the part
// zone from block 2048, and the first version's zone check covers zones 0
// and 1 only.
TEST_F(ZoneSkip, APartZoneBehindTheWholeZones)
{
    for (const ZoneRow& s : kZoneSchemes) {
        BadBlockMgr* mgr = Make(s, 2560, 2560);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(static_cast<ZoneSkipCore*>(mgr)->NumZones(), 2u);
        rig::DutBlocks bad;
        bad[0] = rig::Blocks(2100, 2130);
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, bad));
        EXPECT_TRUE(Reports().empty()) << s.name;
        const u32 first = 2000 + s.lead;
        u32 phys[4] = {};
        mgr->BlockNumTranslate(first, phys);
        EXPECT_EQ(phys[0], 2048u);
        mgr->BlockNumTranslate(first + 52, phys);
        EXPECT_EQ(phys[0], 2130u);
        EXPECT_EQ(phys[1], 2100u);
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }
}

// "Bad Block Marker Offset" = 1 moves the engine's mark to spare word 53 on
// 2048-word pages and is refused on others (line 155, at construction);
// other values change nothing. Version 2.0 does not read the setting.
TEST_F(ZoneSkip, MarkOffsetSetting)
{
    const struct {
        const ZoneRow* s;
        u32 pageWords;
        bool set;
        u32 value;
        u32 offset;
        bool refused;
    } rows[] = {
        {&First(), 2048, true, 1, 53, false}, {&First(), 1024, true, 1, 0, true},  {&First(), 512, true, 1, 0, true},
        {&First(), 2048, true, 0, 0, false},  {&First(), 2048, true, 2, 0, false}, {&First(), 2048, false, 0, 0, false},
        {&Second(), 2048, true, 1, 0, false}, {&Second(), 1024, true, 1, 0, false},
    };
    for (const auto& r : rows) {
        host().ClearRecords();
        if (r.set)
            host().SetSetting("Bad Block Marker Offset", r.value);
        else
            host().ClearSetting("Bad Block Marker Offset");
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.page_size = r.pageWords;
        p.spare_sz = r.pageWords / 32;
        BadBlockMgr* mgr = Create(r.s->id, p);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(markOffset_, r.offset) << r.s->name << " " << r.pageWords << " " << r.value;
        const std::vector<std::string> refused = {
            Error(553, 155, "..\\BBMgr_1000_Logical_Block_Skip", "Invalid setting for \"BB Marker Offset\"")};
        EXPECT_EQ(ErrorTexts(), r.refused ? refused : std::vector<std::string>{})
            << r.s->name << " " << r.pageWords << " " << r.value;
        mgr->DeleteObj();
    }
}

// Seeded random devices: per DUT and zone a number of bad blocks drawn
// below, at and above the zone limits (within the device's 80), at random
// places in the zone. Every logical block the program walks lands where the
// zone reference puts it (a range error exactly where the reference is past
// the device), never on a listed bad block; the first version fails exactly
// the DUTs with a zone over 22, naming the first such zone.
TEST_F(ZoneSkip, RandomZoneMapsMatchTheReference)
{
    std::mt19937 rng(0x2615u);
    for (int round = 0; round < 12; ++round) {
        for (const ZoneRow& s : kZoneSchemes) {
            rig::DutBlocks bad;
            std::vector<std::string> lines;
            for (u32 d = 0; d < 4; ++d) {
                std::set<u32> blocks;
                u32 left = 80;
                bool failed = false;
                for (u32 z = 0; z < 4 && left > 0; ++z) {
                    static const u32 kCounts[] = {0, 1, 5, 21, 22, 23, 24, 25, 30};
                    u32 n = kCounts[rng() % (sizeof kCounts / sizeof kCounts[0])];
                    n = std::min(n, left);
                    left -= n;
                    std::set<u32> zone;
                    // The top blocks of the last zone stay good more often, so
                    // that most walks reach the end.
                    const u32 span = z == 3 && rng() % 2 == 0 ? 1000 : 1024;
                    while (zone.size() < n)
                        zone.insert(1024 * z + 1 + rng() % (span - 1));
                    blocks.insert(zone.begin(), zone.end());
                    if (s.lead == 1 && n > 22 && !failed) {
                        failed = true;
                        lines.push_back("Too many bad blocks in DUT" + std::to_string(d + 1) + " (Zone " +
                                        std::to_string(z) + ": " + std::to_string(n) + " blks)");
                    }
                }
                bad[d].assign(blocks.begin(), blocks.end());
            }
            BadBlockMgr* mgr = Make(s);
            ASSERT_NE(mgr, nullptr);
            host().ClearRecords();
            EXPECT_FALSE(PowerUp(mgr, bad));
            std::vector<std::string> zoneLines;
            for (const std::string& l : host().EventLog())
                if (l.rfind("Too many", 0) == 0)
                    zoneLines.push_back(l);
            EXPECT_EQ(zoneLines, lines) << s.name << " round " << round;
            host().ClearRecords();
            const u32 count = mgr->NumBlocksProgGet();
            ASSERT_EQ(count, 4000u + s.lead);
            std::vector<u64> want[4];
            for (u32 d = 0; d < 4; ++d)
                want[d] = ReferenceMap(s, bad[d], count);
            for (u32 l = 0; l < count; ++l) {
                const size_t errors = host().Errors().size();
                u32 phys[4] = {};
                mgr->BlockNumTranslate(l, phys);
                size_t past = 0;
                for (u32 d = 0; d < 4; ++d) {
                    const u64 w = want[d][l];
                    ASSERT_EQ(phys[d], w) << s.name << " round " << round << " logical " << l << " DUT " << d;
                    ASSERT_EQ(std::count(bad[d].begin(), bad[d].end(), phys[d]), 0);
                    past += w >= 4096 ? 1 : 0;
                }
                ASSERT_EQ(host().Errors().size() - errors, past) << "logical " << l;
            }
            mgr->DeleteObj();
        }
    }
}
