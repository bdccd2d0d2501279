// The engine as the host gets it: Initialize with every setting, the objects
// it builds in the pool, a repeated Initialize, and its failures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "nand/NANDAPI.h"
#include "sim/FpgaMap.h"
#include "support/EngineFixture.h"

namespace {

using testsupport::DebugHas;
using testsupport::EngineTest;
using A = StdNandTestAccess;

// --- one setting at a time ------------------------------------------------------

struct SettingCase {
    const char* title;
    std::function<void(sim::Host&)> setup;
    std::function<long long(StdNand&)> member;
    long long expect;
    const char* posted;  // a line Initialize must post, or null
    u16 errLine;         // the one engine error expected (code 553), or 0 for none
    const char* errMsg;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.title; }

auto Set(const char* name, u32 v)
{
    return [name, v](sim::Host& h) { h.SetSetting(name, v); };
}
auto Nothing()
{
    return [](sim::Host&) {};
}

const SettingCase kSettingCases[] = {
    {"MaxBadDefault", Nothing(), [](StdNand& n) { return A::m_BlkBadMax(n); }, 80, nullptr, 0, nullptr},
    {"MaxBadBelowDevice", Set("BB: max allowed", 100), [](StdNand& n) { return A::m_BlkBadMax(n); }, 100, nullptr,
     0, nullptr},
    {"MaxBadAtDeviceIgnored", Set("BB: max allowed", 4096), [](StdNand& n) { return A::m_BlkBadMax(n); }, 80,
     nullptr, 0, nullptr},
    {"MarkPositionInSpare", Set("BB: mark position", 5), [](StdNand& n) { return A::m_BadBlkmarkOffset(n); }, 5,
     nullptr, 0, nullptr},
    {"MarkPositionPastSpareIgnored", Set("BB: mark position", 32),
     [](StdNand& n) { return A::m_BadBlkmarkOffset(n); }, 0, nullptr, 0, nullptr},
    {"MarkMaskTaken", Set("BB: mark mask", 0x00FF), [](StdNand& n) { return A::m_BBMarkCompMask(n); }, 0x00FF,
     nullptr, 0, nullptr},
    {"MarkMaskAllOnesIgnored", Set("BB: mark mask", 0xFFFF), [](StdNand& n) { return A::m_BBMarkCompMask(n); }, 0,
     nullptr, 0, nullptr},
    {"CheckMarkInDataDefault", Nothing(), [](StdNand& n) { return A::m_bCheckBBMarkInData(n); }, 1, nullptr, 0,
     nullptr},
    {"CheckMarkInDataOff", Set("Check BB Marker In DataFile", 0),
     [](StdNand& n) { return A::m_bCheckBBMarkInData(n); }, 0, nullptr, 0, nullptr},
    {"ErrorBitsAbsent", Nothing(), [](StdNand& n) { return A::m_ErrBitsAllowed(n); }, 0, nullptr, 0, nullptr},
    {"ErrorBits3", Set("Error bits allowed in one page", 3), [](StdNand& n) { return A::m_ErrBitsAllowed(n); }, 3,
     "Error bits allowed in one page=3", 0, nullptr},
    {"ErrorBits3InForce", Set("Error bits allowed in one page", 3),
     [](StdNand& n) { return A::m_ErrBitsAllowedPerPage(n); }, 3, nullptr, 0, nullptr},
    {"ErrorBits14", Set("Error bits allowed in one page", 14), [](StdNand& n) { return A::m_ErrBitsAllowed(n); },
     14, "Error bits allowed in one page=14", 0, nullptr},
    {"ErrorBits15Refused", Set("Error bits allowed in one page", 15),
     [](StdNand& n) { return A::m_ErrBitsAllowed(n) + A::m_ErrBitsAllowedPerPage(n); }, 0,
     "Error bits allowed in one page=15", 1647, "Error bits allowed in one page exceeds maximum of 16"},
    {"ForceOtpBlankCheck", Set("Force OTP Blank Check", 2), [](StdNand& n) { return A::m_bForceOTPBlankCheck(n); },
     1, nullptr, 0, nullptr},
    {"HandlingTypeNone", Nothing(), [](StdNand& n) { return A::m_BBHandlingType(n); }, 0, nullptr, 0, nullptr},
    {"Fill00InProgramJob", Set("Fill00 to Initial BB", 1), [](StdNand& n) { return A::m_bFill00InitialBB(n); }, 1,
     nullptr, 0, nullptr},
    {"Fill00OutsideProgramJob",
     [](sim::Host& h) {
         h.SetSetting("Fill00 to Initial BB", 1);
         h.SetJobType(2);
     },
     [](StdNand& n) { return A::m_bFill00InitialBB(n); }, 1, nullptr, 1676,
     "\"Fill00 to Initial BB\" can only be used in Program Job"},
    {"Fill00Zero", Set("Fill00 to Initial BB", 0), [](StdNand& n) { return A::m_bFill00InitialBB(n); }, 0, nullptr,
     0, nullptr},
    {"ReadyBitDefault", Nothing(), [](StdNand& n) { return A::m_ReadyBitMask(n); }, 0x40, nullptr, 0, nullptr},
    {"VerifyAfterProgOn", Set("Verify After Programming", 1), [](StdNand& n) { return A::m_bVerifyAfterProg(n); },
     1, "Verify After Programming=1", 0, nullptr},
    {"VerifyAfterProgOff", Set("Verify After Programming", 0), [](StdNand& n) { return A::m_bVerifyAfterProg(n); },
     0, "Verify After Programming=0", 0, nullptr},
    {"VerifyAfterProgBad", Set("Verify After Programming", 2), [](StdNand& n) { return A::m_bVerifyAfterProg(n); },
     0, "Verify After Programming=2", 1718, "Unexpected setting for Verify After Programming"},
    {"VerifyLevelDefault", Nothing(), [](StdNand& n) { return A::m_VerifyStep(n); }, 1, nullptr, 0, nullptr},
    {"VerifyLevel100", Set("Verify Level", 100), [](StdNand& n) { return A::m_VerifyStep(n); }, 1,
     "Verify Level=100", 0, nullptr},
    {"VerifyLevel50", Set("Verify Level", 50), [](StdNand& n) { return A::m_VerifyStep(n); }, 2, "Verify Level=50",
     0, nullptr},
    {"VerifyLevel25", Set("Verify Level", 25), [](StdNand& n) { return A::m_VerifyStep(n); }, 4, "Verify Level=25",
     0, nullptr},
    {"VerifyLevel10", Set("Verify Level", 10), [](StdNand& n) { return A::m_VerifyStep(n); }, 10, "Verify Level=10",
     0, nullptr},
    {"VerifyLevel75", Set("Verify Level", 75), [](StdNand& n) { return A::m_VerifyStep(n); }, 1, "Verify Level=75",
     1735, "Unexpected setting for Verify Level"},
    {"SkipFreePages", Set("Skip Free Pages", 1), [](StdNand& n) { return A::m_bSkipFreePages(n); }, 1,
     "Disable ZP as Skip Free Pages enabled.\n", 0, nullptr},
    {"SkipLastFreeSpace", Set("Skip Last Free Space", 3), [](StdNand& n) { return A::m_bSkipLastFreeSpace(n); }, 1,
     "Disable ZP as Skip Free Pages enabled.\n", 0, nullptr},
    {"BadBlockDetection", Set("bad block detection", 2), [](StdNand& n) { return A::m_BadBlockDetection(n); }, 2,
     "BBM Use BBMARK_DEFAULT BB mark style\n", 0, nullptr},
    {"BadBlockDetectionStyle", Set("bad block detection", 1), [](StdNand& n) { return A::m_BBMarkStyle(n); },
     BBMARK_DEFAULT, "WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n",
     0, nullptr},
    {"SafetyIdCheckOff", Set("forcely close safety ID check", 1), [](StdNand& n) { return A::m_bSafetyIDCheckOff(n); },
     1,
     "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
     "forcely closed, NOT recommend!\n",
     0, nullptr},
    {"HardwareEcc", Set("Hardware ECC", 1), [](StdNand& n) { return A::m_bHardwareECC(n); }, 1,
     "Disable ZP as On-Chip ECC enabled.\n", 0, nullptr},
    {"HardwareEccOnlyOne", Set("Hardware ECC", 2), [](StdNand& n) { return A::m_bHardwareECC(n); }, 0, nullptr, 0,
     nullptr},
    {"DisableZephrane", Set("Disable Zephrane", 1), [](StdNand&) { return StdNand::bDisable_ZP; }, 1,
     "Disable ZP as special feature disabled it\n", 0, nullptr},
    {"ZephraneAllowed", Nothing(), [](StdNand&) { return StdNand::bDisable_ZP; }, 0,
     "WARNNING: Zephrane can't fully support checking BB mark within data file\n", 0, nullptr},
    {"ExtraIdsTwo",
     [](sim::Host& h) {
         h.SetSetting("extra ID: check extra IDs", 2);
         h.SetSetting("extra ID: 1th ID value", 0x12);
     },
     [](StdNand& n) { return A::m_NumExtraIDs(n) * 0x100000000LL + A::m_ExtraIDs(n)[0] * 0x10000LL + A::m_ExtraIDs(n)[1]; },
     2 * 0x100000000LL + 0x12 * 0x10000LL + 0xFFFF, "check #2 extra IDs: _0x12_0xFFFF", 0, nullptr},
    {"ExtraIdsZero", Set("extra ID: check extra IDs", 0), [](StdNand& n) { return A::m_NumExtraIDs(n); }, 0, nullptr,
     0, nullptr},
    {"ExtraIdsEleven", Set("extra ID: check extra IDs", 11), [](StdNand& n) { return A::m_NumExtraIDs(n); }, 0,
     nullptr, 0, nullptr},
};

class InitializeSetting : public EngineTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(InitializeSetting, GivesItsMemberLineAndError)
{
    const SettingCase& c = GetParam();
    c.setup(host());
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(c.member(*n), c.expect);
    if (c.posted != nullptr) {
        EXPECT_TRUE(Posted(c.posted)) << c.posted;
    }
    if (c.errLine != 0) {
        EXPECT_TRUE(Raised(EXC_ALG_ERROR, c.errLine, c.errMsg));
        EXPECT_EQ(EngineErrors(), 1u);
    } else {
        EXPECT_EQ(EngineErrors(), 0u);
    }
    // A refused setting never stops Initialize.
    EXPECT_EQ(A::m_bBBMReady(*n), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, InitializeSetting, ::testing::ValuesIn(kSettingCases),
                         [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.title); });

// "Verify Level" refused twice: each raise names the setting; none of the
// extra-ID lines is posted without extra IDs.
TEST_F(EngineTest, ExtraIdsAbsentPostNothing)
{
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    for (const std::string& l : host().EventLog())
        EXPECT_EQ(l.find("extra IDs"), std::string::npos) << l;
}

// --- what a plain Initialize sets up ---------------------------------------------

TEST_F(EngineTest, InitializeBuildsBusLayerSchemeTablesAndDefaults)
{
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_bBBMReady(*n), 1);
    EXPECT_EQ(host().Errors().size(), 0u);

