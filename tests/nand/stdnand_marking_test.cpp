// Bad-block marking and filling on the simulated programmer, and the scans a
// scheme drives: the blocks a scheme asks to mark written on the first
// program after power-up, bad blocks filled with zeros (at the first program
// or already in the power-up scan), the large-page mark of scheme 0x58, and
// the page-check and table scans with the pages they read and what the host
// and the scheme saw.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "include/ByteOrder.h"
#include "sim/NandDevice.h"
#include "support/ImageFixture.h"

namespace stdnand_marking {

using testsupport::Path;
using testsupport::kMarkWord;
using testsupport::kPages;
using testsupport::kPageWords;
using A = StdNandTestAccess;
using Report = std::pair<u16, u32>;  // DUT mask, block
using PageAt = std::pair<int, int>;  // block, page

// A one-to-one scheme with the image of the host, which can ask for blocks
// to be marked, for bad blocks to be filled, and can drive the page-check
// and the table scans; it records what the engine told it.
class MarkingScheme : public testsupport::StandInScheme {
public:
    explicit MarkingScheme(FlashProgAPI* api) : StandInScheme(api) {}

    void NewDevicesNotify() override
    {
        reports.clear();
        BadBlockMgr::NewDevicesNotify();
    }
    int ReportBadBlock(u16 mask, u32 block) override
    {
        reports.push_back({mask, block});
        BadBlockMgr::ReportBadBlock(mask, block);
        return reportAnswer;
    }
    int ReportBackBadBlock(u8*) override
    {
        ++reportBacks;
        return 0;
    }

    // --- blocks to mark -------------------------------------------------
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* page, int* pages) override
    {
        for (int d = 0; d < 4; ++d) {
            counts[d] = static_cast<int>(toMark[d].size());
            lists[d] = toMark[d].empty() ? nullptr : toMark[d].data();
        }
        if (!markPage.empty())
            std::memcpy(page, markPage.data(), markPage.size());
        *pages = markPages;
        return markAnswer;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override
    {
        ++cleanUps;
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
    }
    int FillBadBlocksWithZeros() override { return fillAnswer; }
    int EraseBadBlockBeforeFillWithZeros() override { return eraseAnswer; }

    // --- page-check scan ---------------------------------------------------
    struct CheckWord {
        u32 word;
        u16 expected;
        u16 mask;  // don't-care bits
    };
    int BB_MarkGetNumPages(int block) override
    {
        return block < static_cast<int>(checkBlocks) ? static_cast<int>(checkPages.size()) : 0;
    }
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override
    {
        page = checkPages[static_cast<size_t>(index)];
        queried.push_back({block, page});
        if (onQuery)
            onQuery(block, index);
        for (u32 k = 0; k < kPageWords; ++k) {
            expected[k] = 0xFFFF;
            mask[k] = 0xFFFF;
        }
        for (const CheckWord& w : checkWords) {
            expected[w.word] = w.expected;
            mask[w.word] = w.mask;
        }
        return 1;
    }
    u32 BB_MarkAnalyzePageResult(int, int block, u16* results) override
    {
        u16 m = 0;
        for (const CheckWord& w : checkWords)
            m = static_cast<u16>(m | results[w.word]);
        // Words the scheme does not check compare as passing on every DUT.
        for (u32 k = 0; k < kPageWords; ++k)
            unchecked = static_cast<u16>(unchecked | (IsChecked(k) ? 0 : results[k]));
        found[static_cast<size_t>(block)] = static_cast<u8>(found[static_cast<size_t>(block)] | m);
        u32 r = m;
        if (static_cast<u32>(block) == stopAt)
            r |= static_cast<u32>(stopDuts) << 8;
        return r;
    }

    // --- table scan ----------------------------------------------------------
    int BB_TableGetNumPages() override { return static_cast<int>(tablePages.size()); }
    int BB_TableQueryPage(int index, int& block, int& page) override
    {
        block = tablePages[static_cast<size_t>(index)].first;
        page = tablePages[static_cast<size_t>(index)].second;
        return 1;
    }
    int BB_TableAnalyzeResult(int index, u16* data[4]) override
    {
        std::array<std::vector<u16>, 4> got;
        for (int d = 0; d < 4; ++d) {
            got[d].assign(data[d], data[d] + kPageWords);
            // A table page: word 0 the count, then the bad blocks.
            for (u32 i = 0; i < data[d][0] && i + 1 < kPageWords; ++i)
                found[data[d][1 + i]] = static_cast<u8>(found[data[d][1 + i]] | (1u << d));
        }
        tableRead.push_back(got);
        // As a table scheme takes its pages: bytes through BBTable_Flexmemcpy.
        if (flexWidth != 0) {
            std::array<std::vector<u8>, 4> bytes;
            for (int d = 0; d < 4; ++d) {
                bytes[d].assign(testsupport::kPageBytes, 0xEE);
                BBTable_Flexmemcpy(bytes[d].data(), reinterpret_cast<const u8*>(data[d]), 0, flexWidth);
            }
            tableBytes.push_back(bytes);
        }
        return index + 1 < tableGoOnUpTo ? 1 : 0;
    }

    int BB_GetBadBlockInfo(u8* info) override
    {
        ++infoCalls;
        if (onInfo)
            onInfo();
        if (!giveInfo)
            return 0;
        std::memcpy(info, found.data(), found.size());
        return 1;
    }

    bool IsChecked(u32 k) const
    {
        for (const CheckWord& w : checkWords)
            if (w.word == k)
                return true;
        return false;
    }

    std::vector<Report> reports;
    int reportAnswer = 0;
    int reportBacks = 0;
    std::array<std::vector<u32>, 4> toMark;
    std::vector<u8> markPage;
    int markPages = 0;
    int markAnswer = 2;
    int cleanUps = 0;
    int fillAnswer = 0;
    int eraseAnswer = 0;

    u32 checkBlocks = 0;
    std::vector<int> checkPages;
    std::vector<CheckWord> checkWords;
    u32 stopAt = 0xFFFFFFFF;
    u8 stopDuts = 0;
    std::vector<PageAt> queried;
    std::function<void(int, int)> onQuery;  // block, index of each page asked for
    u16 unchecked = 0;

    std::vector<PageAt> tablePages;
    int tableGoOnUpTo = 1 << 30;
    std::vector<std::array<std::vector<u16>, 4>> tableRead;
    u8 flexWidth = 0;  // nonzero: each table page is also copied with BBTable_Flexmemcpy
    std::vector<std::array<std::vector<u8>, 4>> tableBytes;

    std::vector<u8> found = std::vector<u8>(4096, 0);
    bool giveInfo = true;
    int infoCalls = 0;
    std::function<void()> onInfo;
};

class Marking : public testsupport::ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        parms_ = testsupport::H8KES0UU0MERParms();
        nand_ = testsupport::H8KES0UU0MERNand();
        host().SetDropFailedSockets(true);
    }

    void TearDown() override
    {
        if (n_ != nullptr) {
            if (savedScheme_ != nullptr)
                A::m_bb_mgr_p(*n_) = savedScheme_;
            QVAlgorithm::AlgorithmDestruct(n_);
            n_ = nullptr;
        }
        ImageTest::TearDown();
    }

    // The engine of the device record of the test on the FPGA of the kind,
    // initialised (with the scheme the settings name).
    void Build(Path kind = Path::Software)
    {
        kind_ = kind;
        if (kind == Path::StateMachine)
            prog.fpga().SetVersion(0xF110, 6);
        n_ = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, nullptr, nullptr, 0, 0, 0, 0, 0, false);
        ASSERT_NE(n_, nullptr);
        n_->ProgApiPtrSet(&host());
        n_->Initialize();
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        ASSERT_EQ(A::m_NandAPI_p(*n_)->SpeedUpInstalled(), kind == Path::StateMachine);
    }

    // And with the recording scheme in place of the one Initialize built.
    MarkingScheme& BuildWithScheme(Path kind = Path::Software)
    {
        Build(kind);
        scheme_.emplace(&host());
        scheme_->Initialize();
        savedScheme_ = A::m_bb_mgr_p(*n_);
        A::m_bb_mgr_p(*n_) = &*scheme_;
        host().ClearRecords();
        sim::Ose::ClearDebug();
        return *scheme_;
    }

    size_t LogCount(const std::string& line)
    {
        size_t k = 0;
        for (const std::string& l : host().EventLog())
            k += l == line;
        return k;
    }
    size_t LogStarting(const std::string& head)
    {
        size_t k = 0;
        for (const std::string& l : host().EventLog())
            k += l.compare(0, head.size(), head) == 0;
        return k;
    }

    // Page p of block b on DUT d: every cell equal to v.
    bool PageAll(int d, u32 b, u32 p, u16 v)
    {
        for (u16 c : prog.nand(d).PageCells(b, p))
            if (c != v)
                return false;
        return true;
    }

    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    std::optional<MarkingScheme> scheme_;
};

