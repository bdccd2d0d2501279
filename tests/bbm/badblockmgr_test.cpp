// The scheme base class: its set-up, the bad-block lists and the power-up
// checks, the log lines, the image-window page lookup and the conversion
// services, driven through the simulated host.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BbmTestSupport.h"
#include "include/ByteOrder.h"
#include "bbm/BBSchemeFrame.h"

namespace {

using bbmtest::DebugText;

// The smallest concrete scheme: skip translation from block 0 and settable
// block counts; the base class's members made visible to the tests.
class Probe : public BadBlockMgr {
public:
    // The base constructor takes devAvail near its end, after the four start and end values, while
    // Probe takes it before them. The five size values are passed by the user data test alone; the
    // other tests leave them 0.
    explicit Probe(FlashProgAPI* api, u32 pageWords = 1024, u8 bits = 16, u32 devAvail = 0, u32 availStart = 0,
                   u32 dataStart = 0, u32 availEnd = 0, u32 dataEnd = 0)
        : BadBlockMgr(4096, 4096, 64, 80, pageWords, 32, api, bits, availStart, dataStart, availEnd, dataEnd,
                      devAvail, 0)
    {
    }
    u32 NumBlocksProgGet() override { return progBlocks; }
    u32 NumBlocksReadGet() override { return readBlocks; }

    // The 4096 blocks of the device less the 80 that may be bad. The page lookup test changes both
    // counts from row to row.
    u32 progBlocks = 4016;
    u32 readBlocks = 4016;
    using BadBlockMgr::m_bad_blk_cnt;
    using BadBlockMgr::m_bad_blk_found;
    using BadBlockMgr::m_blk_bad_max;
    using BadBlockMgr::m_initialized;
    using BadBlockMgr::m_page_sz_bytes;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override { BlockNumTranslate_Skip(logical, phys, 0); }
};

// Copies the table, so the result stays valid when a later report or NewDevicesNotify changes the
// list. The pointer is not used when the count is 0.
std::vector<u32> Listed(Probe& m, u32 dut)
{
    u32* nums = nullptr;
    const u32 n = m.GetBadBlockTable(dut, &nums);
    return n == 0 ? std::vector<u32>{} : std::vector<u32>(nums, nums + n);
}

}  // namespace

// The tests make their schemes as local objects, so the destructors have run before TearDown
// compares the pool count.
class BadBlockMgrTest : public bbmtest::HostTest {};

TEST_F(BadBlockMgrTest, SocketNumbering)
{
    // Sockets count against the DUTs, so the number becomes 5 - n. Applying it twice gives the
    // first number back.
    const u32 expected[][2] = {{1, 4}, {2, 3}, {3, 2}, {4, 1}};
    for (const auto& e : expected)
        EXPECT_EQ(BadBlockMgr::SocketNumChange(e[0]), e[1]);
}

TEST_F(BadBlockMgrTest, InitializeReadsTheRequiredGoodAreaAndTurnsOnTheSpareArea)
{
    Probe m(&host());
    EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), 1024u);
    EXPECT_EQ(m.NumWordsReadPerPageGet(0, 0), 1024u);
    m.Initialize();
    // The 32 spare words are added to the 1024 data words only now. Before Initialize the same
    // calls gave 1024.
    EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), 1056u);
    EXPECT_EQ(m.NumWordsReadPerPageGet(3, 9), 1056u);
    EXPECT_EQ(m.m_initialized, 1);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, &m);
    EXPECT_EQ(DebugText(), "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
    EXPECT_TRUE(host().Errors().empty());
    EXPECT_TRUE(host().EventLog().empty());
    EXPECT_EQ(host().LiveAllocations(), 5u);  // four lists and the scratch array
}

TEST_F(BadBlockMgrTest, RequiredGoodAreaMustLieInTheDevice)
{
    // The end of the area may touch the end of the device: 4000 + 96 = 4096 passes and 4000 + 97 =
    // 4097 does not. An empty area may even start at 4096. In the last row the 32-bit sum is 1,
    // which a plain comparison of the sum would accept.
    struct Row {
        u32 start, size;
        bool error;
    } rows[] = {
        {0, 4096, false}, {4000, 96, false}, {4000, 97, true}, {4096, 0, false},
        {4097, 0, true},  {0xFFFFFFFFu, 2, true},  // start + size wraps in 32 bits
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.start << "+" << r.size);
        // The host collects errors over all rows, so each row starts with empty records.
        host().ClearRecords();
        host().SetSetting("Required good block area: Start block", r.start);
        host().SetSetting("Required good block area: Number of blocks", r.size);
        Probe m(&host());
        m.Initialize();
        EXPECT_EQ(ErrorTexts(), r.error ? std::vector<std::string>{"553 545 ..\\BadBlockMgr NeededGoodBlock area "
                                                                   "exceeds device size."}
                                        : std::vector<std::string>{});
        EXPECT_EQ(m.m_initialized, 1);  // goes on
    }
}

TEST_F(BadBlockMgrTest, SpareAreaSettingIsLogged)
{
    // Indexed by the setting's value; the last entry serves the largest 32-bit value, which stands
    // for numbers far out of range. The texts are compared letter by letter with the log, so they
    // can change only together with the scheme's.
    const char* words[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31",
                           "unkonw option", "unkonw option"};
    for (u32 v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        host().ClearRecords();
        sim::Ose::ClearDebug();
        host().SetSetting("Spare area", v == 7 ? 0xFFFFFFFFu : v);
        Probe m(&host());
        m.Initialize();
        EXPECT_EQ(host().EventLog(), std::vector<std::string>{std::string("Spare Area settings = ") + words[v]});
        EXPECT_EQ(DebugText(),
                  "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\nBadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
        // The setting alters the log line alone: even 0, logged as unused, leaves 1056 words per
        // page.
        EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), 1056u);
    }
}

