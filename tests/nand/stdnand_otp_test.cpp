// OTP operations end to end: the engine given an OTP description and a
// sector table made for the test, devices with an OTP area behind an entry
// sequence of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "include/ByteOrder.h"
#include "sim/NandDevice.h"

namespace {

using namespace testsupport;

constexpr u32 kSectorWords = 64;

class OtpTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        sim::NandConfig c = sim::NandConfig::H8KES0UU0MER();
        c.otpEnter = {0x29, 0x17, 0x04};
        prog.ReplaceNand(c);
        n_ = BootAndInit();
        ASSERT_NE(n_, nullptr);
        n_->PowerUp();
        // Sectors of 64 words; entries 1-3 are OTP sectors.
        table_.resize(4096);
        for (u32 i = 0; i < table_.size(); ++i)
            table_[i] = DEVSECTOR{i * kSectorWords, i * kSectorWords + kSectorWords - 1};
        sectors_ = {{1, 0, 0, 0}, {2, 0, 0, 64}, {3, 0, 1, 0}};
        otp_ = NAND_OTP_Info{};
        otp_.NumSectors = static_cast<int>(sectors_.size());
        otp_.NumEnterCmds = 3;
        otp_.EnterCmds[0] = 0x29;
        otp_.EnterCmds[1] = 0x17;
        otp_.EnterCmds[2] = 0x04;
        otp_.ConfirmFlags = 3;
        otp_.ReadConfirmCmd = 0x30;
        otp_.ProgConfirmCmd = 0x10;
        otp_.Sectors = sectors_.data();
        savedSectors_ = A::m_devsectors_p(*n_);
        A::m_devsectors_p(*n_) = table_.data();
        A::m_OtpInfo_p(*n_) = &otp_;
        // Window over sectors 0-3.
        image_.resize(4 * kSectorWords * 2);
        for (u32 w = 0; w < 4 * kSectorWords; ++w)
            BusWordPut(image_.data() + 2 * w, static_cast<u16>(0x1200 + w * 7));
        host().ClearRecords();
    }
    void TearDown() override
    {
        if (n_ != nullptr) {
            A::m_OtpInfo_p(*n_) = nullptr;
            A::m_devsectors_p(*n_) = savedSectors_;
        }
        EngineTest::TearDown();
    }

    ImagePageInfo Window(u32 first, u32 num, std::vector<u8>& buf)
    {
        ImagePageInfo info{};
        info.beg_data_p = buf.data() + first * kSectorWords * 2;
        info.end_data_p = buf.data() + (first + num) * kSectorWords * 2 - 1;
        info.first_blk = first;
        info.num_blks = num;
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
        return info;
    }

    u16 ImageWordOf(u32 sector, u32 w) const { return BusWordGet(image_.data() + 2 * (sector * kSectorWords + w)); }

    // What every DUT's OTP area must hold for the programmed sectors.
    void ExpectOtp(const std::vector<u32>& programmed)
    {
        for (int d = 0; d < 4; ++d)
            for (const NAND_OTP_Sector& s : sectors_) {
                bool on = false;
                for (u32 p : programmed)
                    on |= p == s.SectorIndex;
                for (u32 w = 0; w < kSectorWords; ++w)
                    EXPECT_EQ(prog.nand(d).OtpCell(s.Block, s.Page, s.Column + w), on ? ImageWordOf(s.SectorIndex, w) : 0xFFFF)
                        << "DUT " << d << " sector " << s.SectorIndex << " word " << w;
            }
    }

    StdNand* n_ = nullptr;
    std::vector<DEVSECTOR> table_;
    std::vector<NAND_OTP_Sector> sectors_;
    NAND_OTP_Info otp_{};
    DEVSECTORS* savedSectors_ = nullptr;
    std::vector<u8> image_;
};

TEST_F(OtpTest, ProgramVerifyReadAndBlankCheck)
{
    EXPECT_EQ(n_->BlankCheckOTP(), 0u);
    ImagePageInfo info = Window(0, 4, image_);
    EXPECT_EQ(n_->ProgramOTP(info), 0u);
    ExpectOtp({1, 2, 3});
    EXPECT_EQ(n_->VerifyOTP(info), 0u);
    EXPECT_TRUE(host().FailReports().empty());

    // Read from the single socket into a window of its own.
    std::vector<u8> back(image_.size(), 0);
    ImagePageInfo r = Window(0, 4, back);
    EXPECT_EQ(n_->ReadOTP(r), 0u);
    EXPECT_TRUE(std::equal(back.begin() + 2 * kSectorWords, back.end(), image_.begin() + 2 * kSectorWords));
    EXPECT_EQ(BusWordGet(back.data()), 0u);  // sector 0 is no OTP sector

    // Programmed sectors are not blank: word 0 of sector 1 at its address.
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->BlankCheckOTP(), static_cast<u32>(ALG_BLANKCHECK_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::BLANKCHECK);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x0F);
    EXPECT_EQ(host().FailReports()[0].address, 0u);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(prog.nand(d).Violations().empty()) << prog.nand(d).Violations()[0].text;
}

