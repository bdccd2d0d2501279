// "Skip OstraOne" created as the engine creates it (by setting, through the
// registry) against the simulated host: the list page against a page the
// test writes out with its own bit-serial CRC, its CRC place on three page
// geometries, the early-bad-block rule with its lines, reports and the
// host's answers, the page lookups, the translation, the mark offset over a
// repeated Initialize, refused memory, a list longer than the page and the
// destructor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListPageTestSupport.h"
#include "support/SchemeRig.h"
#include "bbm/ecc/Crc.h"
#include "bbm/skip/BBMgr_Skip_OstraOne.h"

namespace ostraone_test {

using bbmtest::DebugText;
using skiptest::DutBadBlocks;

using listpagetest::kPageBytes;
using listpagetest::Mpeg2BitSerial;

// The list page on this device: the CRC over bytes 0-1023 at 1024-1027.
std::vector<u8> ListPage(const std::vector<u32>& bad)
{
    return listpagetest::OstraListPage(bad, 1024, kPageBytes, 1024);
}

class OstraOne : public ListPageSchemeTest {
protected:
    BadBlockMgr* Make(BadBlockMgr::BB_SCHEME_PARAMS p) { return Create(0x27, p); }
    BadBlockMgr* Make(u32 imageBlocks = 4096) { return Make(bbmtest::DeviceParams(&host(), imageBlocks)); }
    // Constructed and initialised with the host refusing memory from its
    // `refused`-th call on (the pages are asked for first, then the four
    // lists, then the base's lists), and giving it again afterwards.
    BadBlockMgr* MakeRefused(u32 refused)
    {
        host().FailMemAllocFrom(refused);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        host().SetSetting("Bad block handling type", 0x27);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr != nullptr)
            mgr->Initialize();
        host().FailMemAllocFrom(0);
        return mgr;
    }
};

}  // namespace ostraone_test

using namespace ostraone_test;

// The worked example's DUTs on this device: the page starts with the vector, the
// rest of the whole page (2112 bytes) is 0xFF but the CRC over bytes
// 0-1023 at bytes 1024-1027.
TEST_F(OstraOne, ListPagesOnThisDevice)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[1] = {5, 0x123};
    bad[2] = {7, 300, 4095};
    EXPECT_FALSE(PowerUp(mgr, bad));
    host().ClearRecords();
    const Served s = Serve(mgr, 0, 15);
    ASSERT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (u32 d = 0; d < 4; ++d) {
        ASSERT_NE(s.data[d], nullptr);
        EXPECT_EQ(Bytes(s.data[d]), ListPage(bad[d]))
            << "DUT " << d;
    }
    const std::vector<u8> vector = {0xCE, 0xFA, 0xAD, 0xBA, 0x02, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
                                    0x00, 0x23, 0x01, 0x00, 0x00, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF};
    EXPECT_EQ(std::vector<u8>(s.data[1], s.data[1] + vector.size()), vector);
    const std::vector<u8> empty = {0xCE, 0xFA, 0xAD, 0xBA, 0x00, 0x00, 0x00, 0x00, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF};
    EXPECT_EQ(std::vector<u8>(s.data[0], s.data[0] + empty.size()), empty);
    // The stored value: CRC-32/MPEG-2 of the first m_page_size - 4 bytes.
    const u32 stored = s.data[1][1024] | (s.data[1][1025] << 8) | (s.data[1][1026] << 16) |
                       (static_cast<u32>(s.data[1][1027]) << 24);
    EXPECT_EQ(stored, Mpeg2BitSerial(s.data[1], 1020));
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// The CRC's place by page size: 2048 in spare bytes 1-4 (spare byte 0
// stays 0xFF), 512 in spare bytes 0-3 (spare byte 5 stays 0xFF), this
// device's 1024 at byte 1024.
TEST_F(OstraOne, CrcPlaceFollowsThePageSize)
{
    const struct {
        u32 bits, main, spare, crcAt, stays;
    } rows[] = {{8, 2048, 64, 2049, 2048}, {8, 512, 16, 512, 517}, {16, 1024, 32, 1024, 1028}, {16, 2048, 64, 2049, 2048}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.bits) + "-bit bus, " + std::to_string(r.main) + " words");
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.dev_word_bits = static_cast<u8>(r.bits);
        p.page_size = r.main;
        p.spare_sz = r.spare;
        BadBlockMgr* mgr = Make(p);
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        bad[0] = {9, 10, 11};
        PowerUp(mgr, bad);
        const size_t pageBytes = (r.bits / 8) * (r.main + r.spare);
        const Served s = Serve(mgr, 0, 15, pageBytes);
        ASSERT_NE(s.data[0], nullptr);
        const std::vector<u8> is(s.data[0], s.data[0] + pageBytes);
        EXPECT_EQ(is, listpagetest::OstraListPage(bad[0], r.main, pageBytes, r.crcAt));
        EXPECT_EQ(is[r.stays], 0xFF);
        EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
        mgr->DeleteObj();
        host().ClearRecords();
    }
}

