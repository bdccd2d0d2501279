// Power-up and power-down on the simulated programmer: the factory bad
// blocks of each socket found and reported to the scheme, the scheme's
// verdicts per socket, the ID checks with a wrong ID on one socket, the
// re-scan at power-down, and the order of supplies and pins.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/NandDevice.h"
#include "support/EngineFixture.h"

namespace stdnand_power {

using testsupport::EngineTest;
using A = StdNandTestAccess;
using Report = std::pair<u16, u32>;  // DUT mask, block

// A one-to-one scheme that records what the engine tells it; the base class
// keeps its lists and judges them.
class RecordingScheme : public BadBlockMgr {
public:
    explicit RecordingScheme(FlashProgAPI* api) : BadBlockMgr(4096, 4096, 64, 80, 1024, 32, api, 16, 0, 0, 0, 0, 0, 0)
    {
    }
    // The override shows that the base destructor is virtual, so deleting through either type also
    // ends up at the operator delete below.
    ~RecordingScheme() override {}
    // Kept on the heap, out of the engine's pool.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    // Pairs with the operator new above. A class with its own allocation must release the same
    // way, or heap memory would go back through whatever the base class uses.
    static void operator delete(void* p) { ::operator delete(p); }
    // Must agree with the 4096 blocks handed to the constructor and with the loop bound in
    // ExpectedReports.
    u32 NumBlocksProgGet() override { return 4096; }
    u32 NumBlocksReadGet() override { return 4096; }
    void NewDevicesNotify() override
    {
        calls.push_back("NewDevicesNotify");
        // Starts a new list for the new devices, so after two power-ups `reports` holds those of
        // the last scan. `calls` keeps growing, which lets a test check the order over a whole
        // run.
        reports.clear();
        BadBlockMgr::NewDevicesNotify();
    }
    int ReportBadBlock(u16 mask, u32 block) override
    {
        // A run of reports leaves one entry in `calls`, so the expected call order does not depend
        // on how many blocks are bad. The first test makes 83 reports, yet its list names
        // ReportBadBlock once.
        if (calls.empty() || calls.back() != "ReportBadBlock")
            calls.push_back("ReportBadBlock");
        reports.push_back({mask, block});
        BadBlockMgr::ReportBadBlock(mask, block);
        // The base class still gets the block for its own lists and verdicts, but its answer is
        // dropped in favour of the one the test chose.
        return reportAnswer;
    }
    int ReportBackBadBlock(u8*) override
    {
        calls.push_back("ReportBackBadBlock");
        return 0;
    }
    void PostBadBlockInfo() override
    {
        calls.push_back("PostBadBlockInfo");
        BadBlockMgr::PostBadBlockInfo();
    }
    bool BadBlocksReadNotify() override
    {
        calls.push_back("BadBlocksReadNotify");
        return BadBlockMgr::BadBlocksReadNotify();
    }
    int GetBlocksToMarkBad(int* counts, u32** lists, u8*, int* pages) override
    {
        calls.push_back("GetBlocksToMarkBad");
        for (int d = 0; d < 4; ++d) {
            // The pointers lead straight into the vectors of `toMark`, which stay the owners. A
            // test must not change those vectors between this call and the cleanup call. An empty
            // list is handed out as a null pointer with count 0.
            counts[d] = static_cast<int>(toMark[d].size());
            lists[d] = toMark[d].empty() ? nullptr : toMark[d].data();
        }
        *pages = 1;
        return markAnswer;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override
    {
        // Nothing is freed here because the lists belong to `toMark`; clearing the caller's counts
        // and pointers is enough.
        calls.push_back("CleanUpGetBlocksToMarkBad");
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
    }
    // This answer and the pointer from GetSpecialBBmark both hang on whether `pattern` is empty,
    // so the engine never hears of a pattern and then gets null. Tests fill `pattern` between
    // Build and PowerUp.
    int HasSpecialBBmark() override { return pattern.empty() ? 0 : 1; }
    u16* GetSpecialBBmark() override { return pattern.empty() ? nullptr : pattern.data(); }

    std::vector<std::string> calls;
    // One entry per reported block, in the order of arrival; the tests compare order as well as
    // content.
    std::vector<Report> reports;
    std::vector<u32> toMark[4];
    std::vector<u16> pattern;
    // Returned by GetBlocksToMarkBad. The test that fills `toMark` sets it to 1 before power-up.
    int markAnswer = 2;
    int reportAnswer = 0;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        // Logical and physical numbers are the same on all four DUTs, so a block number in a
        // report can be compared directly with the one a test planted.
        for (int d = 0; d < 4; ++d)
            phys[d] = logical;
    }
};

// SetUp prepares the device records but builds no engine. A test first changes `parms_`, `nand_`,
// host settings or simulated devices, then calls Build, then PowerUp, where the scan runs. What it
// wants to change on the scheme has to wait until Build has made it.
class Power : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        parms_ = testsupport::H8KES0UU0MERParms();
        nand_ = testsupport::H8KES0UU0MERNand();
        // With this set, a socket that fails while the host goes on leaves the active mask, e.g.
        // 0x0F becomes 0x0B when DUT 2 fails. The mask checks in the tests below rest on it.
        host().SetDropFailedSockets(true);
    }

    // The engine of a device record made for the test, with the recording
    // scheme in place of the one Initialize built.
    void Build()
    {
        n_ = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, nullptr, nullptr, 0, 0, 0, 0, 0, false);
        ASSERT_NE(n_, nullptr);
        n_->ProgApiPtrSet(&host());
        // Runs with the host interface already set on the line before, and builds the scheme that
        // is swapped out further down.
        n_->Initialize();
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        scheme_ = new RecordingScheme(&host());
        scheme_->Initialize();
        // The engine's own scheme is kept aside, not deleted, so that TearDown can give it back
        // before the engine is destroyed.
        built_ = A::m_bb_mgr_p(*n_);
        A::m_bb_mgr_p(*n_) = scheme_;
        // Drops what creation and initialization logged, so that a test sees the events of its own
        // calls.
        host().ClearRecords();
        sim::Ose::ClearDebug();
    }

    void TearDown() override
    {
        if (n_ != nullptr) {
            // The order matters: the engine gets its own scheme back before it is destroyed,
            // because the recording scheme belongs to the fixture and is deleted separately
            // afterwards. Left in place, it could be released twice.
            A::m_bb_mgr_p(*n_) = built_;
            QVAlgorithm::AlgorithmDestruct(n_);
        }
        if (scheme_ != nullptr)
            delete scheme_;
        EngineTest::TearDown();
    }

    StdNand& n() { return *n_; }
    RecordingScheme& scheme() { return *scheme_; }

    // Splits the fail reports by operation and keeps their order. The scheme's verdicts on bad
    // blocks arrive as READ and wrong IDs as IDCHECK, so a test can count one kind without the
    // other.
    std::vector<sim::FailReport> Reports(AlgorithmTypes::DEV_OP_E op)
    {
        std::vector<sim::FailReport> out;
        for (const sim::FailReport& r : host().FailReports())
            if (r.op == op)
                out.push_back(r);
        return out;
    }

    // The event-log line that starts with `head` and the lines continuing
    // it (a list split at its commas goes on with " <block>,"), joined.
    std::string Joined(const std::string& head)
    {
        // Takes the first line that begins with `head` and appends lines until one is empty or
        // does not start with a space. Without a match the result is an empty string, which then
        // fails the comparison with ListText.
        const auto& log = host().EventLog();
        std::string out;
        bool in = false;
        for (const std::string& l : log) {
            if (!in) {
                if (l.compare(0, head.size(), head) == 0) {
                    in = true;
                    out = l;
                }
                continue;
            }
            if (l.empty() || l[0] != ' ')
                break;
            out += l;
        }
        return out;
    }

    size_t LogCount(const std::string& line)
    {
        size_t k = 0;
        // Compares whole lines, not prefixes, so a trailing newline or a different block number
        // makes a line not count.
        for (const std::string& l : host().EventLog())
            k += l == line;
        return k;
    }

    // Build passes the addresses of both records to CreateObj, so changes have to be made before
    // that call.
    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    StdNand* n_ = nullptr;
    RecordingScheme* scheme_ = nullptr;
    // The scheme that Initialize built, held while the recording one stands in for it.
    BadBlockMgr* built_ = nullptr;
};

