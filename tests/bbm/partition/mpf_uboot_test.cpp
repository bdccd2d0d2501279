// "Multiple Partition Uboot" (0xb8) at the scheme's interface: the run-time
// heap refusing each of the constructor's buffers (the error and its line,
// the table pages served or not, the page check offered or not, nothing
// touched through a missing buffer); the fuzz harness on partition data
// that would reach the table blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MpfUbootTestSupport.h"
#include "QmpTestSupport.h"
#include "bbm/BbmTestSupport.h"
#include "fuzz/GenericMpfHarness.h"
#include "sim/RuntimeHeap.h"

namespace mpf_uboot {

std::string NoMemory(u32 line)
{
    return "553 " + std::to_string(line) + " ..\\BBMgr_MPF_Uboot Not Enough Available memory.";
}

class MpfUbootTest : public bbmtest::HostTest {
protected:
    BadBlockMgr* Create()
    {
        for (const auto& s : qmptest::LayoutSettings({{10, 20, 5}}))
            host().SetSetting(s.first, s.second);
        host().SetSetting("Bad block handling type", 0xb8);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        return BadBlockMgr::Construct(&p, nullptr);
    }
};

// The constructor takes, in this order: the blank page, the four pointers,
// DUT 0 .. 3's table pages, the expected values, the masks, the per-block
// information. One of them refused (or all from one on).
struct HeapRow {
    const char* what;
    u32 from, count;  // the refused allocations: from .. from + count - 1
    std::vector<u32> lines;
    bool tables;     // page 0 of the table blocks served
    bool pageCheck;  // the page check's per-block information handed over
};

TEST_F(MpfUbootTest, RuntimeHeapRefusingTheConstructorsBuffers)
{
    const u32 kAll = 0xFFFFFFFFu;
    const HeapRow rows[] = {
        {"nothing refused", 0, 0, {}, true, true},
        {"the blank page", 1, 1, {75}, false, true},
        {"the four pointers", 2, 1, {75}, false, true},
        {"DUT 0's table page", 3, 1, {75}, false, true},
        {"DUT 3's table page", 6, 1, {75}, false, true},
        {"the expected values", 7, 1, {75}, true, false},
        {"the masks", 8, 1, {75}, true, false},
        {"the per-block information", 9, 1, {92}, true, false},
        {"every buffer", 1, kAll, {75, 92}, false, false},
    };
    // DUT 1's 4093 fails it at power-up; its table is served all the same.
    const std::array<std::vector<u32>, 4> bad = {{{}, {5, 4093}, {}, {4091}}};
    for (const HeapRow& row : rows) {
        SCOPED_TRACE(row.what);
        host().ClearRecords();
        sim::RuntimeHeap::FailFrom(row.from, row.count);
        BadBlockMgr* mgr = Create();
        sim::RuntimeHeap::FailFrom(0);
        ASSERT_NE(mgr, nullptr);
        std::vector<std::string> want;
        for (u32 line : row.lines)
            want.push_back(NoMemory(line));
        EXPECT_EQ(ErrorTexts(), want);

        host().ClearRecords();
        mgr->Initialize();
        EXPECT_FALSE(PowerUp(mgr, bad));
        EXPECT_TRUE(ErrorTexts().empty());
        ASSERT_EQ(host().FailReports().size(), 1u);
        EXPECT_EQ(host().FailReports()[0].dutMask, 0x02);
        // Page 0 of the table blocks: each DUT's table, or no page at all.
        std::vector<u8> image(16, 0);
        ImagePageInfo info{};
        info.beg_data_p = image.data();
        info.end_data_p = image.data() + image.size() - 1;
        for (u32 block : {4094u, 4095u}) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* data[4] = {image.data(), image.data(), image.data(), image.data()};
            mgr->PageDataGet(block, 0, mode, data, info);
            for (u32 d = 0; d < 4; ++d) {
                if (!row.tables) {
                    EXPECT_EQ(data[d], nullptr) << "block " << block << " DUT " << d;
                    continue;
                }
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
                ASSERT_NE(data[d], nullptr) << "block " << block << " DUT " << d;
                EXPECT_EQ(std::vector<u8>(data[d], data[d] + mpfuboot::kPageBytes),
                          mpfuboot::TablePage(bad[d], block == 4095))
                    << "block " << block << " DUT " << d;
                if (d == 1) {
                    // Blocks 5 and 4093: table bytes 1 and 1023, page bytes 1 and 1039.
                    EXPECT_EQ(data[d][1], 0xF3);
                    EXPECT_EQ(data[d][1039], 0xF3);
                }
            }
        }
        // The page check on block 12, every DUT differing at every word:
        // bad on all four, or (without its buffers) no information, which
        // sends the engine back to its own scan or fails the DUTs.
        const u32 words = 1024 + 32;
        std::vector<u16> expected(words, 0xFFFF), mask(words, 0xFFFF), results(words, 0xF);
        EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
        int page = -1;
        mgr->BB_MarkQueryPage(0, 12, page, expected.data(), mask.data());
        EXPECT_EQ(page, 0);
        if (row.pageCheck) {
            EXPECT_EQ(mask[256], 0x00FF);
            EXPECT_EQ(mask[258], 0xFF00);
            EXPECT_EQ(mask[1024], 0x00FF);
        }
        EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 12, results.data()), 0u);
        std::vector<u8> perBlock(4096, 0xEE);
        EXPECT_EQ(mgr->BB_GetBadBlockInfo(perBlock.data()) != 0, row.pageCheck);
        if (row.pageCheck) {
            EXPECT_EQ(perBlock[12], 0x0F);
            EXPECT_EQ(perBlock[11], 0x00);
        } else {
            EXPECT_EQ(perBlock, std::vector<u8>(4096, 0xEE));
        }
        mgr->DeleteObj();
    }
}