    // Pool: engine, bus layer, scheme, in that order.
    ASSERT_EQ(AlignedBufCount(), 3);
    const u8* pool = AlignedBufPoolStart();
    auto round = [](size_t s) { return (s + PS_HEAP_ALIGN - 1) & ~static_cast<size_t>(PS_HEAP_ALIGN - 1); };
    EXPECT_EQ(static_cast<const void*>(static_cast<AlgImagePaging*>(n)), static_cast<const void*>(pool));
    EXPECT_EQ(static_cast<const void*>(A::m_NandAPI_p(*n)), static_cast<const void*>(pool + round(sizeof(StdNand))));
    EXPECT_EQ(static_cast<const void*>(A::m_bb_mgr_p(*n)),
              static_cast<const void*>(pool + round(sizeof(StdNand)) + round(sizeof(NANDHardwareAPI))));
    EXPECT_NE(dynamic_cast<BBMgr_None*>(A::m_bb_mgr_p(*n)), nullptr);

    // Tables of the device's size.
    EXPECT_NE(A::m_PrimaryBadBlockInfo_p(*n), nullptr);
    EXPECT_NE(A::m_SecondaryBadBlockInfo_p(*n), nullptr);
    ASSERT_NE(A::m_pPageBuf(*n), nullptr);
    for (u32 i = 0; i < 2112; ++i)
        ASSERT_EQ(A::m_pPageBuf(*n)[i], 0xFF) << i;
    EXPECT_EQ(A::m_pPageFreeStatus(*n), nullptr);
    EXPECT_EQ(A::m_pBlockLastFreeSpaceBgnPage(*n), nullptr);
    EXPECT_EQ(A::m_pPreProgBlocks(*n), nullptr);