std::vector<Report> ReportsOf(const std::array<std::vector<u32>, 4>& bad, u32 blocks = 4096)
{
    std::vector<Report> out;
    for (u32 b = 0; b < blocks; ++b) {
        u16 mask = 0;
        for (int d = 0; d < 4; ++d)
            for (u32 x : bad[d])
                mask = static_cast<u16>(mask | (x == b ? 1u << d : 0u));
        if (mask != 0)
            out.push_back({mask, b});
    }
    return out;
}

// --- blocks the scheme asks to mark -------------------------------------------------

class MarkingNew : public Marking, public ::testing::WithParamInterface<Path> {};

TEST_P(MarkingNew, TheFirstProgramWritesTheSchemesPageIntoTheListedBlocksOfEachDut)
{
    prog.nand(1).AddFactoryBadBlock(30);
    MarkingScheme& s = BuildWithScheme(GetParam());
    // The scheme's page: a mark in the factory-mark word and a signature.
    s.markPage.assign(testsupport::kPageBytes, 0xFF);
    BusWordPut(s.markPage.data(), 0x4D42);
    BusWordPut(s.markPage.data() + 2 * kMarkWord, 0x0000);
    s.markPages = 2;
    s.markAnswer = 0;
    s.toMark[0] = {20, 21};
    s.toMark[1] = {30, 31};    // 30 is bad there already: not written
    s.toMark[3] = {5000, 22};  // past the device: left out
    MakeImage(2);

    n().PowerUp();
    // The listed blocks count as bad from the power-up on.
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x01, 20}, {0x01, 21}, {0x08, 22}, {0x02, 30}, {0x02, 31}}));
    for (int d = 0; d < 4; ++d)
        for (u32 b : {20u, 21u, 22u, 30u, 31u})
            EXPECT_FALSE(prog.nand(d).IsProgrammed(b, 0)) << "before the program: DUT " << d << " block " << b;

    EXPECT_EQ(Program(0, 2), static_cast<u32>(ALG_PASS));
    const std::vector<u16> page = [&] {
        std::vector<u16> w(kPageWords, 0xFFFF);
        w[0] = 0x4D42;
        w[kMarkWord] = 0x0000;
        return w;
    }();
    const std::array<std::vector<u32>, 4> written = {std::vector<u32>{20, 21}, std::vector<u32>{31},
                                                     std::vector<u32>{}, std::vector<u32>{22}};
    for (int d = 0; d < 4; ++d) {
        for (u32 b : {20u, 21u, 22u, 30u, 31u}) {
            bool listed = false;
            for (u32 x : written[d])
                listed |= x == b;
            for (u32 p = 0; p < kPages; ++p) {
                if (listed && p < 2)
                    EXPECT_EQ(prog.nand(d).PageCells(b, p), page) << "DUT " << d << " block " << b << " page " << p;
                else
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
            }
        }
        ExpectImage(d, 0, 2);
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();
    EXPECT_TRUE(testsupport::DebugHas("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:"));
    for (const char* line : {"DUT0-20, ", "DUT0-21, ", "DUT1-31, ", "DUT3-22, "})
        EXPECT_TRUE(testsupport::DebugHas(line)) << line;
    EXPECT_FALSE(testsupport::DebugHas("DUT1-30, "));

    // Only the first program after power-up marks.
    std::array<u64, 4> programs;
    for (int d = 0; d < 4; ++d)
        programs[d] = prog.nand(d).Counters().programs;
    EXPECT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().programs - programs[d], kPages) << "DUT " << d;

    // The marks written are the marks the power-down scan finds.
    host().ClearRecords();
    n().PowerDown();
    EXPECT_EQ(LogStarting("Inconsistent Bad Block Info"), 0u);
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(s.cleanUps, 1);
}

