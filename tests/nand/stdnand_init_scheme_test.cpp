// Initialize with a scheme made for the test (registered at run time), with
// device records made for the test, and on a state-machine FPGA: what the
// scheme is built from and asked, the steps that follow its answers, the
// steps driven by the device record's flags, and what the FPGA was set to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBSchemeFrame.h"
#include "platform/Board.h"
#include "sim/FpgaMap.h"
#include "support/EngineFixture.h"

namespace stdnand_init_scheme {

using testsupport::DebugHas;
using testsupport::EngineTest;
using A = StdNandTestAccess;

// The scheme is registered under this id, and SetUp stores the same number in "Bad block handling
// type", which is how the engine comes to choose the probe.
const u32 kProbeId = 0x7E4;

// What the probe scheme answers, and what it was given and asked.
struct ProbeKnobs {
    // Zero leaves the position from the setting in place. Otherwise the low byte counts, so 0x203
    // gives position 3.
    u32 markOffset = 0;
    BB_MARK_STYLE_E style = BBMARK_DEFAULT;
    int preProg = 0;
    int disturb = 0;
    // The default -1 equals no block number counted from 0, so by default no block reports ECC.
    int eccBlock = -1;  // the one block with an on-chip ECC state
    u32 progBlocks = 4096;
    // A copy by value, so a test can still read the parameters after the construct call has
    // returned.
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    int constructed = 0;
    int initialized = 0;
    int notified = 0;
};
// The engine builds the scheme through a static function that has no argument for a test to use,
// so tests and scheme share this one global. SetUp resets it. A test sets its knobs before the
// Initialize that is to see them, and reads the counters afterwards.
ProbeKnobs g_probe;

// Each overridden query reads g_probe when it is called and keeps nothing in the object. A knob
// changed between two Initialize calls therefore takes effect on the second, although the scheme
// object stays the same.
class ProbeScheme : public BadBlockMgr {
    BB_SCHEME_DECLARE(ProbeScheme)

public:
    u32 NumBlocksProgGet() override { return g_probe.progBlocks; }
    u32 NumBlocksReadGet() override { return g_probe.progBlocks; }
    // The base class does its own set-up first. The counter tells a repeated Initialize on a kept
    // object apart from a new construction, which `constructed` counts.
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        ++g_probe.initialized;
    }
    void NewImageDataNotify() override { ++g_probe.notified; }
    u32 GetBadBlockMarkOffset() override { return g_probe.markOffset; }
    BB_MARK_STYLE_E BB_QueryStyle() override { return g_probe.style; }
    int GetNumBlocksPreProg() override { return g_probe.preProg; }
    int BBMDisturbBlankCheck() override { return g_probe.disturb; }
    // Any nonzero value would mark the block here; the other blocks answer 0. The streaming gate
    // tests rely on exactly one block, or none, differing.
    int QueryExpOnChipECCState(int block) override { return block == g_probe.eccBlock ? 0x30 : 0; }

protected:
    // Logical and physical numbers are equal in all four sockets, so block numbers in these tests
    // need no translation.
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        for (int d = 0; d < 4; ++d)
            phys[d] = logical;
    }
};

ProbeScheme::ProbeScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
// The line goes to the debug output, where a test looks for it to prove that destroying the engine
// also destroys its scheme.
ProbeScheme::~ProbeScheme() { BBSchemeDtorLine("ProbeScheme: dtor\n"); }
// The parameters are recorded before the object is built, exactly as the engine handed them over.
// The count shows whether a later Initialize built a second scheme.
BadBlockMgr* ProbeScheme::Construct(BB_SCHEME_PARAMS* params)
{
    g_probe.params = *params;
    ++g_probe.constructed;
    return BBSchemeNew<ProbeScheme>(params);
}
BB_SCHEME_REGISTER(ProbeScheme, &ProbeScheme::Construct, kProbeId, "Probe", "..\\ProbeScheme")

