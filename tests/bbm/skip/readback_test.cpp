// "BBM_ReadBack" (0x8c): the banner and summary lines, the settings and
// their adjustments, the translation, the page window, the mark pattern and
// the power-up without checks, as the engine calls them; read jobs of a
// master on the scheme rig, each socket's read file held against the
// master's blocks as the test places them; and a seeded random test of the
// settings and windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/BBMarkPattern.h"
#include "bbm/skip/BBMgr_ReadBack.h"
#include "support/SchemeRig.h"

namespace {

const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kStyle[] = "BBM RB: BB Mark Style";
const char kLocation[] = "BBM RB: BB Mark Location";
const char kFile[] = "..\\BBMgr_ReadBack";

std::string Error(u32 code, u16 line, const std::string& msg = "<null>")
{
    return std::to_string(code) + " " + std::to_string(line) + " " + kFile + " " + msg;
}

const std::string kBangs(58, '!');

std::vector<std::string> Banner()
{
    return {"BBMgr_ReadBack::Initialize()\n",
            "\n" + kBangs + "\n",
            "This BBM can only be used for 'Load Master' or 'Read Job'\n",
            "If you machine get dead while read or verify, Please ask Tarvecon Algo Engineer\n",
            "wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n",
            "\nAnd, it's prefered to close the 'partial download' feature\n",
            kBangs + "\n\n"};
}

// The summary for a window of chip blocks [from, from + total).
std::vector<std::string> Summary(u32 from, u32 total, bool move, bool readBad)
{
    std::vector<std::string> s = {"\nAccording the default settings and/or the special feature settings, \n",
                                  "This BBM will work as below information: \n"};
    if (readBad) {
        s.push_back("As enabled to read the bad block, Please pay attention to the below settings:\n");
        s.push_back("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        s.push_back("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    const std::string a = std::to_string(from), b = std::to_string(from + total - 1);
    s.push_back("Only blocks #" + a + "th ~ #" + b +
                "th of the chip will be read and other location of the image file is meaningless\n");
    if (move)
        s.push_back("#" + a + "th ~ #" + b + "th blocks of the chip will located from 0th ~ #" +
                    std::to_string(total - 1) + "th blocks of the image file.\n");
    else
        s.push_back("#" + a + "th ~ #" + b + "th blocks of the chip will located at the same location of the image file.\n");
    s.push_back("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
                "range!\n");
    return s;
}

const u32 kAbsent = 0xFFFFFFFFu;

struct Settings {
    u32 readBad = kAbsent, move = kAbsent, from = kAbsent, total = kAbsent;
};

void Apply(sim::Host& h, const Settings& s)
{
    const std::pair<const char*, u32> all[] = {{kReadBad, s.readBad}, {kMove, s.move}, {kFrom, s.from}, {kTotal, s.total}};
    for (const auto& a : all) {
        h.ClearSetting(a.first);
        if (a.second != kAbsent)
            h.SetSetting(a.first, a.second);
    }
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

class ReadBack : public SkipSchemeTest {
protected:
    void SetUp() override
    {
        SkipSchemeTest::SetUp();
        for (const char* n : {kReadBad, kMove, kFrom, kTotal, kStyle, kLocation})
            host().ClearSetting(n);
    }
    BadBlockMgr* Make(u32 imageBlocks = 4096, u32 devBlocks = 4096)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), imageBlocks);
        p.dev_blocks = devBlocks;
        return Create(0x8c, p);
    }
    // The event log after the scheme's name line.
    std::vector<std::string> Log()
    {
        const std::vector<std::string>& all = prog_.host().EventLog();
        return std::vector<std::string>(all.begin() + (all.empty() ? 0 : 1), all.end());
    }
    // A host window over image blocks [first, first + blocks).
    static ImagePageInfo Window(std::vector<u8>& buf, u32 first, u32 blocks)
    {
        const u32 blockBytes = 64 * 2112;
        buf.assign(static_cast<size_t>(blocks) * blockBytes, 0);
        ImagePageInfo info{};
        info.beg_data_p = buf.data();
        info.end_data_p = buf.data() + buf.size() - 1;
        const u64 offset = static_cast<u64>(first) * blockBytes;
        info.data_offset = static_cast<u32>(offset);
        info.data_offset_hi = static_cast<u32>(offset >> 32);
        info.first_blk = first;
        info.num_blks = blocks;
        info.kind = IMAGE_KIND_MEMORY;
        return info;
    }
};

TEST_F(ReadBack, CreatedByIdWithItsNameClassFileAndDestructorLines)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(typeid(*mgr) == typeid(BBMgr_ReadBack));
    EXPECT_EQ(prog_.host().EventLog()[0], "Bad blocking scheme = BBM_ReadBack");
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x8c, &fn));
    void* file = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    EXPECT_EQ(std::string(static_cast<const char*>(file)), kFile);
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Without settings: the banner, the window over min(image, device) blocks in
// place, word for word.
TEST_F(ReadBack, BannerAndSummaryWithoutSettings)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    std::vector<std::string> want = Banner();
    const std::vector<std::string> summary = Summary(0, 4096, false, false);
    want.insert(want.end(), summary.begin(), summary.end());
    EXPECT_EQ(Log(), want);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 4096u);
    EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
    EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
    mgr->DeleteObj();
}