INSTANTIATE_TEST_SUITE_P(Fpga, MarkingNew, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const auto& info) { return std::string(testsupport::PathName(info.param)); });

TEST_F(Marking, MarkingLeavesOutASocketThatIsNoLongerActive)
{
    MarkingScheme& s = BuildWithScheme();
    s.markPage.assign(testsupport::kPageBytes, 0x00);
    s.markPages = 1;
    s.markAnswer = 0;
    s.toMark[0] = {50};
    s.toMark[3] = {51};
    MakeImage(1);
    n().PowerUp();
    host().SocketStateSet(SOCKET_STATE_OFF, 1);  // DUT 3

    EXPECT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(PageAll(0, 50, 0, 0x0000));
    EXPECT_FALSE(prog.nand(0).IsProgrammed(50, 1));
    EXPECT_FALSE(prog.nand(3).IsProgrammed(51, 0));
    EXPECT_FALSE(prog.nand(3).IsProgrammed(0, 0));
    ExpectImage(0, 0, 1);
}

TEST_F(Marking, AnAnswerOtherThanZeroWritesNothing)
{
    MarkingScheme& s = BuildWithScheme();
    s.markPage.assign(testsupport::kPageBytes, 0x00);
    s.markPages = 2;
    s.markAnswer = 1;
    s.toMark[2] = {60};
    MakeImage(1);
    n().PowerUp();
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x04, 60}}));
    EXPECT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    EXPECT_FALSE(prog.nand(2).IsProgrammed(60, 0));
    // The block counts as bad at power-down too.
    host().ClearRecords();
    n().PowerDown();
    EXPECT_TRUE(host().FailReports().empty());
}

// --- bad blocks filled with zeros at the first program ------------------------------

struct FillCase {
    const char* name;
    bool setting;     // "Fill bad block with zero"
    int fillAnswer;   // the scheme's FillBadBlocksWithZeros
    int eraseAnswer;  // and EraseBadBlockBeforeFillWithZeros
    bool filled;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class MarkingFill : public Marking, public ::testing::WithParamInterface<FillCase> {};

TEST_P(MarkingFill, PagesZeroAndOneOfEachDutsBadBlocks)
{
    const FillCase& c = GetParam();
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{40}, std::vector<u32>{40, 41}, std::vector<u32>{},
                                                 std::vector<u32>{4095}};
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(d).AddFactoryBadBlock(b);
    // Data in block 40 on every DUT from an earlier job.
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(40, 7, std::vector<u16>(kPageWords, 0x1234));
    if (c.setting)
        host().SetSetting("Fill bad block with zero", 1);
    MarkingScheme& s = BuildWithScheme();
    s.fillAnswer = c.fillAnswer;
    s.eraseAnswer = c.eraseAnswer;
    MakeImage(2);
    n().PowerUp();
    ASSERT_EQ(s.reports, ReportsOf(bad));