TEST_F(BadBlockMgrTest, ListsAreRefusedBeforeInitialize)
{
    Probe m(&host());
    // The return value is 0 for accepted reports too, so the refusal shows in the raised error and
    // in the count that stays 0.
    EXPECT_EQ(m.ReportBadBlock(0xF, 7), 0);
    m.NewDevicesNotify();
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"32 1243 ..\\BadBlockMgr not intialized",
                                                      "32 684 ..\\BadBlockMgr not intialized"}));
    EXPECT_EQ(m.m_bad_blk_found[0], 0u);
}

// A second Initialize keeps the lists and their contents.
TEST_F(BadBlockMgrTest, RepeatedInitializeKeepsTheLists)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    // Mask 0x2 is DUT 1 and mask 0x3 is DUTs 0 and 1, so block 40 ends up in both lists and block
    // 17 in one.
    m.ReportBadBlock(0x2, 17);
    m.ReportBadBlock(0x3, 40);
    // Taken before the second Initialize: an equal count afterwards proves that no list was even
    // asked for, not just that the number of live ones is the same.
    const u32 calls = host().MemAllocCalls();
    m.Initialize();
    EXPECT_EQ(host().MemAllocCalls(), calls);
    EXPECT_EQ(host().LiveAllocations(), 5u);
    EXPECT_EQ(Listed(m, 0), std::vector<u32>{40});
    EXPECT_EQ(Listed(m, 1), (std::vector<u32>{17, 40}));
}

// A scheme that raises its maximum before a later Initialize gets lists of
// the new size (with what they held); a lower maximum keeps the lists it
// has. Every report, check and copy stays within the lists (the sanitizer
// build sees any access beyond them).
TEST_F(BadBlockMgrTest, RepeatedInitializeWithAnotherMaximumResizesTheLists)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    m.ReportBadBlock(0x2, 17);
    m.ReportBadBlock(0x2, 40);

    // The next Initialize must make lists of 201 entries, one more than the maximum.
    m.m_blk_bad_max = 200;
    m.Initialize();
    EXPECT_TRUE(host().Errors().empty());
    // Still five, so the small lists were given back once their contents had moved to the new
    // ones.
    EXPECT_EQ(host().LiveAllocations(), 5u);
    EXPECT_EQ(Listed(m, 1), (std::vector<u32>{17, 40}));
    m.NewDevicesNotify();
    std::vector<u32> many;
    // 250 reports against 201 entries: blocks 1000 to 1200 are listed, and the rest are counted
    // without being stored.
    for (u32 b = 1000; b < 1250; ++b) {
        m.ReportBadBlock(0x1, b);
        if (many.size() < 201)
            many.push_back(b);
    }
    EXPECT_EQ(Listed(m, 0), many);
    EXPECT_EQ(m.m_bad_blk_found[0], 250u);
    m.PostBadBlockInfo();
    EXPECT_TRUE(m.BadBlocksReadNotify() == false);  // the host goes on
    // The number logged is one above the 201 listed, not the 250 found.
    EXPECT_EQ(host().EventLog().back(), "To many bad blocks on Skt4, need:202 blocks");
    u32 phys[4];
    m.BlockNumTranslate_Skip(1000, phys, 0);
    // Blocks 1000 to 1199 are still listed, so logical block 1000 moves on by 200. With the 201st
    // entry still in use the result would be 1201. DUT 1 was emptied by NewDevicesNotify and
    // translates to the same number.
    EXPECT_EQ(phys[0], 1200u);  // past the 200 blocks the check leaves listed
    EXPECT_EQ(phys[1], 1000u);

    // A lower maximum: no new lists; the lists are used up to 41 entries.
    m.m_blk_bad_max = 40;
    const u32 calls = host().MemAllocCalls();
    m.Initialize();
    EXPECT_EQ(host().MemAllocCalls(), calls);
    m.NewDevicesNotify();
    // 60 reports for DUT 3 against a maximum of 40: entries 0 to 40 take blocks 300 to 340,
    // although the memory has room for more.
    for (u32 b = 300; b < 360; ++b)
        m.ReportBadBlock(0x8, b);
    EXPECT_EQ(Listed(m, 3).size(), 41u);
    EXPECT_EQ(Listed(m, 3).back(), 340u);
    EXPECT_EQ(m.m_bad_blk_found[3], 60u);
    EXPECT_TRUE(host().Errors().empty());

    // Lists of a grown maximum that cannot be had: the old ones stay, and the
    // scheme refuses reports until an Initialize can make them.
    m.m_blk_bad_max = 500;
    host().FailMemAllocFrom(3);
    m.Initialize();
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 0 ..\\BadBlockMgr Unable to allocate the bad block lists"});
    // The scheme was initialised before, so a failed resize takes that state back. It must not
    // accept reports for 500 blocks while it has the old, shorter lists.
    EXPECT_EQ(m.m_initialized, 0);
    // The old lists are still held, and nothing made for the failed attempt is left over.
    EXPECT_EQ(host().LiveAllocations(), 5u);
    m.ReportBadBlock(0x1, 5);
    EXPECT_EQ(host().Errors().back().line, 1243);
    // Lets the allocations succeed again, so the next Initialize completes the resize.
    host().FailMemAllocFrom(0);
    m.Initialize();
    EXPECT_EQ(m.m_initialized, 1);
    EXPECT_EQ(host().LiveAllocations(), 5u);
}

