// Building the engine: the five constructors and what each takes from the
// device definition, the common initialisation (mark position and mask,
// reset flags, legacy devices, page size), the adapter checks and where
// their errors go before the host is known, the type queries and the
// engine's streaming answer. Device records are made for each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/Board.h"
#include "sim/FpgaMap.h"
#include "sim/NandDevice.h"
#include "support/EngineFixture.h"

namespace stdnand_ctor {

using testsupport::DebugHas;
using testsupport::EngineTest;
using A = StdNandTestAccess;
// CommonMembersAfterConstruction finds this bit set in m_AlgoType while AlgoTypeGet returns the
// bare type, so code that reads the member directly has to mask it out.
const u32 kPoolFlag = 0x80000000u;  // the pool flag of the algorithm type

// The low four bits of every write to the FPGA's strobe register.
class CtrlRecorder : public platform::BoardPort {
public:
    // Puts itself in front of whichever port g_board holds and remembers that port, so recorders
    // nest like a stack. The one built last has to be destroyed first, which block scope gives.
    CtrlRecorder() : next_(platform::g_board) { platform::g_board = this; }
    ~CtrlRecorder() { platform::g_board = next_; }
    // A copy would put next_ back into g_board a second time in its own destructor, possibly while
    // the first recorder is still meant to listen.
    CtrlRecorder(const CtrlRecorder&) = delete;
    CtrlRecorder& operator=(const CtrlRecorder&) = delete;

    u8 Read8(BusAddr a) override { return next_->Read8(a); }
    u16 Read16(BusAddr a) override { return next_->Read16(a); }
    u32 Read32(BusAddr a) override { return next_->Read32(a); }
    void Write8(BusAddr a, u8 v) override { next_->Write8(a, v); }
    void Write16(BusAddr a, u16 v) override { next_->Write16(a, v); }
    // The one access that is inspected. Writes of 8 and 16 bits, reads and block copies go
    // straight through and leave no entry.
    void Write32(BusAddr a, u32 v) override
    {
        // Recording happens before forwarding. The simulated FPGA still gets the full word, so
        // ActiveDutMask stays usable while a recorder is in place.
        if (a == sim::FpgaRegAddr(4))
            ce.push_back(v & 0xF);
        next_->Write32(a, v);
    }
    void CopyToBus(BusAddr dst, const u8* src, u32 bytes) override { next_->CopyToBus(dst, src, bytes); }
    void CopyFromBus(u8* dst, BusAddr src, u32 bytes) override { next_->CopyFromBus(dst, src, bytes); }
    u32 SprRead(u32 spr) override { return next_->SprRead(spr); }
    void InterruptsMask(bool masked) override { next_->InterruptsMask(masked); }
    void DataCacheFlushLine(u32 address) override { next_->DataCacheFlushLine(address); }

    // One entry for each strobe write in time order, repeated values included, so a test can check
    // a pulse sequence and not just the final level.
    std::vector<u32> ce;

private:
    platform::BoardPort* next_;
};

// Tests edit parms_ and nand_ first and then build, because the constructors read both. The engine
// keeps the address of parms_ (GetDevParms returns it), so engines have to be gone before the
// fixture is.
class Ctor : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        parms_ = testsupport::H8KES0UU0MERParms();
        nand_ = testsupport::H8KES0UU0MERNand();
    }
    // Engines are destroyed before the base fixture takes down its own environment. TearDown also
    // runs after a failed ASSERT, so tests need no cleanup of their own for objects passed through
    // Keep.
    void TearDown() override
    {
        for (StdNand* n : made_)
            QVAlgorithm::AlgorithmDestruct(n);
        EngineTest::TearDown();
    }

    // Registers the object for TearDown and hands it back, so calls can be wrapped. A null result
    // is returned but not stored, which leaves the ASSERT_NE in the test to report it.
    StdNand* Keep(StdNand* n)
    {
        if (n != nullptr)
            made_.push_back(n);
        return n;
    }
    StdNand* Make2(bool use8Bit = false)
    {
        return Keep(StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, 0, 0, 0, 0, 0, use8Bit));
    }
    // The obsolete constructor from the first nine fields of the record.
    StdNand* Make1()
    {
        // Positional initialisation: the order here has to follow the members of StdNandParams.
        // The pins, scheme name, host offset and wait states of nand_ are left out, so the
        // constructor has to supply values for them.
        StdNandParams old = {nand_.DevBlocks, nand_.ImageBlocks, nand_.PagesPerBlock, nand_.BlkBadMax,
                             nand_.MainWords, nand_.SpareWords,  nand_.AleStyle,      nand_.ReadTimeout,
                             nand_.ResetTimeout};
        return Keep(StdNand::CreateObj(&parms_, nullptr, sectors_, &old, false));
    }
    bool DebugError(u16 line, const std::string& msg)
    {
        char text[160];
        std::snprintf(text, sizeof text, "Error at ..\\stdnand line %d: %s\n", line, msg.c_str());
        return DebugHas(text);
    }

    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    // A block of 64 pages with 1056 words each is 0x10800 words. The first range is therefore
    // block 0, and the second is the last of 4096 blocks, ending just below 0x10800000.
    DEVSECTOR sectors_[2] = {{0, 0x107FF}, {0x107EF800, 0x107FFFFF}};
    // Engines still to be destroyed by TearDown. A test that destroys one itself has to remove it
    // here too, or it would be destroyed twice.
    std::vector<StdNand*> made_;
};