    EXPECT_EQ(Program(0, 2), static_cast<u32>(ALG_PASS));
    for (int d = 0; d < 4; ++d) {
        for (u32 b : {40u, 41u, 4095u}) {
            bool isBad = false;
            for (u32 x : bad[d])
                isBad |= x == b;
            for (u32 p = 0; p < 2; ++p) {
                if (isBad && c.filled)
                    EXPECT_TRUE(PageAll(d, b, p, 0x0000)) << "DUT " << d << " block " << b << " page " << p;
                else
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
            }
            EXPECT_FALSE(prog.nand(d).IsProgrammed(b, 2));
        }
        // The erase before the fill goes to the whole gang.
        if (c.eraseAnswer == 1 && c.filled)
            EXPECT_FALSE(prog.nand(d).IsProgrammed(40, 7)) << "DUT " << d;
        else
            EXPECT_TRUE(PageAll(d, 40, 7, 0x1234)) << "DUT " << d;
        ExpectImage(d, 0, 2);
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingFill,
                         ::testing::Values(FillCase{"Setting", true, 0, 0, true},
                                           FillCase{"SchemeAsks", false, 1, 0, true},
                                           FillCase{"SchemeErasesFirst", false, 1, 1, true},
                                           FillCase{"EraseAloneFillsNothing", false, 0, 1, false},
                                           FillCase{"NeitherAsks", false, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- bad blocks filled with zeros in the power-up scan ------------------------------

struct Fill00Case {
    const char* name;
    u32 flags3;
    std::vector<u32> markPages;  // where the device and the engine look
};

void PrintTo(const Fill00Case& c, std::ostream* os) { *os << c.name; }

class MarkingFill00 : public Marking, public ::testing::WithParamInterface<Fill00Case> {};

TEST_P(MarkingFill00, TheScanZeroesTheMarkPagesOfEachDutsBadBlocks)
{
    const Fill00Case& c = GetParam();
    sim::NandConfig cfg = sim::NandConfig::H8KES0UU0MER();
    cfg.factoryMarkPages = c.markPages;
    prog.ReplaceNand(cfg);
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{7}, std::vector<u32>{7, 8}, std::vector<u32>{},
                                                 std::vector<u32>{0, 4095}};
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(d).AddFactoryBadBlock(b);
    parms_.Flags3 = c.flags3;
    host().SetSetting("Fill00 to Initial BB", 1);
    MarkingScheme& s = BuildWithScheme();
    ASSERT_EQ(A::m_bFill00InitialBB(n()), 1);
    n().PowerUp();

    EXPECT_EQ(s.reports, ReportsOf(bad));
    for (int d = 0; d < 4; ++d) {
        for (u32 b : {0u, 7u, 8u, 4095u}) {
            bool isBad = false;
            for (u32 x : bad[d])
                isBad |= x == b;
            for (u32 p = 0; p < kPages; ++p) {
                bool mark = false;
                for (u32 m : c.markPages)
                    mark |= m == p;
                if (isBad && mark)
                    EXPECT_TRUE(PageAll(d, b, p, 0x0000)) << "DUT " << d << " block " << b << " page " << p;
                else
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
            }
        }
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), bad[d].size() * c.markPages.size()) << "DUT " << d;
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();

    // The zeros are marks: power-down finds the same bad blocks.
    host().ClearRecords();
    n().PowerDown();
    EXPECT_EQ(LogStarting("Inconsistent Bad Block Info"), 0u);
    EXPECT_TRUE(host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingFill00,
                         ::testing::Values(Fill00Case{"FirstTwoPages", 0, {0, 1}},
                                           Fill00Case{"FirstAndLastPage", 0x50, {0, 63}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Marking, Fill00IsOnlyForAProgramJob)
{
    host().SetJobType(2);
    host().SetSetting("Fill00 to Initial BB", 1);
    Build();
    bool raised = false;
    for (const sim::RaisedError& e : host().Errors())
        raised |= e.code == EXC_ALG_ERROR && e.line == 1676 &&
                  e.msg == "\"Fill00 to Initial BB\" can only be used in Program Job";
    EXPECT_TRUE(raised);
}

// --- the large-page mark of scheme 0x58 ------------------------------------------------

struct LargePageCase {
    const char* name;
    u32 width;
    // The cells of every page of a marked block: all erased but these.
    std::vector<std::pair<u32, u16>> marked;
};

void PrintTo(const LargePageCase& c, std::ostream* os) { *os << c.name; }

class MarkingLargePage : public Marking, public ::testing::WithParamInterface<LargePageCase> {};

TEST_P(MarkingLargePage, EveryPageOfEachDutsBadBlocksGetsTheMark)
{
    const LargePageCase& c = GetParam();
    const u32 mainWords = 2048;
    const u32 spareWords = 64;
    const u32 pageWords = mainWords + spareWords;
    const u32 blocks = 64;
    sim::NandConfig cfg = sim::NandConfig::H8KES0UU0MER();
    cfg.geometry.blocks = blocks;
    cfg.geometry.mainWords = mainWords;
    cfg.geometry.spareWords = spareWords;
    cfg.geometry.busWidth = c.width;
    prog.ReplaceNand(cfg);
    const std::array<std::vector<u32>, 4> bad = {std::vector<u32>{3}, std::vector<u32>{}, std::vector<u32>{3, 9},
                                                 std::vector<u32>{}};
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(d).AddFactoryBadBlock(b);
    parms_.DataWidth = static_cast<u8>(c.width);
    parms_.NumSectors = blocks;
    parms_.DeviceSizeWords = blocks * kPages * pageWords;
    nand_.DevBlocks = blocks;
    nand_.ImageBlocks = blocks;
    nand_.MainWords = mainWords;
    nand_.SpareWords = spareWords;
    Build();
    ASSERT_EQ(A::m_MainWords(n()), mainWords);
    n().PowerUp();
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            ASSERT_TRUE(A::m_PrimaryBadBlockInfo_p(n())[b] & (1u << d));

    // The host names scheme 0x58 for the program.
    host().SetSetting("Bad block handling type", 0x58);
    const u32 bytesPerWord = c.width / 8;
    std::vector<u8> img(static_cast<size_t>(kPages) * pageWords * bytesPerWord);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = static_cast<u8>(i * 7 + 1);
    // No mark in the image's own spare areas.
    for (u32 p = 0; p < kPages; ++p)
        for (u32 k = 0; k < bytesPerWord; ++k)
            img[(static_cast<size_t>(p) * pageWords + mainWords) * bytesPerWord + k] = 0xFF;
    host().SetImage(img);
    ImagePageInfo info = Window(0, 1);
    EXPECT_EQ(n().Program(info), static_cast<u32>(ALG_PASS));

    std::vector<u16> expected(pageWords, c.width == 8 ? 0x00FF : 0xFFFF);
    for (const auto& m : c.marked)
        expected[m.first] = m.second;
    for (int d = 0; d < 4; ++d) {
        for (u32 b : {3u, 9u}) {
            bool isBad = false;
            for (u32 x : bad[d])
                isBad |= x == b;
            for (u32 p = 0; p < kPages; ++p) {
                if (isBad)
                    EXPECT_EQ(prog.nand(d).PageCells(b, p), expected) << "DUT " << d << " block " << b << " page " << p;
                else
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
            }
        }
        // The image went to block 0 as ever.
        for (u32 p = 0; p < kPages; ++p) {
            const std::vector<u16> cells = prog.nand(d).PageCells(0, p);
            for (u32 w = 0; w < pageWords; ++w) {
                const size_t at = (static_cast<size_t>(p) * pageWords + w) * bytesPerWord;
                const u16 want = c.width == 8 ? img[at] : static_cast<u16>(img[at] << 8 | img[at + 1]);
                ASSERT_EQ(cells[w], want) << "DUT " << d << " page " << p << " word " << w;
            }
        }
    }
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkingLargePage,
    ::testing::Values(
        // Byte 5 of each 16-byte section of the spare area.
        LargePageCase{"EightBitBus", 8, {{2053, 0x00}, {2069, 0x00}, {2085, 0x00}, {2101, 0x00}}},
        // The same byte offsets of the page buffer, read as bus words.
        LargePageCase{"SixteenBitBus", 16, {{1026, 0xFF00}, {1034, 0xFF00}, {1042, 0xFF00}, {1050, 0xFF00}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Marking, SchemeIdOtherThan0x58MarksNothing)
{
    prog.nand(0).AddFactoryBadBlock(3);
    BuildWithScheme();
    MakeImage(1);
    n().PowerUp();
    host().SetSetting("Bad block handling type", 0x57);
    EXPECT_EQ(Program(0, 1), static_cast<u32>(ALG_PASS));
    EXPECT_FALSE(prog.nand(0).IsProgrammed(3, 0));
}

// --- the page-check scan ----------------------------------------------------------------

class MarkingPageCheck : public Marking, public ::testing::WithParamInterface<Path> {
protected:
    // Blocks 0-7 are checked on pages 3 and 60: word 0 must be erased,
    // word 1 must hold the signature 0xC3C3, of word 2 only the high byte
    // is compared (it must be 0xFF).
    MarkingScheme& SetUpCheck()
    {
        MarkingScheme& s = BuildWithScheme(GetParam());
        A::m_BBMarkStyle(n()) = BBMARK_PAGECHECK;
        A::m_BadBlockDetection(n()) = 1;
        s.checkBlocks = 8;
        s.checkPages = {3, 60};
        s.checkWords = {{0, 0xFFFF, 0x0000}, {1, 0xC3C3, 0x0000}, {2, 0xFFFF, 0x00FF}};
        return s;
    }
    void Sign(int d, u32 b, u32 p, u16 w0, u16 w2)
    {
        std::vector<u16> words(kPageWords, 0xFFFF);
        words[0] = w0;
        words[1] = 0xC3C3;
        words[2] = w2;
        prog.nand(d).Preload(b, p, words);
    }
    void SignAll()
    {
        for (int d = 0; d < 4; ++d)
            for (u32 b = 0; b < 8; ++b)
                for (u32 p : {3u, 60u})
                    Sign(d, b, p, 0xFFFF, 0xFFFF);
    }
};

TEST_P(MarkingPageCheck, TheSchemesComparesFindTheBadBlocksOfEachDut)
{
    // Each DUT's blocks 0-7 are signed on both pages, except: DUT 0 block 2
    // page 3 has word 0 programmed; DUT 1 block 2 differs from the
    // signature on page 60; DUT 2 block 5 differs in the low byte of word 2
    // only (not compared); DUT 3 block 5 in its high byte; DUT 3 block 7 is
    // not signed at all. A factory mark on DUT 2 block 100 is not looked
    // at in this style.
    for (int d = 0; d < 4; ++d)
        for (u32 b = 0; b < 8; ++b)
            for (u32 p : {3u, 60u}) {
                if (d == 3 && b == 7)
                    continue;
                u16 w0 = 0xFFFF;
                u16 w2 = 0xFFFF;
                if (d == 0 && b == 2 && p == 3)
                    w0 = 0x7FFF;
                if (d == 2 && b == 5)
                    w2 = 0xFF00;
                if (d == 3 && b == 5 && p == 60)
                    w2 = 0x00FF;
                if (d == 1 && b == 2 && p == 60) {
                    std::vector<u16> words(kPageWords, 0xFFFF);
                    words[1] = 0xC3C2;
                    prog.nand(d).Preload(b, p, words);
                    continue;
                }
                Sign(d, b, p, w0, w2);
            }
    prog.nand(2).AddFactoryBadBlock(100);
    MarkingScheme& s = SetUpCheck();
    n().PowerUp();

    // Blocks 0-7, pages 3 and 60 each, in order.
    std::vector<PageAt> pages;
    for (int b = 0; b < 8; ++b)
        for (int p : {3, 60})
            pages.push_back({b, p});
    EXPECT_EQ(s.queried, pages);
    EXPECT_EQ(s.unchecked, 0);
    EXPECT_EQ(s.infoCalls, 1);
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x03, 2}, {0x08, 5}, {0x08, 7}}));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    EXPECT_EQ(LogCount("Use BBMARK_DEFAULT BB mark style As error met\n"), 0u);
    ExpectNoViolations();
}

// A device whose record asks for the extra read-ID sequence (Flags3 bit 1):
// the block after one in which the page check counted marks is not
// ID-checked, as in the factory-mark scan; every other block is (two 90h
// sequences each).
TEST_P(MarkingPageCheck, OnTheExtraReadIdDeviceTheBlockAfterAMarkedOneIsNotIdChecked)
{
    SignAll();
    Sign(1, 2, 3, 0x7FFF, 0xFFFF);  // marks counted in block 2 (DUT 1) ...
    Sign(3, 5, 60, 0x0000, 0xFFFF);  // ... and in block 5 (DUT 3)
    parms_.Flags3 |= 0x2;
    MarkingScheme& s = SetUpCheck();
    std::vector<u64> idsAtBlock(8, 0);
    s.onQuery = [&](int block, int index) {
        if (index == 0)
            idsAtBlock[static_cast<size_t>(block)] = prog.nand(0).Counters().readIds;
    };
    n().PowerUp();
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x02, 2}, {0x08, 5}}));
    for (u32 b = 1; b < 8; ++b) {
        const bool checked = b != 3 && b != 6;
        EXPECT_EQ(idsAtBlock[b] - idsAtBlock[b - 1], checked ? 2u : 0u) << "block " << b;
    }
    EXPECT_TRUE(host().FailReports().empty());
    ExpectNoViolations();
}

