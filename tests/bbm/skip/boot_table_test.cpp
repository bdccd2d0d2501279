// Unit tests of the boot-table schemes 0x86 "Skip_MX31", 0xb1 "Skip_MX51"
// and 0x54 "Skip with KVR" through the engine's calls: the constructors'
// marker offsets, the mark patterns, the refused geometries, a second set
// of devices starting from the image's table again, the DUT whose linear
// part reaches its top blocks, the destructors' memory and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "bbm/skip/BBMgr_Skip_KVR.h"
#include "bbm/skip/BBMgr_Skip_MX31.h"
#include "bbm/skip/BBMgr_Skip_MX51.h"
#include "bbm/skip/BootTableTestSupport.h"

namespace {

typedef std::array<std::vector<u32>, 4> DutBad;

// Small devices of each scheme's page: 32 blocks, 4 bad at most.
BadBlockMgr::BB_SCHEME_PARAMS Params(FlashProgAPI* api, u32 mainWords, u32 spareWords, u8 bits, u32 pages)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = 32;
    p.image_blocks = 32;
    p.pages_per_blk = pages;
    p.blk_bad_max = 4;
    p.page_size = mainWords;
    p.spare_sz = spareWords;
    p.flashapi_p = api;
    p.dev_word_bits = bits;
    return p;
}

class BootTable : public bbmtest::HostTest {
protected:
    void TearDown() override
    {
        if (mgr_ != nullptr)
            mgr_->DeleteObj();
        mgr_ = nullptr;
        bbmtest::HostTest::TearDown();
    }
    BadBlockMgr* Make(u32 id, BadBlockMgr::BB_SCHEME_PARAMS p, bool init = true)
    {
        if (mgr_ != nullptr)
            mgr_->DeleteObj();
        host().SetSetting("Bad block handling type", id);
        host().SelectAllBlocks(p.dev_blocks);
        mgr_ = BadBlockMgr::Construct(&p, nullptr);
        if (mgr_ != nullptr && init)
            mgr_->Initialize();
        return mgr_;
    }
    std::vector<u16> Pattern(u32 codes)
    {
        const u16* p = mgr_->GetSpecialBBmark();
        return p != nullptr ? std::vector<u16>(p, p + codes) : std::vector<u16>();
    }
    BadBlockMgr* mgr_ = nullptr;
};

std::string E(u32 code, u32 line, const char* file, const std::string& msg)
{
    return std::to_string(code) + " " + std::to_string(line) + " " + file + " " + msg;
}

TEST_F(BootTable, MarkerOffsets)
{
    struct Row {
        u32 id;
        u32 mainWords, spareWords;
        u8 bits;
        u32 setting;
        u32 offset;         // the mark offset afterwards
        std::string error;  // or none
    };
    const char* mx51 = "..\\BBMgr_Skip_MX51";
    const char* mx31 = "..\\BBMgr_Skip_MX31";
    const std::string bad = "Invalid setting for \"BB Marker Offset\"";
    const std::vector<Row> rows = {
        {0xb1, 4096, 224, 8, 0, 0, ""},          {0xb1, 4096, 224, 8, 2, 96, ""},
        {0xb1, 4096, 224, 8, 3, 183, ""},        {0xb1, 4096, 224, 8, 1, 0, ""},
        {0xb1, 1024, 32, 16, 0, 0, E(553, 224, mx51, bad)},
        {0xb1, 1024, 32, 16, 2, 0, E(553, 232, mx51, bad)},
        {0xb1, 1024, 32, 16, 3, 0, E(553, 239, mx51, bad)},
        {0x86, 2048, 64, 8, 1, 48, ""},          {0x86, 2048, 64, 8, 2, 0, ""},
        {0x86, 1024, 32, 16, 1, 0, E(553, 176, mx31, bad)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " setting " + std::to_string(r.setting));
        host().ClearRecords();
        host().SetSetting("Bad Block Marker Offset", r.setting);
        ASSERT_NE(Make(r.id, Params(&host(), r.mainWords, r.spareWords, r.bits, 4), false), nullptr);
        EXPECT_EQ(mgr_->GetBadBlockMarkOffset(), r.offset);
        EXPECT_EQ(ErrorTexts(), r.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.error});
    }
    host().ClearSetting("Bad Block Marker Offset");
}