// --- the common initialisation -------------------------------------------------

struct MarkCase {
    const char* title;
    u8 width;
    // Bit 15 switches the override on and the lower 15 bits are the offset: 0x8007 gives 7.
    // Without bit 15 the word has no effect.
    u32 overrideWord;  // DEVPARMS::BBMarkOffsetOverride
    bool use8Bit;
    // Expected compare mask. It follows the bus width alone: 0xFF00 at 8 bits, 0 at 16 bits, even
    // when 8-bit marking is requested.
    u16 mask;
    u32 offset;
};

// GoogleTest finds this by argument-dependent lookup and prints the title in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.title; }

class MarkPosition : public Ctor, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkPosition, ComesFromTheOverrideOrTheBusWidth)
{
    const MarkCase& c = GetParam();
    // Width and override have to be in place before Make2, since mask and offset are worked out
    // during construction.
    parms_.DataWidth = c.width;
    parms_.BBMarkOffsetOverride = c.overrideWord;
    StdNand* n = Make2(c.use8Bit);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_DefBBMarkCompMask(*n), c.mask);
    EXPECT_EQ(A::m_BadBlkmarkOffset(*n), c.offset);
    EXPECT_EQ(A::m_bUse8BitBadBlockMarking(*n), c.use8Bit ? 1 : 0);
}

// The override wins over everything: 0xFFFF gives offset 0x7FFF. Without it an 8-bit bus gives 5,
// a 16-bit bus with 8-bit marks gives 2 and a plain 16-bit bus gives 0. The rows with 0x7 and 0x12
// show that a word lacking bit 15 falls back to these defaults.
INSTANTIATE_TEST_SUITE_P(Table, MarkPosition,
                         ::testing::Values(MarkCase{"Override16", 16, 0x8000 | 7, false, 0, 7},
                                           MarkCase{"Override16With8BitMarks", 16, 0x8000 | 9, true, 0, 9},
                                           MarkCase{"Override8", 8, 0x8000 | 3, false, 0xFF00, 3},
                                           MarkCase{"OverrideHighBitsOnly15", 16, 0xFFFF, false, 0, 0x7FFF},
                                           MarkCase{"Bus8", 8, 0, false, 0xFF00, 5},
                                           MarkCase{"Bus8IgnoresOverrideWithoutBit15", 8, 0x7, false, 0xFF00, 5},
                                           MarkCase{"Bus16With8BitMarks", 16, 0, true, 0, 2},
                                           MarkCase{"Bus16", 16, 0x12, false, 0, 0}),
                         [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.title); });

TEST_F(Ctor, ResetFlagsComeFromFlags2Bits0And2)
{
    const struct {
        // The last row sets 0xF0A, which has bits 0 and 2 clear, so both flags stay 0 whatever the
        // neighbouring bits hold. Row 0x5 shows that the two flags are independent.
        u32 flags2;
        u8 program, read;
    } rows[] = {{0, 0, 0}, {0x1, 1, 0}, {0x4, 0, 1}, {0x5, 1, 1}, {0x2 | 0x8 | 0xF00, 0, 0}};
    for (const auto& r : rows) {
        parms_.Flags2 = r.flags2;
        StdNand* n = Make2();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(A::m_bResetBeforeProgram(*n), r.program) << r.flags2;
        EXPECT_EQ(A::m_bResetBeforeRead(*n), r.read) << r.flags2;
    }
}