// --- factory bad blocks per socket ---------------------------------------------

std::vector<u32> Range(u32 first, u32 count)
{
    // Range(4016, 80) yields 4016 to 4095, which ends on the last block of the device.
    std::vector<u32> v;
    for (u32 i = 0; i < count; ++i)
        v.push_back(first + i);
    return v;
}

// What the scheme must be told: every block bad on some DUT, ascending, with
// the DUTs that have it bad.
std::vector<Report> ExpectedReports(const std::array<std::vector<u32>, 4>& bad)
{
    std::vector<Report> out;
    // Walking by block and not by DUT gives the ascending order and merges DUTs that share a bad
    // block. Block 4095 bad on DUTs 2 and 3 becomes a single report with mask 0x04 | 0x08 = 0x0C.
    for (u32 b = 0; b < 4096; ++b) {
        u16 mask = 0;
        for (int d = 0; d < 4; ++d)
            for (u32 x : bad[d])
                if (x == b)
                    mask |= 1u << d;
        if (mask != 0)
            out.push_back({mask, b});
    }
    return out;
}

// Builds the log text the engine should write for one socket. The count is padded to two places,
// so no bad blocks gives "Skt4 bad blocks= < 0>". Each block then follows as a space, its number
// and a comma, the form that Joined puts back together.
std::string ListText(int socket, const std::vector<u32>& blocks, u32 listed)
{
    char head[64];
    std::snprintf(head, sizeof head, "Skt%d bad blocks= <%2d>", socket, static_cast<int>(blocks.size()));
    std::string s = head;
    // The comparison is strict: 81 blocks with a limit of 81 are listed in full and get no suffix.
    if (blocks.size() > listed) {
        std::snprintf(head, sizeof head, " found(only %2d listed)", static_cast<int>(listed));
        s += head;
    }
    for (u32 i = 0; i < blocks.size() && i < listed; ++i)
        s += " " + std::to_string(blocks[i]) + ",";
    return s;
}

