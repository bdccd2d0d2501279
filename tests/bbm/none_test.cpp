// Scheme "None", created as the engine creates it: from the setting
// "Bad block handling type" through the registry, against the simulated host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BbmTestSupport.h"
#include "bbm/BBMgr_None.h"

namespace {

using bbmtest::DebugText;

}  // namespace

// Builds the scheme through BadBlockMgr::Construct with setting value 0, takes it through
// initialisation and power-up, and compares its answers with what the simulated host recorded.
// Create hands back a raw object that the test itself ends with DeleteObj, and leaves the mark
// offset it read in markOffset_ for the tests. Host records pile up across calls, so a test clears
// them before a step whose log or errors it compares as a whole.
class NoneScheme : public bbmtest::HostTest {
protected:
    // The engine's sequence: construction, mark offset, Initialize,
    // NewImageDataNotify.
    BadBlockMgr* Create(u32 imageBlocks = 4096, u32 pageWords = 1024)
    {
        host().SetSetting("Bad block handling type", 0x0);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host(), imageBlocks);
        p.page_size = pageWords;
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        // A null result is passed on to the caller, because ASSERT_NE can only be used in a
        // function returning void.
        if (mgr != nullptr) {
            markOffset_ = mgr->GetBadBlockMarkOffset();
            mgr->Initialize();
            mgr->NewImageDataNotify();
        }
        return mgr;
    }
    // Power-up of a set of devices with the given bad blocks (ascending,
    // with the DUT mask of each).
    bool PowerUp(BadBlockMgr* mgr, const std::vector<std::pair<u32, u16>>& bad)
    {
        mgr->NewDevicesNotify();
        // The pair is (block, mask) but ReportBadBlock takes the mask first: {5, 0x2} becomes
        // ReportBadBlock(0x2, 5).
        for (const auto& b : bad)
            mgr->ReportBadBlock(b.second, b.first);
        u8 info[4096] = {};
        mgr->ReportBackBadBlock(info);
        mgr->PostBadBlockInfo();
        return mgr->BadBlocksReadNotify();
    }
    u32 markOffset_ = 0;
};

TEST_F(NoneScheme, CreatedFromTheSettingInThePool)
{
    // Two buffers taken beforehand make the scheme the third in the pool, which the count and the
    // address check below rely on.
    void* engine = LM_Phapi::AlignedBufGet(2000);
    void* bus = LM_Phapi::AlignedBufGet(300);
    BadBlockMgr* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_None*>(mgr), nullptr);
    EXPECT_EQ(AlignedBufCount(), 3);
    EXPECT_GE(reinterpret_cast<u8*>(mgr), static_cast<u8*>(bus) + 300);
    EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = None"});
    EXPECT_EQ(markOffset_, 0u);
    EXPECT_TRUE(host().Errors().empty());

    // Drops the construction output, so that the text compared next holds the destructor lines
    // alone, derived class before base.
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(DebugText(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(AlignedBufCount(), 2);
    EXPECT_EQ(host().LiveAllocations(), 0u);
    LM_Phapi::AlignedBufFree(bus);
    LM_Phapi::AlignedBufFree(engine);
}

// Bad blocks are written like any other: same block everywhere, no socket
// fails, and the bad blocks are still listed.
TEST_F(NoneScheme, MapsEveryBlockToItselfAndFailsNoSocket)
{
    BadBlockMgr* mgr = Create();
    ASSERT_NE(mgr, nullptr);
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, {{0, 0x1}, {5, 0x2}, {7, 0x2}, {100, 0x2}}));
    EXPECT_TRUE(host().FailReports().empty());
    // Sockets count down as mask bits go up: mask 0x1 is listed under Skt4, and 0x2 with its three
    // blocks under Skt3.
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Skt4 bad blocks= < 1> 0,", "Skt3 bad blocks= < 3> 5, 7, 100,",
                                                           "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 0>"}));
    for (u32 logical : {0u, 5u, 7u, 100u, 4095u}) {
        // Starting values that match none of the logical blocks tried, so an entry left unwritten
        // fails the comparison.
        u32 phys[4] = {1, 2, 3, 4};
        mgr->BlockNumTranslate(logical, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], logical);
    }
    // Far too many bad blocks fail nothing either.
    std::vector<std::pair<u32, u16>> many;
    for (u32 b = 0; b < 120; ++b)
        many.push_back({b, 0xF});
    host().ClearRecords();
    EXPECT_FALSE(PowerUp(mgr, many));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_TRUE(host().Errors().empty());
    mgr->DeleteObj();
}

TEST_F(NoneScheme, BlockCounts)
{
    // Image blocks, program count, read count. With 5000 image blocks programming stops at the
    // 4096 of the device, while the read count stays 5000.
    const u32 rows[][3] = {{5000, 4096, 5000}, {4096, 4096, 4096}, {100, 100, 100}};
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Create(r[0]);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->NumBlocksProgGet(), r[1]) << r[0];
        EXPECT_EQ(mgr->NumBlocksReadGet(), r[2]) << r[0];
        mgr->DeleteObj();
    }
}

// The image page of the block, unchanged, for all DUTs at once.
TEST_F(NoneScheme, ServesTheImagePageOfTheBlock)
{
    BadBlockMgr* mgr = Create(8);
    ASSERT_NE(mgr, nullptr);
    const u32 pageBytes = 2112;
    std::vector<u8> image(8 * 64 * pageBytes);
    ImagePageInfo info{};
    info.beg_data_p = image.data();
    // The end pointer is inclusive: it addresses the last byte of the image.
    info.end_data_p = image.data() + image.size() - 1;
    info.kind = IMAGE_KIND_MEMORY;
    // Starts as the other mode, so finding DATA_MODE_SHARED afterwards proves that PageDataGet set
    // it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {};
    mgr->PageDataGet(3, 10, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
    // Block 3, page 10 is image page 3 * 64 + 10 = 202, at byte 202 * 2112 = 426624. Addresses are
    // compared, not contents, so the image can stay zero-filled.
    for (u8* p : data)
        EXPECT_EQ(p, image.data() + (3 * 64 + 10) * pageBytes);
    // 2112 bytes are 1056 words of 16 bits, spare area included.
    EXPECT_EQ(mgr->NumWordsProgPerPageGet(3, 10), 1056u);
    EXPECT_TRUE(host().Errors().empty());
    mgr->DeleteObj();
}

TEST_F(NoneScheme, BadBlockMarkerOffsetSetting)
{
    // Value 1 depends on the page size: 2048 words give offset 48, 1024 words give the error and
    // offset 0. Value 2 gives 0 without an error on both.
    struct Row {
        bool present;
        u32 value, pageWords, offset;
        bool error;
    } rows[] = {
        {false, 0, 1024, 0, false}, {true, 0, 1024, 0, false}, {true, 2, 1024, 0, false},
        {true, 1, 1024, 0, true},   {true, 1, 2048, 48, false}, {true, 2, 2048, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.value << " page " << r.pageWords);
        host().ClearRecords();
        if (r.present)
            host().SetSetting("Bad Block Marker Offset", r.value);
        else
            host().ClearSetting("Bad Block Marker Offset");
        BadBlockMgr* mgr = Create(4096, r.pageWords);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(markOffset_, r.offset);
        EXPECT_EQ(ErrorTexts(), r.error ? std::vector<std::string>{"553 108 ..\\BBMgr_None Invalid setting for "
                                                                   "\"BB Marker Offset\""}
                                        : std::vector<std::string>{});
        mgr->DeleteObj();
    }
}
