// "MTK_MTD_MP" (0xd5) at the scheme's interface: the selection it leaves,
// the block outside every partition (line 253 with its debug line), a block
// pushed past the device end (line 268 with its debug line), no partitions.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"

namespace mtk_mtd_mp {

const char kFile[] = "..\\BBMgr_MTK_MTD_MP";
const u32 kUnit = 2048 * 64;

class MtkMtdTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        host().SelectAllBlocks(4096);
    }
    BadBlockMgr* Create(const std::vector<std::pair<u32, u32>>& parts)
    {
        std::map<std::string, u32> settings;
        for (size_t i = 0; i < parts.size(); ++i) {
            settings["Partition " + std::to_string(i) + " Physical Start"] = parts[i].first * kUnit;
            settings["Partition " + std::to_string(i) + " Data Size"] = parts[i].second * kUnit;
        }
        return Initialized(0xd5, settings);
    }
};

TEST_F(MtkMtdTest, SelectionAndBlockOutsideEveryPartition)
{
    BadBlockMgr* mgr = Create({{0, 8}, {16, 3}});
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(Selected(), (std::set<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_NE(bbmtest::DebugText().find("BBMgr_MTK_MTD_MP: ctor\n"), std::string::npos);
    EXPECT_NE(bbmtest::DebugText().find("BBMgr_MTK_MTD_MP::Initialize()\n"), std::string::npos);
    EXPECT_FALSE(PowerUp(mgr, {{{}, {}, {}, {}}}));
    u32 phys[4] = {};
    mgr->BlockNumTranslate(20, phys);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"40 253 " + std::string(kFile) + " <null>"}));
    EXPECT_NE(bbmtest::DebugText().find("blk = #20, doesn't belongs to any partition!\n"), std::string::npos);
    for (u32 d = 0; d < 4; ++d)
        EXPECT_EQ(phys[d], 20u);
    mgr->DeleteObj();
}

// The last partition ends at the device end: one bad block below it on
// DUT 1 pushes its last block to 4096.
TEST_F(MtkMtdTest, BlockPastTheDeviceEnd)
{
    BadBlockMgr* mgr = Create({{0, 2}, {4094, 2}});
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_FALSE(PowerUp(mgr, {{{}, {100}, {}, {}}}));
    u32 phys[4] = {};
    mgr->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 4095u);
    EXPECT_EQ(phys[1], 4096u);
    bool own = false;
    for (const std::string& e : ErrorTexts())
        own = own || e == "40 268 " + std::string(kFile) + " <null>";
    EXPECT_TRUE(own);
    EXPECT_NE(bbmtest::DebugText().find("blk = #3, dut = #1, translated_block_nums#4096 OVER RANGE as >= #4096 blcks\n"),
              std::string::npos)
        << bbmtest::DebugText();
    mgr->DeleteObj();
}

TEST_F(MtkMtdTest, NoPartitionsDeselectsEveryBlock)
{
    BadBlockMgr* mgr = Create({});
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_TRUE(Selected().empty());
    mgr->DeleteObj();
}

}  // namespace mtk_mtd_mp