TEST_F(Power, EachSocketsFactoryBadBlocksReachTheSchemeInAscendingOrder)
{
    // DUT 0 (socket 4): none; DUT 1: two adjacent; DUT 2: the first and the
    // last block; DUT 3: 80, the most allowed, at the top.
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{}, std::vector<u32>{100, 101},
                                                 std::vector<u32>{0, 4095}, Range(4016, 80)};
    // Marks have to be on the devices before PowerUp, since that is when the scan reads them.
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(d).AddFactoryBadBlock(b);
    Build();
    n().PowerUp();

    EXPECT_EQ(scheme().reports, ExpectedReports(bad));
    // The blocks to mark are asked for before the scheme hears of new devices, and the closing
    // calls come after the last report. The comparison is exact, so an extra or missing call fails
    // too.
    EXPECT_EQ(scheme().calls, (std::vector<std::string>{"GetBlocksToMarkBad", "NewDevicesNotify", "ReportBadBlock",
                                                        "ReportBackBadBlock", "PostBadBlockInfo",
                                                        "BadBlocksReadNotify"}));
    // The scheme fails socket 2 for its block 0; the others pass.
    ASSERT_EQ(Reports(AlgorithmTypes::READ).size(), 1u);
    // DUT d sits in socket 4 - d, so DUT 2 is socket 2 and its mask bit is 1 << 2 = 0x04.
    EXPECT_EQ(Reports(AlgorithmTypes::READ)[0].dutMask, 0x04);
    EXPECT_EQ(Reports(AlgorithmTypes::READ)[0].data, 1);
    EXPECT_TRUE(Reports(AlgorithmTypes::IDCHECK).empty());
    EXPECT_EQ(LogCount("Block 0 is bad on Skt2"), 1u);
    EXPECT_EQ(LogCount("StdNand::IDCheckLoop: count = 256"), 1u);
    EXPECT_EQ(Joined("Skt4 bad blocks="), ListText(4, bad[0], 81));
    EXPECT_EQ(Joined("Skt3 bad blocks="), ListText(3, bad[1], 81));
    EXPECT_EQ(Joined("Skt2 bad blocks="), ListText(2, bad[2], 81));
    EXPECT_EQ(Joined("Skt1 bad blocks="), ListText(1, bad[3], 81));
    // This limit is why Joined is needed. The list of DUT 3 has 80 entries of six characters, such
    // as " 4016,", or 480 characters besides the head, and so must span several lines.
    for (const std::string& l : host().EventLog())
        EXPECT_LE(l.size(), 85u) << l;
    EXPECT_EQ(EngineErrors(), 0u);
    // 0x0F without DUT 2's bit 0x04 leaves 0x0B.
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x0B);
    // The table holds a DUT mask per block. Bit 0x04 is still there although socket 2 has dropped
    // out by now.
    EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(n())[4095], 0x0C);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(prog.nand(d).Violations().empty());
}

struct TooManyCase {
    const char* name;
    bool goOn;
};

// Runs the same overfull socket with both answers of the host, because the answer decides between
// losing one socket and ending the power-up with an error.
class TooMany : public Power, public ::testing::WithParamInterface<TooManyCase> {};

TEST_P(TooMany, OneMoreThanAllowedFailsThatSocket)
{
    // Blocks 4015 to 4095, one above the limit of 80. Block 0 is left out on purpose of the count,
    // as a bad block 0 fails a socket by itself and would hide which rule struck.
    const std::vector<u32> bad = Range(4015, 81);
    for (u32 b : bad)
        prog.nand(0).AddFactoryBadBlock(b);
    prog.nand(2).AddFactoryBadBlock(77);
    host().SetFailAnswer(GetParam().goOn);
    Build();
    n().PowerUp();

    std::array<std::vector<u32>, 4> all = {bad, {}, {77}, {}};
    EXPECT_EQ(scheme().reports, ExpectedReports(all));
    ASSERT_EQ(Reports(AlgorithmTypes::READ).size(), 1u);
    EXPECT_EQ(Reports(AlgorithmTypes::READ)[0].dutMask, 0x01);
    EXPECT_EQ(LogCount("To many bad blocks on Skt4, need:82 blocks"), 1u);
    EXPECT_EQ(Joined("Skt4 bad blocks="), ListText(4, bad, 81));
    EXPECT_EQ(Joined("Skt2 bad blocks="), ListText(2, {77}, 81));
    // A stop from the host becomes the power-up's error.
    EXPECT_EQ(Raised(EXC_ALG_ERROR, 4107, "unexpected number or position of bad blocks see eventlog"),
              !GetParam().goOn);
    // Going on costs DUT 0 its place, 0x0F to 0x0E, and raises nothing. A stop raises one error
    // and leaves the mask at 0x0F, since no socket was dropped.
    EXPECT_EQ(EngineErrors(), GetParam().goOn ? 0u : 1u);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), GetParam().goOn ? 0x0E : 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Answers, TooMany,
                         ::testing::Values(TooManyCase{"HostGoesOn", true}, TooManyCase{"HostStops", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Power, MarkPagesFollowTheDeviceFlags)
{
    struct Case {
        u32 flags3;
        std::vector<int> pages;
    };
    // The order of the pages counts as well, because they are fetched by index. With flags of 0
    // the first two pages are looked at, while 0x20 names page 62 alone.
    const Case cases[] = {{0, {0, 1}}, {0x50, {0, 63}}, {0x20, {62}}, {0x70, {0, 62, 63}}};
    for (const Case& c : cases) {
        parms_.Flags3 = c.flags3;
        // A local engine for each flag value, destroyed at the end of the round. It needs no
        // Initialize for these two queries, and `n_` stays null so that TearDown has nothing to
        // undo.
        StdNand* e = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, nullptr, nullptr, 0, 0, 0, 0, 0, false);
        ASSERT_NE(e, nullptr);
        std::vector<int> got;
        for (int i = 0; i < e->GetBBMarkPages(0); ++i)
            got.push_back(e->GetRealBBMarkPage(0, i));
        EXPECT_EQ(got, c.pages) << c.flags3;
        QVAlgorithm::AlgorithmDestruct(e);
    }
}

