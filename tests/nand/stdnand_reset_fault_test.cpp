// A reset that does not end: one die of one socket stays busy after FFh, on
// every reset or on the n-th. The engine sees it as a socket still busy when
// its reset wait runs out, reports the socket to the host and, when the host
// answers stop, counts the reset as failed: power-up and the marking of new
// bad blocks then raise their errors and go on; the program path ends with
// its failure code.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "include/ByteOrder.h"
#include "sim/NandDevice.h"
#include "support/ImageFixture.h"

namespace stdnand_reset_fault {

using testsupport::Path;
using testsupport::kPageBytes;
using testsupport::kPageWords;
using A = StdNandTestAccess;

const char kResetText[] = "Unknown error calling ResetDie";

// Resets of one die during a power-up, in order: the reset after the
// supplies, the one closing the ID loop, the two of the bad-block scan and
// the final one.
constexpr u32 kPowerUpResets = 5;
constexpr u32 kFirstPowerUpReset = 1;
constexpr u32 kLastPowerUpReset = 5;

// A one-to-one scheme that asks for blocks to be marked bad on the first
// program after power-up.
class MarkScheme : public testsupport::StandInScheme {
public:
    explicit MarkScheme(FlashProgAPI* api) : StandInScheme(api) {}
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* page, int* pages) override
    {
        for (int d = 0; d < 4; ++d) {
            counts[d] = static_cast<int>(toMark[d].size());
            lists[d] = toMark[d].empty() ? nullptr : toMark[d].data();
        }
        std::memset(page, 0xFF, kPageBytes);
        BusWordPut(page, 0x0BAD);
        *pages = 1;
        return 0;
    }
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override
    {
        for (int d = 0; d < 4; ++d) {
            counts[d] = 0;
            lists[d] = nullptr;
        }
    }
    std::vector<u32> toMark[4];
};

class ResetFault : public testsupport::ImageTest {
protected:
    void TearDown() override
    {
        ImageTest::TearDown();
        mark_.reset();
    }

    MarkScheme& UseMarkScheme()
    {
        mark_.emplace(&host());
        mark_->Initialize();
        savedScheme_ = A::m_bb_mgr_p(*n_);
        A::m_bb_mgr_p(*n_) = &*mark_;
        return *mark_;
    }

    // The engine's raises, as "code line message".
    std::vector<std::string> EngineRaises()
    {
        std::vector<std::string> out;
        for (const sim::RaisedError& e : host().Errors())
            if (e.file == "..\\stdnand")
                out.push_back(std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.msg);
        return out;
    }
    static std::string Raise553(u16 line) { return "553 " + std::to_string(line) + " " + kResetText; }

    void ExpectReports(const std::vector<sim::FailReport>& want)
    {
        const std::vector<sim::FailReport>& got = host().FailReports();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].op, want[i].op) << i;
            EXPECT_EQ(got[i].dutMask, want[i].dutMask) << i;
            EXPECT_EQ(got[i].address, want[i].address) << i;
            EXPECT_EQ(got[i].data, want[i].data) << i;
        }
    }

    // No protocol violation on any socket but `except`.
    void ExpectNoViolationsBut(int except)
    {
        for (int d = 0; d < 4; ++d)
            if (d != except) {
                EXPECT_TRUE(prog.nand(d).Violations().empty()) << "DUT " << d;
            }
    }

    // Plans the reset that sticks: the k-th from now on DUT d.
    void StickReset(int d, u32 k) { prog.nand(d).AddFault(sim::NandFault::StuckReset(Resets(d) + k)); }
    u32 Resets(int d) { return static_cast<u32>(prog.nand(d).Counters().resets); }

    std::optional<MarkScheme> mark_;
};

const sim::FailReport ReadFail(int d) { return {AlgorithmTypes::READ, static_cast<u8>(1u << d), 0, 0}; }

// --- power-up ------------------------------------------------------------------

class ResetFaultKind : public ResetFault, public ::testing::WithParamInterface<Path> {};

TEST_P(ResetFaultKind, APowerUpResetsEveryDieFiveTimes)
{
    BootOn(GetParam());
    n().PowerUp();
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(Resets(d), kPowerUpResets) << "DUT " << d;
    EXPECT_TRUE(EngineRaises().empty());
    EXPECT_TRUE(host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Fpga, ResetFaultKind, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const auto& info) { return std::string(testsupport::PathName(info.param)); });

struct PowerUpCase {
    const char* name;
    u32 reset;  // which reset of the power-up sticks
    int dut;
    bool goOn;  // the host's answer to the socket failure
    Path kind;
    std::vector<std::string> raises;
};

void PrintTo(const PowerUpCase& c, std::ostream* os) { *os << c.name; }

class ResetFaultPowerUp : public ResetFault, public ::testing::WithParamInterface<PowerUpCase> {};