class WithProbe : public EngineTest {
protected:
    // Runs the base set-up first because the host must exist before settings are stored in it. The
    // records are copied into members, so a test can alter single fields between SetUp and Init
    // without touching another test's records.
    void SetUp() override
    {
        EngineTest::SetUp();
        g_probe = ProbeKnobs();
        // A test process registers the probe once.
        static const bool registered = BadBlockMgr::AddBBScheme(&BBQuery_ProbeScheme) > 0;
        // The static initialiser above runs once per process and its result is kept, so later
        // tests reuse the registration instead of adding the scheme again. If it failed, this
        // stops every test of the fixture before its body.
        ASSERT_TRUE(registered);
        host().SetSetting("Bad block handling type", kProbeId);
        parms_ = testsupport::H8KES0UU0MERParms();
        nand_ = testsupport::H8KES0UU0MERNand();
        // The pattern is a static array of StdNand that Initialize may rewrite. It is saved here,
        // before an engine exists, and put back in TearDown, so that one test's mark position
        // cannot leak into the next.
        std::memcpy(savedPattern_, StdNand::default_BBmark_16bitsmallpage, sizeof savedPattern_);
    }
    // The engine goes first, while the host it points to is still up, and the base fixture last. A
    // test that destroys the engine itself must set n_ to null, or it would be destroyed twice.
    void TearDown() override
    {
        if (n_ != nullptr)
            QVAlgorithm::AlgorithmDestruct(n_);
        std::memcpy(StdNand::default_BBmark_16bitsmallpage, savedPattern_, sizeof savedPattern_);
        EngineTest::TearDown();
    }

    // An engine of the test's records, given the host and initialised.
    StdNand& Init(u32 a1 = 0, u32 a2 = 0, u32 a3 = 0, u32 a4 = 0, u32 a5 = 0, bool use8Bit = false)
    {
        // The records are passed by address, so changes to parms_ and nand_ belong before this
        // call. A test that calls Init again destroys the previous engine first, because n_ is
        // overwritten here.
        n_ = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, a1, a2, a3, a4, a5, use8Bit);
        EXPECT_NE(n_, nullptr);
        // The host has to be attached before Initialize, which reads its settings and posts its
        // messages through it.
        n_->ProgApiPtrSet(&host());
        n_->Initialize();
        return *n_;
    }

    std::vector<u16> Pattern() const
    {
        return std::vector<u16>(StdNand::default_BBmark_16bitsmallpage, StdNand::default_BBmark_16bitsmallpage + 33);
    }
    // Builds the form a rewritten pattern has: 33 entries, all zero but the code at `position` and
    // the end value 15 in the last one. `position` must stay below 32, or the code would replace
    // the end value.
    static std::vector<u16> PatternWith(int position, u16 code)
    {
        std::vector<u16> p(33, 0);
        p[32] = 15;
        p[position] = code;
        return p;
    }

    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    StdNand* n_ = nullptr;
    u16 savedPattern_[33];
};

// --- the scheme ------------------------------------------------------------------

TEST_F(WithProbe, SchemeIsBuiltOnceFromTheEnginesGeometryAndLimits)
{
    host().SetSetting("BB: max allowed", 60);
    // The 64-bit constructor, so that the limits have high words.
    u32 groupsStore[4] = {};
    // Bit 32 is set in each limit, so high + 0x11 is 0x100000011 and must reach the scheme as
    // 0x11. The five low words all differ, which makes two swapped arguments show up as well.
    const u64 high = 0x100000000ULL;
    n_ = StdNand::CreateObj(&parms_, nullptr, reinterpret_cast<DEVSECTORGROUPS*>(groupsStore), &nand_, nullptr,
                            nullptr, nullptr, AlgorithmTypes::ALGO_TYPE_STDNAND, high + 0x11, high + 22, high + 33,
                            high + 44, high + 55, false);
    ASSERT_NE(n_, nullptr);
    n_->ProgApiPtrSet(&host());
    n_->Initialize();
    StdNand& n = *n_;
    ASSERT_EQ(A::m_bBBMReady(n), 1);
    EXPECT_EQ(g_probe.constructed, 1);
    const BadBlockMgr::BB_SCHEME_PARAMS& p = g_probe.params;
    EXPECT_EQ(p.dev_blocks, 4096u);
    EXPECT_EQ(p.image_blocks, 4096u);
    EXPECT_EQ(p.pages_per_blk, 64u);
    EXPECT_EQ(p.blk_bad_max, 60u);  // lowered by the setting before the scheme is built
    EXPECT_EQ(p.page_size, 1024u);
    EXPECT_EQ(p.spare_sz, 32u);
    EXPECT_EQ(p.flashapi_p, &host());
    EXPECT_EQ(p.dev_word_bits, 16);
    EXPECT_EQ(p.die_avail_start, 0x11u);  // the low word
    EXPECT_EQ(p.die_data_start, 22u);
    EXPECT_EQ(p.die_avail_end, 33u);
    EXPECT_EQ(p.die_data_end, 44u);
    EXPECT_EQ(p.dev_avail_size, 55u);
    EXPECT_EQ(g_probe.initialized, 1);
    EXPECT_EQ(g_probe.notified, 1);
    EXPECT_TRUE(Posted("Bad blocking scheme = Probe"));
    EXPECT_EQ(A::m_BBHandlingType(n), kProbeId);

    // A second Initialize keeps the scheme object and initialises it again.
    BadBlockMgr* scheme = A::m_bb_mgr_p(n);
    // The same pointer alone could be a new object at a reused address, so the counters are
    // checked too: constructed stays 1 while initialized and notified go to 2.
    n.Initialize();
    EXPECT_EQ(A::m_bb_mgr_p(n), scheme);
    EXPECT_EQ(g_probe.constructed, 1);
    EXPECT_EQ(g_probe.initialized, 2);
    EXPECT_EQ(g_probe.notified, 2);
    EXPECT_EQ(A::m_bBBMReady(n), 1);
    EXPECT_EQ(EngineErrors(), 0u);
}

