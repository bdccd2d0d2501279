// "Ostra MultiPartition" (0x5d) at the scheme's interface: the program
// count, the reserve blocks at the highest block good on all DUTs, the skip
// per partition on the whole device, the range and too-many-bad errors, the
// host's selection, the debug lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"

namespace ostra_mp {

const char kFile[] = "..\\BBMgr_Ostra_MultiPartition";

class OstraTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        host().SelectAllBlocks(4096);
    }
    BadBlockMgr* Create(u32 b, u32 t, u32 tp, u32 op, u32 imageBlocks = 4096)
    {
        return Initialized(0x5d,
                           {{"VMP: BootCode Parition MaxBB", b},
                            {"VMP: Tokens Parition MaxBB", t},
                            {"VMP: Tokens Parition Physical Block starts", tp},
                            {"VMP: OS Image Parition Physical Block starts", op}},
                           imageBlocks);
    }
};

// TP 20, B 4, OP 40, T 4 on 4096 blocks with at most 80 bad: 16-19 and
// 36-39 deselected, min(image, 4096 - 80 + 8) blocks programmed.
TEST_F(OstraTest, SelectionCountAndDebugLines)
{
    for (u32 image : {4096u, 4024u, 100u}) {
        sim::Ose::ClearDebug();
        host().SelectAllBlocks(4096);
        BadBlockMgr* mgr = Create(4, 4, 20, 40, image);
        ASSERT_NE(mgr, nullptr);
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(mgr->NumBlocksProgGet(), image < 4024 ? image : 4024u);
        EXPECT_EQ(mgr->NumBlocksReadGet(), mgr->NumBlocksProgGet());
        EXPECT_EQ(Selected(4096, false), (std::set<u32>{16, 17, 18, 19, 36, 37, 38, 39}));
        for (const char* line : {"BBMgr_OstraMP: contruct\n", "BBMgr_OstraMP::Initialize ()\n",
                                 "BCPMAXBB=#4, TPMAXBB=#4,TPBS=#20,OPBS=#40\n"})
            EXPECT_NE(bbmtest::DebugText().find(line), std::string::npos) << bbmtest::DebugText();
        mgr->DeleteObj();
    }
}

// Blocks worked out by hand, per DUT.
TEST_F(OstraTest, TranslationPerPartition)
{
    BadBlockMgr* mgr = Create(4, 4, 20, 40);
    ASSERT_NE(mgr, nullptr);
    EXPECT_FALSE(PowerUp(mgr, {{{3}, {20}, {100, 3000, 4095}, {}}}));
    struct Case {
        u32 logical;
        u32 phys[4];
    };
    const Case cases[] = {
        {3, {4, 3, 3, 3}},
        {15, {16, 15, 15, 15}},
        {20, {20, 21, 20, 20}},
        {4000, {4000, 4000, 4002, 4000}},
        {17, {4094, 4094, 4094, 4094}},  // reserve: 4095 is bad on DUT 2
        {38, {4094, 4094, 4094, 4094}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        u32 phys[4] = {};
        mgr->BlockNumTranslate(c.logical, phys);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(phys[d], c.phys[d]) << "DUT " << d;
    }
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// OS blocks pushed past the device end: range error 40 line 282 per DUT
// whose block lies there (DUT 3's 4095 is bad too, so its 4095 is past the
// end); a reserve whose highest all-good block, 4023, lies below the program
// count 4024: 553 line 236.
TEST_F(OstraTest, RangeAndTooManyBadErrors)
{
    BadBlockMgr* mgr = Create(4, 4, 20, 40);
    ASSERT_NE(mgr, nullptr);
    std::vector<u32> top;
    for (u32 b = 4024; b < 4096; ++b)
        top.push_back(b);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {4000}, {}, top}}));
    u32 phys[4] = {};
    mgr->BlockNumTranslate(4095, phys);
    EXPECT_EQ(phys[1], 4096u);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"40 282 " + std::string(kFile) + " <null>",
                                                      "40 282 " + std::string(kFile) + " <null>"}));
    host().ClearRecords();
    mgr->BlockNumTranslate(17, phys);
    EXPECT_EQ(phys[0], 4023u);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"553 236 " + std::string(kFile) +
                                                      " Too many BadBlocks ERROR: Please use another chip to load!"}));
    mgr->DeleteObj();
}

}  // namespace ostra_mp