    // The default one-die record.
    const NandDieInfo* die = A::m_NandDieInfo_p(*n);
    ASSERT_NE(die, nullptr);
    EXPECT_EQ(die[0].DeviceID, 0xBCu);
    EXPECT_EQ(die[0].PinCE, PIN_NAME_E(8));
    EXPECT_EQ(die[0].FirstBlock, 0u);
    EXPECT_EQ(die[0].LastBlock, 4095u);
    EXPECT_EQ(A::NumDies(*n), 1u);

    // Read-back registers of the four DUTs.
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(A::m_pDutReadReg(*n)[d], sim::FpgaRegAddr(13 + d));

    EXPECT_EQ(A::m_uSdelayBusyPoll(*n), 0u);
    EXPECT_EQ(A::m_BBMarkStyle(*n), BBMARK_DEFAULT);
    EXPECT_EQ(A::m_BBHandlingType(*n), 0u);
    EXPECT_TRUE(Posted("While an addressed error report, The address is formatted as:\n"));
    EXPECT_TRUE(Posted("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n"));
    EXPECT_TRUE(Posted("Bad blocking scheme = None"));
    EXPECT_TRUE(DebugHas("m_BlkBadMax = #80, m_BadBlkmarkOffset = #0, m_BBMarkCompMask = 0x0\n"));
    EXPECT_TRUE(DebugHas("m_uSdelayBusyPoll = #0(uS)\n"));
    EXPECT_TRUE(DebugHas("StdNand::Initialize DieNumber = #1\n"));
    EXPECT_TRUE(DebugHas("bad block detection is #0\n"));
    EXPECT_TRUE(DebugHas("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n"));
}