// The fuzz harness on 0xb8 with seeded layouts whose one partition ends at
// the device's last block and seeded bad blocks in it. A DUT whose bad
// blocks the partition's count allows, but whose data the skip would carry
// onto block 4094 or 4095 (the table blocks), is failed with the
// partition's line, as one the count does not allow; the others keep their
// blocks; no block is given twice (the harness's check). The seeds reach
// the table blocks in many runs.
TEST_F(MpfUbootTest, FuzzHarnessOnDataReachingTheTableBlocks)
{
    std::mt19937 rng(17);
    auto word = [](std::vector<uint8_t>& b, u32 v) {
        b.push_back(0x80);  // the next four bytes as a word
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8_t>(v >> s));
    };
    u32 reached = 0;
    for (int run = 0; run < 200; ++run) {
        const u32 size = 3 + rng() % 30;
        const u32 start = 4096 - size;
        const u32 length = 1 + rng() % size;
        std::vector<uint8_t> bytes = {3};  // 0xb8
        word(bytes, start);
        bytes.push_back(1);  // End: the device's last block
        word(bytes, length);
        for (u32 n = 1; n < 16; ++n)
            bytes.insert(bytes.end(), {5, 5, 5});  // Start 0xFFFFFFFF: not used
        std::array<std::set<u32>, 4> bad;
        for (u32 k = rng() % 12; k > 0; --k) {
            const u32 d = rng() % 4;
            const u32 b = start + rng() % size;
            bad[d].insert(b);
            bytes.push_back(static_cast<uint8_t>(d << 6 | b >> 8));
            bytes.push_back(static_cast<uint8_t>(b));
        }
        const std::string fault = genericmpf_harness::Run(host(), bytes.data(), bytes.size());
        ASSERT_TRUE(fault.empty()) << "run " << run << ": " << fault;
        const std::vector<std::string>& log = host().EventLog();
        for (u32 d = 0; d < 4; ++d) {
            // The block the last data block below 4094 lands on (4094 and
            // 4095 themselves hold the tables).
            const u32 below = std::min(length, 4094 - start);
            u32 last = start;
            for (u32 good = 0; below > 0; ++last)
                if (bad[d].count(last) == 0 && ++good == below)
                    break;
            const bool counted = bad[d].size() <= size - length;
            const bool onTable = counted && below > 0 && last >= 4094;
            const std::string line = "Not enough blocks in partition 0 on DUT" + std::to_string(4 - d) + " \n";
            EXPECT_EQ(std::count(log.begin(), log.end(), line), !counted || onTable ? 1 : 0)
                << "run " << run << " DUT " << d << " start " << start << " length " << length;
            reached += onTable ? 1 : 0;
        }
    }
    EXPECT_GE(reached, 20u);
}

}  // namespace mpf_uboot