TEST_F(Ctor, LegacyDevicesAreTheListedCodes)
{
    // The constructor has to recognise exactly these codes. A code added to the engine's list
    // needs an entry here, and must not be among the counterexamples below.
    const u32 legacy[] = {54,  55,  81,  84,  85,  94,  132, 154, 170, 292,  301,  327,
                          402, 426, 507, 646, 674, 698, 718, 734, 812, 899, 2125, 2174};
    for (u32 code : legacy) {
        parms_.DeviceCode = code;
        nand_.PinSE = PIN_NAME_E(0xA9);  // the adapter check of code 54 passes
        StdNand* n = Make2();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(A::m_bLegacyNandMode(*n), 1) << code;
        // Destroyed at once instead of in TearDown, so the loop holds one engine at a time. The
        // pop_back that follows keeps TearDown from destroying it again.
        QVAlgorithm::AlgorithmDestruct(n);
        made_.pop_back();
    }
    // Counterexamples: 53 and 56 sit directly beside the listed 54 and 55, 2175 directly after the
    // last entry, and 531 and 815 fall in gaps, so a range test in place of the list would fail.
    for (u32 code : {0u, 53u, 56u, 531u, 815u, 2175u}) {
        parms_.DeviceCode = code;
        StdNand* n = Make2();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(A::m_bLegacyNandMode(*n), 0) << code;
        QVAlgorithm::AlgorithmDestruct(n);
        made_.pop_back();
    }
    EXPECT_EQ(EngineErrors(), 0u);
}

TEST_F(Ctor, CommonMembersAfterConstruction)
{
    StdNand* n = Make2();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(DebugHas("StdNand CtorInit\n"));
    // The member holds type and pool flag together, whereas the getter on the next line has to
    // strip the flag.
    EXPECT_EQ(A::m_AlgoType(*n), u32(AlgorithmTypes::ALGO_TYPE_STDNAND) | kPoolFlag);
    EXPECT_EQ(n->AlgoTypeGet(), u32(AlgorithmTypes::ALGO_TYPE_STDNAND));
    EXPECT_EQ(n->APITypeGet(), u32(AlgorithmTypes::PROG_API_FLASH));
    // 1024 main plus 32 spare words make 1056, and at two bytes a word that is 2112 bytes.
    EXPECT_EQ(A::m_PageWords(*n), 1056u);
    EXPECT_EQ(A::m_PageBytes(*n), 2112u);
    // The two per-DUT arrays exist from construction on, with four zero counts and four null
    // lists. Code may index them before Initialize but must not follow the list pointers.
    ASSERT_NE(A::m_pNewBadCount(*n), nullptr);
    ASSERT_NE(A::m_pNewBadBlocks(*n), nullptr);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(A::m_pNewBadCount(*n)[d], 0);
        EXPECT_EQ(A::m_pNewBadBlocks(*n)[d], nullptr);
    }
    // Scheme manager and bus layer are still null after construction. Later tests use m_NandAPI_p
    // only after Initialize, once m_bBBMReady has gone from 0 to 1.
    EXPECT_EQ(A::m_bb_mgr_p(*n), nullptr);
    EXPECT_EQ(A::m_NandAPI_p(*n), nullptr);
    EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_SecondaryBadBlockInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_pBadBlockInfoCopy(*n), nullptr);
    EXPECT_EQ(A::m_pPageFreeStatus(*n), nullptr);
    EXPECT_EQ(A::m_pBlockLastFreeSpaceBgnPage(*n), nullptr);
    EXPECT_EQ(A::m_pPreProgBlocks(*n), nullptr);
    EXPECT_EQ(A::m_NandDieInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_OtpInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_VerifyStep(*n), 1);
    EXPECT_EQ(A::m_bBBMReady(*n), 0);
    EXPECT_EQ(A::m_bVerifyAfterProg(*n), 0);
    EXPECT_EQ(A::m_bProgramPassed(*n), 0);
    EXPECT_EQ(A::m_bReadDone(*n), 0);
    EXPECT_EQ(A::m_ChipECCState(*n), 0xF0);
    EXPECT_EQ(A::m_BBHandlingType(*n), 0u);
    EXPECT_EQ(A::m_bFill00InitialBB(*n), 0);
    EXPECT_EQ(A::m_BBMarkStyle(*n), BBMARK_DEFAULT);
    EXPECT_EQ(A::m_BadBlockDetection(*n), 0u);
    EXPECT_EQ(A::m_bSafetyIDCheckOff(*n), 0);
    EXPECT_EQ(A::m_ErrBitsAllowed(*n), 0u);
    EXPECT_EQ(A::m_ErrBitsAllowedPerPage(*n), 0u);
    EXPECT_EQ(A::m_uSdelayBusyPoll(*n), 0u);
    EXPECT_EQ(A::m_NumExtraIDs(*n), 0u);
    // The cast comes before the inversion so that all 64 bits are set. Inverting a 32-bit unsigned
    // zero and widening it afterwards would leave the upper half zero.
    EXPECT_EQ(A::m_LastStreamPos(*n), ~static_cast<u64>(0));
    EXPECT_EQ(EngineErrors(), 0u);
}