// The settings and their adjustments: the window shown and the blocks walked.
TEST_F(ReadBack, SettingsAndTheirAdjustments)
{
    const struct {
        u32 image, dev;
        Settings s;
        u32 from, total, walked;
    } rows[] = {
        {4096, 4096, {}, 0, 4096, 4096},
        {4096, 4096, {kAbsent, kAbsent, 100, 50}, 100, 50, 4096},
        {4096, 4096, {kAbsent, 1, 100, 50}, 100, 50, 50},
        {4096, 4096, {1, 1, 100, 50}, 100, 50, 50},
        {4096, 4096, {0, 0, 100, 50}, 100, 50, 4096},
        // From past the device (move) or not below the window (in place): 0.
        {4096, 4096, {kAbsent, 1, 5000, kAbsent}, 0, 4096, 4096},
        {4096, 4096, {kAbsent, kAbsent, 4096, 10}, 0, 10, 4096},
        // Total 0 or too large: up to the end, then at most the image.
        {4096, 4096, {kAbsent, 1, 100, 0}, 100, 3996, 3996},
        {4096, 4096, {kAbsent, kAbsent, 100, 0}, 100, 3996, 4096},
        {4096, 4096, {kAbsent, 1, 100, 4000}, 100, 3996, 3996},
        {50, 4096, {kAbsent, 1, 100, 0}, 100, 50, 50},
        {50, 4096, {kAbsent, 1, 100, 60}, 100, 50, 50},
        {200, 4096, {kAbsent, kAbsent, 100, 200}, 100, 100, 200},
        // Moved without Total: the window ends at the device end.
        {4096, 4096, {kAbsent, 1, 100, kAbsent}, 100, 3996, 3996},
        {4096, 4096, {kAbsent, 1, 4095, kAbsent}, 4095, 1, 1},
        // In place without Total: it ends at the last block walked.
        {200, 4096, {kAbsent, kAbsent, 100, kAbsent}, 100, 100, 200},
        {8000, 4096, {kAbsent, kAbsent, 100, kAbsent}, 100, 3996, 4096},
    };
    for (const auto& r : rows) {
        host().ClearRecords();
        Apply(host(), r.s);
        BadBlockMgr* mgr = Make(r.image, r.dev);
        ASSERT_NE(mgr, nullptr);
        const bool move = r.s.move != kAbsent && r.s.move != 0;
        const bool readBad = r.s.readBad != kAbsent && r.s.readBad != 0;
        const std::vector<std::string> log = Log();
        const std::vector<std::string> want = Summary(r.from, r.total, move, readBad);
        ASSERT_GE(log.size(), want.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(want.size()), log.end()), want)
            << r.image << " " << r.s.from << " " << r.s.total;
        EXPECT_EQ(mgr->NumBlocksProgGet(), r.walked) << r.image << " " << r.s.from << " " << r.s.total;
        EXPECT_EQ(mgr->NumBlocksReadGet(), r.walked);
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }
}

