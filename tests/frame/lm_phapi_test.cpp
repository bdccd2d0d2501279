// The host-services layer against the simulated board and host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/FpgaMap.h"
#include "support/Fixtures.h"

namespace {

using testsupport::DebugHas;

class Services : public testsupport::HostedTest {
protected:
    u32 Reg(u32 i) { return prog.fpga().Reg(i); }
    const sim::RaisedError* OnlyError()
    {
        return host().Errors().size() == 1 ? &host().Errors()[0] : nullptr;
    }
};

TEST_F(Services, SocketMaskIsTheDutMaskReversed)
{
    const struct {
        u16 reg6;
        u16 duts;
        u16 sockets;
    } cases[] = {
        {0x3000, 0x3, 0xC}, {0x1000, 0x1, 0x8}, {0x8000, 0x8, 0x1},
        {0xF000, 0xF, 0xF}, {0x0FFF, 0x0, 0x0}, {0x5ABC, 0x5, 0xA},
    };
    for (const auto& c : cases) {
        prog.fpga().SetReg(6, c.reg6);
        EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), c.duts) << std::hex << c.reg6;
        EXPECT_EQ(theLM_Phapi.ActiveSocketMaskGet(), c.sockets) << std::hex << c.reg6;
        EXPECT_EQ(ActiveSocketMaskGet(), c.sockets) << std::hex << c.reg6;
        for (u32 s = 1; s <= 4; ++s)
            EXPECT_EQ(host().SocketStateGet(s) == SOCKET_STATE_ON, ((c.sockets >> (s - 1)) & 1) != 0);
    }
}

TEST_F(Services, Post2EvtLogSplitsAtBreaksAndAfter85Characters)
{
    const std::string a85(85, 'a'), b85(85, 'b'), c30(30, 'c');
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\r\n\r\ntwo", {"one\r", "two"}},
        {"one\n\r\n\rtwo", {"one", "two"}},
        {"a\rb\nc\rd", {"a\rb", "c", "d"}},
        {a85 + b85 + c30, {a85, b85, c30}},
        {"x\ry\rz", {"x", "y", "z"}},
        {"first\nsecond\r\n", {"first", "second\r"}},
        {"\n\n\nlast", {"last"}},
        {a85, {a85}},
        {a85 + "d", {a85, "d"}},
        {"", {}},
        {"100%s %d", {"100%s %d"}},
    };
    for (const auto& c : cases) {
        host().ClearRecords();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host().EventLog(), c.lines) << c.text;
    }
}

TEST_F(Services, FailRecordsChangeOnlyTheNamedDuts)
{
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x5, 0x12345ull);
    for (int d = 0; d < 4; ++d) {
        AlgorithmTypes::DEV_OP_E op;
        u64 address;
        theLM_Phapi.SocketFailStatusGet(d, op, address);
        EXPECT_EQ(op, (d == 0 || d == 2) ? AlgorithmTypes::PROGRAM : AlgorithmTypes::NO_OP) << d;
        EXPECT_EQ(address, (d == 0 || d == 2) ? 0x12345ull : 0ull) << d;
    }
    theLM_Phapi.SocketFailStatusClear();
    AlgorithmTypes::DEV_OP_E op;
    u64 address;
    theLM_Phapi.SocketFailStatusGet(2, op, address);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
}

TEST_F(Services, FailRecordOutsideTheFourDutsRaisesAndReadsNothing)
{
    const struct {
        int dut;
        u16 line;
        const char* msg;
    } cases[] = {{-1, 880, "assert failed: nDUT>=0"}, {4, 881, "assert failed: nDUT<MAX_SOCKET_NUM"},
                 {1000000, 881, "assert failed: nDUT<MAX_SOCKET_NUM"}};
    theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::ERASE, 0xF, 7);
    for (const auto& c : cases) {
        host().ClearRecords();
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::VERIFY;
        u64 address = 99;
        theLM_Phapi.SocketFailStatusGet(c.dut, op, address);
        const sim::RaisedError* e = OnlyError();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->code, EXC_ASSERT);
        EXPECT_EQ(e->line, c.line);
        EXPECT_EQ(e->file, "..\\LM_Phapi");
        EXPECT_EQ(e->msg, c.msg);
        EXPECT_EQ(op, AlgorithmTypes::NO_OP);
        EXPECT_EQ(address, 0u);
    }
}