// On an 8-bit bus a word is one byte, so 2048 + 64 words give 2112 bytes, the same size the 16-bit
// device reaches with half the words.
TEST_F(Ctor, EightBitDevicePageBytes)
{
    parms_.DataWidth = 8;
    nand_.MainWords = 2048;
    nand_.SpareWords = 64;
    StdNand* n = Make2();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_PageWords(*n), 2112u);
    EXPECT_EQ(A::m_PageBytes(*n), 2112u);
}

// --- what each constructor takes ----------------------------------------------------

void ExpectRecordFields(StdNand& n, const StdNandParamsPins& p)
{
    // Compares member by member with EXPECT, so one run lists every field that went astray. Shared
    // by the overloads that take the record with pins; a new field of the record belongs here and
    // in DistinctRecord.
    EXPECT_EQ(A::m_DevBlocks(n), p.DevBlocks);
    EXPECT_EQ(A::m_ImageBlocks(n), p.ImageBlocks);
    EXPECT_EQ(A::m_PagesPerBlock(n), p.PagesPerBlock);
    EXPECT_EQ(A::m_BlkBadMax(n), p.BlkBadMax);
    EXPECT_EQ(A::m_MainWords(n), p.MainWords);
    EXPECT_EQ(A::m_SpareWords(n), p.SpareWords);
    EXPECT_EQ(A::m_AleStyle(n), p.AleStyle);
    EXPECT_EQ(A::m_read_timeout(n), p.ReadTimeout);
    EXPECT_EQ(A::m_ResetTimeout(n), p.ResetTimeout);
    EXPECT_EQ(A::m_pinWE(n), p.PinWE);
    EXPECT_EQ(A::m_pinOE(n), p.PinOE);
    EXPECT_EQ(A::m_pinALE(n), p.PinALE);
    EXPECT_EQ(A::m_pinCLE(n), p.PinCLE);
    EXPECT_EQ(A::m_pinCE(n), p.PinCE);
    EXPECT_EQ(A::m_pinSE(n), p.PinSE);
    EXPECT_EQ(A::m_BBSchemeParamName(n), p.BBSchemeParamName);
    EXPECT_EQ(A::m_HostBlockOffset(n), p.HostBlockOffset);
    EXPECT_EQ(A::m_NandWaitStates(n), p.NandWaitStates);
}

// A record whose every field differs from the others and from the device's.
StdNandParamsPins DistinctRecord()
{
    // Static because the record carries only the pointer. It has to stay valid after the return,
    // and ExpectRecordFields compares the address, not the characters.
    static const char name[] = "Scheme id";
    return StdNandParamsPins{2000, 1900, 32, 40, 512, 16, 2, 31, 501, PIN_NAME_E(11), PIN_NAME_E(12),
                             PIN_NAME_E(13), PIN_NAME_E(14), PIN_NAME_E(15), PIN_NAME_E(16), name, 7, 3};
}