TEST_P(MarkingPageCheck, AnActiveDutInTheHighByteEndsTheScan)
{
    SignAll();
    MarkingScheme& s = SetUpCheck();
    s.stopAt = 4;
    s.stopDuts = 0x02;
    n().PowerUp();
    // The page of block 4 that answered ends it.
    EXPECT_EQ(s.queried, (std::vector<PageAt>{{0, 3}, {0, 60}, {1, 3}, {1, 60}, {2, 3}, {2, 60}, {3, 3}, {3, 60},
                                              {4, 3}}));
    EXPECT_EQ(s.infoCalls, 1);
    EXPECT_TRUE(s.reports.empty());
}

TEST_P(MarkingPageCheck, AnInactiveDutInTheHighByteDoesNotEndIt)
{
    SignAll();
    prog.nand(0).AddFault(sim::NandFault::WrongIdWord(0, 0x0012));  // socket 4 leaves in the ID loop
    MarkingScheme& s = SetUpCheck();
    s.stopAt = 4;
    s.stopDuts = 0x01;
    n().PowerUp();
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x0E);
    EXPECT_EQ(s.queried.size(), 16u);
}

TEST_P(MarkingPageCheck, WithoutTheSchemesAnswerTheFactoryMarksAreRead)
{
    SignAll();
    prog.nand(2).AddFactoryBadBlock(100);
    MarkingScheme& s = SetUpCheck();
    s.giveInfo = false;
    A::m_BadBlockDetection(n()) = 2;
    n().PowerUp();
    EXPECT_EQ(s.queried.size(), 16u);
    EXPECT_EQ(LogCount("Use BBMARK_DEFAULT BB mark style As error met\n"), 1u);
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x04, 100}}));
    EXPECT_EQ(EngineErrors(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fpga, MarkingPageCheck, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const auto& info) { return std::string(testsupport::PathName(info.param)); });