// A device described by sector groups and no sector table: the sectors'
// sizes and places come from the group that holds each (sector 1 from the
// first group, sectors 2 and 3 from the second), and every OTP step works as
// with the table.
TEST_F(OtpTest, SectorGroupsWithoutATable)
{
    const DEVSECTORGROUP groups[] = {
        {2, kSectorWords, 0, 0},
        {4094, kSectorWords, 2 * kSectorWords, 0},
        {0, 0, 0, 0},
    };
    A::m_devsectors_p(*n_) = nullptr;
    A::m_devsectorgroups_p(*n_) = const_cast<DEVSECTORGROUPS*>(groups);
    EXPECT_EQ(n_->BlankCheckOTP(), 0u);
    ImagePageInfo info = Window(0, 4, image_);
    EXPECT_EQ(n_->ProgramOTP(info), 0u);
    ExpectOtp({1, 2, 3});
    EXPECT_EQ(n_->VerifyOTP(info), 0u);
    std::vector<u8> back(image_.size(), 0);
    ImagePageInfo r = Window(0, 4, back);
    EXPECT_EQ(n_->ReadOTP(r), 0u);
    EXPECT_TRUE(std::equal(back.begin() + 2 * kSectorWords, back.end(), image_.begin() + 2 * kSectorWords));
    // A window from sector 2 on: sector 3 lies one sector in.
    std::vector<u8> tail(image_.begin() + 2 * 2 * kSectorWords, image_.end());
    ImagePageInfo t{};
    t.beg_data_p = tail.data();
    t.end_data_p = tail.data() + tail.size() - 1;
    t.first_blk = 2;
    t.num_blks = 2;
    t.kind = IMAGE_KIND_MEMORY;
    t.stream_pos = STREAM_POS_NONE;
    EXPECT_EQ(n_->VerifyOTP(t), 0u);
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->BlankCheckOTP(), static_cast<u32>(ALG_BLANKCHECK_FAIL));
    EXPECT_EQ(host().FailReports().size(), 1u);
    A::m_devsectorgroups_p(*n_) = nullptr;
}

TEST_F(OtpTest, VerifyFailsOnADifferingWord)
{
    ImagePageInfo info = Window(0, 4, image_);
    ASSERT_EQ(n_->ProgramOTP(info), 0u);
    std::vector<u8> other = image_;
    // Word 5 of sector 2 (page 0, column 64): one bit more than programmed.
    BusWordPut(other.data() + 2 * (2 * kSectorWords + 5), static_cast<u16>(ImageWordOf(2, 5) ^ 0x0001));
    host().SetFailAnswer(false);
    ImagePageInfo v = Window(0, 4, other);
    EXPECT_EQ(n_->VerifyOTP(v), static_cast<u32>(ALG_VERIFY_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().FailReports()[0].address, 64u + 5u);
    EXPECT_EQ(host().FailReports()[0].data, static_cast<u16>(ImageWordOf(2, 5) ^ 0x0001));
}

TEST_F(OtpTest, RangeSelectionAndForcedBlankCheck)
{
    // Only sector 2 lies in the request.
    ImagePageInfo info = Window(2, 1, image_);
    EXPECT_EQ(n_->ProgramOTP(info), 0u);
    ExpectOtp({2});
    // Sector 2 deselected: the blank check leaves it alone, unless forced.
    host().SetBlockSelected(1, 2, false);
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->BlankCheckOTP(), 0u);
    A::m_bForceOTPBlankCheck(*n_) = 1;
    EXPECT_EQ(n_->BlankCheckOTP(), static_cast<u32>(ALG_BLANKCHECK_FAIL));
    EXPECT_EQ(host().FailReports().back().address, 64u);
}

TEST_F(OtpTest, NoSectorsDoNothing)
{
    otp_.NumSectors = 0;
    ImagePageInfo info = Window(0, 4, image_);
    const u64 before = prog.fpga().Counters().BusAccesses();
    EXPECT_EQ(n_->ProgramOTP(info), 0u);
    EXPECT_EQ(n_->VerifyOTP(info), 0u);
    EXPECT_EQ(n_->ReadOTP(info), 0u);
    EXPECT_EQ(n_->BlankCheckOTP(), 0u);
    EXPECT_EQ(prog.fpga().Counters().BusAccesses(), before);
}