// The chip block of each DUT, 0 where that DUT lists it as bad (debug line
// with the logical block); with a move, the chip block is compared with the
// lists; with read-bad set every DUT stays on it.
TEST_F(ReadBack, TranslationAndBadBlocks)
{
    skiptest::DutBadBlocks bad;
    bad[1] = {5, 120};
    bad[2] = {0, 5};
    const struct {
        Settings s;
        u32 logical;
        std::array<u32, 4> phys;
        std::vector<std::string> debug;
    } rows[] = {
        {{}, 5, {5, 0, 0, 5},
         {"BlockNumTranslate Bad block at dut #1, block #5\n", "BlockNumTranslate Bad block at dut #2, block #5\n"}},
        {{}, 6, {6, 6, 6, 6}, {}},
        {{}, 0, {0, 0, 0, 0}, {"BlockNumTranslate Bad block at dut #2, block #0\n"}},
        {{kAbsent, 1, 100, 50}, 20, {120, 0, 120, 120}, {"BlockNumTranslate Bad block at dut #1, block #20\n"}},
        {{kAbsent, 1, 100, 50}, 5, {105, 105, 105, 105}, {}},
        {{1, kAbsent, kAbsent, kAbsent}, 5, {5, 5, 5, 5}, {}},
    };
    for (const auto& r : rows) {
        Apply(host(), r.s);
        BadBlockMgr* mgr = Make();
        ASSERT_NE(mgr, nullptr);
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, bad));
        sim::Ose::ClearDebug();
        u32 phys[4] = {7, 7, 7, 7};
        mgr->BlockNumTranslate(r.logical, phys);
        EXPECT_EQ((std::array<u32, 4>{phys[0], phys[1], phys[2], phys[3]}), r.phys) << r.logical;
        EXPECT_EQ(sim::Ose::DebugLines(), r.debug) << r.logical;
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }
}