// The engine takes the mark offset after construction and at Initialize:
// it stays 0 whatever the page size, so factory marks at spare word 0 are
// still found after a second Initialize.
TEST_F(OstraOne, MarkOffsetStaysZeroOverARepeatedInitialize)
{
    for (u32 main : {1024u, 2048u}) {
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.page_size = main;
        BadBlockMgr* mgr = Make(p);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(markOffset_, 0u);
        mgr->Initialize();
        EXPECT_EQ(mgr->GetBadBlockMarkOffset(), 0u);
        mgr->DeleteObj();
    }
}

// The early-bad-block rule on DUT 1 (socket 3): the third and fourth bad
// block below 4 each post a line naming the DUT index and fail the DUT.
TEST_F(OstraOne, EarlyBadBlocks)
{
    const struct {
        std::vector<u32> bad;
        std::vector<std::string> lines;  // after the bad-block lines
    } rows[] = {
        {{1, 2, 3}, {"Too many early bad blocks on Skt1"}},
        {{0, 1, 2, 3}, {"Block 0 is bad on Skt3", "Too many early bad blocks on Skt1", "Too many early bad blocks on Skt1"}},
        {{1, 2}, {}},
        {{2, 3, 4, 5}, {}},
        {{1, 3, 5, 6, 7, 2}, {"Too many early bad blocks on Skt1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.bad));
        BadBlockMgr* mgr = Make();
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        bad[1] = r.bad;
        bad[3] = {2, 3};
        host().ClearRecords();
        EXPECT_FALSE(PowerUp(mgr, bad));
        std::vector<std::string> log = host().EventLog();
        // The four bad-block lines come first.
        ASSERT_GE(log.size(), 4u);
        log.erase(log.begin(), log.begin() + 4);
        EXPECT_EQ(log, r.lines);
        ASSERT_EQ(host().FailReports().size(), r.lines.size());
        for (const sim::FailReport& f : host().FailReports()) {
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, 0x2);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1);
        }
        mgr->DeleteObj();
    }
}

// The host's "stop" to an early-bad-block report ends the power-up, as a
// stop to the base's reports does.
TEST_F(OstraOne, StopAnswerToTheEarlyRuleEndsThePowerUp)
{
    const struct {
        std::vector<bool> answers;
        bool stop;
    } rows[] = {{{true, true}, false}, {{true, false}, true}, {{false, true}, true}};
    for (const auto& r : rows) {
        BadBlockMgr* mgr = Make();
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        bad[0] = {1, 2, 3};
        bad[2] = {0, 1, 2};
        host().ClearRecords();
        // The base reports DUT 2's block 0 first, then the rule DUT 0 and 2.
        for (bool a : r.answers)
            host().QueueFailAnswer(a);
        EXPECT_EQ(PowerUp(mgr, bad), r.stop);
        EXPECT_EQ(host().FailReports().size(), 3u);
        mgr->DeleteObj();
    }
}

// Block 0 page 15 is the list page, built afresh from the last power-up's
// list; every other page is the image's.
TEST_F(OstraOne, PageLookups)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    DutBadBlocks bad;
    bad[2] = {0, 8};
    PowerUp(mgr, bad);
    host().ClearRecords();
    for (const auto& bp : {std::pair<u32, u32>{0, 14}, {0, 16}, {0, 0}, {1, 15}, {4015, 15}}) {
        const Served s = Serve(mgr, bp.first, bp.second);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_SHARED);
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(s.data[d], WindowPage(bp.second));
    }
    Served s = Serve(mgr, 0, 15);
    EXPECT_EQ(Bytes(s.data[2]), ListPage(bad[2]));
    // The next power-up's list.
    bad[2] = {12};
    PowerUp(mgr, bad);
    s = Serve(mgr, 0, 15);
    EXPECT_EQ(Bytes(s.data[2]), ListPage(bad[2]));
    EXPECT_TRUE(ErrorTexts().empty());
    mgr->DeleteObj();
}