TEST_F(WithProbe, SchemesMarkPositionWinsOnEveryInitialize)
{
    g_probe.markOffset = 0x107;  // the low byte counts
    // Differs from the scheme's 7, so the result shows which of the two won.
    host().SetSetting("BB: mark position", 3);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), 7u);
    // The setting is taken again first; the scheme's position replaces it.
    n.Initialize();
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), 7u);
    EXPECT_EQ(g_probe.constructed, 1);
}

TEST_F(WithProbe, TheRecordCanNameTheSettingThatHoldsTheScheme)
{
    // Static storage, because the record holds just a pointer to the name and is still in use in
    // TearDown, after the test body has ended.
    static const char kName[] = "Scheme of this adapter";
    nand_.BBSchemeParamName = kName;
    // With the usual setting gone, the probe can be found only through the name in the record.
    host().ClearSetting("Bad block handling type");
    host().SetSetting(kName, kProbeId);
    StdNand& n = Init();
    ASSERT_EQ(A::m_bBBMReady(n), 1);
    EXPECT_EQ(g_probe.constructed, 1);
    // "Bad block handling type" itself is absent: its default.
    EXPECT_EQ(A::m_BBHandlingType(n), 1u);
    EXPECT_FALSE(DebugHas("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n"));
}

struct OffsetCase {
    u32 fromScheme;
    u32 setting;  // "BB: mark position", or ~0 for absent
    u32 expect;
};

class SchemeMarkOffset : public WithProbe, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(SchemeMarkOffset, ReplacesThePositionWhenNonzero)
{
    const OffsetCase& c = GetParam();
    g_probe.markOffset = c.fromScheme;
    // ~0 cannot be stored as a real position in this table; it leaves the setting absent, and the
    // position then starts from 0.
    if (c.setting != ~0u)
        host().SetSetting("BB: mark position", c.setting);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Table, SchemeMarkOffset,
                         ::testing::Values(OffsetCase{0, ~0u, 0}, OffsetCase{0, 7, 7}, OffsetCase{5, ~0u, 5},
                                           OffsetCase{5, 7, 5}, OffsetCase{0x203, 7, 3}));

// A null `line` marks the row with an unknown style. `errLine` is compared in that row alone and
// is 0 in the others.
struct StyleCase {
    BB_MARK_STYLE_E style;
    const char* line;  // posted by style, or null
    u16 errLine;
};