// Without memory for its lists the scheme stays uninitialised and refuses
// the reports; a later Initialize with memory completes it.
TEST_F(BadBlockMgrTest, MissingListMemoryIsReportedAndLaterMade)
{
    Probe m(&host());
    host().FailMemAllocFrom(3);
    m.Initialize();
    EXPECT_EQ(ErrorTexts(),
              std::vector<std::string>{"553 0 ..\\BadBlockMgr Unable to allocate the bad block lists"});
    EXPECT_EQ(m.m_initialized, 0);
    m.ReportBadBlock(0x1, 5);
    EXPECT_EQ(host().Errors().back().line, 1243);
    host().FailMemAllocFrom(0);
    // Removes the errors of the failed attempt, so that the check after Initialize judges the
    // second attempt alone.
    host().ClearRecords();
    m.Initialize();
    EXPECT_TRUE(host().Errors().empty());
    EXPECT_EQ(m.m_initialized, 1);
    EXPECT_EQ(host().LiveAllocations(), 5u);
    m.NewDevicesNotify();
    m.ReportBadBlock(0x1, 5);
    EXPECT_EQ(Listed(m, 0), std::vector<u32>{5});
}

TEST_F(BadBlockMgrTest, ReportsFillTheListsUpToTheirSize)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    std::vector<u32> expected;
    // Blocks 100 to 182. The list takes 81, one above the maximum of 80, so a DUT with too many
    // bad blocks can be told from one that has just reached the limit.
    for (u32 b = 100; b < 183; ++b) {  // 83 bad blocks on DUT 1
        EXPECT_EQ(m.ReportBadBlock(0x2, b), 0);
        if (expected.size() < 81)
            expected.push_back(b);
    }
    m.ReportBadBlock(0x1 | 0x10, 9);  // bits above DUT 3 mean nothing
    EXPECT_EQ(Listed(m, 1), expected);
    EXPECT_EQ(m.m_bad_blk_cnt[1], 81u);
    // The found count goes on past the end of the list, so the true number is known though two
    // blocks are not stored.
    EXPECT_EQ(m.m_bad_blk_found[1], 83u);
    EXPECT_EQ(Listed(m, 0), std::vector<u32>{9});
    EXPECT_TRUE(Listed(m, 2).empty());

    // New devices start with empty lists and zero counts, without another Initialize.
    m.NewDevicesNotify();
    for (u32 d = 0; d < 4; ++d) {
        EXPECT_TRUE(Listed(m, d).empty());
        EXPECT_EQ(m.m_bad_blk_found[d], 0u);
    }
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(BadBlockMgrTest, GetBadBlockTableChecksItsArguments)
{
    Probe m(&host());
    m.Initialize();
    EXPECT_EQ(m.GetBadBlockTable(0, nullptr), 0u);
    u32* nums = nullptr;
    // DUT 4 is the first number out of range. The caller's pointer is left as it was, so it is
    // still null below.
    EXPECT_EQ(m.GetBadBlockTable(4, &nums), 0u);
    EXPECT_EQ(nums, nullptr);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"32 1304 ..\\BadBlockMgr assert failed: pBBTable != NULL",
                                                      "32 1305 ..\\BadBlockMgr assert failed: nDUT < MAX_SOCKET_NUM"}));
}