// The linear skip from block 0 with the scheme's own range error; the
// framework's translation with a start block.
TEST_F(OstraOne, TranslationAndCounts)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->NumBlocksProgGet(), 4016u);
    EXPECT_EQ(mgr->NumBlocksReadGet(), 4016u);
    DutBadBlocks bad;
    bad[1] = {0};
    bad[2] = {3, 4, 9};
    for (u32 b = 4015; b < 4096; ++b)
        bad[3].push_back(b);
    // 81 listed (without the check that cuts them to 80): logical 4015 lies
    // past the device on DUT 3.
    ReportAll(mgr, bad);
    host().ClearRecords();
    for (u32 l = 0; l < 4015; ++l) {
        u32 phys[4] = {};
        mgr->BlockNumTranslate(l, phys);
        for (u32 d = 0; d < 4; ++d)
            ASSERT_EQ(phys[d], rig::KthGood(bad[d], l)) << l << " " << d;
    }
    EXPECT_TRUE(ErrorTexts().empty());
    u32 phys[4] = {};
    mgr->BlockNumTranslate(4015, phys);
    EXPECT_EQ(phys[3], 4096u);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 342 ..\\BBMgr_Skip_OstraOne <null>"});
    host().ClearRecords();
    mgr->BlockNumTranslate(4015, phys, 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 1164 ..\\BadBlockMgr <null>"});
    mgr->DeleteObj();

    Make(100)->DeleteObj();
    BadBlockMgr* small = Make(100);
    EXPECT_EQ(small->NumBlocksProgGet(), 100u);
    small->DeleteObj();
}

// Refused memory: the scheme's error, and block 0 page 15 is served on no
// DUT; nothing is left with the host afterwards. The pages are taken first,
// then the four lists.
TEST_F(OstraOne, RefusedMemoryIsReportedAndNothingIsServed)
{
    const struct {
        u32 refused;
        std::vector<std::string> errors;
    } rows[] = {
        {4, {"553 121 ..\\BBMgr_Skip_OstraOne Not enough memory for the bad block list pages"}},
        {8, {"553 126 ..\\BBMgr_Skip_OstraOne Not enough memory for the bad block lists"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.refused);
        host().ClearRecords();
        BadBlockMgr* mgr = MakeRefused(r.refused);
        ASSERT_NE(mgr, nullptr);
        std::vector<std::string> errors = ErrorTexts();
        // The base's own lists were refused too.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], r.errors[0]);
        host().ClearRecords();
        mgr->Initialize();
        EXPECT_TRUE(ErrorTexts().empty()) << ErrorTexts()[0];
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// The pages and the lists refused: the list page is not served.
TEST_F(OstraOne, WithoutItsBuffersNoListPageIsServed)
{
    for (u32 refused : {1u, 5u, 8u}) {
        host().ClearRecords();
        BadBlockMgr* mgr = MakeRefused(refused);
        ASSERT_NE(mgr, nullptr);
        const Served s = Serve(mgr, 0, 15);
        EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_PER_DUT) << refused;
        for (u32 d = 0; d < 4; ++d)
            EXPECT_EQ(s.data[d], nullptr) << refused;
        mgr->DeleteObj();
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}

// A list the first 1024 bytes cannot hold (253 entries with the header,
// count and trailer): with a maximum of 300 the DUT fails with a line
// naming its socket, and its page lists what fits, without touching the
// CRC's place.
TEST_F(OstraOne, ListLongerThanThePageFailsTheDut)
{
    for (bool goOn : {true, false}) {
        host().ClearRecords();
        host().SetFailAnswer(goOn);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        p.blk_bad_max = 300;
        BadBlockMgr* mgr = Make(p);
        ASSERT_NE(mgr, nullptr);
        DutBadBlocks bad;
        for (u32 b = 10; b < 10 + 254; ++b)
            bad[2].push_back(b);
        host().ClearRecords();
        EXPECT_EQ(PowerUp(mgr, bad), !goOn);
        ASSERT_FALSE(host().EventLog().empty());
        EXPECT_EQ(host().EventLog().back(), "Too many bad blocks for the list page on Skt2: 254 listed, room for 253");
        ASSERT_EQ(host().FailReports().size(), 1u);
        EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
        const Served s = Serve(mgr, 0, 15);
        std::vector<u32> fits = bad[2];
        fits.resize(253);
        EXPECT_EQ(Bytes(s.data[2]), ListPage(fits));
        mgr->DeleteObj();
    }
}

TEST_F(OstraOne, CreatedByIdAndDestroyed)
{
    BadBlockMgr* mgr = Make();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(host().EventLog()[0], "Bad blocking scheme = Skip OstraOne");
    EXPECT_NE(dynamic_cast<BBMgr_Skip_OstraOne*>(mgr), nullptr);
    EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(mgr), nullptr);
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x27, &fn));
    void* file = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_Skip_OstraOne");
    EXPECT_EQ(&BBMgr_Skip_OstraOne::crctab[0], &ecc::crctab[0]);
    sim::Ose::ClearDebug();
    mgr->DeleteObj();
    EXPECT_EQ(DebugText(), "BBMgr_Skip_OstraOne: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}
