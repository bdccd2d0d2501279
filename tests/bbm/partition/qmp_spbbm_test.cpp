// "QMP with Special BB Mark" (0xdb): the page-check answers for a mark in
// the main area, the settings and their limits, and the scan's table handed
// to the engine; the partition behaviour is that of 0x1a (variant table).
#include <gtest/gtest.h>

#include <vector>

#include "QmpTestSupport.h"
#include "bbm/partition/BBMgr_QMP_spBBM.h"

using namespace qmptest;

class SpBbmTest : public QmpTest {
protected:
    BBMgr_QMP_spBBM* Make(BadBlockMgr::BB_SCHEME_PARAMS p)
    {
        SetLayout(Example());
        return dynamic_cast<BBMgr_QMP_spBBM*>(Create(0xdb, p));
    }
    BBMgr_QMP_spBBM* Make() { return Make(bbmtest::DeviceParams(&host())); }

    // The query of one page: page number, and the positions whose mask is
    // not 0xFFFF with their masks.
    std::map<u32, u16> Query(BBMgr_QMP_spBBM* mgr, int index, int* page, u32 words = 1024)
    {
        std::vector<u16> expected(words + 8, 0x1234), mask(words + 8, 0x1234);
        EXPECT_EQ(mgr->BB_MarkQueryPage(index, 77, *page, expected.data(), mask.data()), 1);
        std::map<u32, u16> compared;
        for (u32 i = 0; i < words; ++i) {
            EXPECT_EQ(expected[i], 0xFFFF);
            if (mask[i] != 0xFFFF)
                compared[i] = mask[i];
        }
        for (u32 i = words; i < words + 8; ++i)
            EXPECT_EQ(mask[i], 0x1234) << "past the main area";
        return compared;
    }
};

TEST_F(SpBbmTest, DefaultsOnThisDevice)
{
    BBMgr_QMP_spBBM* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(mgr->BB_MarkGetNumPages(5), 2);
    int page = -1;
    EXPECT_EQ(Query(mgr, 0, &page), (std::map<u32, u16>{{0, 0x0000}}));
    EXPECT_EQ(page, 0);
    Query(mgr, 1, &page);
    EXPECT_EQ(page, 1);
    const std::vector<std::string> log(host().EventLog().end() - 4, host().EventLog().end());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "If use the BBM specified BBM detection, then:\n",
                       "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
                       "In page #0 to #1, (0 based) of each block\n",
                       "----------------------------------------------\n"}));
    EXPECT_EQ(mgr->HasSpecialBBmark(), 1) << "the spare-area pattern is still offered";
    mgr->DeleteObj();
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(SpBbmTest, SettingsAndTheirLimits)
{
    struct Row {
        u32 page, pages, loc, bytes;  // kNone = absent
        u16 wantPage, wantPages, wantLoc, wantBytes;
    };
    const std::vector<Row> rows = {
        {3, 4, 10, 3, 3, 4, 10, 3},
        {64, kNone, 1024, kNone, 0, 2, 0, 2},     // page and location dropped
        {10, 55, kNone, kNone, 10, 2, 0, 2},       // pages past the block dropped
        {10, 54, kNone, kNone, 10, 54, 0, 2},
        {kNone, 0, kNone, 0, 0, 0, 0, 0},
        {kNone, kNone, 1020, 9, 0, 2, 1020, 2},    // 9 bytes from word 1020 do not fit
        {kNone, kNone, 1020, 8, 0, 2, 1020, 8},
        {63, kNone, kNone, kNone, 63, 1, 0, 2},    // the default two pages stop at the block end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.page) + " " + std::to_string(row.pages) + " " + std::to_string(row.loc));
        host().ClearRecords();
        const char* names[] = {"BBM location Page within Block", "BBM location Pages", "BBM location in Main Area",
                               "BBM bytes in Main Area"};
        const u32 values[] = {row.page, row.pages, row.loc, row.bytes};
        for (int i = 0; i < 4; ++i) {
            if (values[i] == kNone)
                host().ClearSetting(names[i]);
            else
                host().SetSetting(names[i], values[i]);
        }
        BBMgr_QMP_spBBM* mgr = Make();
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->MarkPage(), row.wantPage);
        EXPECT_EQ(mgr->MarkPages(), row.wantPages);
        EXPECT_EQ(mgr->MarkLocation(), row.wantLoc);
        EXPECT_EQ(mgr->MarkBytes(), row.wantBytes);
        EXPECT_TRUE(ErrorTexts().empty());
        mgr->DeleteObj();
    }
}