// --- the table scan -------------------------------------------------------------------

class MarkingTable : public Marking, public ::testing::WithParamInterface<Path> {
protected:
    // A table page read by the scan and copied by the scheme with
    // BBTable_Flexmemcpy of the width.
    void ExpectFlexCopies(u8 width);

    // Table page `i` of DUT d: the count, the blocks, then words that tell
    // the DUT and the page apart, up to the last spare word.
    static std::vector<u16> TablePage(int d, int i, const std::vector<u32>& blocks)
    {
        std::vector<u16> w(kPageWords);
        w[0] = static_cast<u16>(blocks.size());
        for (size_t k = 0; k < blocks.size(); ++k)
            w[1 + k] = static_cast<u16>(blocks[k]);
        for (u32 k = 1 + static_cast<u32>(blocks.size()); k < kPageWords; ++k)
            w[k] = static_cast<u16>((d << 12) | (i << 10) | (k & 0x3FF));
        return w;
    }
};

TEST_P(MarkingTable, TheSchemeGetsEachDutsTablePagesAndItsBadBlocksAreReported)
{
    // Two table pages in block 1 (pages 0 and 5) and one in block 2 page 9.
    const std::vector<PageAt> at = {{1, 0}, {1, 5}, {2, 9}};
    const std::array<std::array<std::vector<u32>, 3>, 4> lists = {{
        {std::vector<u32>{}, std::vector<u32>{}, std::vector<u32>{}},
        {std::vector<u32>{10, 11}, std::vector<u32>{}, std::vector<u32>{4095}},
        {std::vector<u32>{0}, std::vector<u32>{300}, std::vector<u32>{}},
        {std::vector<u32>{}, std::vector<u32>{11}, std::vector<u32>{12}},
    }};
    std::array<std::array<std::vector<u16>, 4>, 3> pages;
    for (int d = 0; d < 4; ++d)
        for (int i = 0; i < 3; ++i) {
            pages[i][d] = TablePage(d, i, lists[d][i]);
            prog.nand(d).Preload(at[i].first, at[i].second, pages[i][d]);
        }
    prog.nand(0).AddFactoryBadBlock(100);  // not in the table: not reported
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 1;
    s.tablePages = at;
    n().PowerUp();

    ASSERT_EQ(s.tableRead.size(), 3u);
    for (int i = 0; i < 3; ++i)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(s.tableRead[i][d], pages[i][d]) << "page " << i << " DUT " << d;
    EXPECT_EQ(s.reports,
              (std::vector<Report>{{0x04, 0}, {0x02, 10}, {0x0A, 11}, {0x08, 12}, {0x04, 300}, {0x02, 4095}}));
    EXPECT_EQ(s.infoCalls, 1);
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();
}