// The base power-up checks, one row per situation: the bad blocks reported
// per DUT, the required-good area, the host's answers; out come the
// event-log lines, the socket-fail reports and the result.
TEST_F(BadBlockMgrTest, PowerUpChecks)
{
    struct Row {
        const char* what;
        std::vector<std::vector<u32>> bad;  // per DUT
        // The area covers goodStart up to goodStart + goodSize - 1; with a size of 0 no block is
        // required to be good.
        u32 goodStart, goodSize;
        // Used up in the order in which the checks fail. A failure without a queued answer goes
        // on.
        std::vector<bool> answers;  // go on = true
        std::vector<std::string> log;
        std::vector<u8> failMasks;
        // True means stop.
        bool result;
    };
    std::vector<u32> many;
    for (u32 b = 200; b < 282; ++b)  // 82 bad blocks
        many.push_back(b);
    // An area of 10+5 is blocks 10 to 14, so both ends fail while 9 and 15 pass. DUT d is logged
    // as socket 4 - d, so DUT 1 appears as Skt3. A bad block 0 inside the area gives the block 0
    // line alone. After a stop answer the remaining DUTs are still checked, as two log lines in
    // the row "stop then go on" show, and one stop is enough for a true result.
    const Row rows[] = {
        {"no bad blocks", {{}, {}, {}, {}}, 0, 0, {}, {}, {}, false},
        {"within the limit", {{5, 9}, {1}, {4095}, {}}, 0, 0, {}, {}, {}, false},
        {"too many on DUT 1 only", {{3}, many, {}, {}}, 0, 0, {},
         {"To many bad blocks on Skt3, need:82 blocks"}, {0x02}, false},
        {"block 0 on DUT 2", {{}, {}, {0, 7}, {}}, 0, 0, {}, {"Block 0 is bad on Skt2"}, {0x04}, false},
        {"area 10+5: 14 fails", {{14}, {}, {}, {}}, 10, 5, {},
         {"Bad block in Required good block area on Skt4"}, {0x01}, false},
        {"area 10+5: 10 fails", {{}, {}, {}, {3, 10}}, 10, 5, {},
         {"Bad block in Required good block area on Skt1"}, {0x08}, false},
        {"area 10+5: 9 and 15 pass", {{9, 15}, {9}, {15}, {}}, 10, 5, {}, {}, {}, false},
        {"empty area", {{10}, {}, {}, {}}, 10, 0, {}, {}, {}, false},
        {"block 0 inside the area", {{0, 2}, {}, {}, {}}, 0, 4, {}, {"Block 0 is bad on Skt4"}, {0x01}, false},
        {"stop answer", {{}, {}, {}, {0}}, 0, 0, {false}, {"Block 0 is bad on Skt1"}, {0x08}, true},
        {"stop then go on", {{0}, {}, {0}, {}}, 0, 0, {false, true},
         {"Block 0 is bad on Skt4", "Block 0 is bad on Skt2"}, {0x01, 0x04}, true},
        {"go on then stop", {{0}, many, {}, {}}, 0, 0, {true, false},
         {"Block 0 is bad on Skt4", "To many bad blocks on Skt3, need:82 blocks"}, {0x01, 0x02}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host().ClearRecords();
        host().SetSetting("Required good block area: Start block", r.goodStart);
        host().SetSetting("Required good block area: Number of blocks", r.goodSize);
        for (bool a : r.answers)
            host().QueueFailAnswer(a);
        Probe m(&host());
        m.Initialize();
        m.NewDevicesNotify();
        // A set merges the lists of the four DUTs, so a block that is bad on several is reported
        // once, with one combined mask.
        std::set<u32> blocks;
        for (const auto& list : r.bad)
            blocks.insert(list.begin(), list.end());
        for (u32 b : blocks) {  // ascending, with the DUT mask of each block
            u16 mask = 0;
            for (u32 d = 0; d < 4; ++d)
                for (u32 x : r.bad[d])
                    if (x == b)
                        mask = static_cast<u16>(mask | (1u << d));
            m.ReportBadBlock(mask, b);
        }
        // Drops what the set-up logged. The answers queued above have to survive this, or the rows
        // with a stop answer would return false.
        host().ClearRecords();
        EXPECT_EQ(m.BadBlocksReadNotify(), r.result);
        EXPECT_EQ(host().EventLog(), r.log);
        // Must end the test on a mismatch, since the loop below indexes the reports by the
        // expected count.
        ASSERT_EQ(host().FailReports().size(), r.failMasks.size());
        for (size_t i = 0; i < r.failMasks.size(); ++i) {
            const sim::FailReport& f = host().FailReports()[i];
            // Each failure is reported to the host as a read failure at address 0 with data 1; the
            // DUT mask is what tells the reports apart.
            EXPECT_EQ(f.op, AlgorithmTypes::READ);
            EXPECT_EQ(f.dutMask, r.failMasks[i]);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
        }
        EXPECT_TRUE(host().Errors().empty());
        // A DUT over the limit keeps at most the limit.
        for (u32 d = 0; d < 4; ++d)
            EXPECT_LE(m.m_bad_blk_cnt[d], 80u);
    }
}

// The per-socket bad-block lines.
TEST_F(BadBlockMgrTest, PostBadBlockInfoLines)
{
    SetActiveDuts(0xB);  // DUT 2 (socket 2) disabled
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    m.ReportBadBlock(0x1, 12);
    // Mask 0x5 is DUTs 0 and 2. DUT 2 is switched off, so its line says disabled in place of a
    // count, yet still lists block 907.
    m.ReportBadBlock(0x5, 907);
    host().ClearRecords();
    m.PostBadBlockInfo();
    // The longest list has 2 entries: 76 characters, each text one line.
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"Skt4 bad blocks= < 2> 12, 907,", "Skt3 bad blocks= < 0>",
                                                           "Skt2 bad blocks= <disabled>  907,",
                                                           "Skt1 bad blocks= < 0>"}));
    EXPECT_TRUE(host().Errors().empty());
}

// A long list is cut after commas into lines of at most 85 characters.
TEST_F(BadBlockMgrTest, PostBadBlockInfoSplitsLongListsAtCommas)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    // The head is 43 characters long. It gives the number found, 83, and says that only 81 are
    // listed.
    std::string full = "Skt3 bad blocks= <83> found(only 81 listed)";
    for (u32 i = 0; i < 83; ++i) {
        // From 1000 to 4034: always four digits and below 4096, so each entry takes exactly 6
        // characters with its space and comma.
        const u32 b = 1000 + 37 * i;
        m.ReportBadBlock(0x2, b);
        if (i < 81)
            full += " " + std::to_string(b) + ",";
    }
    host().ClearRecords();
    m.PostBadBlockInfo();
    const std::vector<std::string>& log = host().EventLog();
    // Expected pieces: greedy, each the longest prefix ending in a comma
    // within 85 characters.
    std::vector<std::string> pieces;
    for (size_t pos = 0; pos < full.size();) {
        size_t len = full.size() - pos;
        // Position pos + 84 is the last that still fits in a line of 85. The comma found there
        // stays with its line, hence the + 1.
        if (len > 85)
            len = full.rfind(',', pos + 84) - pos + 1;
        pieces.push_back(full.substr(pos, len));
        pos += len;
    }
    // 43 + 486 = 529 characters. The first line takes the head and 7 entries, 43 + 42 = 85. The
    // other 74 entries go 14 to a line, 84 characters each, which makes five full lines and one
    // with 4 entries: seven in all.
    ASSERT_EQ(full.size(), 43u + 81 * 6);
    ASSERT_EQ(pieces.size(), 7u);
    std::vector<std::string> expected = {"Skt4 bad blocks= < 0>"};
    expected.insert(expected.end(), pieces.begin(), pieces.end());
    expected.push_back("Skt2 bad blocks= < 0>");
    expected.push_back("Skt1 bad blocks= < 0>");
    EXPECT_EQ(log, expected);
    for (size_t i = 1; i <= pieces.size(); ++i) {
        EXPECT_LE(log[i].size(), 85u);
        EXPECT_EQ(log[i].back(), ',');
    }
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(BadBlockMgrTest, MgrLogMsgCuts)
{
    Probe m(&host());
    // 200 characters: "b00000, b00001, ..." pieces of 8 characters.
    std::string listText;
    // 25 pieces of 8 characters give exactly 200, with a comma at position 6 of each piece: 6, 14,
    // 22 and so on.
    for (int i = 0; listText.size() < 200; ++i) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "b%05d, ", i);
        listText += piece;
    }
    listText.resize(200);
    const std::string noComma(200, 'x');
    // The first cut falls after the comma at 78, which makes 79 characters. The second line starts
    // at 79 and may reach 163; its last comma is at 158, so it has 80. The remaining 41 fit in one
    // line. Text without commas is cut at 85, 85 and 30. With a buffer length of 90 the rest is 11
    // characters, put out whole although a comma lies inside it.
    struct Row {
        std::string text;
        int bufLen;
        std::vector<std::string> lines;
    } rows[] = {
        {"", 10, {""}},
        {"short, text,", 100, {"short, text,"}},
        {std::string(85, 'y'), 100, {std::string(85, 'y')}},
        // 200 characters: last comma within 85 at position 78, then 158.
        {listText, 300, {listText.substr(0, 79), listText.substr(79, 80), listText.substr(159)}},
        {noComma, 300, {noComma.substr(0, 85), noComma.substr(85, 85), noComma.substr(170)}},
        // Counted only up to the buffer length.
        {listText, 90, {listText.substr(0, 79), listText.substr(79, 11)}},
        {listText, 0, {listText.substr(0, 85)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.size());
        host().ClearRecords();
        m.MgrLogMsg(r.text.c_str(), r.bufLen);
        // An empty text still gives one empty line, and a buffer length of 0 gives a single line
        // cut at 85 with no regard to commas.
        EXPECT_EQ(host().EventLog(), r.lines);
        for (const std::string& l : host().EventLog())
            EXPECT_LE(l.size(), 85u);
    }
}