// A page of the window: null outside the chip window ("over range A/B"
// for page 0), null for a block an active DUT lists as bad (its chip block
// with a move), null with error 40 line 381 outside the host's window; only
// active DUTs' lists count.
TEST_F(ReadBack, PageWindowBadBlocksAndTheHostsWindow)
{
    skiptest::DutBadBlocks bad;
    bad[1] = {105, 120};
    bad[3] = {7};
    const u32 kNull = 0xFFFFFFFFu;
    const struct {
        Settings s;
        u16 active;
        u32 first, blocks;  // the host's window
        u32 block, page;
        u32 at;  // block of the window the page lies at; kNull: no data
        std::vector<std::string> errors;
        std::vector<std::string> debug;
    } rows[] = {
        {{}, 0xF, 0, 200, 6, 3, 6, {}, {}},
        {{}, 0xF, 0, 200, 7, 0, kNull, {}, {"PageDataGetRead Bad block at dut #3, block #7\n"}},
        {{}, 0xF, 0, 200, 7, 1, kNull, {}, {}},
        {{}, 0x7, 0, 200, 7, 0, 7, {}, {}},
        {{kAbsent, kAbsent, 100, 50}, 0xF, 0, 200, 99, 0, kNull, {}, {"PageDataGetRead Block #99 over range A\n"}},
        {{kAbsent, kAbsent, 100, 50}, 0xF, 0, 200, 150, 2, kNull, {}, {}},
        {{kAbsent, kAbsent, 100, 50}, 0xF, 0, 200, 149, 2, 149, {}, {}},
        {{kAbsent, kAbsent, 100, 50}, 0xF, 0, 200, 105, 0, kNull, {}, {"PageDataGetRead Bad block at dut #1, block #105\n"}},
        {{kAbsent, 1, 100, 50}, 0xF, 0, 60, 5, 0, kNull, {}, {"PageDataGetRead Bad block at dut #1, block #5\n"}},
        {{kAbsent, 1, 100, 50}, 0xD, 0, 60, 5, 0, 5, {}, {}},
        {{kAbsent, 1, 100, 50}, 0xF, 0, 60, 7, 0, 7, {}, {}},
        {{kAbsent, 1, 100, 50}, 0xF, 0, 60, 50, 0, kNull, {}, {"PageDataGetRead Block #50 over range B\n"}},
        {{1, 1, 100, 50}, 0xF, 0, 60, 5, 0, 5, {}, {}},
        // Past the host's window, or before its start.
        {{}, 0xF, 0, 10, 10, 0, kNull, {Error(40, 381)}, {}},
        {{}, 0xF, 20, 10, 19, 63, kNull, {Error(40, 381)}, {}},
        {{}, 0xF, 20, 10, 29, 63, 9, {}, {}},
    };
    for (const auto& r : rows) {
        Apply(host(), r.s);
        BadBlockMgr* mgr = Make(200);
        ASSERT_NE(mgr, nullptr);
        SetActiveDuts(0xF);
        PowerUp(mgr, bad);
        SetActiveDuts(r.active);
        std::vector<u8> buf;
        ImagePageInfo info = Window(buf, r.first, r.blocks);
        host().ClearRecords();
        sim::Ose::ClearDebug();
        u8* data = reinterpret_cast<u8*>(&buf);
        mgr->PageDataGetRead(r.block, r.page, data, info);
        u8* want = r.at == kNull ? nullptr : buf.data() + (static_cast<size_t>(r.at) * 64 + r.page) * 2112;
        EXPECT_EQ(data, want) << r.block << " " << r.page;
        EXPECT_EQ(ErrorTexts(), r.errors) << r.block << " " << r.page;
        EXPECT_EQ(sim::Ose::DebugLines(), r.debug) << r.block << " " << r.page;
        // PageDataGet: the same pointer for all four DUTs, shared.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        u8* four[4] = {buf.data(), buf.data(), buf.data(), buf.data()};
        mgr->PageDataGet(r.block, r.page, mode, four, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
        for (u8* p : four)
            EXPECT_EQ(p, want);
        mgr->DeleteObj();
    }
}

// The mark pattern: positions before the location ignored, the style at it,
// the end code from there to the spare size; location and style refused
// with their lines and no pattern; a host without memory gives none.
TEST_F(ReadBack, MarkPattern)
{
    const u32 kNo = kAbsent;
    const struct {
        u32 style, location;
        bool memory;
        std::vector<std::string> errors;
        int pattern;  // -1: none
    } rows[] = {
        {4, 0, true, {}, 0},
        {1, 31, true, {}, 31},
        {6, 10, true, {}, 10},
        {4, 32, true, {Error(553, 246, "'BBM RB: BB Mark Location' has bad value")}, -1},
        {2, kNo, true, {Error(553, 251, "'BBM RB: BB Mark Location' missed")}, -1},
        {7, 0, true, {Error(553, 247, "'BBM RB: BB Mark Style' has bad value")}, -1},
        {15, 0, true, {Error(553, 247, "'BBM RB: BB Mark Style' has bad value")}, -1},
        {0, 3, true, {}, -1},
        {3, 3, false, {Error(553, 248, "Not Enough Available Memory.")}, -1},
    };
    for (const auto& r : rows) {
        host().ClearRecords();
        host().SetSetting(kStyle, r.style);
        host().ClearSetting(kLocation);
        if (r.location != kNo)
            host().SetSetting(kLocation, r.location);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 4096);
        host().SetSetting("Bad block handling type", 0x8c);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        ASSERT_NE(mgr, nullptr);
        if (!r.memory)
            host().FailMemAllocFrom(6);  // the four lists and the numbers first
        mgr->Initialize();
        host().FailMemAllocFrom(0);
        EXPECT_EQ(ErrorTexts(), r.errors) << r.style << " " << r.location;
        const std::string line = "BB mark located at #" + std::to_string(r.location) + "th of spare area, style is 0x" +
                                 (r.style < 10 ? std::to_string(r.style) : std::string(1, char('A' + r.style - 10))) +
                                 "\n";
        EXPECT_EQ(Has(Log(), line), r.pattern >= 0);
        if (r.pattern < 0) {
            EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
            EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
        } else {
            EXPECT_EQ(mgr->HasSpecialBBmark(), 1);
            const u16* got = mgr->GetSpecialBBmark();
            ASSERT_NE(got, nullptr);
            std::vector<u16> want(33, BBCODE_IGNORE);
            for (u32 i = static_cast<u32>(r.pattern) + 1; i < 33; ++i)
                want[i] = BBCODE_END;
            want[static_cast<u32>(r.pattern)] = static_cast<u16>(r.style);
            EXPECT_EQ(std::vector<u16>(got, got + 33), want);
        }
        // A second Initialize builds it afresh; the destructor frees it.
        mgr->Initialize();
        EXPECT_EQ(mgr->HasSpecialBBmark(), r.pattern >= 0 || !r.memory ? 1 : 0);
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u) << r.style;
    }
}

// A master with block 0 bad and 100 bad blocks fails nothing at power-up.
TEST_F(ReadBack, PowerUpChecksNothing)
{
    host().SetSetting("Required good block area: Start block", 0);
    host().SetSetting("Required good block area: Number of blocks", 10);
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    skiptest::DutBadBlocks bad;
    bad[0] = rig::Blocks(0, 100);
    bad[2] = {0, 3};
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, bad));
    EXPECT_TRUE(host().FailReports().empty());
    for (const std::string& l : host().EventLog())
        EXPECT_EQ(l.find("Skt") != std::string::npos && l.find("bad blocks=") == std::string::npos, false) << l;
    mgr->DeleteObj();
}