class MarkStyle : public WithProbe, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MarkStyle, DetectionTakesTheSchemesStyle)
{
    const StyleCase& c = GetParam();
    g_probe.style = c.style;
    // Detection must be on, since without it the scheme's style is not asked for.
    host().SetSetting("bad block detection", 1);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BadBlockDetection(n), 1u);
    EXPECT_TRUE(Posted("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n"));
    EXPECT_TRUE(Posted("Please NOT put on programmed chips and blank chips together!\n"));
    if (c.line != nullptr) {
        EXPECT_TRUE(Posted(c.line));
        EXPECT_EQ(A::m_BBMarkStyle(n), c.style);
        EXPECT_EQ(EngineErrors(), 0u);
    } else {
        // An unknown style raises an error but does not stop Initialize: the style stays at the
        // default and the bad block manager still becomes ready.
        EXPECT_TRUE(Raised(EXC_ALG_ERROR, c.errLine, "Error: Unknown BB MARK STYLE"));
        EXPECT_EQ(A::m_BBMarkStyle(n), BBMARK_DEFAULT);
        EXPECT_EQ(A::m_bBBMReady(n), 1);
    }
    EXPECT_TRUE(DebugHas("bad block detection is #1\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, MarkStyle,
                         ::testing::Values(StyleCase{BBMARK_DEFAULT, "BBM Use BBMARK_DEFAULT BB mark style\n", 0},
                                           StyleCase{BBMARK_PAGECHECK, "BBM Use BBMARK_PAGECHECK BB mark style\n", 0},
                                           StyleCase{BBMARK_TABLE, "BBM Use BBMARK_TABLE BB mark style\n", 0},
                                           StyleCase{static_cast<BB_MARK_STYLE_E>(3), nullptr, 1810}));

TEST_F(WithProbe, WithoutDetectionTheSchemesStyleIsNotAsked)
{
    // Not the default, so finding BBMARK_DEFAULT afterwards proves that the answer was never
    // taken.
    g_probe.style = BBMARK_TABLE;
    StdNand& n = Init();
    EXPECT_EQ(A::m_BBMarkStyle(n), BBMARK_DEFAULT);
    EXPECT_FALSE(Posted("Please NOT put on programmed chips and blank chips together!\n"));
}

TEST_F(WithProbe, PreProgrammedBlocksGetAZeroedFlagTableEachInitialize)
{
    g_probe.preProg = 3;
    StdNand& n = Init();
    ASSERT_NE(A::m_pPreProgBlocks(n), nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(A::m_pPreProgBlocks(n)[i], 0) << i;
    EXPECT_TRUE(DebugHas("#3 blocks needs to be pre-programmed!\n"));
    // Makes the first table differ from a fresh one. After the second Initialize the entry must be
    // 0 again, and an unchanged number of live allocations shows that the old table was freed when
    // the new one was made.
    A::m_pPreProgBlocks(n)[2] = 1;
    const size_t live = host().LiveAllocations();

    // Again: the old table freed, a new one zeroed.
    n.Initialize();
    ASSERT_NE(A::m_pPreProgBlocks(n), nullptr);
    EXPECT_EQ(A::m_pPreProgBlocks(n)[2], 0);
    EXPECT_EQ(host().LiveAllocations(), live);

    // Destroyed with the engine.
    QVAlgorithm::AlgorithmDestruct(n_);
    // Keeps TearDown from destroying the engine a second time.
    n_ = nullptr;
    EXPECT_EQ(host().LiveAllocations(), 0u);
    EXPECT_TRUE(DebugHas("ProbeScheme: dtor\n"));
}

TEST_F(WithProbe, NoPreProgrammedBlocksNoTable)
{
    StdNand& n = Init();
    EXPECT_EQ(A::m_pPreProgBlocks(n), nullptr);
    EXPECT_FALSE(DebugHas("#0 blocks needs to be pre-programmed!\n"));
}

TEST_F(WithProbe, NoMemoryForThePreProgrammedTableIsAnInitializeFailure)
{
    g_probe.preProg = 2;
    StdNand& n = Init();
    ASSERT_EQ(A::m_bBBMReady(n), 1);
    // A second Initialize allocates only the new flag table.
    host().FailMemAllocFrom(1);
    const u32 calls = host().MemAllocCalls();
    n.Initialize();
    // One attempt means that the page buffer from the first Initialize was kept and the flag table
    // was the allocation that failed.
    EXPECT_EQ(host().MemAllocCalls(), calls + 1);
    // The old table is already given up at this point, so the pointer must be null and not refer
    // to freed memory. The ready flag, 1 after the first Initialize, must drop to 0 as well.
    EXPECT_EQ(A::m_pPreProgBlocks(n), nullptr);
    EXPECT_EQ(A::m_bBBMReady(n), 0);
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1624, "Initialization failed"));
    EXPECT_EQ(EngineErrors(), 1u);
}