TEST_P(ResetFaultPowerUp, TheStuckSocketIsReportedAndAStopRaisesTheError)
{
    const PowerUpCase& c = GetParam();
    BootOn(c.kind);
    host().SetFailAnswer(c.goOn);
    StickReset(c.dut, c.reset);
    host().ClearRecords();
    n().PowerUp();

    EXPECT_EQ(EngineRaises(), c.raises);
    const u8 bit = static_cast<u8>(1u << c.dut);
    if (c.goOn) {
        // Out of the gang at once; nothing else fails.
        ExpectReports({ReadFail(c.dut)});
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF & ~bit);
    } else if (c.reset == kFirstPowerUpReset) {
        // Still busy, the socket answers no ID in the ID loop; the loop's own
        // reset frees it and the scan finds it sound.
        ExpectReports({ReadFail(c.dut), {AlgorithmTypes::IDCHECK, bit, 0, 0x00AD}});
        EXPECT_TRUE(Posted("StdNand::IDCheckLoop(): failed on socket(s): " + std::to_string(4 - c.dut) + ", "));
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
        EXPECT_FALSE(prog.nand(c.dut).Busy());
    } else {
        // The last step of the power-up: the socket stays busy.
        ExpectReports({ReadFail(c.dut)});
        EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);
        EXPECT_TRUE(prog.nand(c.dut).Busy());
        EXPECT_TRUE(prog.nand(c.dut).Violations().empty());
    }
    ExpectNoViolationsBut(c.dut);
    // The power-up ran to its end all the same; a socket taken out of the
    // gang saw no reset after its own and is busy still.
    EXPECT_EQ(A::m_PowerUpFlags(n()), 0xFF);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(Resets(d), c.goOn && d == c.dut ? c.reset : kPowerUpResets) << "DUT " << d;
    if (c.goOn) {
        EXPECT_TRUE(prog.nand(c.dut).Busy());
    }
}