// The image-window page lookup. The window holds image bytes from
// data_offset on; a page is served only when it lies wholly inside.
TEST_F(BadBlockMgrTest, PageDataGetServesPagesInsideTheWindowOnly)
{
    Probe m(&host());
    m.Initialize();
    const u32 pageBytes = 2112;
    ASSERT_EQ(m.m_page_sz_bytes, pageBytes);
    // Room for four blocks of 64 pages: 4 * 64 * 2112 = 540672 bytes.
    std::vector<u8> window(4 * 64 * pageBytes);
    // Image offset of page 63 in block 4095: 262143 * 2112 = 553646016.
    const u64 lastPage = (4095ull * 64 + 63) * pageBytes;

    const u64 all = window.size();
    struct Row {
        const char* what;
        u32 prog, read;  // the scheme's block counts
        u32 block, page;
        u64 windowOffset;  // image offset of the window's first byte
        u64 windowBytes;
        // 993 is raised for a block or page number out of range, 1003 for a valid page that is not
        // wholly inside the window.
        int error;   // 0, 993 or 1003
        u64 expect;  // offset of the page in the window
    };
    // A block is accepted below the larger of the two counts: 4020 passes with 4016 and 4096
    // either way round, while 4000 fails when both are 4000. With the window starting at block 1,
    // page 5 of block 2 lies 69 pages in, at byte 145728. The window at 4 GB has a low offset word
    // of 0, so a lookup that ignored the high word would wrongly serve page 0.
    const Row rows[] = {
        {"first page", 4016, 4096, 0, 0, 0, all, 0, 0},
        {"page 5 of block 2", 4016, 4096, 2, 5, 0, all, 0, (2 * 64 + 5) * pageBytes},
        {"window from block 1", 4016, 4096, 2, 5, 64 * pageBytes, all, 0, (64 + 5) * pageBytes},
        {"last page, window ends with it", 4016, 4096, 4095, 63, lastPage - pageBytes, 2 * pageBytes, 0, pageBytes},
        {"last page, window one byte short", 4016, 4096, 4095, 63, lastPage - pageBytes, 2 * pageBytes - 1, 1003, 0},
        {"page before the window", 4016, 4096, 0, 3, 64 * pageBytes, all, 1003, 0},
        {"window past 4 GB, page at its low word", 4016, 4096, 0, 0, 1ull << 32, all, 1003, 0},
        {"page 64", 4016, 4096, 0, 64, 0, all, 993, 0},
        {"block past the image", 4016, 4096, 4096, 0, 0, all, 993, 0},
        {"block past the program count only", 4016, 4096, 4020, 0, 4020ull * 64 * pageBytes, all, 0, 0},
        {"block past the read count only", 4096, 4016, 4020, 0, 4020ull * 64 * pageBytes, all, 0, 0},
        {"block at both counts", 4000, 4000, 4000, 0, 4000ull * 64 * pageBytes, all, 993, 0},
        {"last block below both counts", 4000, 4000, 3999, 63, (3999ull * 64 + 63) * pageBytes, all, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host().ClearRecords();
        m.progBlocks = r.prog;
        m.readBlocks = r.read;
        ImagePageInfo info{};
        info.beg_data_p = window.data();
        // The end pointer is the last valid byte, not the one behind it. The row that is one byte
        // short depends on this.
        info.end_data_p = window.data() + (r.windowBytes - 1);
        info.data_offset = static_cast<u32>(r.windowOffset);
        info.data_offset_hi = static_cast<u32>(r.windowOffset >> 32);
        info.kind = IMAGE_KIND_MEMORY;
        // Starts with the other mode, and the pointers start non-null, so a lookup that leaves
        // either unset is caught. The mode becomes shared even when the lookup fails.
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        u8* data[4] = {window.data(), window.data(), window.data(), window.data()};
        m.PageDataGet(r.block, r.page, mode, data, info);
        u8* read = window.data();
        m.PageDataGetRead(r.block, r.page, read, info);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
        if (r.error == 0) {
            EXPECT_TRUE(host().Errors().empty());
            // One image serves all DUTs, so the four pointers are equal.
            for (u8* p : data)
                EXPECT_EQ(p, window.data() + r.expect);
            EXPECT_EQ(read, window.data() + r.expect);
        } else {
            for (u8* p : data)
                EXPECT_EQ(p, nullptr);
            EXPECT_EQ(read, nullptr);
            const std::string e = "40 " + std::to_string(r.error) + " ..\\BadBlockMgr <null>";
            // The same error twice: once from PageDataGet and once from PageDataGetRead.
            EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{e, e}));
        }
    }
}