TEST_F(WithProbe, NoMemoryForThePageBufferIsAnInitializeFailure)
{
    StdNand& n = Init();
    ASSERT_EQ(A::m_bBBMReady(n), 1);
    // Initialize keeps a page buffer it already has, so the buffer is returned to the host and its
    // pointer cleared to force a new allocation.
    host().MemFree(A::m_pPageBuf(n));
    A::m_pPageBuf(n) = nullptr;
    // Removes the messages of the successful first Initialize. Otherwise the check at the end,
    // that a later step's line is absent, would find the line from that run.
    host().ClearRecords();
    host().FailMemAllocFrom(1);
    const u32 calls = host().MemAllocCalls();
    n.Initialize();
    EXPECT_EQ(host().MemAllocCalls(), calls + 1);
    EXPECT_EQ(A::m_pPageBuf(n), nullptr);
    EXPECT_EQ(A::m_bBBMReady(n), 0);
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1624, "Initialization failed"));
    // Nothing after the page buffer ran.
    EXPECT_FALSE(Posted("While an addressed error report, The address is formatted as:\n"));
}

TEST_F(WithProbe, DisturbingSchemeIsNoted)
{
    g_probe.disturb = 1;
    Init();
    EXPECT_TRUE(DebugHas(
        "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die supportted!\n"));
}

// --- the streaming gate and the host's block selection ----------------------------------

struct GateCase {
    const char* title;
    int eccBlock;
    u32 progBlocks;
    u32 hostOffset;
    // This is the host's numbering, which differs from the engine's by hostOffset.
    int deselect;  // host block deselected on the program list, or -1
    bool refused;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.title; }

class StreamingGate : public WithProbe, public ::testing::WithParamInterface<GateCase> {};

TEST_P(StreamingGate, RefusesStreamingForASelectedBlockWithOnChipEcc)
{
    const GateCase& c = GetParam();
    g_probe.eccBlock = c.eccBlock;
    g_probe.progBlocks = c.progBlocks;
    nand_.HostBlockOffset = c.hostOffset;
    if (c.deselect >= 0)
        host().SetBlockSelected(1, static_cast<u32>(c.deselect), false);
    Init();
    EXPECT_EQ(Posted("Disable ZP as On-Chip ECC enabled.\n"), c.refused);
    // A static member shared by all engines of the process. Rows that expect 0 after a row that
    // left 1 also show that the value does not carry over.
    EXPECT_EQ(StdNand::bDisable_ZP, c.refused ? 1 : 0);
    EXPECT_EQ(Posted("WARNNING: Zephrane can't fully support checking BB mark within data file\n"), !c.refused);
    EXPECT_EQ(Posted("Zephrane can be disabled via speical feature [Disable Zephrane]\n"), !c.refused);
}

// Blocks 0 to progBlocks - 1 are looked at: with 100 blocks, ECC on 99 refuses streaming and ECC
// on 100 does not. With an offset of 10, engine block 5 is host block 15, so deselecting 15 lifts
// the refusal while deselecting 5 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamingGate,
    ::testing::Values(GateCase{"NoEcc", -1, 4096, 0, -1, false}, GateCase{"EccOnSelectedBlock", 5, 4096, 0, -1, true},
                      GateCase{"EccOnDeselectedBlock", 5, 4096, 0, 5, false},
                      GateCase{"EccBeyondTheImage", 100, 100, 0, -1, false},
                      GateCase{"EccOnLastImageBlock", 99, 100, 0, -1, true},
                      GateCase{"HostBlockOffsetNamesTheHostsBlock", 5, 4096, 10, 15, false},
                      GateCase{"HostBlockOffsetOtherBlockDeselected", 5, 4096, 10, 5, true}),
    [](const ::testing::TestParamInfo<GateCase>& i) { return std::string(i.param.title); });