TEST_F(BootTable, Mx51PagePatternAndPatterns)
{
    sim::Ose::ClearDebug();
    ASSERT_NE(Make(0xb1, Params(&host(), 4096, 224, 8, 4), false), nullptr);
    EXPECT_EQ(bbmtest::DebugText(), "page pattern: 4096 + 224\n");
    struct Row {
        u32 mainWords;
        u8 bits;
        u32 valid, offset;
        std::vector<std::pair<u32, u16>> codes;  // besides the end code at 199
        std::string error;
    };
    const std::vector<Row> rows = {
        {4096, 8, 1, 2, {{0, 3}, {2, 3}}, ""},
        {4096, 8, 0, 2, {{0, 3}}, ""},
        {512, 8, 0, 0, {{0, 3}, {5, 3}}, ""},
        {256, 16, 1, 7, {{0, 1}, {5, 1}, {7, 1}}, ""},
        {2048, 16, 0, 0, {{0, 1}}, ""},
        {4096, 8, 1, 198, {{0, 3}, {198, 3}}, ""},
        {4096, 8, 1, 199, {{0, 3}},
         E(553, 663, "..\\BBMgr_Skip_MX51", "Invalid setting for \"Bad Block Marker Offset\" = 199 (0 to 198 allowed)")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mainWords) + " words, offset " + std::to_string(r.offset));
        host().SetSetting("Special BB Mark Valid", r.valid);
        host().SetSetting("Bad Block Marker Offset", r.offset);
        ASSERT_NE(Make(0xb1, Params(&host(), r.mainWords, r.bits == 8 ? 224 : 112, r.bits, 4), false), nullptr);
        host().ClearRecords();
        mgr_->Initialize();
        std::vector<u16> want(200, 0);
        want[199] = 15;
        for (const auto& c : r.codes)
            want[c.first] = c.second;
        EXPECT_EQ(mgr_->HasSpecialBBmark(), 1);
        EXPECT_EQ(Pattern(200), want);
        std::vector<std::string> errors;
        for (const std::string& e : ErrorTexts())
            if (e.find(" 663 ") != std::string::npos)
                errors.push_back(e);
        EXPECT_EQ(errors, r.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.error});
    }
    host().ClearSetting("Special BB Mark Valid");
    host().ClearSetting("Bad Block Marker Offset");
}

TEST_F(BootTable, KvrPatternAndRefusals)
{
    ASSERT_NE(Make(0x54, Params(&host(), 2048, 64, 8, 4)), nullptr);
    std::vector<u16> want(56, 0);
    want[0] = 3;
    want[53] = 3;
    want[54] = 15;
    want[55] = 15;
    EXPECT_EQ(mgr_->HasSpecialBBmark(), 1);
    EXPECT_EQ(Pattern(56), want);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(mgr_->NumBlocksProgGet(), 28u);
    EXPECT_EQ(mgr_->NumBlocksReadGet(), 24u);

    host().ClearRecords();
    Make(0x54, Params(&host(), 1024, 32, 16, 4));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{E(553, 173, "..\\BBMgr_Skip_KVR",
                                                          "device data width specified niether 16 nor 8!?")}));
    EXPECT_EQ(mgr_->HasSpecialBBmark(), 0);
    host().ClearRecords();
    Make(0x54, Params(&host(), 4096, 224, 8, 4));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{E(40, 174, "..\\BBMgr_Skip_KVR", "<null>")}));
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    ImagePageInfo window = host().MemoryWindow(0, 32);
    for (u32 b : {0u, 27u, 28u}) {
        mgr_->PageDataGet(b, 0, mode, data, window);
        for (u8* d : data)
            EXPECT_EQ(d, nullptr) << "block " << b;
    }
}