TEST_F(Power, MarksOnTheLastPageAreFoundWhenTheFlagsNameIt)
{
    parms_.Flags3 = 0x50;  // first and last page
    // Word 1024 is the first one after the 1024 data words, so the mark lies at the start of the
    // spare area. Page 63 is looked at because of the flags; with flags of 0 the mark on page 1 of
    // block 10 would count instead.
    prog.nand(1).AddFactoryMark(9, 63, 1024, 0x0000);
    prog.nand(2).AddFactoryMark(10, 1, 1024, 0x0000);  // page 1 is no mark page here
    Build();
    n().PowerUp();
    EXPECT_EQ(scheme().reports, (std::vector<Report>{{0x02, 9}}));
}

// --- mark patterns of the scheme ---------------------------------------------------

struct PatternCase {
    // A case gives the scheme's pattern, the spare words of the four DUTs and the DUT mask that
    // has to come out. A mask of 0 stands for no report at all.
    const char* name;
    std::vector<u16> pattern;
    std::array<std::vector<u16>, 4> spare;  // first spare words of page 0 of block 5, per DUT
    u16 marked;
};

class Pattern : public Power, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Pattern, MarksTheDutsWhoseSpareAreaFailsIt)
{
    const PatternCase& c = GetParam();
    for (int d = 0; d < 4; ++d) {
        // 1024 erased data words come first, so that the words of the case land at the start of
        // the spare area. An empty list leaves that area erased.
        std::vector<u16> page(1024, 0xFFFF);
        page.insert(page.end(), c.spare[d].begin(), c.spare[d].end());
        prog.nand(d).Preload(5, 0, page);
    }
    Build();
    // Set after Build, which makes the scheme, and before PowerUp, which uses the pattern.
    scheme().pattern = c.pattern;
    n().PowerUp();
    if (c.marked == 0)
        EXPECT_TRUE(scheme().reports.empty());
    else
        EXPECT_EQ(scheme().reports, (std::vector<Report>{{c.marked, 5}}));
}

// In AnyAny one erased word is enough: DUT 0 passes on its second word, while DUT 1 has 0x0000 and
// 0x1234 and is marked, giving 0x02. In AllIgnoreAll the middle word is skipped, so 0xFFFE in the
// third marks DUT 2. HighByte marks 0x00FF and 0xFEFF, giving 0x02 | 0x08 = 0x0A. EndOnly compares
// no word and so marks nothing. NoEndCode has 32 codes, one for each spare word, and no 15 to end
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, Pattern,
    ::testing::Values(
        PatternCase{"AnyAny", {1, 1, 15}, {{{0x00FF, 0xFFFF}, {0x0000, 0x1234}, {}, {0xFFFF, 0x0000}}}, 0x02},
        PatternCase{"AllIgnoreAll", {2, 0, 2, 15}, {{{}, {}, {0xFFFF, 0x0000, 0xFFFE}, {0xFFFF, 0x0000}}}, 0x04},
        PatternCase{"HighByte", {5, 15}, {{{0xFF00}, {0x00FF}, {0xFFFF}, {0xFEFF}}}, 0x0A},
        PatternCase{"LowByte", {3, 15}, {{{0x00FF}, {0xFF00}, {}, {}}}, 0x02},
        PatternCase{"EndOnly", {15}, {{{0x0000}, {}, {}, {}}}, 0x00},
        PatternCase{"NoEndCode", {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
                    {{{}, {}, {}, {0xFFFF, 0xFFFF, 0xFFFF, 0x0FFF}}}, 0x08}),
    [](const auto& info) { return std::string(info.param.name); });

// With the flag type set, a DUT is bad when its words equal the flag, not when they differ from
// 0xFFFF. DUT 1 holds 0x0000 and 0x1234, which the AnyAny case above marks under the normal
// comparison, but which passes here.
TEST_F(Power, FlagTypeMarksTheDutsWhoseSpareHoldsTheFlag)
{
    host().SetSetting("Bad Block Flag Type", 1);
    host().SetSetting("Special BB flag", 0x0000);
    std::vector<u16> page(1024, 0xFFFF);
    page.push_back(0x0000);
    page.push_back(0x0000);
    prog.nand(3).Preload(12, 0, page);
    // Index 1025 is the second spare word, 1024 + 1. The first one still holds the flag.
    page[1025] = 0x1234;
    prog.nand(1).Preload(12, 0, page);  // only one flag word: not marked
    Build();
    scheme().pattern = {1, 1, 15};
    n().PowerUp();
    EXPECT_EQ(scheme().reports, (std::vector<Report>{{0x08, 12}}));
}