TEST_F(WithProbe, OnlyOneOnChipEccLineAndEveryOtherReasonPostsItsOwn)
{
    // Four reasons against streaming hold at once: this block, the two settings and the die count.
    // Each must post its own line, so the first one found must not end the checks.
    g_probe.eccBlock = 3;
    host().SetSetting("Skip Free Pages", 1);
    host().SetSetting("Disable Zephrane", 1);
    parms_.Flags3 = 0x100;  // two dies, without die records
    Init();
    size_t ecc = 0;
    // Posted tells only that a line occurred; adding up the comparisons, 1 for a match and 0
    // otherwise, shows that it occurred once.
    for (const std::string& l : host().EventLog())
        ecc += l == "Disable ZP as On-Chip ECC enabled.\n";
    EXPECT_EQ(ecc, 1u);
    EXPECT_TRUE(Posted("Disable ZP as Skip Free Pages enabled.\n"));
    EXPECT_TRUE(Posted("Disable ZP as Multi-Dies not supported yet\n"));
    EXPECT_TRUE(Posted("Disable ZP as special feature disabled it\n"));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1857, "Error: No die info while die numbers > 1"));
    EXPECT_FALSE(Posted("WARNNING: Zephrane can't fully support checking BB mark within data file\n"));
}

// --- the factory-mark pattern of small 16-bit pages -------------------------------------

// At load the pattern asks for 0xFFFF at spare word 0 and ends at position 6.
TEST(SmallPagePattern, AtLoad)
{
    // No engine is made here, so this reads the array as the process left it. It holds in any test
    // order because the fixture restores the pattern after each test.
    std::vector<u16> want(33, 0);
    want[0] = 2;
    want[6] = 15;
    EXPECT_EQ(std::vector<u16>(StdNand::default_BBmark_16bitsmallpage, StdNand::default_BBmark_16bitsmallpage + 33),
              want);
}

TEST_F(WithProbe, MarkPositionRewritesTheSmallPagePattern)
{
    // 256 main and 8 spare words on the 16-bit bus select the small-page case, in which the
    // pattern follows the mark position.
    nand_.MainWords = 256;
    nand_.SpareWords = 8;
    host().SetSetting("BB: mark position", 5);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), 5u);
    // The whole array is rewritten, not just one entry: the 2 at position 0 and the 15 at position
    // 6 are gone, with 2 now at position 5 and the end value at position 32.
    EXPECT_EQ(Pattern(), PatternWith(5, 2));
}

TEST_F(WithProbe, MarkPositionLeavesThePatternOfLargePagesAlone)
{
    host().SetSetting("BB: mark position", 5);
    Init();
    EXPECT_EQ(std::vector<u16>(savedPattern_, savedPattern_ + 33), Pattern());
    EXPECT_EQ(Pattern()[0], 2);
    EXPECT_EQ(Pattern()[6], 15);
}

TEST_F(WithProbe, MarkPositionBeyondTheSpareLeavesThePattern)
{
    nand_.MainWords = 256;
    nand_.SpareWords = 8;
    // The spare area has words 0 to 7, so 8 is the first position out of range. It is dropped, and
    // the offset stays 0.
    host().SetSetting("BB: mark position", 8);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), 0u);
    EXPECT_EQ(std::vector<u16>(savedPattern_, savedPattern_ + 33), Pattern());
}

struct MaskCase {
    const char* title;
    u32 mask;
    u16 initial;  // code at position 4 before the mask is applied
    u16 expect;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.title; }

class MarkMaskRecoding : public WithProbe, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MarkMaskRecoding, RecodesThePatternByTheMask)
{
    const MaskCase& c = GetParam();
    nand_.MainWords = 256;
    nand_.SpareWords = 8;
    std::vector<u16> start = PatternWith(4, c.initial);
    start[9] = 15;  // not a mark code: left alone
    start[10] = 7;
    // The codes are written straight into the static array before Init. No mark position is set,
    // because that would rewrite the array and wipe the entries placed here.
    std::copy(start.begin(), start.end(), StdNand::default_BBmark_16bitsmallpage);
    host().SetSetting("BB: mark mask", c.mask);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BBMarkCompMask(n), static_cast<u16>(c.mask));
    std::vector<u16> want = start;
    want[4] = c.expect;
    EXPECT_EQ(Pattern(), want);
}

