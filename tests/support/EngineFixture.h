// A simulated programmer with the module loaded and handed the host, and
// helpers to reach the NAND engine it built.
#ifndef TESTS_SUPPORT_ENGINEFIXTURE_H
#define TESTS_SUPPORT_ENGINEFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"
#include "StdNandAccess.h"
#include "frame/lm_alg.h"
#include "nand/stdnand.h"

namespace testsupport {

// The engine's three paths: software, the page state machine of the
// accelerated FPGA, and the streaming FPGA's.
enum class Path { Software, StateMachine, Streaming };

inline const char* PathName(Path p)
{
    return p == Path::Software ? "Software" : p == Path::StateMachine ? "StateMachine" : "Streaming";
}

// The page geometry of the H8KES0UU0MER.
constexpr u32 kPages = 64;
constexpr u32 kPageWords = 1056;
constexpr u32 kPageBytes = kPageWords * 2;
constexpr u32 kBlockBytes = kPages * kPageBytes;

// The spare word where a factory bad-block mark sits; images keep it 0xFFFF
// (an image must not carry a mark).
constexpr u32 kMarkWord = 1024;

// The device record of the H8KES0UU0MER as its data sheet gives it; tests
// that need another device start from it.
inline DEVPARMS H8KES0UU0MERParms()
{
    DEVPARMS p{};
    p.Version = 1;
    p.DeviceCode = 815;
    p.IdAux = 0x6400;
    p.ManufacturerID = 0xAD;
    p.DeviceID = 0xBC;
    p.DataWidth = 16;
    p.DeviceSizeWords = 0x10800000;
    p.NumSectors = 4096;
    p.PinCount = 168;
    p.Supply1Level = 185;
    p.Supply2Level = 800;
    p.Supply3Level = 170;
    p.EraseBusyCount = 30000;
    p.ProgBusyCount = 750;
    p.Reserved44 = 3;
    p.BBMarkOffsetOverride = 0x8000;
    p.Flags1 = 1;
    return p;
}

inline StdNandParamsPins H8KES0UU0MERNand()
{
    return StdNandParamsPins{4096,           4096,           64,           80,          1024,          32, 3, 30,
                             500,            PIN_NAME_E(10), PIN_NAME_E(9), PIN_NAME_E(188), PIN_NAME_E(189),
                             PIN_NAME_E(8),  PIN_NAME_E(0),  nullptr,      0,           0};
}

class EngineTest : public HostedTest {
protected:
    using A = StdNandTestAccess;

    void SetUp() override
    {
        HostedTest::SetUp();
        // The handshake registers the host.
        LM_Phapi::m_flashapi_p = nullptr;
        host().SetSetting("Bad block handling type", 0);
        // As after loading the module: the streaming path not yet refused.
        StdNand::bDisable_ZP = 0;
    }

    void TearDown() override
    {
        if (prog.algorithm() != nullptr)
            prog.Destroy();
        HostedTest::TearDown();
    }

    // Loads the module and performs the handshake: the engine the host got.
    StdNand* Boot()
    {
        prog.StartModule();
        QVAlgorithm* alg = prog.Handshake();
        return alg == nullptr ? nullptr : static_cast<StdNand*>(alg);
    }

    StdNand* BootAndInit()
    {
        StdNand* n = Boot();
        if (n != nullptr)
            n->Initialize();
        return n;
    }

    bool Posted(const std::string& line)
    {
        for (const std::string& l : prog.host().EventLog())
            if (l == line)
                return true;
        return false;
    }

    bool Raised(u32 code, u16 line, const std::string& msg)
    {
        for (const sim::RaisedError& e : prog.host().Errors())
            if (e.code == code && e.line == line && e.file == "..\\stdnand" && e.msg == msg)
                return true;
        return false;
    }

    // Errors of the engine's own file.
    size_t EngineErrors()
    {
        size_t n = 0;
        for (const sim::RaisedError& e : prog.host().Errors())
            n += e.file == "..\\stdnand";
        return n;
    }

    u32 CleBit(StdNand& n) { return A::m_NandAPI_p(n)->m_CLEBit; }
    u32 AleBit(StdNand& n) { return A::m_NandAPI_p(n)->m_ALEBit; }
};

}  // namespace testsupport

#endif