TEST_F(EngineTest, SecondInitializeKeepsItsObjects)
{
    host().SetSetting("Skip Free Pages", 1);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    u8* primary = A::m_PrimaryBadBlockInfo_p(*n);
    u8* secondary = A::m_SecondaryBadBlockInfo_p(*n);
    u8* page = A::m_pPageBuf(*n);
    u8* freeStatus = A::m_pPageFreeStatus(*n);
    u16* lastFree = A::m_pBlockLastFreeSpaceBgnPage(*n);
    NANDHardwareAPI* bus = A::m_NandAPI_p(*n);
    BadBlockMgr* scheme = A::m_bb_mgr_p(*n);
    NandDieInfo* dies = A::m_NandDieInfo_p(*n);
    const size_t live = host().LiveAllocations();
    ASSERT_NE(freeStatus, nullptr);
    ASSERT_NE(lastFree, nullptr);
    freeStatus[7] = 0x5A;

    n->Initialize();
    EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(*n), primary);
    EXPECT_EQ(A::m_SecondaryBadBlockInfo_p(*n), secondary);
    EXPECT_EQ(A::m_pPageBuf(*n), page);
    EXPECT_EQ(A::m_pPageFreeStatus(*n), freeStatus);
    EXPECT_EQ(A::m_pBlockLastFreeSpaceBgnPage(*n), lastFree);
    EXPECT_EQ(A::m_NandAPI_p(*n), bus);
    EXPECT_EQ(A::m_bb_mgr_p(*n), scheme);
    EXPECT_EQ(A::m_NandDieInfo_p(*n), dies);
    EXPECT_EQ(AlignedBufCount(), 3);
    EXPECT_EQ(host().LiveAllocations(), live);
    EXPECT_EQ(A::m_bBBMReady(*n), 1);
    // The free-page tables start again from "nothing free".
    EXPECT_EQ(freeStatus[7], 0);
    EXPECT_EQ(lastFree[3], 0xFFFF);
}

TEST_F(EngineTest, RefusedErrorBitsKeepThePreviousValue)
{
    host().SetSetting("Error bits allowed in one page", 5);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_ErrBitsAllowed(*n), 5u);
    host().SetSetting("Error bits allowed in one page", 16);
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1647, "Error bits allowed in one page exceeds maximum of 16"));
    EXPECT_EQ(A::m_ErrBitsAllowed(*n), 5u);
    EXPECT_EQ(A::m_ErrBitsAllowedPerPage(*n), 5u);
}

TEST_F(EngineTest, FillZeroOnceSetStaysSetThroughALaterInitialize)
{
    host().SetSetting("Fill00 to Initial BB", 1);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_bFill00InitialBB(*n), 1);
    // Absent or 0 the setting sets nothing.
    host().ClearSetting("Fill00 to Initial BB");
    n->Initialize();
    EXPECT_EQ(A::m_bFill00InitialBB(*n), 1);
    host().SetSetting("Fill00 to Initial BB", 0);
    n->Initialize();
    EXPECT_EQ(A::m_bFill00InitialBB(*n), 1);
    EXPECT_EQ(EngineErrors(), 0u);
}