// "Skip_MX31" on a 32-block device of its page: the copies of a second set
// of devices are made from the image's table, not from the first set's.
TEST_F(BootTable, SecondDeviceSetStartsFromTheImage)
{
    const boottest::Layout& L = boottest::kMx31;
    const u32 N = 32, pages = 8;
    std::vector<u8> image(static_cast<size_t>(N) * pages * L.pageBytes, 0xFF);
    const std::vector<u8> table = boottest::Table(L, {{1, 7}, {2, 30}}, 3);
    std::copy(table.begin(), table.end(), image.begin() + static_cast<long>((N - 4) * pages * L.pageBytes));
    host().SetImage(image);
    host().SetImageSpan(image.size());
    ASSERT_NE(Make(0x86, Params(&host(), 1024, 32, 16, pages)), nullptr);
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0];
    auto* core = dynamic_cast<BootTableCore*>(mgr_);
    ASSERT_NE(core, nullptr);
    const DutBad first = {{{}, {1, 2, 3}, {31}, {6, 30}}};
    const DutBad second = {{{5}, {}, {29, 31}, {8}}};
    for (const DutBad& bad : {first, second}) {
        EXPECT_FALSE(PowerUp(mgr_, bad, N));
        for (u32 d = 0; d < 4; ++d) {
            const std::vector<u8> copy(core->Copy(static_cast<int>(d)), core->Copy(static_cast<int>(d)) + table.size());
            EXPECT_EQ(boottest::Get32(copy, L, 68), bad[d].size()) << "DUT " << d;
            EXPECT_EQ(boottest::Get32(copy, L, boottest::EntryBlock(0)), rig::KthGood(bad[d], 7)) << "DUT " << d;
            EXPECT_EQ(boottest::Get32(copy, L, boottest::EntryBlock(1)), rig::KthGoodDown(bad[d], 1, N - 1));
            EXPECT_EQ(boottest::Get32(copy, L, 52), rig::KthGood(bad[d], N - 4 - 4)) << "DUT " << d;
            // Past the three pages whose codes are made again, the image's.
            EXPECT_EQ(std::vector<u8>(copy.begin() + 3 * 2112, copy.end()),
                      std::vector<u8>(table.begin() + 3 * 2112, table.end()));
        }
    }
    sim::Ose::ClearDebug();
    mgr_->DeleteObj();
    mgr_ = nullptr;
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Skip_MX31: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// "Skip_MX51": a DUT with exactly M bad blocks below its top has logical
// N - M - 4 (left selected) on its fourth block from the top, which carries
// the table: that DUT fails at power-up; the others do not.
TEST_F(BootTable, Mx51DutWhoseLinearPartReachesItsTopFails)
{
    const boottest::Layout& L = boottest::kMx51;
    const u32 N = 32, pages = 4;
    std::vector<u8> image(static_cast<size_t>(N) * pages * L.pageBytes, 0xFF);
    const std::vector<u8> table = boottest::Table(L, {{1, 7}}, 3);
    std::copy(table.begin(), table.end(), image.begin() + static_cast<long>((N - 4) * pages * L.pageBytes));
    host().SetImage(image);
    host().SetImageSpan(image.size());
    ASSERT_NE(Make(0xb1, Params(&host(), 4096, 224, 8, pages)), nullptr);
    ASSERT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0];
    host().SetFailAnswer(true);
    EXPECT_FALSE(PowerUp(mgr_, {{{}, {1, 2, 3, 4}, {}, {}}}, N));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
    const std::vector<std::string> log = host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Logical blocks 24 and 28 share block 28 on Skt3"), log.end());
    sim::Ose::ClearDebug();
    mgr_->DeleteObj();
    mgr_ = nullptr;
    EXPECT_EQ(bbmtest::DebugText(), "BBMgr_Skip_MX51: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

}  // namespace
