// The bus layer on the simulated programmer, with a few lines of NAND
// protocol written from the device's data sheet for the tests to drive it.
#ifndef TESTS_NAND_BUSLAYERRIG_H
#define TESTS_NAND_BUSLAYERRIG_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/NANDAPI.h"
#include "platform/Board.h"
#include "sim/SimOse.h"
#include "sim/Programmer.h"

namespace nandtest {

inline PIN_NAME_E Pin(u32 p) { return static_cast<PIN_NAME_E>(p); }

const BusAddr B = sim::FPGA_WINDOW_B;

struct Rig {
    sim::Programmer prog;
    NANDHardwareAPI* api = nullptr;

    explicit Rig(u16 version = sim::FPGA_VERSION_STANDARD, u8 revision = 0)
    {
        prog.fpga().SetVersion(version, revision);
        LM_Phapi::LMRegisterAPI(&prog.host());
        api = NANDHardwareAPI::CreateObj();
        sim::Ose::ClearDebug();
    }
    ~Rig()
    {
        if (api != nullptr)
            api->DeleteObj();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    sim::Host& host() { return prog.host(); }
    sim::Fpga& fpga() { return prog.fpga(); }
    sim::NandDevice& dev(int d) { return prog.nand(d); }

    // Initialise, set up this device's pins (CE 8, WE 10, OE 9, ALE 188,
    // CLE 189) and pull chip enable low; the state machine gets the
    // device's parameters on FPGAs that have one.
    void Up(u32 width = 16)
    {
        api->Initialize(&host(), false);
        if (api->SpeedUpInstalled()) {
            NAND_API_PARMS p = {1056, 5, width, 0, 1, 0};
            if (width == 8)
                p.PageSize = 2112;
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
        }
        api->InitPins(Pin(8), Pin(10), Pin(9), Pin(188), Pin(189));
        api->PinSet(Pin(8), PIN_LEVEL_LOW);
        host().ClearRecords();
        sim::Ose::ClearDebug();
    }

    void Cmd(u8 c)
    {
        api->SetCLE(true);
        platform::BusWrite16(api->m_pGangDataPort, c);
        api->SetCLE(false);
    }
    // Five address cycles (two column, three row), a row per DUT.
    void AddressPerDut(const u32 rows[4])
    {
        for (int c = 0; c < 5; ++c) {
            u16 b[4];
            for (int d = 0; d < 4; ++d)
                b[d] = c < 2 ? 0 : static_cast<u16>((rows[d] >> (8 * (c - 2))) & 0xFF);
            api->AddrWriteSet(b);
        }
    }
    void Address(u32 row)
    {
        const u32 rows[4] = {row, row, row, row};
        AddressPerDut(rows);
    }
    void Compare(u16 data, u16 mask)
    {
        platform::BusWrite16(api->m_pCompareDataReg, data);
        platform::BusWrite16(host().CompareMaskRegGet(), mask);
    }
    bool WaitReady()
    {
        Compare(0x40, static_cast<u16>(~0x40));
        Cmd(0x70);
        for (int i = 0; i < 100; ++i)
            if (platform::BusRead16(api->m_pGangDataPort) == 0)
                return true;
        return false;
    }
    void ReadSetup(u32 row)
    {
        Cmd(0x00);
        Address(row);
        Cmd(0x30);
        WaitReady();
        Cmd(0x00);
    }
    // The row cycles as the state machine's five address words.
    static void SmAddress(u32 row, u32 cycles[5])
    {
        cycles[0] = 0;
        cycles[1] = 0;
        for (int c = 0; c < 3; ++c)
            cycles[2 + c] = ((row >> (8 * c)) & 0xFF) * 0x01010101u;
    }

    bool HasError(u32 code, u16 line)
    {
        for (const sim::RaisedError& e : host().Errors())
            if (e.code == code && e.line == line)
                return true;
        return false;
    }
    static bool DebugHas(const std::string& line)
    {
        for (const std::string& l : sim::Ose::DebugLines())
            if (l == line)
                return true;
        return false;
    }
};

// A page of bus words as the module holds it: bytes in the target's order.
inline std::vector<u8> PageBytes(u32 words, u32 seed)
{
    std::vector<u8> v(2 * words);
    for (u32 i = 0; i < words; ++i)
        BusWordPut(&v[2 * i], static_cast<u16>(i * 0x3B9Du + seed * 0x1F1Fu));
    return v;
}

// An error the bus layer is expected to raise.
struct Err {
    u32 code;
    u16 line;
    const char* msg;  // null: raised without a message
};

// The errors the bus layer raised, in order, all from its own source file.
inline void ExpectErrors(sim::Host& host, std::vector<Err> want, const std::string& what)
{
    const std::vector<sim::RaisedError>& got = host.Errors();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << what;
        EXPECT_EQ(got[i].line, want[i].line) << what;
        EXPECT_EQ(got[i].file, "..\\NANDAPI") << what;
        EXPECT_EQ(got[i].hasMsg, want[i].msg != nullptr) << what;
        if (want[i].msg != nullptr) {
            EXPECT_EQ(got[i].msg, want[i].msg) << what;
        }
    }
}

}  // namespace nandtest

#endif