TEST_F(Services, BoardTypeAndDefaultWaitStatesFromTheMemoryController)
{
    const struct {
        int cs;
        u32 ws;
        u32 type;
        u32 defaultWs;
    } cases[] = {{3, 5, BOARD_FPGA_CS3, 5}, {0, 7, BOARD_FPGA_CS0, 7}, {-1, 0, BOARD_UNKNOWN, 7}};
    for (const auto& c : cases) {
        host().ClearRecords();
        prog.board().memctl().PlaceFpga(c.cs, c.ws);
        theLM_Phapi.Initialize();
        EXPECT_EQ(theLM_Phapi.m_ControllerBoardType, c.type) << c.cs;
        EXPECT_EQ(theLM_Phapi.m_DefaultWaitStates, c.defaultWs) << c.cs;
        if (c.type == BOARD_UNKNOWN) {
            const sim::RaisedError* e = OnlyError();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->code, EXC_BOARD_TYPE);
            EXPECT_EQ(e->line, 240);
            EXPECT_EQ(e->msg, "unable to determine Controller Board type");
        } else {
            EXPECT_TRUE(host().Errors().empty());
        }
    }
}

TEST_F(Services, WaitStatesGoIntoTheScyFieldOfTheFpgasChipSelect)
{
    sim::MemCtl& mc = prog.board().memctl();
    for (int cs : {3, 0}) {
        mc.PlaceFpga(cs, 6);
        theLM_Phapi.Initialize();
        const u32 before = mc.OR(cs);
        theLM_Phapi.SetFPGAAccessWS(2);
        EXPECT_EQ(mc.Scy(cs), 2u);
        EXPECT_EQ(mc.OR(cs) & ~0xF0u, before & ~0xF0u);
        theLM_Phapi.SetFPGAAccessWS(15);
        EXPECT_EQ(mc.Scy(cs), 15u);
        theLM_Phapi.SetFPGAAccessWS(-1);
        EXPECT_EQ(mc.Scy(cs), 6u);
        EXPECT_EQ(mc.OR(cs == 3 ? 0 : 3), 0xFFFF0000u) << "the other chip select is untouched";
    }
    EXPECT_TRUE(host().Errors().empty());
}

TEST_F(Services, WaitStateErrors)
{
    sim::MemCtl& mc = prog.board().memctl();
    mc.PlaceFpga(3, 4);
    theLM_Phapi.Initialize();
    const u32 before = mc.OR(3);
    const struct {
        int ws;
        u32 defaultWs;
        u16 line;
    } cases[] = {{16, 4, 298}, {-2, 4, 298}, {-1, 16, 320}};
    for (const auto& c : cases) {
        host().ClearRecords();
        theLM_Phapi.m_DefaultWaitStates = c.defaultWs;
        theLM_Phapi.SetFPGAAccessWS(c.ws);
        const sim::RaisedError* e = OnlyError();
        ASSERT_NE(e, nullptr) << c.ws;
        EXPECT_EQ(e->code, EXC_PARAM_RANGE);
        EXPECT_EQ(e->line, c.line);
        EXPECT_FALSE(e->hasMsg);
        EXPECT_EQ(mc.OR(3), before);
    }
    host().ClearRecords();
    theLM_Phapi.m_ControllerBoardType = BOARD_UNKNOWN;
    theLM_Phapi.SetFPGAAccessWS(3);
    ASSERT_NE(OnlyError(), nullptr);
    EXPECT_EQ(OnlyError()->code, EXC_BOARD_TYPE);
    EXPECT_EQ(OnlyError()->line, 291);
    EXPECT_EQ(OnlyError()->msg, "unknown Controller Board type");
    EXPECT_EQ(mc.OR(3), before);
}

TEST_F(Services, WaitStatesPatchTheMemoryControllerOnChipSelect3)
{
    sim::MemCtl& mc = prog.board().memctl();
    mc.PlaceFpga(3, 4);
    theLM_Phapi.Initialize();
    mc.SetOR(3, mc.OR(3) | 0x8000);
    theLM_Phapi.SetFPGAAccessWS(5);
    EXPECT_EQ(mc.OR(3) & 0x8000, 0u);
    EXPECT_EQ(mc.Scy(3), 5u);
    EXPECT_TRUE(DebugHas("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"));
}

