// "Skip_YQ_BBT" (0xe3) at the scheme's interface: the geometries served and
// refused at construction, the work space the four DUTs' pages need, no
// host memory for the maps, a bad block past what the table shows, the
// pages served for pages 0 and 1 of the two table blocks only, and the host
// memory given back at destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "bbm/skip/BBMgr_YQ_BBT.h"

namespace {

const char kFile[] = "..\\BBMgr_Skip_YQ_BBT";

class YqScheme : public SkipSchemeTest {
protected:
    // The target's geometry: 8-bit bus, 2048 + 64 bytes.
    BadBlockMgr::BB_SCHEME_PARAMS Params(u32 blocks = 4096, u32 bits = 8, u32 pageWords = 2048, u32 spareWords = 64)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), 8);
        p.dev_blocks = blocks;
        p.image_blocks = blocks;
        p.dev_word_bits = bits;
        p.page_size = pageWords;
        p.spare_sz = spareWords;
        return p;
    }
    BBMgr_YQ_BBT* CreateYq(const BadBlockMgr::BB_SCHEME_PARAMS& p)
    {
        host().ClearRecords();
        return static_cast<BBMgr_YQ_BBT*>(Create(0xe3, p));
    }
};

// 2048 main words are served whatever the bus (mark offset 48); any other
// main area raises 553, line 173, at construction and gets no table page.
TEST_F(YqScheme, OnlyPagesOf2048MainWordsAreServed)
{
    const struct {
        u32 bits, pageWords, spareWords;
        bool served;
    } rows[] = {
        {8, 2048, 64, true}, {16, 2048, 64, true}, {16, 1024, 32, false}, {8, 4096, 128, false}, {8, 512, 16, false},
    };
    for (const auto& r : rows) {
        BBMgr_YQ_BBT* mgr = CreateYq(Params(4096, r.bits, r.pageWords, r.spareWords));
        ASSERT_NE(mgr, nullptr);
        const std::vector<std::string> want =
            r.served ? std::vector<std::string>{}
                     : std::vector<std::string>{std::string("553 173 ") + kFile + " Not supported NAND GEOMETRY "};
        EXPECT_EQ(ErrorTexts(), want) << r.bits << " " << r.pageWords;
        EXPECT_EQ(markOffset_, r.served ? 48u : 0u);
        EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(mgr->WorkPage(d, 1) != nullptr, r.served);
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// The four pages of four DUTs: 16 x 2112 = 33792 bytes on the target, 16
// whole pages on a longer page (4224 bytes on a 16-bit bus).
TEST_F(YqScheme, TheWorkSpaceMustHoldSixteenPages)
{
    const struct {
        u32 bits;
        u32 bytes;
        bool enough;
    } rows[] = {{8, 33792, true}, {8, 33791, false}, {16, 67584, true}, {16, 67583, false}, {8, 0, false}};
    for (const auto& r : rows) {
        host().SetWorkSpace(r.bytes);
        BBMgr_YQ_BBT* mgr = CreateYq(Params(4096, r.bits));
        ASSERT_NE(mgr, nullptr);
        const std::vector<std::string> want =
            r.enough ? std::vector<std::string>{}
                     : std::vector<std::string>{std::string("545 421 ") + kFile +
                                                " Work Space not large enough, check Database !!!"};
        EXPECT_EQ(ErrorTexts(), want) << r.bits << " " << r.bytes;
        EXPECT_FALSE(PowerUp(mgr, {{{}, {3}, {}, {}}}));
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(mgr->WorkPage(d, 3) != nullptr, r.enough);
        mgr->DeleteObj();
    }
}

// No host memory for a map: 553, line 414; no block is translated.
TEST_F(YqScheme, NoMemoryForTheMapsIsReported)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    host().SetSetting("Bad block handling type", 0xe3);
    BadBlockMgr* counted = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(counted, nullptr);
    const u32 before = host().MemAllocCalls();
    counted->Initialize();
    const u32 base = host().MemAllocCalls() - before - 4;  // the four maps come last
    counted->DeleteObj();
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    host().FailMemAllocFrom(base + 1);
    mgr->Initialize();
    host().FailMemAllocFrom(0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{std::string("553 414 ") + kFile + " Not Enough Available Memory."});
    EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
    u32 phys[4];
    mgr->BlockNumTranslate(0, phys);
    for (u32 d = 0; d < 4; ++d)
        EXPECT_EQ(phys[d], 0xFFFFFFFFu);
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// 2048 main bytes show blocks 0 .. 8191. A DUT with bad block 8192 fails
// at power-up with its line and a READ report; nothing is written past the
// table (byte 2047 holds 8191, the spare area only the codes).
TEST_F(YqScheme, ABadBlockPastTheTableFailsThatDut)
{
    BBMgr_YQ_BBT* mgr = CreateYq(Params(9000));
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {8191, 8192}, {}, {8191}}}, 9000));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x2);
    const std::vector<std::string>& log = host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Bad block 8192 on Skt3 is past the blocks the bad block table shows (0 to 8191)"),
              log.end());
    for (u32 d : {1u, 3u}) {
        const u8* t = mgr->WorkPage(d, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[2047], 0x3F);
        for (u32 i = 0; i < 2047; ++i)
            ASSERT_EQ(t[i], 0xFF) << i;
        for (u32 i = 2048 + 16; i < 2112; ++i)
            ASSERT_EQ(t[i], 0xFF) << i;
        EXPECT_EQ(std::vector<u8>(t, t + 2112), std::vector<u8>(mgr->WorkPage(d, 3), mgr->WorkPage(d, 3) + 2112));
    }
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

// Pages 0 and 1 of logical blocks N - 1 (first copy) and N - 2 (second)
// are each DUT's own; page 2 of them and the pages of N - 3 are the
// window's.
TEST_F(YqScheme, OnlyTheTablePagesAreTheSchemes)
{
    BBMgr_YQ_BBT* mgr = CreateYq(Params(64));
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {5}, {}, {63}}}, 64));
    std::vector<u8> window(static_cast<size_t>(64) * 64 * 2112, 0x5A);
    const struct {
        u32 block, page;
        int which;  // the DUT's page, -1: the window's
    } rows[] = {{63, 0, 0}, {63, 1, 1}, {62, 0, 2}, {62, 1, 3}, {63, 2, -1}, {62, 2, -1}, {61, 0, -1}, {0, 1, -1}};
    for (const auto& r : rows) {
        BadBlockMgr::DATA_MODE_E mode;
        const std::vector<u8*> data = PageDataOn(mgr, r.block, r.page, mode, window);
        const u8* own = window.data() + (static_cast<size_t>(r.block) * 64 + r.page) * 2112;
        for (u32 d = 0; d < 4; ++d) {
            if (r.which < 0) {
                EXPECT_EQ(data[d], own) << r.block << " " << r.page;
            } else {
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
                EXPECT_EQ(data[d], mgr->WorkPage(d, static_cast<u32>(r.which))) << r.block << " " << r.page;
            }
        }
    }
    // The headers: copy number and bad-block count.
    EXPECT_EQ(mgr->WorkPage(1, 0)[8], 0);
    EXPECT_EQ(mgr->WorkPage(1, 2)[8], 1);
    EXPECT_EQ(mgr->WorkPage(1, 0)[16], 1);
    EXPECT_EQ(mgr->WorkPage(0, 0)[16], 0);
    mgr->DeleteObj();
    EXPECT_NE(bbmtest::DebugText().find("BBMgr_YQ_BBT: dtor\n"), std::string::npos);
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

}  // namespace