// The table pages the engine read, copied to bytes by the scheme service:
// each word of the device page in bus order (width 16) or its low byte
// (width 8), the same bytes on any host.
void MarkingTable::ExpectFlexCopies(u8 width)
{
    std::array<std::vector<u16>, 4> pages;
    for (int d = 0; d < 4; ++d) {
        // No bad blocks listed; the words after the count differ in both bytes.
        pages[d] = TablePage(d, 0, {});
        prog.nand(d).Preload(1, 3, pages[d]);
    }
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 1;
    s.tablePages = {{1, 3}};
    s.tableGoOnUpTo = 0;
    s.flexWidth = width;
    n().PowerUp();
    ASSERT_EQ(s.tableBytes.size(), 1u);
    for (int d = 0; d < 4; ++d) {
        std::vector<u8> want(testsupport::kPageBytes, 0xEE);
        for (u32 w = 0; w < kPageWords; ++w) {
            if (width == 16)
                BusWordPut(want.data() + 2 * w, pages[d][w]);
            else
                want[w] = static_cast<u8>(pages[d][w]);
        }
        EXPECT_EQ(s.tableBytes[0][d], want) << "DUT " << d;
    }
    EXPECT_TRUE(host().Errors().empty());
}

TEST_P(MarkingTable, FlexmemcpyOfATablePageGivesItsWordsInBusOrder) { ExpectFlexCopies(16); }

TEST_P(MarkingTable, FlexmemcpyOfATablePageWithWidth8GivesTheLowBytes) { ExpectFlexCopies(8); }

// A table page whose read does not end (a DUT stays busy after 30h) and the
// host's stop: the scan writes the ready wait's line, not the address
// set-up's, and reads no table page.
TEST_P(MarkingTable, AReadThatDoesNotEndEndsTheScanWithTheBusyWaitLine)
{
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(1, 3, TablePage(d, 0, {}));
    prog.nand(2).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Read, 1, 3));
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 2;
    s.tablePages = {{1, 3}, {1, 3}};
    s.giveInfo = false;
    host().SetFailAnswer(false);
    n().PowerUp();
    EXPECT_TRUE(s.tableRead.empty());
    EXPECT_EQ(testsupport::DebugCount("BusyWait(m_read_timeout, READ, addr) != 0\n"), 1u);
    EXPECT_FALSE(testsupport::DebugHas("BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                                       "checkpageindex, m_read_timeout) != 0\n"));
    ASSERT_FALSE(host().FailReports().empty());
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x04);
}

TEST_P(MarkingTable, AZeroFromTheSchemeEndsTheTableRead)
{
    for (int d = 0; d < 4; ++d) {
        prog.nand(d).Preload(1, 0, TablePage(d, 0, d == 2 ? std::vector<u32>{20} : std::vector<u32>{}));
        prog.nand(d).Preload(1, 1, TablePage(d, 1, {21}));
    }
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 1;
    s.tablePages = {{1, 0}, {1, 1}};
    s.tableGoOnUpTo = 1;
    n().PowerUp();
    EXPECT_EQ(s.tableRead.size(), 1u);
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x04, 20}}));
}

TEST_P(MarkingTable, APagePastTheDeviceIsNotRead)
{
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(1, 0, TablePage(d, 0, {22}));
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 1;
    s.tablePages = {{1, 0}, {4096, 0}, {1, 0}};
    n().PowerUp();
    EXPECT_EQ(s.tableRead.size(), 1u);
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x0F, 22}}));
    ExpectNoViolations();
}