const PowerUpCase kPowerUpCases[] = {
    {"FirstResetStop", kFirstPowerUpReset, 1, false, Path::Software, {"553 4052 Unknown error calling ResetDie"}},
    {"FirstResetStopStateMachine", kFirstPowerUpReset, 3, false, Path::StateMachine,
     {"553 4052 Unknown error calling ResetDie"}},
    {"FirstResetGoOn", kFirstPowerUpReset, 0, true, Path::Software, {}},
    {"LastResetStop", kLastPowerUpReset, 2, false, Path::Software, {"553 4111 Unknown error calling ResetDie"}},
    {"LastResetStopStateMachine", kLastPowerUpReset, 0, false, Path::StateMachine,
     {"553 4111 Unknown error calling ResetDie"}},
    {"LastResetGoOn", kLastPowerUpReset, 3, true, Path::Software, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResetFaultPowerUp, ::testing::ValuesIn(kPowerUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the first program after power-up: marking new bad blocks ----------------------

struct MarkCase {
    const char* name;
    u32 reset;  // which reset of the program sticks (1, 2: the marking's, 3: the program's)
    bool goOn;
    std::vector<std::string> raises;
    u32 result;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class ResetFaultMarking : public ResetFault, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(ResetFaultMarking, TheMarkingRaisesItsErrorAndTheProgramGoesOn)
{
    const MarkCase& c = GetParam();
    const int stuck = 1;
    const int marked = 2;
    BootOn(Path::Software);
    MarkScheme& s = UseMarkScheme();
    s.toMark[marked] = {40};
    n().PowerUp();
    ASSERT_EQ(A::m_MarkBadResult(n()), 0);
    MakeImage(1);
    host().SetFailAnswer(c.goOn);
    StickReset(stuck, c.reset);
    host().ClearRecords();
    sim::Ose::ClearDebug();

    EXPECT_EQ(Program(0, 1), c.result);
    EXPECT_EQ(EngineRaises(), c.raises);
    ExpectReports({ReadFail(stuck)});
    EXPECT_TRUE(testsupport::DebugHas("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:"));

    // The mark is written on its socket whatever became of the other.
    std::vector<u16> mark(kPageWords, 0xFFFF);
    mark[0] = 0x0BAD;
    EXPECT_EQ(prog.nand(marked).PageCells(40, 0), mark);
    for (int d = 0; d < 4; ++d) {
        EXPECT_FALSE(prog.nand(d).IsProgrammed(40, 1)) << "DUT " << d;
        if (d != marked) {
            EXPECT_FALSE(prog.nand(d).IsProgrammed(40, 0)) << "DUT " << d;
        }
    }
    const bool imageEverywhere = c.result == static_cast<u32>(ALG_PASS);
    for (int d = 0; d < 4; ++d) {
        const bool wanted = imageEverywhere && !(c.goOn && d == stuck);
        if (wanted) {
            ExpectImage(d, 0, 1);
        } else {
            EXPECT_FALSE(prog.nand(d).IsProgrammed(0, 0)) << "DUT " << d;
        }
    }
    EXPECT_EQ(prog.fpga().ActiveDutMask(), c.goOn ? 0xF & ~(1u << stuck) : 0xF);
    // The first program is still pending when the program failed.
    EXPECT_EQ(A::m_PowerUpFlags(n()) & 1, imageEverywhere ? 0 : 1);
    ExpectNoViolationsBut(stuck);
}

const MarkCase kMarkCases[] = {
    {"MarkingFirstResetStop", 1, false, {"553 7306 Unknown error calling ResetDie"}, ALG_PASS},
    {"MarkingFirstResetGoOn", 1, true, {}, ALG_PASS},
    {"MarkingLastResetStop", 2, false, {"553 7366 Unknown error calling ResetDie"}, ALG_PASS},
    {"MarkingLastResetGoOn", 2, true, {}, ALG_PASS},
    // The program's own reset: no error raised, the program fails.
    {"ProgramResetStop", 3, false, {}, ALG_PROGRAM_FAIL},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResetFaultMarking, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the ID check's closing reset ---------------------------------------------------

TEST_F(ResetFault, IDCheckFailsWhenItsResetDoesNotEnd)
{
    BootOn(Path::Software);
    n().PowerUp();
    host().ClearRecords();
    host().SetFailAnswer(false);
    StickReset(2, 1);
    EXPECT_FALSE(n().IDCheck());
    ExpectReports({ReadFail(2)});
    EXPECT_TRUE(EngineRaises().empty());

    // DUT 2 is busy still and answers no ID in the next check. Going on,
    // each failing socket drops out and the check passes for the others.
    EXPECT_TRUE(prog.nand(2).Busy());
    host().ClearRecords();
    host().SetFailAnswer(true);
    StickReset(1, 1);
    EXPECT_TRUE(n().IDCheck());
    ExpectReports({{AlgorithmTypes::IDCHECK, 0x04, 0, 0x00AD}, ReadFail(1)});
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x09);
}

// --- two dies: a failing die ends the device reset ------------------------------------

class ResetFaultTwoDies : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        parms_ = testsupport::H8KES0UU0MERParms();
        parms_.Flags3 = 0x100 | 0x1000;  // two dies, blocks counted from each die's first
        nand_ = testsupport::H8KES0UU0MERNand();
        dies_[0] = NandDieInfo{0x00BC, PIN_NAME_E(8), 0, 2047};
        dies_[1] = NandDieInfo{0x00BD, PIN_NAME_E(7), 2048, 4095};
        sim::NandConfig cfg = sim::NandConfig::H8KES0UU0MER();
        cfg.geometry.blocks = 2048;
        sim::NandDieConfig die0;
        die0.cePin = 8;
        die0.ids = {0x00AD, 0x00BC};
        sim::NandDieConfig die1;
        die1.cePin = 7;
        die1.ids = {0x00AD, 0x00BD};
        cfg.dies = {die0, die1};
        prog.ReplaceNand(cfg);
        n_ = StdNand::CreateObj(&parms_, nullptr, nullptr, &nand_, nullptr, dies_, 0, 0, 0, 0, 0, false);
        ASSERT_NE(n_, nullptr);
        n_->ProgApiPtrSet(&host());
        n_->Initialize();
        host().ClearRecords();
    }
    void TearDown() override
    {
        if (n_ != nullptr)
            QVAlgorithm::AlgorithmDestruct(n_);
        EngineTest::TearDown();
    }
    // Resets each socket saw during one device reset (both dies together).
    std::array<u64, 4> ResetsDuring(u32* result)
    {
        std::array<u64, 4> before;
        for (int d = 0; d < 4; ++d)
            before[d] = prog.nand(d).Counters().resets;
        *result = A::ResetDevice(*n_);
        std::array<u64, 4> out;
        for (int d = 0; d < 4; ++d)
            out[d] = prog.nand(d).Counters().resets - before[d];
        return out;
    }

    DEVPARMS parms_{};
    StdNandParamsPins nand_{};
    NandDieInfo dies_[2]{};
    StdNand* n_ = nullptr;
};

struct TwoDieCase {
    const char* name;
    u32 die;  // the die of DUT 1 whose reset never ends
    bool goOn;
    u32 result;
    std::array<u64, 4> resets;  // per socket
};

void PrintTo(const TwoDieCase& c, std::ostream* os) { *os << c.name; }

class ResetFaultTwoDieCases : public ResetFaultTwoDies, public ::testing::WithParamInterface<TwoDieCase> {};

TEST_P(ResetFaultTwoDieCases, AFailingDieStopsTheLaterDies)
{
    const TwoDieCase& c = GetParam();
    prog.nand(1).AddFault(sim::NandFault::StuckReset(0, c.die));
    host().SetFailAnswer(c.goOn);
    host().SetDropFailedSockets(true);
    u32 result = 9;
    EXPECT_EQ(ResetsDuring(&result), c.resets);
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x02);
    EXPECT_EQ(host().FailReports()[0].address, 0u);
    EXPECT_EQ(host().FailReports()[0].data, 0u);
}

const TwoDieCase kTwoDieCases[] = {
    // Die 0 fails: die 1 of no socket is reset.
    {"FirstDieStop", 0, false, 1, {1, 1, 1, 1}},
    {"SecondDieStop", 1, false, 1, {2, 2, 2, 2}},
    // Going on, the socket drops out and the others' second die is reset.
    {"FirstDieGoOn", 0, true, 0, {2, 1, 2, 2}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResetFaultTwoDieCases, ::testing::ValuesIn(kTwoDieCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace stdnand_reset_fault