TEST_F(Ctor, TheDeviceDefinitionsConstructorTakesRecordAndLimits)
{
    // With distinct values a constructor that swaps two fields, say PinALE and PinCLE, is caught;
    // equal or zero fields would hide it.
    nand_ = DistinctRecord();
    // The five limits differ for the same reason. Their order is available start, data start,
    // available end, data end and device size, so starts and ends alternate and are easily mixed
    // up.
    StdNand* n = Keep(StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, 11, 22, 33, 44, 55, true));
    ASSERT_NE(n, nullptr);
    ExpectRecordFields(*n, nand_);
    EXPECT_EQ(A::m_DieAvailStart(*n), 11u);
    EXPECT_EQ(A::m_DieDataStart(*n), 22u);
    EXPECT_EQ(A::m_DieAvailEnd(*n), 33u);
    EXPECT_EQ(A::m_DieDataEnd(*n), 44u);
    EXPECT_EQ(A::m_DevAvailSize(*n), 55u);
    EXPECT_EQ(A::m_bUse8BitBadBlockMarking(*n), 1);
    // The width comes from parms_, since the record has no such field.
    EXPECT_EQ(A::m_DataWidth(*n), 16);
    EXPECT_EQ(A::m_OtpInfo_p(*n), nullptr);
    EXPECT_EQ(A::m_NandDieInfo_p(*n), nullptr);
    // Definition and sector table are held by address, so the caller's objects have to outlive the
    // engine.
    EXPECT_EQ(n->GetDevParms(), &parms_);
    EXPECT_EQ(n->GetDevSectors(), sectors_);
    EXPECT_EQ(n->GetDevSectorGroups(), nullptr);
    EXPECT_EQ(n->GetDevParms64(), nullptr);
}

TEST_F(Ctor, OtpAndDieConstructorsKeepTheirRecords)
{
    NAND_OTP_Info otp{};
    NandDieInfo dies[2] = {{0xBC, PIN_NAME_E(8), 0, 2047}, {0xBD, PIN_NAME_E(7), 2048, 4095}};
    nand_ = DistinctRecord();
    // The OTP pointer after the record selects this overload. No die table is passed, and the
    // member has to stay null rather than be left unset.
    StdNand* three = Keep(StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, &otp, 1, 2, 3, 4, 5, false));
    ASSERT_NE(three, nullptr);
    ExpectRecordFields(*three, nand_);
    EXPECT_EQ(A::m_OtpInfo_p(*three), &otp);
    EXPECT_EQ(A::m_NandDieInfo_p(*three), nullptr);
    EXPECT_EQ(A::m_DieAvailStart(*three), 1u);
    EXPECT_EQ(A::m_DevAvailSize(*three), 5u);

    // Differs from the call before by the die table and by the limits 6 to 10, so values left over
    // from the first engine could not pass.
    StdNand* four =
        Keep(StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, &otp, dies, 6, 7, 8, 9, 10, false));
    ASSERT_NE(four, nullptr);
    ExpectRecordFields(*four, nand_);
    EXPECT_EQ(A::m_OtpInfo_p(*four), &otp);
    EXPECT_EQ(A::m_NandDieInfo_p(*four), dies);
    EXPECT_EQ(A::m_DieDataStart(*four), 7u);
    EXPECT_EQ(A::m_DieAvailEnd(*four), 8u);
    EXPECT_EQ(A::m_DieDataEnd(*four), 9u);
    // Two engines are alive and each accounts for one aligned buffer. The next test sees the count
    // return to 0 once its only engine is destroyed.
    EXPECT_EQ(AlignedBufCount(), 2);
}