// The flag type is switched on but no flag value is given. The engine raises an error and still
// finishes the scan with the normal comparison, so the factory mark on DUT 0 is reported.
TEST_F(Power, FlagTypeWithoutTheFlagRaisesAndComparesNormally)
{
    host().SetSetting("Bad Block Flag Type", 1);
    prog.nand(0).AddFactoryBadBlock(3);
    Build();
    scheme().pattern = {1, 15};
    n().PowerUp();
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 7543, "Cannot find Special BB mark"));
    EXPECT_EQ(scheme().reports, (std::vector<Report>{{0x01, 3}}));
}

// --- ID check loop at power-up ------------------------------------------------------

struct IdLoopCase {
    // Names the DUT with the wrong ID, which ID word is wrong, and whether the host goes on after
    // the failure.
    const char* name;
    int dut;
    u32 word;  // 0 manufacturer, 1 device
    bool goOn;
};

class IdLoop : public Power, public ::testing::WithParamInterface<IdLoopCase> {};

TEST_P(IdLoop, WrongIdOnOneSocket)
{
    const IdLoopCase& c = GetParam();
    prog.nand(c.dut).AddFault(sim::NandFault::WrongIdWord(c.word, 0x0012));
    // Block 40 is bad on all four DUTs, so the mask of its report shows which sockets were still
    // scanned. With DUT 3 gone it is 0x0F & ~0x08 = 0x07.
    for (int d = 0; d < 4; ++d)
        prog.nand(d).AddFactoryBadBlock(40);
    host().SetFailAnswer(c.goOn);
    Build();
    n().PowerUp();

    const u16 mask = static_cast<u16>(1u << c.dut);
    // A fail report carries the ID that was expected, not the 0x0012 that was read.
    const u16 expected = c.word == 0 ? 0xAD : 0xBC;
    // The log names sockets, not DUTs: DUT 3 gives "1, " and DUT 1 gives "3, ".
    const std::string socket = std::to_string(4 - c.dut) + ", ";
    const auto ids = Reports(AlgorithmTypes::IDCHECK);
    EXPECT_EQ(LogCount("StdNand::IDCheckLoop(): failed on socket(s): " + socket), 1u);
    if (c.goOn) {
        // The socket leaves after its first failure; the others are scanned.
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(scheme().reports, (std::vector<Report>{{static_cast<u16>(0xF & ~mask), 40}}));
        EXPECT_EQ(EngineErrors(), 0u);
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF & ~mask);
    } else {
        // The loop stops; the scan's own ID check fails at block 0 and the
        // stop ends the scan.
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(LogCount("StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): " + socket), 1u);
        EXPECT_TRUE(Raised(EXC_ALG_ERROR, 4061, "Unknown error calling BadBlockMemUpdate"));
        // The scan ended at block 0, before it came to block 40, so the scheme was told of no bad
        // block.
        EXPECT_TRUE(scheme().reports.empty());
    }
    for (const sim::FailReport& r : ids) {
        EXPECT_EQ(r.dutMask, mask);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IdLoop,
                         ::testing::Values(IdLoopCase{"MakerOnDut3GoOn", 3, 0, true},
                                           IdLoopCase{"MakerOnDut3Stop", 3, 0, false},
                                           IdLoopCase{"DeviceOnDut1GoOn", 1, 1, true},
                                           IdLoopCase{"DeviceOnDut1Stop", 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Power, WrongIdDuringTheScanFailsTheSocketAtThatBlock)
{
    // The ID goes wrong on the 300th read-ID of DUT 2: 256 in the loop, then
    // one per block of the scan, so at block 43.
    prog.nand(2).AddFault(sim::NandFault::WrongIdWord(0, 0x0000, 300));
    Build();
    n().PowerUp();
    const auto ids = Reports(AlgorithmTypes::IDCHECK);
    // One report, though the ID stays wrong: the socket drops out at block 43 and is not checked
    // at the blocks after it.
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].dutMask, 0x04);
    EXPECT_EQ(LogCount("StdNand::BadBlockMemUpdate(): ID read failed at blk=43 on socket(s): 2, "), 1u);
    EXPECT_EQ(EngineErrors(), 0u);
}

// The wrong ID is planted but goes unseen, since with the setting on neither the loop nor the scan
// reads an ID. The counter of DUT 0 shows this directly, not just the lack of reports.
TEST_F(Power, SafetyIdCheckOffRunsNoIdReads)
{
    host().SetSetting("forcely close safety ID check", 1);
    prog.nand(0).AddFault(sim::NandFault::WrongIdWord(0, 0x0000));
    Build();
    n().PowerUp();
    EXPECT_EQ(LogCount("StdNand::IDCheckLoop: count = 256"), 0u);
    EXPECT_EQ(prog.nand(0).Counters().readIds, 0u);
    EXPECT_TRUE(host().FailReports().empty());
}

// --- IDCheck ------------------------------------------------------------------------

struct IdCase {
    // The result is that of the whole check: a failed socket still gives true when the host goes
    // on, and false when it stops. The address is 0 for the two main ID words and 0xED01 for the
    // second extra ID.
    const char* name;
    u32 word;  // 0 manufacturer, 1 device, 3 second extra ID
    bool goOn;
    bool result;
    u32 address;
    u16 data;
};

class IdCheck : public Power, public ::testing::WithParamInterface<IdCase> {};