// The mask selects the new code and the parity of the old one is kept. Even codes become 2 for
// mask 0, 4 for 0xFF00 and 6 for 0x00FF; odd ones become 1, 3 and 5. So 3 under 0x00FF turns into
// 5, and a mask outside these three, such as 0x0F0F, leaves 4 as it is.
INSTANTIATE_TEST_SUITE_P(Table, MarkMaskRecoding,
                         ::testing::Values(MaskCase{"WordAllMask0", 0, 4, 2}, MaskCase{"HighByteMaskFF00", 0xFF00, 2, 4},
                                           MaskCase{"LowByteMask00FF", 0x00FF, 2, 6},
                                           MaskCase{"AnyWordOddMask0", 0, 5, 1},
                                           MaskCase{"AnyHighOddMaskFF00", 0xFF00, 1, 3},
                                           MaskCase{"AnyLowOddMask00FF", 0x00FF, 3, 5},
                                           MaskCase{"OtherMaskLeavesIt", 0x0F0F, 4, 4}),
                         [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.title); });

TEST_F(WithProbe, MarkMaskIgnoredOnAnEightBitBus)
{
    parms_.DataWidth = 8;
    host().SetSetting("BB: mark mask", 0x00FF);
    StdNand& n = Init();
    EXPECT_EQ(A::m_BBMarkCompMask(n), 0xFF00);  // the 8-bit default
}

TEST_F(WithProbe, MarkMaskIgnoredWithEightBitMarks)
{
    parms_.BBMarkOffsetOverride = 0;  // the mark position by the bus and the marks
    host().SetSetting("BB: mark mask", 0x00FF);
    // The bus is still 16 bits wide; the last argument alone asks for 8-bit marks. That is enough
    // to ignore the mask setting and, with the override cleared, to put the mark at position 2.
    StdNand& n = Init(0, 0, 0, 0, 0, true);
    EXPECT_EQ(A::m_BBMarkCompMask(n), 0);
    EXPECT_EQ(A::m_BadBlkmarkOffset(n), 2u);
}

// --- steps driven by the device record ---------------------------------------------------

TEST_F(WithProbe, ReadyBitFromFlags1ReachesTheFpgasCompareRegisters)
{
    // Bits 20 to 22 hold the number of the ready bit and 0x800000 enables them: 5 gives 1 << 5 =
    // 0x20.
    parms_.Flags1 = 1 | 0x800000 | (5u << 20);
    StdNand& n = Init();
    EXPECT_EQ(A::m_ReadyBitMask(n), 0x20);
    EXPECT_TRUE(DebugHas("Ready Bit status is 0x20\n"));
    A::BusyWait(n, 3, AlgorithmTypes::READ, 0, false);
    EXPECT_EQ(prog.fpga().CompareData(), 0x20);
    // The complement of the ready bit in 16 bits: 0xFFFF with 0x20 cleared, so the zero bit is the
    // one that is compared.
    EXPECT_EQ(prog.fpga().CompareMask(), 0xFFDF);
}

TEST_F(WithProbe, ReadyBitBitsWithoutTheirEnableAreIgnored)
{
    parms_.Flags1 = 1 | (5u << 20);
    StdNand& n = Init();
    // 0x40 is bit 6, the default, although the field holds 5.
    EXPECT_EQ(A::m_ReadyBitMask(n), 0x40);
    EXPECT_FALSE(DebugHas("Ready Bit status is 0x20\n"));
}