TEST_F(Ctor, SixtyFourBitConstructorTakesGroupsTypeAndWideLimits)
{
    // Zeroed storage that gives the two pointers distinct addresses. The test compares the
    // addresses alone and looks at no contents.
    u32 groupsStore[4] = {};
    u32 parms64Store[4] = {};
    auto* groups = reinterpret_cast<DEVSECTORGROUPS*>(groupsStore);
    auto* parms64 = reinterpret_cast<DEVPARMS_64*>(parms64Store);
    NAND_OTP_Info otp{};
    NandDieInfo dies[1] = {{0xBC, PIN_NAME_E(8), 0, 4095}};
    // 2 to the power of 32, so a limit cut to 32 bits anywhere on the way would arrive as 1 to 5
    // and fail the comparisons.
    const u64 big = 0x100000000ULL;
    // The only overload here that receives the algorithm type from its caller; with the others the
    // engine reports ALGO_TYPE_STDNAND. The pool flag has to be added to the given type as well.
    StdNand* n = Keep(StdNand::CreateObj(&parms_, nullptr, groups, &nand_, &otp, dies, parms64,
                                         AlgorithmTypes::ALGO_TYPE_PAGING_C, big + 1, big + 2, big + 3, big + 4,
                                         big + 5, false));
    ASSERT_NE(n, nullptr);
    ExpectRecordFields(*n, nand_);
    EXPECT_EQ(n->AlgoTypeGet(), u32(AlgorithmTypes::ALGO_TYPE_PAGING_C));
    EXPECT_EQ(A::m_AlgoType(*n) & kPoolFlag, kPoolFlag);
    // Groups take the place of the sector table, so code that walks GetDevSectors has to expect
    // null on an engine built this way.
    EXPECT_EQ(n->GetDevSectors(), nullptr);
    EXPECT_EQ(n->GetDevSectorGroups(), groups);
    EXPECT_EQ(n->GetDevParms64(), parms64);
    EXPECT_EQ(A::m_OtpInfo_p(*n), &otp);
    EXPECT_EQ(A::m_NandDieInfo_p(*n), dies);
    EXPECT_EQ(A::m_DieAvailStart(*n), big + 1);
    EXPECT_EQ(A::m_DieDataStart(*n), big + 2);
    EXPECT_EQ(A::m_DieAvailEnd(*n), big + 3);
    EXPECT_EQ(A::m_DieDataEnd(*n), big + 4);
    EXPECT_EQ(A::m_DevAvailSize(*n), big + 5);
    // Destroyed by its own type, from the pool.
    QVAlgorithm::AlgorithmDestruct(n);
    // The engine is already destroyed, and its pointer must not be left for TearDown.
    made_.clear();
    EXPECT_EQ(AlignedBufCount(), 0);
    EXPECT_TRUE(DebugHas("StdNand dtor\n"));
}

// --- the obsolete constructor and the legacy adapters --------------------------------

TEST_F(Ctor, ObsoleteConstructorOnALegacyDeviceUsesTheLegacyPins)
{
    // A legacy code is the one case in which the obsolete constructor is accepted without an
    // error.
    parms_.DeviceCode = 2174;
    StdNand* n = Make1();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_bLegacyNandMode(*n), 1);
    // The old record has no pins, so these six come from the constructor's fixed legacy set. The
    // select pin is 0xA9, the same one that adapter R617 asks for.
    EXPECT_EQ(A::m_pinCE(*n), PIN_NAME_E(8));
    EXPECT_EQ(A::m_pinWE(*n), PIN_NAME_E(0xA6));
    EXPECT_EQ(A::m_pinOE(*n), PIN_NAME_E(0xA7));
    EXPECT_EQ(A::m_pinALE(*n), PIN_NAME_E(0xA5));
    EXPECT_EQ(A::m_pinCLE(*n), PIN_NAME_E(0xA4));
    EXPECT_EQ(A::m_pinSE(*n), PIN_NAME_E(0xA9));
    EXPECT_EQ(A::m_DevBlocks(*n), 4096u);
    EXPECT_EQ(A::m_AleStyle(*n), 3u);
    EXPECT_EQ(A::m_ResetTimeout(*n), 500u);
    // Fields the old record lacks end up null or zero, not undefined.
    EXPECT_EQ(A::m_BBSchemeParamName(*n), nullptr);
    EXPECT_EQ(A::m_HostBlockOffset(*n), 0u);
    EXPECT_EQ(A::m_NandWaitStates(*n), 0u);
    EXPECT_EQ(A::m_DieAvailStart(*n), 0u);
    EXPECT_EQ(n->GetDevSectors(), sectors_);
    EXPECT_FALSE(DebugHas("Error at ..\\stdnand line 823: Obsolete ctor used; please use Parameterset with Pins\n"));
    // No pending code either: a later Initialize would have nothing to report.
    EXPECT_EQ(A::m_PendingErrCode(*n), 0u);
}

TEST_F(Ctor, ObsoleteConstructorOnAnyOtherDeviceRaises)
{
    // The error does not stop construction. An object is still returned, with chip enable on pin 8
    // and the other pins that are checked at 0, so a non-null result does not mean the definition
    // was accepted.
    StdNand* n = Make1();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(A::m_pinCE(*n), PIN_NAME_E(8));
    EXPECT_EQ(A::m_pinWE(*n), PIN_NAME_E(0));
    EXPECT_EQ(A::m_pinSE(*n), PIN_NAME_E(0));
    EXPECT_TRUE(DebugError(823, "Obsolete ctor used; please use Parameterset with Pins"));
}