TEST_P(IdCheck, WrongIdOnDut1)
{
    const IdCase& c = GetParam();
    // Two extra IDs are checked, both expected as 0x0000. The sound devices match that, as the
    // empty fail list after power-up confirms.
    host().SetSetting("extra ID: check extra IDs", 2);
    host().SetSetting("extra ID: 1th ID value", 0x0000);
    host().SetSetting("extra ID: 2th ID value", 0x0000);
    Build();
    n().PowerUp();
    ASSERT_TRUE(host().FailReports().empty());
    // Planted after PowerUp, so that the ID loop there passes and the failure belongs to the
    // IDCheck call below.
    prog.nand(1).AddFault(sim::NandFault::WrongIdWord(c.word, 0x0077));
    host().SetFailAnswer(c.goOn);

    EXPECT_EQ(n().IDCheck(), c.result);
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(r.dutMask, 0x02);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), c.goOn ? 0x0D : 0x0F);
    // All good with the failing socket out.
    if (c.goOn) {
        // DUT 1 would still answer with the wrong ID, but it is out of the active mask, so the
        // second check passes.
        host().ClearRecords();
        EXPECT_TRUE(n().IDCheck());
        EXPECT_TRUE(host().FailReports().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IdCheck,
                         ::testing::Values(IdCase{"MakerGoOn", 0, true, true, 0, 0xAD},
                                           IdCase{"MakerStop", 0, false, false, 0, 0xAD},
                                           IdCase{"DeviceGoOn", 1, true, true, 0, 0xBC},
                                           IdCase{"DeviceStop", 1, false, false, 0, 0xBC},
                                           IdCase{"SecondExtraGoOn", 3, true, true, 0xED01, 0x0000},
                                           IdCase{"SecondExtraStop", 3, false, false, 0xED01, 0x0000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Power, IdCheckPassesOnGoodDevices)
{
    Build();
    n().PowerUp();
    host().ClearRecords();
    EXPECT_TRUE(n().IDCheck());
    EXPECT_TRUE(host().FailReports().empty());
}

// --- power-down ----------------------------------------------------------------------

TEST_F(Power, PowerDownFailsTheActiveSocketWhoseMarkAppeared)
{
    // Bad before power-up and so already in the table. The re-scan finds it unchanged and says
    // nothing about block 30.
    prog.nand(1).AddFactoryBadBlock(30);
    Build();
    n().PowerUp();
    host().ClearRecords();
    // This mark appears after the power-up scan. The table has 0x0 for block 7 and the re-scan
    // sees 0x4, which is the difference that gets logged.
    prog.nand(2).AddFactoryMark(7, 0, 1024, 0x0000);
    n().PowerDown();
    EXPECT_EQ(host().EventLog(),
              (std::vector<std::string>{"Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x4\n"}));
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 0x04);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 0);
    // Both tables have to be zero after power-down, including the entry of block 30, so that
    // nothing carries over to the next devices.
    for (u32 b = 0; b < 4096; ++b)
        ASSERT_EQ(A::m_PrimaryBadBlockInfo_p(n())[b] | A::m_SecondaryBadBlockInfo_p(n())[b], 0) << b;
}

TEST_F(Power, PowerDownIgnoresAMarkOnAnInactiveSocket)
{
    Build();
    n().PowerUp();
    // DUT 2 was scanned at power-up and is taken out afterwards. The same new mark as in the test
    // above must then neither be logged nor fail a socket.
    prog.fpga().SetDutActive(2, false);
    host().ClearRecords();
    prog.nand(2).AddFactoryMark(7, 0, 1024, 0x0000);
    n().PowerDown();
    EXPECT_TRUE(host().EventLog().empty());
    EXPECT_TRUE(host().FailReports().empty());
}

TEST_F(Power, PowerDownComparesNothingWhenSwitchedOffOrStopped)
{
    // Variant 0 turns the comparison off by a setting before the engine is built. Variant 1 leaves
    // it on and has the host stop at the next check.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0)
            host().SetSetting("Check BB Marker In DataFile", 0);
        Build();
        n().PowerUp();
        if (variant == 1)
            host().StopAfterChecks(host().SysEvtChecks() + 1);
        host().ClearRecords();
        prog.nand(0).AddFactoryMark(7, 0, 1024, 0x0000);
        // An unchanged count of page reads proves that the re-scan did not run at all; an empty
        // log alone would also fit a scan that found no difference.
        const u64 reads = prog.nand(0).Counters().pageReads;
        n().PowerDown();
        EXPECT_TRUE(host().EventLog().empty()) << variant;
        EXPECT_TRUE(host().FailReports().empty()) << variant;
        EXPECT_EQ(prog.nand(0).Counters().pageReads, reads) << variant;
        // Does the work of TearDown by hand, in the same order, as the next round builds a new
        // engine. Setting both pointers to null keeps TearDown from destroying them again after
        // the last round.
        A::m_bb_mgr_p(*n_) = built_;
        QVAlgorithm::AlgorithmDestruct(n_);
        n_ = nullptr;
        delete scheme_;
        scheme_ = nullptr;
        // Without this the setting of variant 0 would also switch off the comparison in variant 1,
        // and the host's stop would go untested.
        host().ClearSetting("Check BB Marker In DataFile");
        host().StopAfterChecks(0);
    }
}