// Program runs the OTP step after the array on ALG_PASS.
TEST_F(OtpTest, ReadWaitsOnlyAfterTheFirstEntry)
{
    std::vector<u8> back(image_.size(), 0);
    ImagePageInfo r = Window(0, 4, back);
    const u64 before = host().delays_;
    EXPECT_EQ(n_->ReadOTP(r), 0u);
    // Delay(50000) once, ShortDelay(5) per sector.
    EXPECT_EQ(host().delays_ - before, 50000u + 3u * 5u);
}

// --- faults in the OTP area -----------------------------------------------------

// What DUT d's OTP area must hold: the listed sectors programmed, the others
// blank.
void ExpectOtpOf(sim::NandDevice& dev, int d, const std::vector<NAND_OTP_Sector>& sectors,
                 const std::vector<u32>& programmed, const std::function<u16(u32, u32)>& word)
{
    for (const NAND_OTP_Sector& s : sectors) {
        bool on = false;
        for (u32 p : programmed)
            on |= p == s.SectorIndex;
        for (u32 w = 0; w < kSectorWords; ++w)
            EXPECT_EQ(dev.OtpCell(s.Block, s.Page, s.Column + w), on ? word(s.SectorIndex, w) : 0xFFFF)
                << "DUT " << d << " sector " << s.SectorIndex << " word " << w;
    }
}

void ExpectReport(const sim::FailReport& r, AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data)
{
    EXPECT_EQ(r.op, op);
    EXPECT_EQ(r.dutMask, mask);
    EXPECT_EQ(r.address, address);
    EXPECT_EQ(r.data, data);
}

// The status the engine expects after an OTP program: ready, not protected,
// no fail bit.
constexpr u16 kProgramStatus = 0x00C0;

struct OtpProgramFailCase {
    const char* name;
    bool goOn;
    u32 result;
    std::vector<u32> sound;   // sectors every other DUT holds
    std::vector<u32> failed;  // sectors the failing DUT holds
    u16 activeAfter;
};

void PrintTo(const OtpProgramFailCase& c, std::ostream* os) { *os << c.name; }

class OtpProgramFail : public OtpTest, public ::testing::WithParamInterface<OtpProgramFailCase> {};

// The OTP page of sectors 1 and 2 fails to program on DUT 2: the status
// after the program shows it, at sector 1's address.
TEST_P(OtpProgramFail, IsReportedAtTheSectorsAddress)
{
    const OtpProgramFailCase& c = GetParam();
    prog.nand(2).AddFault(sim::NandFault::ProgramFailAt(0, 0).InOtp());
    host().SetFailAnswer(c.goOn);
    host().SetDropFailedSockets(true);
    sim::Ose::ClearDebug();
    ImagePageInfo info = Window(0, 4, image_);
    EXPECT_EQ(n_->ProgramOTP(info), c.result);
    ASSERT_EQ(host().FailReports().size(), 1u);
    ExpectReport(host().FailReports()[0], AlgorithmTypes::PROGRAM, 0x04, 0, kProgramStatus);
    EXPECT_TRUE(testsupport::DebugHas("ProgramOTP fail, address 0x0\n"));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), c.activeAfter);
    const auto word = [this](u32 sector, u32 w) { return ImageWordOf(sector, w); };
    for (int d = 0; d < 4; ++d)
        ExpectOtpOf(prog.nand(d), d, sectors_, d == 2 ? c.failed : c.sound, word);
    for (int d = 0; d < 4; ++d)
        EXPECT_TRUE(prog.nand(d).Violations().empty()) << "DUT " << d;
}

const OtpProgramFailCase kOtpProgramFailCases[] = {
    // A stop ends the walk after the failing sector.
    {"Stop", false, ALG_PROGRAM_FAIL, {1}, {}, 0x0F},
    // Going on, the socket drops out and the others get every sector.
    {"GoOn", true, 0, {1, 2, 3}, {}, 0x0B},
};

INSTANTIATE_TEST_SUITE_P(Answers, OtpProgramFail, ::testing::ValuesIn(kOtpProgramFailCases),
                         [](const auto& i) { return std::string(i.param.name); });

// A program fail planned for the array leaves the OTP area alone.
TEST_F(OtpTest, AnArrayProgramFailDoesNotStrikeTheOtpArea)
{
    for (int d = 0; d < 4; ++d)
        prog.nand(d).AddFault(sim::NandFault::ProgramFailAt(0, 0));
    ImagePageInfo info = Window(0, 4, image_);
    EXPECT_EQ(n_->ProgramOTP(info), 0u);
    EXPECT_TRUE(host().FailReports().empty());
    ExpectOtp({1, 2, 3});
}