// The adapter R617 (device code 54) needs select pin 0xA9: each constructor
// raises with a line of its own.
TEST_F(Ctor, AdapterR617NeedsSelectPinA9)
{
    parms_.DeviceCode = 54;
    u32 groupsStore[4] = {};
    auto* groups = reinterpret_cast<DEVSECTORGROUPS*>(groupsStore);
    NAND_OTP_Info otp{};
    // Pairs a constructor with the line its error has to carry. The lambdas capture by reference,
    // so changes to nand_ made in the loop reach the next construction.
    struct Row {
        u16 line;
        std::function<StdNand*()> make;
    };
    // The argument list alone picks the overload: sectors or groups, then the OTP pointer, then
    // the die table. The line numbers are those the engine passes when raising, so edits that move
    // the checks in the engine have to be followed here.
    const Row rows[] = {
        {898, [&] { return StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, 0, 0, 0, 0, 0, false); }},
        {973, [&] { return StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, &otp, 0, 0, 0, 0, 0, false); }},
        {1049,
         [&] { return StdNand::CreateObj(&parms_, nullptr, sectors_, &nand_, &otp, nullptr, 0, 0, 0, 0, 0, false); }},
        {1127, [&] {
             return StdNand::CreateObj(&parms_, nullptr, groups, &nand_, &otp, nullptr, nullptr,
                                       AlgorithmTypes::ALGO_TYPE_STDNAND, 0, 0, 0, 0, 0, false);
         }},
    };
    LM_Phapi::m_flashapi_p = &host();  // the host is known: the errors go straight to it
    for (const Row& r : rows) {
        // Cleared before each construction, so that EngineErrors counts the errors of one
        // constructor and not the sum over the rows.
        host().ClearRecords();
        nand_.PinSE = PIN_NAME_E(0);
        StdNand* n = Keep(r.make());
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(A::m_bLegacyNandMode(*n), 1);
        EXPECT_TRUE(Raised(EXC_ALG_USAGE, r.line, "m_pinSE must be A9 on adapter R617")) << r.line;
        EXPECT_EQ(EngineErrors(), 1u);

        // Same constructor with the right pin: silence here shows that the error above came from
        // the pin and not from the device code.
        host().ClearRecords();
        nand_.PinSE = PIN_NAME_E(0xA9);
        ASSERT_NE(Keep(r.make()), nullptr);
        EXPECT_EQ(EngineErrors(), 0u) << r.line;
    }
    // The pointer is static and would outlive this test. Tests that rely on an unknown host need
    // it null again.
    LM_Phapi::m_flashapi_p = nullptr;
}

// Before the handshake nobody can hear the host: the error is written to the
// debug channel and handed to the host when it first calls Initialize.
TEST_F(Ctor, ErrorsRaisedBeforeTheHostIsKnownReachItAtInitialize)
{
    parms_.DeviceCode = 54;
    StdNand* n = Make2();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(DebugError(898, "m_pinSE must be A9 on adapter R617"));
    // The debug text is there but the host has no record yet: the error is kept inside the engine
    // until Initialize.
    EXPECT_TRUE(host().Errors().empty());

    // The host pointer has to be set before Initialize, which delivers the pending error through
    // it.
    n->ProgApiPtrSet(&host());
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 898, "m_pinSE must be A9 on adapter R617"));
    EXPECT_EQ(EngineErrors(), 1u);
    // Raised first, before anything of Initialize.
    ASSERT_FALSE(host().Errors().empty());
    EXPECT_EQ(host().Errors()[0].line, 898);
    // Only once.
    n->Initialize();
    // Delivery clears the pending error, so a second Initialize leaves the count at 1.
    EXPECT_EQ(EngineErrors(), 1u);
}

TEST_F(Ctor, ObsoleteConstructorErrorReachesTheHostAtInitialize)
{
    // The default device is not a legacy one, so error 823 is raised. This covers the same
    // deferral for the other constructor.
    StdNand* n = Make1();
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(host().Errors().empty());
    n->ProgApiPtrSet(&host());
    n->Initialize();
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 823, "Obsolete ctor used; please use Parameterset with Pins"));
}