TEST_F(Power, BlocksTheSchemeMarksCountAsBadAndSurvivePowerDown)
{
    Build();
    scheme().toMark[0] = {200};
    scheme().toMark[1] = {5000};  // past the device: ignored
    scheme().markAnswer = 1;
    n().PowerUp();
    EXPECT_EQ(scheme().reports, (std::vector<Report>{{0x01, 200}}));
    ASSERT_NE(A::m_pBadBlockInfoCopy(n()), nullptr);
    // The copy does not contain block 200, which the scheme named but no device has marked.
    // Power-down finds no mark there either, so it reports no difference.
    EXPECT_EQ(A::m_pBadBlockInfoCopy(n())[200], 0);

    // A second power-up without power-down keeps the old copy.
    u8* copy = A::m_pBadBlockInfoCopy(n());
    // The copy from the first power-up is still held. The engine raises an error and keeps the old
    // buffer, which the equal pointer shows.
    n().PowerUp();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 4077, "Memory Leak Detected"));
    EXPECT_EQ(A::m_pBadBlockInfoCopy(n()), copy);

    host().ClearRecords();
    n().PowerDown();
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_TRUE(host().EventLog().empty());
    // Power-down gives up the copy, so that a later power-up would start without one.
    EXPECT_EQ(A::m_pBadBlockInfoCopy(n()), nullptr);
    EXPECT_EQ(scheme().calls.back(), "CleanUpGetBlocksToMarkBad");
}

// --- supplies and pins -------------------------------------------------------------

struct OrderCase {
    // Pairs a device code and flags with the supply and pin calls the host must see at power-up,
    // in that order.
    const char* name;
    u32 deviceCode;
    u32 flags3;
    std::vector<sim::SupplyCall> up;
    std::vector<sim::PinCall> upPins;  // pins 12 and 179
};

using SupplyT = std::tuple<int, u16, bool>;
using PinT = std::pair<u32, u32>;

// Tuples bring their own comparison and can be printed by the test framework, so the host's call
// records need neither.
std::vector<SupplyT> AsTuples(const std::vector<sim::SupplyCall>& v)
{
    std::vector<SupplyT> out;
    for (const sim::SupplyCall& c : v)
        out.emplace_back(c.supply, c.level, c.apply);
    return out;
}
std::vector<PinT> AsTuples(const std::vector<sim::PinCall>& v)
{
    std::vector<PinT> out;
    for (const sim::PinCall& c : v)
        out.emplace_back(c.pin, c.level);
    return out;
}

class Order : public Power, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Order, SuppliesAndPinsAsTheHostSawThem)
{
    parms_.DeviceCode = GetParam().deviceCode;
    parms_.Flags3 = GetParam().flags3;
    Build();
    // Filters the pin calls down to pins 12 and 179 and keeps their order. It is called again
    // after ClearRecords, and then sees the calls of the power-down.
    auto pins = [this] {
        std::vector<sim::PinCall> out;
        for (const sim::PinCall& p : host().PinCalls())
            if (p.pin == 12 || p.pin == 179)
                out.push_back(p);
        return out;
    };
    n().PowerUp();
    EXPECT_EQ(AsTuples(host().SupplyCalls()), AsTuples(GetParam().up));
    EXPECT_EQ(AsTuples(pins()), AsTuples(GetParam().upPins));
    EXPECT_TRUE(host().powered_);

    host().ClearRecords();
    n().PowerDown();
    // The same for all four cases: the flags that change the order at power-up have no effect
    // here. As at power-up, the last call is the one with the apply flag set.
    EXPECT_EQ(AsTuples(host().SupplyCalls()), (std::vector<SupplyT>{{1, 0, false}, {2, 0, false}, {3, 0, true}}));
    EXPECT_EQ(AsTuples(pins()), (std::vector<PinT>{{12, 0}}));
    EXPECT_FALSE(host().powered_);
}