TEST_F(EngineTest, StreamingRefusalOutlivesTheObject)
{
    host().SetSetting("Disable Zephrane", 1);
    ASSERT_NE(BootAndInit(), nullptr);
    ASSERT_TRUE(prog.Destroy());
    EXPECT_EQ(StdNand::bDisable_ZP, 1);

    // A later object of the same load, without the setting.
    host().ClearSetting("Disable Zephrane");
    host().ClearRecords();
    DEVPARMS parms = testsupport::H8KES0UU0MERParms();
    StdNandParamsPins nand = testsupport::H8KES0UU0MERNand();
    StdNand* again = StdNand::CreateObj(&parms, nullptr, nullptr, &nand, 0, 0, 0, 0, 0, false);
    ASSERT_NE(again, nullptr);
    again->ProgApiPtrSet(&host());
    again->Initialize();
    EXPECT_EQ(A::m_bBBMReady(*again), 1);
    EXPECT_EQ(StdNand::bDisable_ZP, 1);
    EXPECT_FALSE(Posted("WARNNING: Zephrane can't fully support checking BB mark within data file\n"));
    QVAlgorithm::AlgorithmDestruct(again);
    EXPECT_EQ(AlignedBufCount(), 0);
}

// --- failures -----------------------------------------------------------------------

TEST_F(EngineTest, NoMemoryForTheBadBlockTablesEndsInitialize)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    host().FailMemAllocFrom(1);
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1444, "No enough memory m_PrimaryBadBlockInfo_p"));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1453, "No enough memory m_SecondaryBadBlockInfo_p"));
    EXPECT_EQ(EngineErrors(), 2u);
    EXPECT_EQ(A::m_bBBMReady(*n), 0);
    EXPECT_EQ(A::m_NandAPI_p(*n), nullptr);
    EXPECT_EQ(A::m_bb_mgr_p(*n), nullptr);
    EXPECT_EQ(AlignedBufCount(), 1);
}

TEST_F(EngineTest, NoPoolRoomForTheBusLayerEndsInitialize)
{
    StdNand* n = Boot();
    ASSERT_NE(n, nullptr);
    while (AlignedBufCount() < PS_MAX_ELEMENTS)
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 1465, "NandAPI initialize failed"));
    EXPECT_EQ(EngineErrors(), 1u);
    EXPECT_EQ(A::m_NandAPI_p(*n), nullptr);
    EXPECT_EQ(A::m_bb_mgr_p(*n), nullptr);
    EXPECT_EQ(A::m_bBBMReady(*n), 0);
    while (AlignedBufCount() > 1)
        LM_Phapi::AlignedBufFree(nullptr);
}

TEST_F(EngineTest, NoSchemeEndsInitializeNotReady)
{
    host().ClearSetting("Bad block handling type");
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1624, "Initialization failed"));
    EXPECT_EQ(A::m_bBBMReady(*n), 0);
    EXPECT_EQ(A::m_bb_mgr_p(*n), nullptr);
    EXPECT_EQ(AlignedBufCount(), 2);
    // Initialize went no further.
    EXPECT_FALSE(Posted("While an addressed error report, The address is formatted as:\n"));
    EXPECT_EQ(A::m_pPageBuf(*n), nullptr);
}

TEST_F(EngineTest, NoMemoryForTheFreePageTablesEndsInitializeWithoutTouchingThem)
{
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    host().SetSetting("Skip Last Free Space", 1);
    host().FailMemAllocFrom(1);
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1775, "No enough space for m_pPageFreeStatus"));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 1779, "No enough space for m_pBlockLastFreeSpaceBgnPage"));
    EXPECT_EQ(A::m_pPageFreeStatus(*n), nullptr);
    EXPECT_EQ(A::m_bBBMReady(*n), 0);

    // With memory again, a further Initialize completes.
    host().FailMemAllocFrom(0);
    n->Initialize();
    EXPECT_NE(A::m_pPageFreeStatus(*n), nullptr);
    EXPECT_EQ(A::m_bBBMReady(*n), 1);
}

// --- operations after a failed Initialize ----------------------------------------------

// Every operation of a host that calls on after "Initialization failed"
// refuses (EXC_ALG_USAGE naming it) and touches nothing: no bus access, no
// device, no socket report. Once without a scheme, once without the page
// buffer the marking writes from (scheme and bus layer built).
struct RefusedOp {
    const char* name;
    std::function<u32(StdNand&)> run;
    u32 result;  // what it returns (void operations: 0)
};