TEST_P(MarkingTable, NoActiveSocketLeftEndsTheScanWithAnError)
{
    for (int d = 0; d < 4; ++d)
        prog.nand(d).AddFault(sim::NandFault::WrongIdWord(0, 0x0012));
    MarkingScheme& s = BuildWithScheme(GetParam());
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 1;
    s.tablePages = {{1, 0}};
    n().PowerUp();
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0);
    EXPECT_TRUE(testsupport::DebugHas("No active sockets left!\n"));
    EXPECT_EQ(s.infoCalls, 0);
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 4061, "Unknown error calling BadBlockMemUpdate"));
}

INSTANTIATE_TEST_SUITE_P(Fpga, MarkingTable, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const auto& info) { return std::string(testsupport::PathName(info.param)); });

// --- the scans without host memory ------------------------------------------------------

TEST_F(Marking, TableScanWithoutMemoryReadsNoTableAndFallsBack)
{
    prog.nand(1).AddFactoryBadBlock(33);
    MarkingScheme& s = BuildWithScheme();
    A::m_BBMarkStyle(n()) = BBMARK_TABLE;
    A::m_BadBlockDetection(n()) = 2;
    s.tablePages = {{1, 0}};
    s.giveInfo = false;
    const size_t live = host().LiveAllocations();
    host().FailMemAllocFrom(1);
    s.onInfo = [this] { host().FailMemAllocFrom(0); };
    n().PowerUp();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 3055, "No enough memory allocated\n"));
    EXPECT_EQ(EngineErrors(), 1u);
    EXPECT_TRUE(s.tableRead.empty());
    EXPECT_EQ(s.infoCalls, 1);
    EXPECT_EQ(LogCount("Use BBMARK_DEFAULT BB mark style As error met\n"), 1u);
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x02, 33}}));
    EXPECT_EQ(host().LiveAllocations(), live);
    ExpectNoViolations();
}

struct NoMemoryCase {
    const char* name;
    u32 failFrom;  // the first MemAlloc of the scan that fails
    std::vector<u16> lines;
};

void PrintTo(const NoMemoryCase& c, std::ostream* os) { *os << c.name; }

class MarkingPageCheckNoMemory : public Marking, public ::testing::WithParamInterface<NoMemoryCase> {};

TEST_P(MarkingPageCheckNoMemory, RaisesForEachMissingBufferAndChecksNothing)
{
    const NoMemoryCase& c = GetParam();
    MarkingScheme& s = BuildWithScheme();
    A::m_BBMarkStyle(n()) = BBMARK_PAGECHECK;
    A::m_BadBlockDetection(n()) = 1;
    s.checkBlocks = 8;
    s.checkPages = {3};
    s.checkWords = {{0, 0xFFFF, 0x0000}};
    s.found[6] = 0x04;  // the scheme's own verdict stands
    host().FailMemAllocFrom(c.failFrom);
    s.onInfo = [this] { host().FailMemAllocFrom(0); };
    n().PowerUp();
    const char* texts[3] = {"NO enough memory for pcompdata\n", "NO enough memory for pcompmask\n",
                            "NO enough memory for pcompresult\n"};
    const u16 lines[3] = {3193, 3196, 3199};
    for (int i = 0; i < 3; ++i) {
        bool want = false;
        for (u16 l : c.lines)
            want |= l == lines[i];
        EXPECT_EQ(Raised(EXC_ALG_ERROR, lines[i], texts[i]), want) << lines[i];
    }
    EXPECT_EQ(EngineErrors(), c.lines.size());
    EXPECT_TRUE(s.queried.empty());
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x04, 6}}));
}

INSTANTIATE_TEST_SUITE_P(Table, MarkingPageCheckNoMemory,
                         ::testing::Values(NoMemoryCase{"AllThree", 1, {3193, 3196, 3199}},
                                           NoMemoryCase{"MaskAndResults", 2, {3196, 3199}},
                                           NoMemoryCase{"Results", 3, {3199}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the scheme refusing a bad block ------------------------------------------------------

TEST_F(Marking, ASchemeRefusingABadBlockEndsTheReportsWithAnError)
{
    prog.nand(0).AddFactoryBadBlock(5);
    prog.nand(2).AddFactoryBadBlock(9);
    MarkingScheme& s = BuildWithScheme();
    s.reportAnswer = 1;
    n().PowerUp();
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x01, 5}}));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 4092, "Unknown error calling ReportBadBlock"));
    EXPECT_EQ(EngineErrors(), 1u);
    // The power-up goes on to its end.
    EXPECT_EQ(s.reportBacks, 1);
}

// --- the marking routine no operation calls ---------------------------------------------

TEST_F(Marking, SetBadBlockMarksReportsTheBadBlocksErasesAndMarksNothing)
{
    prog.nand(1).AddFactoryBadBlock(12);
    prog.nand(3).AddFactoryBadBlock(12);
    prog.nand(3).AddFactoryBadBlock(4000);
    for (int d = 0; d < 4; ++d)
        prog.nand(d).Preload(100, 4, std::vector<u16>(kPageWords, 0x0F0F));
    MarkingScheme& s = BuildWithScheme();
    n().PowerUp();
    s.reports.clear();
    host().ClearRecords();

    A::SetBadBlockMarks(n());
    EXPECT_EQ(s.reports, (std::vector<Report>{{0x0A, 12}, {0x08, 4000}}));
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), 0u) << "DUT " << d;
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(EngineErrors(), 0u);
    ExpectNoViolations();
}

}  // namespace stdnand_marking