// Flag 0x80000000 swaps the first two supply calls and leaves the pins alone. Device code 531
// drops the calls for pin 179 and leaves the supplies alone. The last case shows that the two
// effects combine without disturbing each other.
INSTANTIATE_TEST_SUITE_P(
    Table, Order,
    ::testing::Values(OrderCase{"Plain", 815, 0, {{1, 185, false}, {3, 170, false}, {2, 800, true}},
                                {{12, 0}, {179, 0}, {12, 1}, {179, 0}}},
                      OrderCase{"Supply3First", 815, 0x80000000u, {{3, 170, false}, {1, 185, false}, {2, 800, true}},
                                {{12, 0}, {179, 0}, {12, 1}, {179, 0}}},
                      OrderCase{"DeviceCode531", 531, 0, {{1, 185, false}, {3, 170, false}, {2, 800, true}},
                                {{12, 0}, {12, 1}}},
                      OrderCase{"Both", 531, 0x80000000u, {{3, 170, false}, {1, 185, false}, {2, 800, true}},
                                {{12, 0}, {12, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- bad-block table helpers ---------------------------------------------------------

TEST_F(Power, IsBlockBadReadsThePrimaryTableAndRefusesBlocksPastTheDevice)
{
    prog.nand(3).AddFactoryBadBlock(8);
    Build();
    n().PowerUp();
    EXPECT_TRUE(A::IsBlockBad(n(), 3u, 8u));
    EXPECT_FALSE(A::IsBlockBad(n(), 2u, 8u));
    EXPECT_FALSE(A::IsBlockBad(n(), 3u, 9u));
    // The device has blocks 0 to 4095, so 4096 is the first number past the end. The call returns
    // false and also raises an assert error, which the loop below looks for.
    EXPECT_FALSE(A::IsBlockBad(n(), 3u, 4096u));
    bool raised = false;
    for (const sim::RaisedError& e : host().Errors())
        raised |= e.code == EXC_ASSERT && e.line == 7707 && e.msg == "assert failed: nBlockNum<m_DevBlocks";
    EXPECT_TRUE(raised);
}

TEST_F(Power, MarkBadBlockNeedsALargePageDevice)
{
    prog.nand(0).AddFactoryBadBlock(8);
    Build();
    n().PowerUp();
    // Taken before the call to show that the refusal comes before anything is programmed.
    const u64 programs = prog.nand(0).Counters().programs;
    A::MarkBadBlock(n());
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 7246, "MarkBadBlock() can only run with large page device!"));
    EXPECT_EQ(prog.nand(0).Counters().programs, programs);
}

// --- marks in image data ---------------------------------------------------------------

struct ImageCase {
    // Holds the spare words put into the buffer, how many words are to be programmed, and the
    // error expected. `line` and `msg` must both match what the engine raises; a `line` of 0 means
    // that it must stay silent.
    const char* name;
    std::vector<u16> pattern;  // empty: the single mark word
    bool perDut;
    std::vector<u16> spare;    // first spare words of the buffer (of DUT 1 when per DUT)
    u32 words;
    u16 line;                  // 0: no error
    std::string msg;
};

class ImageMark : public Power, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageMark, ChecksTheSpareAreaBeforeItIsProgrammed)
{
    const ImageCase& c = GetParam();
    Build();
    // 1056 words of two bytes, all erased: 1024 data words and 32 spare words.
    std::vector<u8> good(1056 * 2, 0xFF);
    std::vector<u8> page = good;
    for (size_t k = 0; k < c.spare.size(); ++k) {
        // The spare area starts at byte 2048, and words are stored high byte first. The second
        // word 0x7FFF becomes 0x7F at byte 2050 and 0xFF at byte 2051.
        page[2048 + 2 * k] = static_cast<u8>(c.spare[k] >> 8);
        page[2048 + 2 * k + 1] = static_cast<u8>(c.spare[k]);
    }
    u8* data[4];
    // In per-DUT mode DUT 1 alone gets the marked buffer, so the message must name socket 4 - 1 =
    // 3. In shared mode the four pointers are the same.
    for (int d = 0; d < 4; ++d)
        data[d] = c.perDut && d != 1 ? good.data() : page.data();
    // A copy, because the engine takes a pointer it could write through and the test case is
    // const.
    std::vector<u16> pattern = c.pattern;
    A::CheckImageBadBlkmark(n(), c.words, data,
                            c.perDut ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_SHARED, 17u, 1u,
                            pattern.empty() ? nullptr : pattern.data());
    if (c.line == 0) {
        EXPECT_EQ(EngineErrors(), 0u);
        EXPECT_TRUE(host().EventLog().empty());
    } else {
        EXPECT_EQ(EngineErrors(), 1u);
        EXPECT_TRUE(Raised(EXC_ALG_ERROR, c.line, c.msg));
        // The text is raised as an error and also has to be the last line of the event log.
        EXPECT_EQ(host().EventLog().back(), c.msg);
    }
}

// The `i` in a message is the position in the pattern where the check failed: 1 for the second
// word, or 2 in AnyAnyNonePasses, where the end code is reached without a word that passed. With
// 1024 words no spare word is programmed, so 0x0000 there is accepted. A pattern of just 15 fails
// even an erased page here, while the scan's EndOnly case marks no block with it.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageMark,
    ::testing::Values(
        ImageCase{"AllAllErased", {2, 2, 15}, false, {0xFFFF, 0xFFFF}, 1056, 0, ""},
        ImageCase{"AllAllSecondWordMarked", {2, 2, 15}, false, {0xFFFF, 0x7FFF}, 1056, 2110,
                  "Datafile has invalid bad block mark: blk=17, page=1 BBmark != NULL i =  1\n"},
        ImageCase{"NoSpareWordsProgrammed", {2, 2, 15}, false, {0x0000}, 1024, 0, ""},
        ImageCase{"PerDutNamesTheSocket", {2, 15}, true, {0x1234}, 1056, 2110,
                  "Datafile has invalid bad block mark: blk=17, page=1 skt=3 BBmark != NULL i =  0\n"},
        ImageCase{"AnyAnyOnePasses", {1, 1, 15}, false, {0x0000, 0xFFFF}, 1056, 0, ""},
        ImageCase{"AnyAnyNonePasses", {1, 1, 15}, false, {0x0000, 0x00FF}, 1056, 2110,
                  "Datafile has invalid bad block mark: blk=17, page=1 BBmark != NULL i =  2\n"},
        ImageCase{"HighByteOnly", {5, 15}, false, {0xFF00}, 1056, 0, ""},
        ImageCase{"EndFirstMarksEveryPage", {15}, false, {}, 1056, 2110,
                  "Datafile has invalid bad block mark: blk=17, page=1 BBmark != NULL i =  0\n"},
        ImageCase{"MarkWordErased", {}, false, {0xFFFF}, 1056, 0, ""},
        ImageCase{"MarkWordProgrammed", {}, false, {0xFFFE}, 1056, 2144,
                  "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = "
                  "0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace stdnand_power