// Seeded random settings and windows: every page pointer lies inside the
// host's window or is null, no walked block translates to a chip block at
// or past the device end, and the summary shows the window walked.
TEST_F(ReadBack, RandomSettingsStayInsideTheWindowsAndTheDevice)
{
    std::mt19937 rng(2027);
    auto pick = [&](u32 n) { return static_cast<u32>(rng() % n); };
    for (int round = 0; round < 300; ++round) {
        const u32 dev = 16 + pick(300);
        const u32 image = 1 + pick(400);
        Settings s;
        s.readBad = pick(3) == 0 ? kAbsent : pick(2);
        s.move = pick(3) == 0 ? kAbsent : pick(2);
        s.from = pick(4) == 0 ? kAbsent : pick(500);
        s.total = pick(4) == 0 ? kAbsent : pick(500);
        host().ClearRecords();
        Apply(host(), s);
        BadBlockMgr* mgr = Make(image, dev);
        ASSERT_NE(mgr, nullptr);
        skiptest::DutBadBlocks bad;
        for (int d = 0; d < 4; ++d)
            for (u32 k = pick(6); k > 0; --k)
                bad[d].push_back(pick(dev));
        for (auto& b : bad) {
            std::sort(b.begin(), b.end());
            b.erase(std::unique(b.begin(), b.end()), b.end());
        }
        const std::vector<std::string> log = Log();
        PowerUp(mgr, bad);
        const u32 walked = mgr->NumBlocksReadGet();
        const bool move = s.move != kAbsent && s.move != 0;
        const u32 least = image < dev ? image : dev;
        ASSERT_LE(walked, least) << round;
        // The summary's window: chip blocks [first, last] inside the device
        // and, in place, inside the blocks walked.
        ASSERT_GE(log.size(), 3u);
        const std::string& only = log[log.size() - 3];
        int first = -1, last = -1;
        ASSERT_EQ(std::sscanf(only.c_str(), "Only blocks #%dth ~ #%dth", &first, &last), 2) << only;
        ASSERT_GE(first, 0);
        ASSERT_LT(last, static_cast<int>(move ? dev : least)) << round << " " << only;
        if (move) {
            EXPECT_EQ(static_cast<u32>(last - first + 1), walked) << round;
        }
        // A host window of random size and place.
        const u32 wFirst = pick(walked + 1);
        const u32 wBlocks = 1 + pick(walked + 2);
        std::vector<u8> buf;
        ImagePageInfo info = Window(buf, wFirst, wBlocks);
        for (u32 l = 0; l < walked; ++l) {
            u32 phys[4];
            mgr->BlockNumTranslate(l, phys);
            for (u32 p : phys)
                ASSERT_LT(p, dev) << round << " " << l;
            for (u32 page : {0u, 63u}) {
                u8* data = nullptr;
                mgr->PageDataGetRead(l, page, data, info);
                if (data == nullptr)
                    continue;
                ASSERT_GE(data, buf.data());
                ASSERT_LE(data + 2112, buf.data() + buf.size()) << round << " " << l;
                const u32 chip = move ? l + static_cast<u32>(first) : l;
                ASSERT_GE(chip, static_cast<u32>(first));
                ASSERT_LE(chip, static_cast<u32>(last));
            }
        }
        mgr->DeleteObj();
    }
}

// --- read jobs of a master on the scheme rig ----------------------------------

namespace {

// A device of 256 blocks of few pages, so that windows of 150 blocks stay
// small: 4 for the read jobs, 8 where the streaming path programs.
testsupport::DeviceShape Master(u32 pages = 4)
{
    testsupport::DeviceShape s = rig::SmallDevice();
    s.pagesPerBlock = pages;
    return s;
}

// Each DUT's master: every page of chip blocks 0-255 names its DUT, block
// and page in words 0-2, the rest a pattern of them; spare words 0-15 stay
// erased (the factory bad blocks show their marks there).
void PreloadMasters(sim::Programmer& prog)
{
    const sim::NandGeometry g = testsupport::MakeDeviceRecords(Master()).model.geometry;
    for (int d = 0; d < 4; ++d)
        for (u32 b = 0; b < g.blocks; ++b)
            for (u32 p = 0; p < g.pagesPerBlock; ++p) {
                std::vector<u16> w(g.PageWords());
                for (u32 i = 0; i < w.size(); ++i)
                    w[i] = static_cast<u16>((d + 1) * 0x1111 ^ (b * 131 + p * 7 + i * 3));
                w[0] = static_cast<u16>(0xD000 + d);
                w[1] = static_cast<u16>(b);
                w[2] = static_cast<u16>(p);
                // The bad-block mark's place stays erased: a good block.
                std::fill_n(w.begin() + g.mainWords, 16, 0xFFFF);
                prog.nand(d).Preload(b, p, w);
            }
}

}  // namespace