// After a sound program, the OTP cells of sector 2 hold the image, but word 5
// reads back with bit 8 flipped on DUT 3: the verify reports that word.
TEST_F(OtpTest, VerifyCatchesAFlippedBit)
{
    ImagePageInfo info = Window(0, 4, image_);
    ASSERT_EQ(n_->ProgramOTP(info), 0u);
    prog.nand(3).AddFault(sim::NandFault::BitFlipAt(0, 0, 64 + 5, 0x0100).InOtp());
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->VerifyOTP(info), static_cast<u32>(ALG_VERIFY_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    ExpectReport(host().FailReports()[0], AlgorithmTypes::VERIFY, 0x08, 64 + 5, ImageWordOf(2, 5));
    ExpectOtp({1, 2, 3});  // the cells hold what was programmed

    // Going on, the verify passes the rest; the socket drops out.
    host().ClearRecords();
    host().SetFailAnswer(true);
    host().SetDropFailedSockets(true);
    EXPECT_EQ(n_->VerifyOTP(info), 0u);
    ASSERT_EQ(host().FailReports().size(), 1u);
    ExpectReport(host().FailReports()[0], AlgorithmTypes::VERIFY, 0x08, 64 + 5, ImageWordOf(2, 5));
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0x07);
}

TEST_F(OtpTest, AnArrayBitFlipDoesNotStrikeTheOtpArea)
{
    ImagePageInfo info = Window(0, 4, image_);
    ASSERT_EQ(n_->ProgramOTP(info), 0u);
    prog.nand(3).AddFault(sim::NandFault::BitFlipAt(0, 0, 64 + 5, 0x0100));
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->VerifyOTP(info), 0u);
    EXPECT_TRUE(host().FailReports().empty());
}

// A flipped bit in a blank OTP page: word 3 of sector 3 (page 1) on DUT 0.
TEST_F(OtpTest, BlankCheckCatchesAFlippedBit)
{
    prog.nand(0).AddFault(sim::NandFault::BitFlipAt(0, 1, 3, 0x0001).InOtp());
    host().SetFailAnswer(false);
    EXPECT_EQ(n_->BlankCheckOTP(), static_cast<u32>(ALG_BLANKCHECK_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    ExpectReport(host().FailReports()[0], AlgorithmTypes::BLANKCHECK, 0x01, 1 + 3, 0xFFFF);
}

// A reset that does not end before a sector ends the OTP step with the
// operation's failure code; nothing of the sector is sent.
struct OtpResetCase {
    const char* name;
    int op;  // 0 program, 1 verify, 2 read, 3 blank check
    u32 result;
};

void PrintTo(const OtpResetCase& c, std::ostream* os) { *os << c.name; }

class OtpResetFail : public OtpTest, public ::testing::WithParamInterface<OtpResetCase> {};

TEST_P(OtpResetFail, EndsTheStepWithItsFailureCode)
{
    const OtpResetCase& c = GetParam();
    // The next reset of DUT 1 sticks: the one before sector 1.
    prog.nand(1).AddFault(sim::NandFault::StuckReset(static_cast<u32>(prog.nand(1).Counters().resets) + 1));
    host().SetFailAnswer(false);
    ImagePageInfo info = Window(0, 4, image_);
    std::vector<u8> back(image_.size(), 0);
    ImagePageInfo r = Window(0, 4, back);
    u32 got = 0;
    switch (c.op) {
    case 0: got = n_->ProgramOTP(info); break;
    case 1: got = n_->VerifyOTP(info); break;
    case 2: got = n_->ReadOTP(r); break;
    default: got = n_->BlankCheckOTP(); break;
    }
    EXPECT_EQ(got, c.result);
    ASSERT_EQ(host().FailReports().size(), 1u);
    ExpectReport(host().FailReports()[0], AlgorithmTypes::READ, 0x02, 0, 0);
    ExpectOtp({});
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](u8 b) { return b == 0; }));
    for (int d = 0; d < 4; ++d)
        EXPECT_FALSE(prog.nand(d).InOtpArea()) << "DUT " << d;
}

const OtpResetCase kOtpResetCases[] = {
    {"Program", 0, ALG_PROGRAM_FAIL},
    {"Verify", 1, ALG_READ_FAIL},
    {"Read", 2, ALG_READ_FAIL},
    {"BlankCheck", 3, ALG_READ_FAIL},
};

INSTANTIATE_TEST_SUITE_P(Ops, OtpResetFail, ::testing::ValuesIn(kOtpResetCases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