// Skip translation from a start block, against a reference that walks the
// device: the (logical - start)-th good block at or above start.
TEST_F(BadBlockMgrTest, SkipTranslationFromAStartBlock)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    // The fixed seed makes each run use the same blocks, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<std::set<u32>> bad(4);
    bad[0] = {3, 4, 9};
    // DUTs 1 to 3 get 60 different bad blocks each, below the maximum of 80, so no list overflows
    // and the reference knows the same blocks as the scheme.
    for (u32 d = 1; d < 4; ++d)
        while (bad[d].size() < 60)
            bad[d].insert(rng() % 600);
    std::set<u32> all;
    for (const auto& s : bad)
        all.insert(s.begin(), s.end());
    // The set yields the blocks in ascending order, as they are reported at power-up.
    for (u32 b : all) {
        u16 mask = 0;
        for (u32 d = 0; d < 4; ++d)
            if (bad[d].count(b))
                mask = static_cast<u16>(mask | (1u << d));
        m.ReportBadBlock(mask, b);
    }
    // Counts good blocks one by one instead of using the lists. With 3, 4 and 9 bad, logical 7
    // from 0 passes 0, 1, 2, 5, 6, 7 and 8 and returns 10.
    auto reference = [&](u32 d, u32 logical, u32 start) {
        u32 p = start;
        for (u32 left = logical - start;; ++p) {
            if (bad[d].count(p))
                continue;
            if (left-- == 0)
                return p;
        }
    };
    // The worked example on DUT 0.
    u32 phys[4];
    // Each row is logical block, start block and expected physical block. From start 4, logical 4
    // is the first good block there, 5. Logical 9 is the sixth of 5, 6, 7, 8, 10 and 11. Bad block
    // 3 lies below that start and does not count.
    const u32 example[][3] = {{0, 0, 0}, {2, 0, 2}, {3, 0, 5}, {4, 0, 6}, {7, 0, 10}, {4, 4, 5}, {9, 4, 11}};
    for (const auto& e : example) {
        m.BlockNumTranslate_Skip(e[0], phys, e[1]);
        EXPECT_EQ(phys[0], e[2]) << e[0] << " from " << e[1];
    }
    for (int i = 0; i < 2000; ++i) {
        // The logical block is at most 499 + 699 = 1198, and 60 bad blocks move it to 1258 at the
        // most. The end of the device at 4096 is never reached, so no error may be raised.
        const u32 start = rng() % 500;
        const u32 logical = start + rng() % 700;
        m.BlockNumTranslate_Skip(logical, phys, start);
        for (u32 d = 0; d < 4; ++d)
            ASSERT_EQ(phys[d], reference(d, logical, start)) << "DUT " << d << " " << logical << " from " << start;
        // The front of the scheme's own translation reaches the same.
        m.BlockNumTranslate(logical, phys, start);
        ASSERT_EQ(phys[1], reference(1, logical, start));
    }
    // The form without a start block goes through Probe's own TranslateBlock, which skips from
    // block 0.
    m.BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], 10u);
    EXPECT_TRUE(host().Errors().empty());
}

// Past the device end only an active DUT raises; the value stays.
TEST_F(BadBlockMgrTest, SkipTranslationPastTheDeviceEnd)
{
    Probe m(&host());
    m.Initialize();
    m.NewDevicesNotify();
    m.ReportBadBlock(0x4, 4090);
    m.ReportBadBlock(0x6, 4093);
    SetActiveDuts(0x9);  // DUTs 1 and 2 inactive
    u32 phys[4];
    // DUT 1 has one bad block below the target and gives 4095, the last block. DUT 2 has two and
    // gives 4096, one past the end. DUT 2 is inactive here, so no error is raised for it.
    m.BlockNumTranslate_Skip(4094, phys, 0);
    EXPECT_EQ(phys[0], 4094u);
    EXPECT_EQ(phys[1], 4095u);
    EXPECT_EQ(phys[2], 4096u);
    EXPECT_EQ(phys[3], 4094u);
    EXPECT_TRUE(host().Errors().empty());
    // The same translation with DUT 2 active now raises the error, and the result is still 4096
    // rather than a clamped value.
    SetActiveDuts(0x4);
    m.BlockNumTranslate_Skip(4094, phys, 0);
    EXPECT_EQ(phys[2], 4096u);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"40 1164 ..\\BadBlockMgr <null>"});
}