TEST_F(Services, SocketModesAndControlBits)
{
    prog.fpga().SetReg(6, 0x0000);
    prog.fpga().SetReg(5, 0x0000);
    theLM_Phapi.SetSingleSktMode(2);
    EXPECT_EQ(Reg(5), 0x200u);
    EXPECT_EQ(Reg(6), 0x2100u);
    u16 dut = 0, socket = 0;
    EXPECT_TRUE(theLM_Phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 2);
    EXPECT_TRUE(theLM_Phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 3);

    prog.fpga().SetReg(6, 0xFFFF);
    theLM_Phapi.SetSingleSktMode(4);
    EXPECT_EQ(Reg(6), 0x8CFFu | 0x0300u);
    theLM_Phapi.SetSingleSktMode(0);
    EXPECT_EQ(Reg(6), 0x0CFFu);

    theLM_Phapi.SetGangSktMode(0x9);
    EXPECT_EQ(Reg(5) & 0x200, 0u);
    EXPECT_EQ(Reg(6), 0x9CFFu);
    EXPECT_FALSE(theLM_Phapi.ActiveReadDUTGet(&dut));

    host().ClearRecords();
    theLM_Phapi.SetGangSktMode(16);
    theLM_Phapi.SetSingleSktMode(5);
    ASSERT_EQ(host().Errors().size(), 2u);
    EXPECT_EQ(host().Errors()[0].line, 438);
    EXPECT_EQ(host().Errors()[1].line, 402);
    EXPECT_EQ(host().Errors()[0].code, EXC_PARAM_RANGE);
    EXPECT_EQ(Reg(6), 0x9CFFu);

    prog.fpga().SetReg(26, 0);
    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(Reg(26), 0x10u);
    theLM_Phapi.Set32BitAddressShift(1);
    EXPECT_EQ(Reg(26), 0x410u);
    theLM_Phapi.Set32BitAddressShift(0);
    EXPECT_EQ(Reg(26), 0x12u);
    theLM_Phapi.Set32BitAddressShift(2);
    EXPECT_EQ(Reg(26), 0x10u);
    // Without the hardware byte swap the address-shift request is inverted.
    prog.fpga().SetReg(6, 0);
    theLM_Phapi.EnableAddressShift(true);
    EXPECT_EQ(Reg(26), 0x10u);
    theLM_Phapi.EnableHWByteSwap(true);
    EXPECT_EQ(Reg(6), 0x800u);
    theLM_Phapi.EnableAddressShift(true);
    EXPECT_EQ(Reg(26), 0x12u);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(Reg(26), 0x02u);

    theLM_Phapi.SetGNGWSBit(true);
    EXPECT_EQ(Reg(5) & 0x80, 0x80u);
    prog.fpga().SetReg(21, 0x12345678);
    theLM_Phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0xAB));
    EXPECT_EQ(Reg(21), 0x12AB5678u);
    EXPECT_EQ(Reg(8) & 0x80000000u, 0u);
    EXPECT_EQ(Reg(5) & 0x1000, 0x1000u);
    theLM_Phapi.OSC_Control_A31(false, AlgorithmTypes::OSC_FREQ_DEFAULT);
    EXPECT_EQ(Reg(8) & 0x80000000u, 0x80000000u);
    EXPECT_EQ(Reg(5) & 0x1000, 0u);

    prog.fpga().SetVersion(0xF112, 3);
    EXPECT_EQ(theLM_Phapi.FPGAVerGet(), 0xF112);
    EXPECT_EQ(theLM_Phapi.SingleSktBaseAddrGet(), sim::FPGA_SINGLE_PORT);
    EXPECT_EQ(GangSktBaseAddrGet(), sim::FPGA_GANG_PORT);
    EXPECT_EQ(theLM_Phapi.m_pScopePinReg, sim::FPGA_SCOPE_PIN_REG);
}

int callbackCalls[11];
template <int N>
void Callback()
{
    ++callbackCalls[N];
}