// A legacy device end to end: the bus layer in legacy mode, its strobes, and
// the chip enable pulsed when the gang narrows.
TEST_F(Ctor, LegacyDeviceResetsThroughTheLegacyStrobes)
{
    parms_.DeviceCode = 2174;
    // Make1 on a legacy code fills in the legacy pins and raises nothing, which is why
    // EngineErrors can be 0 further down.
    StdNand* n = Make1();
    ASSERT_NE(n, nullptr);
    n->ProgApiPtrSet(&host());
    n->Initialize();
    // Fatal on purpose, because the next line dereferences the bus layer that Initialize creates.
    ASSERT_EQ(A::m_bBBMReady(*n), 1);
    EXPECT_EQ(A::m_NandAPI_p(*n)->m_bLegacyMode, 1);
    EXPECT_EQ(EngineErrors(), 0u);

    // Return value 0 means that no DUT failed. The loop then confirms that each of the four
    // simulated devices saw exactly one reset.
    EXPECT_EQ(A::ResetDevice(*n), 0u);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.nand(d).Counters().resets, 1u) << d;
        EXPECT_TRUE(prog.nand(d).Violations().empty()) << d;
    }

    // Taking DUTs out pulses the chip enable (high, low) for each; bringing
    // one back lowers it. On the legacy adapters chip enable is the low four
    // bits of the strobe register, one per DUT, set = deselected; low clears
    // the bits of the DUTs then in the gang, so a DUT taken out stays
    // deselected.
    A::CELow(*n);
    {
        // The recorder lives only inside this block, so its list holds the writes of a single
        // SetDutsState call.
        CtrlRecorder rec;
        // The mask names the DUTs to keep. 0x3 drops DUTs 2 and 3 one after the other, which
        // explains two pulses: 0x4 leaves only DUT 2 deselected, 0xC leaves 2 and 3.
        ASSERT_TRUE(A::SetDutsState(*n, 0x3));
        // DUT 2 out: high, low for 0, 1, 3; DUT 3 out: high, low for 0, 1.
        EXPECT_EQ(rec.ce, (std::vector<u32>{0xF, 0x4, 0xF, 0xC}));
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x3);
    }
    {
        CtrlRecorder rec;
        // Bits above the four DUTs are ignored, so 0xFF means everybody. Going back in needs no
        // high phase: 0xC loses bit 2 and becomes 0x8, then bit 3 and becomes 0.
        ASSERT_TRUE(A::SetDutsState(*n, 0xFF));
        // DUT 2 back and selected, then DUT 3.
        EXPECT_EQ(rec.ce, (std::vector<u32>{0x8, 0x0}));
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
    }
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
}

// --- type queries ---------------------------------------------------------------------

TEST_F(Ctor, StreamingAnswerNeedsTheBusLayerAndNoRefusal)
{
    StdNand* n = Make2();
    ASSERT_NE(n, nullptr);
    n->ProgApiPtrSet(&host());
    // Points at itself merely to be non-null, so the check for nullptr proves that the call wrote
    // to it.
    void* out = &out;
    EXPECT_FALSE(n->IsSupported(AlgorithmTypes::ALG_SUPPORT_HW_STREAM, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 1394, ""));
    EXPECT_EQ(EngineErrors(), 1u);

    out = &out;
    // The paging query needs no bus layer, succeeds at this early point and accepts a null output
    // pointer.
    EXPECT_TRUE(n->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(n->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
    // An unknown query number is refused without an error; the final count of 1 depends on that.
    EXPECT_FALSE(n->IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(77), &out));

    // A streaming FPGA of revision 2.
    prog.fpga().SetVersion(sim::FPGA_VERSION_STREAM, 2);
    // The FPGA version is set before this call, and the same streaming query that failed earlier
    // now succeeds.
    n->Initialize();
    ASSERT_EQ(A::m_bBBMReady(*n), 1);
    EXPECT_TRUE(n->IsSupported(AlgorithmTypes::ALG_SUPPORT_HW_STREAM, &out));
    // This switch refuses streaming even though the hardware supports it. The refusal is an
    // ordinary answer, so the error count stays at 1.
    StdNand::bDisable_ZP = 1;
    EXPECT_FALSE(n->IsSupported(AlgorithmTypes::ALG_SUPPORT_HW_STREAM, &out));
    EXPECT_EQ(EngineErrors(), 1u);
}

}  // namespace stdnand_ctor