// Read jobs: each socket is read alone into a buffer of the image's size
// (filled with 0x00); image block l holds chip block l (in place) or
// From + l (moved) where that lies in the window, unless the socket lists
// the chip block as bad and bad blocks are not read; everything else stays
// the fill. Devices unchanged; the summary names the window.
TEST(ReadBackEndToEnd, ReadJobsOfAMaster)
{
    // The engine's image is as big as the device (256 blocks); the host
    // reads the image file's 160.
    const struct {
        Settings s;
        u32 from, total;  // the window the test expects
    } rows[] = {
        {{}, 0, 256},
        {{kAbsent, kAbsent, 100, 50}, 100, 50},
        {{kAbsent, 1, 100, 50}, 100, 50},
        {{1, 1, 100, 50}, 100, 50},
        {{1, kAbsent, kAbsent, kAbsent}, 0, 256},
        // Moved from 200 without Total: up to the device end.
        {{kAbsent, 1, 200, kAbsent}, 200, 56},
    };
    for (const auto& r : rows) {
        rig::Job job;
        job.device = Master();
        job.scheme = 0x8c;
        const std::pair<const char*, u32> all[] = {
            {kReadBad, r.s.readBad}, {kMove, r.s.move}, {kFrom, r.s.from}, {kTotal, r.s.total}};
        for (const auto& a : all)
            if (a.second != kAbsent)
                job.settings[a.first] = a.second;
        job.image = rig::Image(160);
        job.bad = {{{}, {5, 120, 130}, {0, 101, 210}, {3, 149}}};
        job.sessions = {{rig::Read}};
        job.setUp = PreloadMasters;
        const bool move = r.s.move != kAbsent && r.s.move != 0;
        const bool readBad = r.s.readBad != kAbsent && r.s.readBad != 0;
        const sim::NandGeometry g = job.Geometry();
        const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
            EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
            EXPECT_TRUE(out.Reports().empty());
            EXPECT_EQ(out.Result(rig::Read), static_cast<u32>(ALG_PASS));
            const std::vector<std::string> summary = Summary(r.from, r.total, move, readBad);
            const std::vector<std::string>& log = out.At(rig::Initialize).log;
            const auto at = std::find(log.begin(), log.end(), summary[0]);
            ASSERT_LE(summary.size(), static_cast<size_t>(log.end() - at));
            EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(summary.size())), summary);
            for (int d = 0; d < 4; ++d) {
                std::vector<u8> want(160 * g.pagesPerBlock * pageBytes, 0x00);
                for (u32 l = 0; l < 160; ++l) {
                    const u32 chip = move ? r.from + l : l;
                    const bool inside = move ? l < r.total : (l >= r.from && l < r.from + r.total);
                    const bool listed =
                        std::find(job.bad[d].begin(), job.bad[d].end(), chip) != job.bad[d].end();
                    if (!inside || (listed && !readBad))
                        continue;
                    for (u32 p = 0; p < g.pagesPerBlock; ++p) {
                        const std::vector<u8> page = out.Fresh().Page(d, chip, p);
                        std::copy(page.begin(), page.end(), want.begin() + static_cast<long>((l * g.pagesPerBlock + p) * pageBytes));
                    }
                }
                out.ExpectReadBack(d, want);
            }
        });
    }
}

// Program and verify go through the same window: a block listed on any
// active DUT is left out on all of them; nothing outside the window is
// written; the read that follows gives each socket's blocks back.
TEST(ReadBackEndToEnd, ProgramAndVerifySeeTheSameWindow)
{
    rig::Job job;
    job.device = Master(8);
    job.scheme = 0x8c;
    job.settings = {{kMove, 1}, {kFrom, 20}, {kTotal, 6}};
    job.image = rig::Image(10);
    job.bad = {{{}, {22}, {}, {25, 40}}};
    job.sessions = {{rig::Program, rig::Verify}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 6; ++l)
                if (l + 20 != 22 && l + 20 != 25)
                    want.Holds(d, l + 20, l);
    });
}