TEST_F(SpBbmTest, OddByteCountComparesLowByteOfLastWord)
{
    host().SetSetting("BBM location in Main Area", 10);
    host().SetSetting("BBM bytes in Main Area", 3);
    BBMgr_QMP_spBBM* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    int page = -1;
    EXPECT_EQ(Query(mgr, 0, &page), (std::map<u32, u16>{{10, 0x0000}, {11, 0xFF00}}));
    std::vector<u16> words(1024, 0);
    words[11] = 0x4;
    words[12] = 0x8;  // not a mark position
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 7, words.data()), 0x4u);
    mgr->DeleteObj();
}

TEST_F(SpBbmTest, EightBitBus)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    p.page_size = 2048;
    p.spare_sz = 64;
    p.dev_word_bits = 8;
    host().SetSetting("BBM location in Main Area", 100);
    host().SetSetting("BBM bytes in Main Area", 3);
    BBMgr_QMP_spBBM* mgr = Make(p);
    ASSERT_NE(mgr, nullptr);
    int page = -1;
    EXPECT_EQ(Query(mgr, 0, &page, 2048), (std::map<u32, u16>{{100, 0xFF00}, {101, 0xFF00}, {102, 0xFF00}}));
    std::vector<u16> words(2048, 0);
    words[102] = 0x2;
    words[103] = 0x1;
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 9, words.data()), 0x2u);
    mgr->DeleteObj();
}

// A scan as the engine runs it: the table collects each block's DUTs over
// the examined pages and is cleared by the next scan.
TEST_F(SpBbmTest, ScanTable)
{
    BBMgr_QMP_spBBM* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    // Per block and page: the compare result of mark word 0.
    std::map<std::pair<int, int>, u16> results = {
        {{3, 1}, 0x4},               // DUT 2 in page 1 only
        {{8, 0}, 0x1}, {{8, 1}, 0x8}, // DUTs 0 and 3 over both pages
        {{9, 0}, 0x30},              // bits above the four DUTs
    };
    auto scan = [&]() {
        EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
        for (int b = 0; b < 4096; ++b)
            for (int i = 0; i < mgr->BB_MarkGetNumPages(b); ++i) {
                int page = -1;
                std::vector<u16> expected(1024), mask(1024), words(1024, 0);
                mgr->BB_MarkQueryPage(i, b, page, expected.data(), mask.data());
                auto it = results.find({b, page});
                if (it != results.end())
                    words[0] = it->second;
                EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(i, b, words.data()) & 0xFF00u, 0u);
            }
        std::vector<u8> info(4096, 0xEE);
        EXPECT_EQ(mgr->BB_GetBadBlockInfo(info.data()), 1);
        return info;
    };
    std::vector<u8> want(4096, 0);
    want[3] = 0x4;
    want[8] = 0x9;
    EXPECT_EQ(scan(), want);
    results.clear();
    EXPECT_EQ(scan(), std::vector<u8>(4096, 0));
    mgr->DeleteObj();
}

TEST_F(SpBbmTest, NoMemoryForTheTable)
{
    SetLayout(Example());
    host().SetSetting("Bad block handling type", 0xdb);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    ASSERT_NE(mgr, nullptr);
    // Lists (5), maps (4) and pattern (1) come first; the table is the 11th.
    host().FailMemAllocFrom(11);
    mgr->Initialize();
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 250 ..\\BBMgr_QMPwithSpecialBBM Not Enough Available "
                                                     "Memory., NULL == m_BBTable\n"});
    std::vector<u16> words(1024, 0xF);
    EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 3, words.data()), 0xFu);
    u8 info[4] = {};
    EXPECT_EQ(mgr->BB_GetBadBlockInfo(info), 0) << "no table: the engine keeps its own information";
    host().FailMemAllocFrom(0);
    mgr->DeleteObj();
}