TEST_F(BadBlockMgrTest, SwapEndian)
{
    Probe m(&host());
    // Count is in bytes and width in bits. Width 16 swaps inside pairs, 32 reverses groups of
    // four, 8 copies, and 0 stands for the bus width of 16. A count that does not fit the width,
    // such as 3 with 16 or 6 with 32, raises an error and writes nothing.
    struct Row {
        std::vector<u8> in;
        u32 count;
        u8 width;
        std::vector<u8> out;
        int error;
        const char* msg;
    } rows[] = {
        {{0x12, 0x34, 0x56, 0x78}, 4, 16, {0x34, 0x12, 0x78, 0x56}, 0, nullptr},
        {{0x12, 0x34, 0x56, 0x78}, 4, 32, {0x78, 0x56, 0x34, 0x12}, 0, nullptr},
        {{0x12, 0x34, 0x56, 0x78}, 4, 8, {0x12, 0x34, 0x56, 0x78}, 0, nullptr},
        {{0x12, 0x34, 0x56, 0x78}, 4, 0, {0x34, 0x12, 0x78, 0x56}, 0, nullptr},  // bus width
        {{0x12, 0x34, 0x56}, 3, 16, {0x00, 0x00, 0x00}, 1076, "wrong parameters A\n"},
        {{1, 2, 3, 4, 5, 6}, 6, 32, {0, 0, 0, 0, 0, 0}, 1089, "wrong parameters A\n"},
        {{1, 2, 3, 4}, 4, 24, {0, 0, 0, 0}, 1104, "wrong parameters 2\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "width " << int(r.width) << " count " << r.count);
        host().ClearRecords();
        std::vector<u8> out(r.in.size(), 0);
        // A copy, because the row is const and the second call below converts this buffer in
        // place.
        std::vector<u8> in = r.in;
        m.BBMgr_SwapEndian(in.data(), r.count, out.data(), r.width);
        EXPECT_EQ(out, r.out);
        // With a separate destination the source must not change.
        EXPECT_EQ(in, r.in);
        if (r.error == 0) {
            EXPECT_TRUE(host().Errors().empty());
            // A null destination means that the source is overwritten with the result.
            m.BBMgr_SwapEndian(in.data(), r.count, nullptr, r.width);  // in place
            EXPECT_EQ(in, r.out);
        } else {
            EXPECT_EQ(ErrorTexts(),
                      std::vector<std::string>{"553 " + std::to_string(r.error) + " ..\\BadBlockMgr " + r.msg});
        }
    }
    host().ClearRecords();
    m.BBMgr_SwapEndian(nullptr, 4, nullptr, 16);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 1055 ..\\BadBlockMgr wrong parameters 1\n"});

    // Count 0: a whole page with its spare area.
    host().ClearRecords();
    // Two bytes more than the 2112 of a page with its spare area. The expected data leaves them
    // unswapped, so a conversion that runs too far is seen.
    std::vector<u8> page(2112 + 2);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<u8>(i * 7);
    std::vector<u8> expected = page;
    for (size_t i = 0; i < 2112; i += 2)
        std::swap(expected[i], expected[i + 1]);
    m.BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
    EXPECT_EQ(page, expected);
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(BadBlockMgrTest, FlexMemcpy)
{
    Probe m(&host());
    // The source is what the engine hands a scheme: a page of u16 bus words.
    // On the target its bytes are 0x00 0x41 0x00 0x42 ...
    const u16 words[4] = {0x0041, 0x0042, 0x1122, 0x3344};
    const u8* src = reinterpret_cast<const u8*>(words);
    u8 dst[8] = {};
    // The count is in units of the given width. Width 8 takes the low byte of each bus word, so
    // two units give 0x41 and 0x42 and touch nothing behind them.
    m.BBTable_Flexmemcpy(dst, src, 2, 8);
    EXPECT_EQ(dst[0], 0x41);
    EXPECT_EQ(dst[1], 0x42);
    EXPECT_EQ(dst[2], 0x00);
    std::memset(dst, 0, sizeof dst);
    // Three words of 16 bits are written high byte first, 6 bytes in all, whatever the byte order
    // of the machine running the test. The last two bytes stay 0.
    m.BBTable_Flexmemcpy(dst, src, 3, 16);
    EXPECT_EQ(std::vector<u8>(dst, dst + 8), (std::vector<u8>{0x00, 0x41, 0x00, 0x42, 0x11, 0x22, 0, 0}));
    EXPECT_TRUE(host().Errors().empty());
    // A width of 32 is not supported here and raises an error.
    m.BBTable_Flexmemcpy(dst, src, 2, 32);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"553 1217 ..\\BadBlockMgr BBTable_Flexmemcpy Error\n"});

    // Width and count 0: the bus width (16) and a whole page of words, in
    // bus order.
    host().ClearRecords();
    std::vector<u16> page(1056);
    // The low byte counts up with i and the high byte runs along from 0x3C: 0x3C00, 0x3D01,
    // 0x3E02. Exchanged bytes or a shift by one word would therefore show.
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<u16>(i * 0x0101 + 0x3C00);
    // 0xEE behind the 2112 bytes of the page marks where writing has to stop.
    std::vector<u8> out(2112 + 4, 0xEE);
    m.BBTable_Flexmemcpy(out.data(), reinterpret_cast<const u8*>(page.data()), 0, 0);
    for (size_t i = 0; i < page.size(); ++i)
        ASSERT_EQ(BusWordGet(out.data() + 2 * i), page[i]) << i;
    EXPECT_EQ(out[2112], 0xEE);
    // An 8-bit device: the low bytes of a page of words.
    Probe narrow(&host(), 1024, 8);
    // The width of 0 now means 8, so each of the 1056 words yields one byte and 1056 bytes are
    // written.
    narrow.BBTable_Flexmemcpy(out.data(), reinterpret_cast<const u8*>(page.data()), 0, 0);
    for (size_t i = 0; i < 1056; ++i)
        ASSERT_EQ(out[i], static_cast<u8>(page[i])) << i;
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(BadBlockMgrTest, MandatorySettings)
{
    Probe m(&host());
    host().SetSetting("Zone size", 77);
    u32 v = 0;
    // The line and file given here belong to the caller and appear in the error if the setting is
    // missing.
    EXPECT_TRUE(m.SFValueGetPrivate("Zone size", &v, 321, "..\\BBMgr_Caller"));
    EXPECT_EQ(v, 77u);
    EXPECT_TRUE(host().Errors().empty());
    v = 5;
    // A missing setting returns false and leaves the value alone, so a caller's default of 5
    // stays.
    EXPECT_FALSE(m.SFValueGetPrivate("Zone count", &v, 322, "..\\BBMgr_Caller"));
    EXPECT_EQ(v, 5u);
    // The name holds format characters and must come out unchanged in the message; used as a
    // format string, it would read arguments that do not exist.
    EXPECT_FALSE(m.SFValueGetPrivate("Zone %s%n", &v, 323, "..\\BBMgr_Caller"));
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"553 322 ..\\BBMgr_Caller Missing parameter: Zone count",
                                                      "553 323 ..\\BBMgr_Caller Missing parameter: Zone %s%n"}));
}