class AfterFailedInitialize : public EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AfterFailedInitialize, EveryOperationRefusesAndTouchesNothing)
{
    const bool withScheme = GetParam();
    if (!withScheme)
        host().ClearSetting("Bad block handling type");
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    if (withScheme) {
        ASSERT_EQ(A::m_bBBMReady(*n), 1);
        host().MemFree(A::m_pPageBuf(*n));
        A::m_pPageBuf(*n) = nullptr;
        host().FailMemAllocFrom(1);
        n->Initialize();
        host().FailMemAllocFrom(0);
        ASSERT_NE(A::m_bb_mgr_p(*n), nullptr);
        ASSERT_NE(A::m_NandAPI_p(*n), nullptr);
    }
    ASSERT_EQ(A::m_bBBMReady(*n), 0);
    ASSERT_TRUE(Raised(EXC_ALG_ERROR, 1624, "Initialization failed"));

    std::vector<u8> image(2112 * 64, 0x5A);
    ImagePageInfo info{};
    info.beg_data_p = image.data();
    info.end_data_p = image.data() + image.size() - 1;
    info.num_blks = 1;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    const std::vector<RefusedOp> ops = {
        {"StdNand::PowerUp", [](StdNand& e) { e.PowerUp(); return 0u; }, 0},
        {"StdNand::IDCheck", [](StdNand& e) { return e.IDCheck() ? 1u : 0u; }, 0},
        {"StdNand::Erase", [](StdNand& e) { return e.Erase(); }, ALG_ERASE_FAIL},
        {"StdNand::BlankCheck", [](StdNand& e) { return e.BlankCheck(); }, ALG_BLANKCHECK_FAIL},
        {"StdNand::Program", [&](StdNand& e) { return e.Program(info); }, ALG_PROGRAM_FAIL},
        {"StdNand::Verify", [&](StdNand& e) { return e.Verify(info); }, ALG_VERIFY_FAIL},
        {"StdNand::Read", [&](StdNand& e) { return e.Read(info); }, ALG_READ_FAIL},
        {"StdNand::Protect", [](StdNand& e) { return e.Protect(); }, ALG_FAIL},
        {"StdNand::VerifySecProt", [](StdNand& e) { return e.VerifySecProt(); }, ALG_FAIL},
        {"StdNand::ReadSecProt", [](StdNand& e) { return e.ReadSecProt(); }, ALG_FAIL},
        {"StdNand::PowerDown", [](StdNand& e) { e.PowerDown(); return 0u; }, 0},
    };
    for (const RefusedOp& op : ops) {
        SCOPED_TRACE(op.name);
        host().ClearRecords();
        prog.fpga().ResetCounters();
        EXPECT_EQ(op.run(*n), op.result);
        ASSERT_EQ(host().Errors().size(), 1u);
        EXPECT_TRUE(Raised(EXC_ALG_USAGE, 3990, std::string(op.name) + " called before a successful Initialize"));
        EXPECT_EQ(prog.fpga().Counters().BusAccesses(), 0u);
        EXPECT_TRUE(host().FailReports().empty());
        EXPECT_TRUE(host().SupplyCalls().empty());
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4), "ZZZZ");
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), 0u);
        EXPECT_TRUE(prog.nand(d).Violations().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, AfterFailedInitialize, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "NoPageBuffer" : "NoScheme");
                         });

// --- the pool holds engine, bus layer and scheme ----------------------------------------

#if MODULE_TARGET_32BIT
// Every scheme must fit beside the engine and its bus layer in the
// controller's 14336-byte pool; later schemes test their own size against
// this budget too.
static_assert(sizeof(StdNand) + sizeof(NANDHardwareAPI) + sizeof(BBMgr_None) <= 14336,
              "engine, bus layer and scheme exceed the aligned buffer pool");
#endif

TEST_F(EngineTest, PoolHoldsEngineBusLayerAndScheme)
{
    const size_t used = sizeof(StdNand) + sizeof(NANDHardwareAPI) + sizeof(BBMgr_None) + 3 * PS_HEAP_ALIGN;
    EXPECT_LE(used, PS_HEAP_SIZE);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(AlignedBufCount(), 3);
    ASSERT_TRUE(prog.Destroy());
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_EQ(host().LiveAllocations(), 0u);
    EXPECT_TRUE(DebugHas("StdNand dtor\n"));
    EXPECT_TRUE(DebugHas("BBMgr_None: dtor\n"));
}

}  // namespace
