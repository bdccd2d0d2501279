// The generic multiple-partition schemes at the scheme's interface: their
// mark patterns per bus width and page size, the host's memory running out,
// and the fuzz harness as a seeded random test.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/BbmTestSupport.h"
#include "fuzz/GenericMpfHarness.h"

namespace generic_mpf {

using qmptest::kNone;

class GenericMpfTest : public bbmtest::HostTest {
protected:
    BadBlockMgr* Create(u32 id, u32 wordBits = 16, u32 mainWords = 1024, u32 spareWords = 32)
    {
        for (const auto& s : qmptest::LayoutSettings({{10, 20, 5}}))
            host().SetSetting(s.first, s.second);
        host().SetSetting("Bad block handling type", id);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.dev_word_bits = static_cast<u8>(wordBits);
        p.page_size = mainWords;
        p.spare_sz = spareWords;
        return BadBlockMgr::Construct(&p, nullptr);
    }
};

// The patterns as the test writes them out: 0x74/0x72 nine entries, 0x81
// sixty-four, per bus width; whether the scheme offers its pattern per page
// size.
TEST_F(GenericMpfTest, PatternsPerBusWidthAndPageSize)
{
    std::vector<u16> nfc8(64, 0);
    nfc8[0] = 3;
    nfc8[53] = 3;
    nfc8[54] = 15;
    std::vector<u16> nfc16(64, 0);
    const u16 head16[] = {1, 0, 0, 0, 0, 1, 15};
    std::copy(head16, head16 + 7, nfc16.begin());
    struct Row {
        u32 id, wordBits, mainWords, spareWords;
        std::vector<u16> pattern;  // the entries compared
        int offered;
    };
    const std::vector<Row> rows = {
        {0x74, 16, 1024, 32, {1, 0, 0, 0, 0, 1, 15}, 0},
        {0x74, 8, 2048, 64, {3, 0, 0, 0, 0, 3, 15}, 0},
        {0x74, 16, 512, 16, {1, 0, 0, 0, 0, 1, 15}, 1},
        {0x74, 8, 512, 16, {3, 0, 0, 0, 0, 3, 15}, 1},
        {0x74, 16, 513, 16, {1, 0, 0, 0, 0, 1, 15}, 0},
        {0x72, 16, 256, 8, {1, 0, 0, 0, 0, 1, 15}, 1},
        {0x72, 16, 1024, 32, {1, 0, 0, 0, 0, 1, 15}, 0},
        {0x81, 16, 1024, 32, nfc16, 1},
        {0x81, 8, 2048, 64, nfc8, 1},
        {0x81, 8, 512, 16, nfc8, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " bus " + std::to_string(row.wordBits) + " main " +
                     std::to_string(row.mainWords));
        host().ClearRecords();
        BadBlockMgr* mgr = Create(row.id, row.wordBits, row.mainWords, row.spareWords);
        ASSERT_NE(mgr, nullptr);
        mgr->Initialize();
        EXPECT_TRUE(ErrorTexts().empty());
        EXPECT_EQ(mgr->HasSpecialBBmark(), row.offered);
        const u16* pattern = mgr->GetSpecialBBmark();
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(std::vector<u16>(pattern, pattern + row.pattern.size()), row.pattern);
        EXPECT_EQ(mgr->FillBadBlocksWithZeros(), row.id == 0x81 ? 1 : 0);
        mgr->DeleteObj();
    }
}

TEST_F(GenericMpfTest, BusNeitherEightNorSixteenBits)
{
    BadBlockMgr* mgr = Create(0x81, 32);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 114 ..\\BBMgr_NFC_ECC_Multiple_Partition device data "
                                                     "width specified niether 16 nor 8!?"});
    host().ClearRecords();
    mgr->Initialize();
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 249 ..\\BBMgr_GenericMPF device data width specified niether 16 nor 8!?"});
    const u16* pattern = mgr->GetSpecialBBmark();
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern[63], 15) << "the list still ends inside the pattern";
    mgr->DeleteObj();
}

// No memory for the maps and the pattern: one error each, every translation
// without a block, and nothing read or written through a null map.
TEST_F(GenericMpfTest, NoMemoryForMapsOrPattern)
{
    for (u32 from : {6u, 8u, 10u}) {  // lists take five, maps four, pattern one
        SCOPED_TRACE(from);
        host().ClearRecords();
        BadBlockMgr* mgr = Create(0x74);
        ASSERT_NE(mgr, nullptr);
        host().FailMemAllocFrom(from);
        mgr->Initialize();
        const u32 mapsMissing = from <= 9 ? 10 - from : 0;
        std::vector<std::string> want(mapsMissing, "553 185 ..\\BBMgr_GenericMPF Not Enough Available Memory.");
        want.push_back("553 250 ..\\BBMgr_GenericMPF Not Enough Available Memory.");
        EXPECT_EQ(ErrorTexts(), want);
        EXPECT_EQ(mgr->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(mgr->HasSpecialBBmark(), 0);
        mgr->NewDevicesNotify();
        mgr->ReportBadBlock(0x1, 11);
        EXPECT_FALSE(mgr->BadBlocksReadNotify());
        for (u32 l : {0u, 10u, 14u, 4095u}) {
            u32 phys[4];
            mgr->BlockNumTranslate(l, phys);
            for (u32 d = 0; d < 4; ++d) {
                if (d >= 4 - mapsMissing || l < 10 || l > 20) {
                    EXPECT_EQ(phys[d], kNone) << "DUT " << d << " block " << l;
                }
            }
        }
        host().FailMemAllocFrom(0);
        mgr->DeleteObj();
    }
}

// The fuzz harness on seeded random inputs, with extreme values mixed in.
TEST_F(GenericMpfTest, FuzzHarnessOnSeededInputs)
{
    std::mt19937 rng(16);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> bytes(1 + 48 * 5 + 2 * (rng() % 120));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        // Many small values, so that partitions are often used and valid.
        for (size_t i = 1; i < 1 + 48 * 5; i += 5)
            if (rng() % 2 == 0)
                bytes[i] = static_cast<uint8_t>(rng() % 7 == 0 ? rng() % 6 : 6 + rng() % 100);
        const std::string fault = genericmpf_harness::Run(host(), bytes.data(), bytes.size());
        ASSERT_TRUE(fault.empty()) << "run " << run << ": " << fault;
    }
}

}  // namespace generic_mpf