TEST_F(Services, InitCallbacksRunAtInitializeAndAnEleventhIsRefused)
{
    void (*const all[11])() = {Callback<0>, Callback<1>, Callback<2>, Callback<3>, Callback<4>, Callback<5>,
                               Callback<6>, Callback<7>, Callback<8>, Callback<9>, Callback<10>};
    for (auto f : all)
        LM_Phapi::InitCallbackSet(f);
    EXPECT_TRUE(DebugHas("LM_Phapi::InitCallbackSet: Max exceeded\n"));
    theLM_Phapi.Initialize();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(callbackCalls[i], 1) << i;
        EXPECT_TRUE(DebugHas("LM_Phapi: InitializeCallBack_" + std::to_string(i) + "\n"));
    }
    EXPECT_EQ(callbackCalls[10], 0);
}

TEST_F(Services, FcPrintfGoesToTheEventLogWhenAsked)
{
    fc_printf("plain %d\n", 1);
    EXPECT_TRUE(DebugHas("plain 1\n"));
    EXPECT_TRUE(host().EventLog().empty());

    host().SetSetting("Debug Messages in Eventlog", 1);
    theLM_Phapi.Initialize();
    const std::string longText(1500, 'q');
    EXPECT_EQ(fc_printf("%s", longText.c_str()), 999);
    // 999 characters: eleven full lines and a remainder.
    ASSERT_EQ(host().EventLog().size(), 12u);
    EXPECT_EQ(host().EventLog()[11], std::string(999 - 11 * 85, 'q'));
}

TEST_F(Services, ClockMsCountsAcrossTheWrapOfTheMicrosecondClock)
{
    sim::Ose::ClockSet(4294967000u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 4294967u);
    sim::Ose::ClockSet(500000u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 500u + 4294967u);
    sim::Ose::ClockSet(900000u);
    EXPECT_EQ(LM_Phapi::ClockMS(), 900u + 4294967u);
    sim::Ose::ClockReal();
}

TEST_F(Services, MallocRecords)
{
    const std::string longName(150, 'f');
    AddMallocInfo(0x1000, 11, "a.cpp");
    AddMallocInfo(0x2000, 22, longName.c_str());
    AddMallocInfo(0x1000, 33, "c.cpp");
    ASSERT_EQ(MallocInfoCount(), 3);
    EXPECT_EQ(std::string(MallocInfoAt(1)->file), std::string(99, 'f'));
    RemoveMallocInfo(0x1000);
    ASSERT_EQ(MallocInfoCount(), 2);
    EXPECT_EQ(MallocInfoAt(0)->address, 0x2000u);
    EXPECT_EQ(MallocInfoAt(1)->line, 33u);
    RemoveMallocInfo(0x9999);
    EXPECT_EQ(MallocInfoCount(), 2);
    DumpMallocInfo();
    EXPECT_TRUE(DebugHas("DumpMallocInfo:\n"));
    EXPECT_TRUE(DebugHas("MALLOC: p=0x1000, c.cpp line 33\n"));
    RemoveMallocInfo(0x2000);
    RemoveMallocInfo(0x1000);
    EXPECT_EQ(MallocInfoCount(), 0);
    EXPECT_EQ(MallocInfoAt(0), nullptr);
}

TEST(ServicesWithoutHost, EntriesFallBackWithoutTouchingAHost)
{
    sim::Fpga fpga;
    sim::Board board(&fpga);
    LM_Phapi::m_flashapi_p = nullptr;
    LM_Phapi::m_initialized = 0;
    sim::Ose::ClearDebug();
    ExcErrorMsg(553, 12, "..\\stdnand", "Missing parameter: %s");
    EXPECT_TRUE(DebugHas("Error at ..\\stdnand line 12: Missing parameter: %s\n"));
    ExcErrorMsg(40, 7, "f", nullptr);
    EXPECT_TRUE(DebugHas("Error at f line 7\n"));
    EXPECT_EQ(SysEvtChk(), 0u);
    EXPECT_EQ(ActiveDUTMaskGet(), 0u);
    ScopePinSet(true);
    EXPECT_EQ(LM_Phapi::m_initialized, 0);
    EXPECT_TRUE(board.Unmapped().empty());
}

}  // namespace