TEST_F(WithProbe, BusyPollDelayFromFlags2)
{
    const struct {
        // The delay is 50 us times 2^n - 1: n = 3 gives 50 * 7 = 350, and n = 15 gives 50 * 32767
        // = 1638350.
        u32 n;
        u32 us;
    } rows[] = {{0, 0}, {1, 50}, {3, 350}, {15, 50u * 32767u}};
    for (const auto& r : rows) {
        parms_.Flags2 = r.n << 8;
        StdNand& n = Init();
        EXPECT_EQ(A::m_uSdelayBusyPoll(n), r.us) << r.n;
        char line[64];
        std::snprintf(line, sizeof line, "m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(r.us));
        EXPECT_TRUE(DebugHas(line)) << line;
        // Init makes a new engine in each round, so the old one is destroyed here and n_ cleared
        // for the next round and for TearDown.
        QVAlgorithm::AlgorithmDestruct(n_);
        n_ = nullptr;
    }
}

TEST_F(WithProbe, RecordFlagsAndPageSizeNotes)
{
    parms_.Flags3 = 0x1000 | 0x4;
    // 2110 leaves a remainder of 2 when divided by 4, which brings up the alignment warning.
    nand_.MainWords = 1023;  // 1055 words: 2110 bytes
    Init();
    EXPECT_TRUE(DebugHas("SUBTRACT_STARTBLK for die block translate = true\n"));
    EXPECT_TRUE(DebugHas("Force KBXII to use std mode\n"));
    EXPECT_TRUE(DebugHas("Warnning, pagesize = #2110B not 4bytes aligned!\n"));
    EXPECT_TRUE(DebugHas("StdNand::Initialize DieNumber = #1\n"));
}

TEST_F(WithProbe, OtpAndFillNotes)
{
    host().SetSetting("Force OTP Blank Check", 1);
    host().SetSetting("Fill00 to Initial BB", 1);
    Init();
    EXPECT_TRUE(DebugHas("Force OTP Blank Check Enabled \n"));
    EXPECT_TRUE(DebugHas("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n"));
}

TEST_F(WithProbe, TenExtraIds)
{
    host().SetSetting("extra ID: check extra IDs", 10);
    for (u32 i = 1; i <= 10; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "extra ID: %uth ID value", static_cast<unsigned>(i));
        // The seventh value stays absent and must read as 0xFFFF at index 6, without shifting the
        // later ones: ID 10 is still 0x10A at index 9.
        if (i != 7)
            host().SetSetting(name, 0x100 + i);
    }
    StdNand& n = Init();
    EXPECT_EQ(A::m_NumExtraIDs(n), 10u);
    EXPECT_EQ(A::m_ExtraIDs(n)[0], 0x101);
    EXPECT_EQ(A::m_ExtraIDs(n)[6], 0xFFFF);
    EXPECT_EQ(A::m_ExtraIDs(n)[9], 0x10A);
    EXPECT_TRUE(Posted("check #10 extra IDs: _0x101_0x102_0x103_0x104_0x105_0x106_0xFFFF_0x108_0x109_0x10A"));
}

// --- the state-machine FPGA ----------------------------------------------------------------

TEST_F(WithProbe, StateMachineFpgaGetsTheEnginesParameters)
{
    // The version has to be set before Init, because Initialize decides from it whether to install
    // the state machine's routines.
    prog.fpga().SetVersion(sim::FPGA_VERSION_ACCEL, 6);
    parms_.Flags2 = 2u << 8;  // 150 us before busy polling
    nand_.NandWaitStates = 3;
    StdNand& n = Init();
    ASSERT_EQ(A::m_bBBMReady(n), 1);
    ASSERT_TRUE(A::m_NandAPI_p(n)->SpeedUpInstalled());
    // Five address cycles, the two-cycle read, a 16-bit bus, 3 wait states.
    EXPECT_EQ(platform::BusRead32(sim::FPGA_WINDOW_B + sim::FPGA_SM_COUNT), 5u | 0x10u | 0x400u | (3u << 12));
    // The page length in words, main plus spare: 1024 + 32.
    EXPECT_EQ(platform::BusRead32(sim::FPGA_WINDOW_B + sim::FPGA_SM_START_ADDR), 1056u);
    // The delay is 50 * (2^2 - 1) = 150 us, and the register counts 48 ticks per microsecond, so
    // it holds 7200.
    EXPECT_EQ(platform::BusRead32(sim::FPGA_WINDOW_B + sim::FPGA_SM_BUSYWAIT), 150u * 48u);
    EXPECT_TRUE(DebugHas("NandAPI params: PageSize=1056\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"));
    EXPECT_EQ(EngineErrors(), 0u);
    // The strobes work: a reset reaches every device.
    EXPECT_EQ(A::ResetDevice(n), 0u);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).Counters().resets, 1u);
}

TEST_F(WithProbe, InvalidAddressStyleOnAStateMachineFpgaRaisesAndGoesOn)
{
    prog.fpga().SetVersion(sim::FPGA_VERSION_ACCEL, 6);
    nand_.AleStyle = 9;
    StdNand& n = Init();
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 3947, "m_AleStyle invalid"));
    // Unlike a failed allocation, the invalid style is only reported; Initialize runs on and the
    // manager becomes ready.
    EXPECT_EQ(A::m_bBBMReady(n), 1);
}

}  // namespace stdnand_init_scheme