TEST_F(BadBlockMgrTest, UserDataSizeCheck)
{
    struct Row {
        const char* what;
        // With devAvail 0 the image is compared with max alone. Otherwise the whole image is
        // compared with devAvail, and then the part for the die, dataEnd - dataStart, with
        // availEnd - availStart and with max.
        u32 imageBytes, max, devAvail, availStart, dataStart, availEnd, dataEnd;
        std::string error;
    } rows[] = {
        {"fits", 1000, 1000, 0, 0, 0, 0, 0, ""},
        {"too large", 1001, 1000, 0, 0, 0, 0, 0,
         "41 617 ..\\BadBlockMgr User data image size exceeds maximum available size (1001 bytes provided, 1000 "
         "bytes max)"},
        {"whole device", 5001, 9000, 5000, 0, 0, 4000, 3000,
         "41 627 ..\\BadBlockMgr Whole user data image size exceeds whole maximum available size on the devic "
         "(5001 bytes provided, 5000 bytes max)"},
        {"die data", 5000, 9000, 5000, 100, 200, 1100, 1201,
         "41 637 ..\\BadBlockMgr User data image size for the Die exceeds maximum available size on the Die (1001 "
         "bytes provided, 1000 bytes max)"},
        {"die against the scheme", 5000, 999, 5000, 100, 200, 1100, 1200,
         "41 647 ..\\BadBlockMgr User data image size exceeds maximum available size on the Die for the "
         "requirement of the BadBlockScheme (1000 bytes provided, 999 bytes max)"},
        {"die fits", 5000, 1000, 5000, 100, 200, 1100, 1200, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        host().ClearRecords();
        // The size alone matters, so the image is all zeros.
        host().SetImage(std::vector<u8>(r.imageBytes));
        Probe m(&host(), 1024, 16, r.devAvail, r.availStart, r.dataStart, r.availEnd, r.dataEnd);
        m.UserDataSizeCheck(r.max);
        EXPECT_EQ(ErrorTexts(), r.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.error});
    }
}

// Overloads of the translation cannot be hidden by a scheme: a subclass of a
// subclass that overrides only the three-argument form is reached through
// both fronts on its own type.
namespace {
class SkipLike : public Probe {
public:
    using Probe::Probe;

protected:
    // Goes through the three-argument front rather than straight to the skip translation, so an
    // override of TranslateBlockFrom further down is used for this form too.
    void TranslateBlock(u32 logical, u32 phys[4]) override { BlockNumTranslate(logical, phys, 0); }
};
class ShiftedSkip : public SkipLike {
public:
    using SkipLike::SkipLike;

protected:
    // The added 100 marks results that came through this override; no skip translation with empty
    // lists would give them.
    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override
    {
        for (int d = 0; d < 4; ++d)
            phys[d] = logical + start + 100;
    }
};
}  // namespace

TEST_F(BadBlockMgrTest, TranslationOverloadsReachTheOverrides)
{
    ShiftedSkip s(&host());
    u32 phys[4] = {};
    // 5 + 0 + 100 = 105: the start of 0 comes from SkipLike. With start 7 the next call gives 112.
    s.BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[3], 105u);
    s.BlockNumTranslate(5, phys, 7);
    EXPECT_EQ(phys[0], 112u);
    // The same result is needed through the base type, which is how other code holds a scheme.
    BadBlockMgr& base = s;
    base.BlockNumTranslate(6, phys);
    EXPECT_EQ(phys[1], 106u);
}

namespace {
class PooledProbe : public BadBlockMgr {
public:
    // Takes the common constructor parameters as they are, so that BBSchemeNew can build it from
    // the parameter block.
    PooledProbe(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    u32 NumBlocksProgGet() override { return 0; }
    u32 NumBlocksReadGet() override { return 0; }

protected:
    // Nothing is translated in the pool test, so this stays empty.
    void TranslateBlock(u32, u32*) override {}
};
}  // namespace

// Schemes live in the pool after the elements already taken; DeleteObj
// runs the destructors and gives back the element and the lists.
TEST_F(BadBlockMgrTest, PoolPlacementAndDeleteObj)
{
    // Two elements are taken first, so the scheme has to become the third and lie behind both of
    // them.
    void* engine = LM_Phapi::AlignedBufGet(3000);
    void* bus = LM_Phapi::AlignedBufGet(500);
    BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
    BadBlockMgr* s = BBSchemeNew<PooledProbe>(&p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(AlignedBufCount(), 3);
    EXPECT_GE(reinterpret_cast<u8*>(s), static_cast<u8*>(bus) + 500);
    // The 500 bytes before it give no natural alignment for an object, so the pool has to provide
    // it.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % alignof(PooledProbe), 0u);
    s->Initialize();
    EXPECT_EQ(host().LiveAllocations(), 5u);
    // Clears the lines of Initialize, so that the text below is the destructor's alone.
    sim::Ose::ClearDebug();
    // The object is gone after this call; s is used below only as an address to compare.
    s->DeleteObj();
    EXPECT_EQ(AlignedBufCount(), 2);
    EXPECT_EQ(host().LiveAllocations(), 0u);
    EXPECT_EQ(DebugText(), "BadBlockMgr: dtor\n");
    // The scheme also takes itself out of the global pointer that Initialize had set, so nothing
    // is left pointing into the freed element.
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
    // The next element starts where the scheme's did.
    void* again = LM_Phapi::AlignedBufGet(8);
    EXPECT_EQ(again, static_cast<void*>(s));
    // Given back in the reverse order of taking, which brings the count back to what TearDown
    // expects.
    LM_Phapi::AlignedBufFree(again);
    LM_Phapi::AlignedBufFree(bus);
    LM_Phapi::AlignedBufFree(engine);
}
