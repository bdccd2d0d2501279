#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../platform/Board.h"
#include "../platform/Ose.h"

namespace {

const char kFile[] = "..\\LM_Phapi";

// MPC8xx: IMMR is SPR 638; the memory controller's BRx/ORx pairs start at
// offset 0x100 of the internal memory map.
const u32 SPR_IMMR = 638;
const u32 MC_BR0 = 0x100;
const u32 MC_OR0 = 0x104;
const u32 MC_BR3 = 0x118;
const u32 MC_OR3 = 0x11C;
const u32 FPGA_CS_BASE_HI12 = 0xFA4;  // 0xFA400000
const u32 OR_SCY_SHIFT = 4;
const u32 OR_SCY_MASK = 0xF0;

const u16 REG6_DUT_SHIFT = 12;
const u16 REG6_READ_DUT_SHIFT = 8;
const u16 REG6_BYTE_SWAP = 0x800;
const u16 REG5_SINGLE_SKT = 0x200;
const u16 REG5_WS_BIT = 0x80;
const u16 REG5_OSC_ON = 0x1000;
const u32 REG8_OSC_OFF = 0x80000000u;
const u16 REG26_LEGACY = 0x10;
const u16 REG26_SHIFT = 0x2;
const u16 REG26_SHIFT32 = 0x400;
const u16 SCOPE_PIN = 0x80;

const size_t EVT_LINE_MAX = 85;
const int NUM_INIT_CB = 10;

void (*InitializeCallBacks[NUM_INIT_CB])();
int nNumInitCB = 0;

alignas(16) u8 PsHeapBuff[PS_HEAP_SIZE];
u32 pPsElements[PS_MAX_ELEMENTS + 1];  // offsets into PsHeapBuff
int pPSCurPtrNum = 0;

MallocInfoRec* MallocInfo = nullptr;
u16 nMallocInfo = 0;

char fc_buffer[1000];

u32 clockLast = 0;
u32 clockOffset = 0;

u32 RoundUp(u32 v) { return (v + PS_HEAP_ALIGN - 1) & ~(PS_HEAP_ALIGN - 1); }

bool HostReady() { return LM_Phapi::m_flashapi_p != nullptr; }

void EnsureInitialized()
{
    if (!LM_Phapi::m_initialized)
        theLM_Phapi.Initialize();
}

struct MallocInfoFinaliser {
    ~MallocInfoFinaliser()
    {
        std::free(MallocInfo);
        MallocInfo = nullptr;
        nMallocInfo = 0;
    }
} mallocInfoFinaliser;

}  // namespace

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
u8 LM_Phapi::m_initialized = 0;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
QVAlgorithm* LM_Phapi::m_QVAlg_p = nullptr;

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi()
    : m_DefaultWaitStates(8),
      m_ControllerBoardType(BOARD_UNKNOWN),
      m_pDutCtrlReg(0),
      m_pModeReg(0),
      m_pOscCtrlReg(0),
      m_pOscFreqReg(0),
      m_pNandCfgReg(0),
      m_pFPGAVerReg(0),
      m_pScopePinReg(0),
      m_SingleSktBaseAddr(0),
      m_GangSktBaseAddr(0),
      m_pCompareDataReg(0),
      m_pCompareMaskReg(0),
      m_bDebugMsgInEvtLog(0)
{
    for (SocketFailStatus& s : m_SocketFail) {
        s.op = AlgorithmTypes::NO_OP;
        s.address = 0;
    }
}

LM_Phapi::~LM_Phapi() = default;

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (api == nullptr)
        return;
    m_flashapi_p = api;
    if (!m_initialized)
        theLM_Phapi.Initialize();
}

void LM_Phapi::Initialize()
{
    FlashProgAPI* api = m_flashapi_p;
    if (api == nullptr) {
        // Nothing to read the FPGA's addresses from yet; stay uninitialised.
        ose::dbg_print("LM_Phapi::Initialize: no host API registered\n");
        return;
    }
    m_pDutCtrlReg = api->FPGARegAddrGet(6);
    m_pModeReg = api->FPGARegAddrGet(5);
    m_pNandCfgReg = api->FPGARegAddrGet(26);
    m_pFPGAVerReg = api->FPGARegAddrGet(12);
    m_pScopePinReg = (m_pDutCtrlReg & 0xFFFF0000u) | 0xC;
    m_SingleSktBaseAddr = api->SingleSktBaseAddrGet();
    m_GangSktBaseAddr = api->GangSktBaseAddrGet();
    m_pCompareDataReg = api->CompareDataRegGet();
    m_pCompareMaskReg = api->CompareMaskRegGet();
    m_pOscCtrlReg = api->FPGARegAddrGet(8);
    m_pOscFreqReg = api->FPGARegAddrGet(21);

    const u32 immr = platform::SprRead(SPR_IMMR) & 0xFFFF0000u;
    if ((platform::ImmrRead32(immr + MC_BR3) >> 20) == FPGA_CS_BASE_HI12) {
        m_ControllerBoardType = BOARD_FPGA_CS3;
        m_DefaultWaitStates = (platform::ImmrRead32(immr + MC_OR3) & OR_SCY_MASK) >> OR_SCY_SHIFT;
    } else if ((platform::ImmrRead32(immr + MC_BR0) >> 20) == FPGA_CS_BASE_HI12) {
        m_ControllerBoardType = BOARD_FPGA_CS0;
        m_DefaultWaitStates = (platform::ImmrRead32(immr + MC_OR0) & OR_SCY_MASK) >> OR_SCY_SHIFT;
    } else {
        m_ControllerBoardType = BOARD_UNKNOWN;
        ExceptionThrow(EXC_BOARD_TYPE, 240, kFile, "unable to determine Controller Board type");
    }

    u32 debugInLog = 0;
    if (api->SpecialFeatureGet("Debug Messages in Eventlog", &debugInLog))
        m_bDebugMsgInEvtLog = debugInLog != 0;

    SocketFailStatusClear();
    m_initialized = 1;
    for (int i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
        InitializeCallBacks[i]();
    }
}

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    u32 orOffset;
    if (m_ControllerBoardType == BOARD_FPGA_CS3) {
        orOffset = MC_OR3;
    } else if (m_ControllerBoardType == BOARD_FPGA_CS0) {
        orOffset = MC_OR0;
    } else {
        ExceptionThrow(EXC_BOARD_TYPE, 291, kFile, "unknown Controller Board type");
        return;
    }
    u32 value;
    if (ws == -1) {
        if (m_DefaultWaitStates > 15) {
            ExceptionThrow(EXC_PARAM_RANGE, 320, kFile, nullptr);
            return;
        }
        value = m_DefaultWaitStates;
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(EXC_PARAM_RANGE, 298, kFile, nullptr);
        return;
    } else {
        value = static_cast<u32>(ws);
    }
    const BusAddr reg = (platform::SprRead(SPR_IMMR) & 0xFFFF0000u) + orOffset;
    u32 orValue = (platform::ImmrRead32(reg) & ~OR_SCY_MASK) | (value << OR_SCY_SHIFT);
    platform::ImmrWrite32(reg, orValue);
    if (m_ControllerBoardType == BOARD_FPGA_CS3 && (orValue & 0x8000u) != 0) {
        ose::dbg_print("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        platform::ImmrWrite32(reg, orValue & ~0x8000u);
    }
}

void LM_Phapi::Modify16(BusAddr reg, u16 clear, u16 set)
{
    platform::BusWrite16(reg, static_cast<u16>((platform::BusRead16(reg) & ~clear) | set));
}

u16 LM_Phapi::ActiveDUTMaskGet()
{
    if (m_pDutCtrlReg == 0)
        return 0;
    return static_cast<u16>((platform::BusRead16(m_pDutCtrlReg) >> REG6_DUT_SHIFT) & 0xF);
}

u16 LM_Phapi::ActiveSocketMaskGet()
{
    const u16 duts = ActiveDUTMaskGet();
    u16 sockets = 0;
    for (int d = 0; d < MAX_SOCKET_NUM; ++d)
        if (duts & (1u << d))
            sockets = static_cast<u16>(sockets | (1u << (3 - d)));
    return sockets;
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut)
{
    *dut = static_cast<u16>(((platform::BusRead16(m_pDutCtrlReg) >> REG6_READ_DUT_SHIFT) & 0x3) + 1);
    return (platform::BusRead16(m_pModeReg) & REG5_SINGLE_SKT) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket)
{
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 mask)
{
    if (mask > 15) {
        ExceptionThrow(EXC_PARAM_RANGE, 438, kFile, nullptr);
        return;
    }
    Modify16(m_pModeReg, REG5_SINGLE_SKT, 0);
    Modify16(m_pDutCtrlReg, 0xF000, static_cast<u16>(mask << REG6_DUT_SHIFT));
}

void LM_Phapi::SetSingleSktMode(u16 n)
{
    if (n > 4) {
        ExceptionThrow(EXC_PARAM_RANGE, 402, kFile, nullptr);
        return;
    }
    Modify16(m_pModeReg, 0, REG5_SINGLE_SKT);
    u16 reg6 = platform::BusRead16(m_pDutCtrlReg) & 0x0CFF;
    if (n >= 1)
        reg6 = static_cast<u16>(reg6 | ((n - 1) << REG6_READ_DUT_SHIFT) | (1u << (REG6_DUT_SHIFT + n - 1)));
    platform::BusWrite16(m_pDutCtrlReg, reg6);
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    Modify16(m_pNandCfgReg, REG26_LEGACY, on ? REG26_LEGACY : 0);
}

void LM_Phapi::EnableHWByteSwap(bool on)
{
    Modify16(m_pDutCtrlReg, REG6_BYTE_SWAP, on ? REG6_BYTE_SWAP : 0);
}

void LM_Phapi::EnableAddressShift(bool on)
{
    if ((platform::BusRead16(m_pDutCtrlReg) & REG6_BYTE_SWAP) == 0)
        on = !on;
    Modify16(m_pNandCfgReg, REG26_SHIFT, on ? REG26_SHIFT : 0);
}

void LM_Phapi::Set32BitAddressShift(int n)
{
    u16 set = 0;
    if (n == 1)
        set = REG26_SHIFT32;
    else if (n == 0)
        set = REG26_SHIFT;
    Modify16(m_pNandCfgReg, REG26_SHIFT32 | REG26_SHIFT, set);
}

void LM_Phapi::SetGNGWSBit(bool on)
{
    Modify16(m_pModeReg, REG5_WS_BIT, on ? REG5_WS_BIT : 0);
}

void LM_Phapi::ScopePinSet(bool on)
{
    Modify16(m_pScopePinReg, SCOPE_PIN, on ? SCOPE_PIN : 0);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f)
{
    if (on) {
        platform::BusWrite32(m_pOscCtrlReg, platform::BusRead32(m_pOscCtrlReg) & ~REG8_OSC_OFF);
        const u32 freq = (platform::BusRead32(m_pOscFreqReg) & ~0x00FF0000u) |
                         ((static_cast<u32>(f) << 16) & 0x00FF0000u);
        platform::BusWrite32(m_pOscFreqReg, freq);
        Modify16(m_pModeReg, 0, REG5_OSC_ON);
    } else {
        Modify16(m_pModeReg, REG5_OSC_ON, 0);
        platform::BusWrite32(m_pOscCtrlReg, platform::BusRead32(m_pOscCtrlReg) | REG8_OSC_OFF);
    }
}

u16 LM_Phapi::FPGAVerGet()
{
    return static_cast<u16>(platform::BusRead32(m_pFPGAVerReg) & 0xFFFF);
}

u32 LM_Phapi::ClockMS()
{
    const u32 now = ose::clock();
    if (now < clockLast)
        clockOffset += 4294967u;
    clockLast = now;
    return now / 1000 + clockOffset;
}

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg)
{
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->ExceptionThrow(code, line, file, msg);
        return;
    }
    if (msg != nullptr)
        dbgprintf("Error at %s line %d: %s\n", file, line, msg);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address)
{
    for (int d = 0; d < MAX_SOCKET_NUM; ++d) {
        if (dutMask & (1u << d)) {
            m_SocketFail[d].op = op;
            m_SocketFail[d].address = address;
        }
    }
}

void LM_Phapi::SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, u64& address)
{
    if (nDUT < 0 || nDUT >= MAX_SOCKET_NUM) {
        if (nDUT < 0)
            ExceptionThrow(EXC_ASSERT, 880, kFile, "assert failed: nDUT>=0");
        else
            ExceptionThrow(EXC_ASSERT, 881, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        op = AlgorithmTypes::NO_OP;
        address = 0;
        return;
    }
    op = m_SocketFail[nDUT].op;
    address = m_SocketFail[nDUT].address;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (SocketFailStatus& s : m_SocketFail) {
        s.op = AlgorithmTypes::NO_OP;
        s.address = 0;
    }
}

void* LM_Phapi::AlignedBufGet(u32 size)
{
    const u32 base = static_cast<u32>(reinterpret_cast<uintptr_t>(PsHeapBuff) & (PS_HEAP_ALIGN - 1));
    if (pPSCurPtrNum == 0)
        pPsElements[0] = base == 0 ? 0 : PS_HEAP_ALIGN - base;
    if (pPSCurPtrNum >= PS_MAX_ELEMENTS) {
        ExceptionThrow(EXC_POOL_EXHAUSTED, 136, kFile, "too many elements allocated");
        return nullptr;
    }
    const u32 start = pPsElements[pPSCurPtrNum];
    const u32 want = size == 0 ? 1 : size;
    // Compare against what is left so a huge size cannot wrap the end.
    if (want > PS_HEAP_SIZE - start || RoundUp(start + want) > PS_HEAP_SIZE) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(EXC_POOL_EXHAUSTED, 153, kFile, msg);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = RoundUp(start + want);
    return PsHeapBuff + start;
}

void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum > 0)
        --pPSCurPtrNum;
}

int AlignedBufCount() { return pPSCurPtrNum; }

const u8* AlignedBufPoolStart() { return PsHeapBuff; }

void LM_Phapi::InitCallbackSet(void (*f)())
{
    if (nNumInitCB >= NUM_INIT_CB) {
        ose::dbg_print("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = f;
}

void AddMallocInfo(u32 address, u32 line, const char* file)
{
    // The count is 16 bits wide: a full table takes no more records (and is
    // not reallocated, which could move it away from the pointer kept).
    if (nMallocInfo == 0xFFFF)
        return;
    void* grown = std::realloc(MallocInfo, (nMallocInfo + 1u) * sizeof(MallocInfoRec));
    if (grown == nullptr)
        return;
    MallocInfo = static_cast<MallocInfoRec*>(grown);
    MallocInfoRec& r = MallocInfo[nMallocInfo++];
    r.address = address;
    r.line = line;
    std::snprintf(r.file, sizeof r.file, "%s", file != nullptr ? file : "");
}

void RemoveMallocInfo(u32 address)
{
    for (u16 i = 0; i < nMallocInfo; ++i) {
        if (MallocInfo[i].address == address) {
            std::memmove(&MallocInfo[i], &MallocInfo[i + 1], (nMallocInfo - i - 1u) * sizeof(MallocInfoRec));
            --nMallocInfo;
            return;
        }
    }
}

void DumpMallocInfo()
{
    ose::dbg_print("DumpMallocInfo:\n");
    for (u16 i = 0; i < nMallocInfo; ++i)
        dbgprintf("MALLOC: p=0x%X, %s line %d\n", MallocInfo[i].address, MallocInfo[i].file,
                  static_cast<int>(MallocInfo[i].line));
}

u16 MallocInfoCount() { return nMallocInfo; }

const MallocInfoRec* MallocInfoAt(u16 i) { return i < nMallocInfo ? &MallocInfo[i] : nullptr; }

void dbgprintf(const char* fmt, ...)
{
    char text[1000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    ose::dbg_print(text);
}

int fc_printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(fc_buffer, sizeof fc_buffer, fmt, ap);
    va_end(ap);
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugMsgInEvtLog)
        Post2EvtLog(fc_buffer);
    else
        ose::dbg_print(fc_buffer);
    if (n < 0)
        return n;
    return n < static_cast<int>(sizeof fc_buffer) ? n : static_cast<int>(sizeof fc_buffer) - 1;
}

void Post2EvtLog(const char* text)
{
    if (text == nullptr || !HostReady())
        return;
    const char* p = text;
    while (*p != '\0') {
        // A line ends at the first line feed; without one, at the first
        // carriage return. Breaks right behind it belong to the same end.
        const char* end = std::strchr(p, '\n');
        if (end == nullptr)
            end = std::strchr(p, '\r');
        const char* next;
        if (end == nullptr) {
            end = p + std::strlen(p);
            next = end;
        } else {
            next = end + 1;
            while (*next == '\n' || *next == '\r')
                ++next;
        }
        // Only the break found and the breaks behind it end the line; a
        // carriage return in front of a line feed stays part of the line.
        const char* stop = end;
        for (const char* q = p; q < stop;) {
            char piece[EVT_LINE_MAX + 1];
            size_t n = static_cast<size_t>(stop - q);
            if (n > EVT_LINE_MAX)
                n = EVT_LINE_MAX;
            std::memcpy(piece, q, n);
            piece[n] = '\0';
            LM_Phapi::m_flashapi_p->EventLogLinePost(piece);
            q += n;
        }
        p = next;
    }
}

extern "C" {

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg)
{
    EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, msg);
}

u16 ActiveDUTMaskGet()
{
    EnsureInitialized();
    return theLM_Phapi.ActiveDUTMaskGet();
}

u16 ActiveSocketMaskGet()
{
    EnsureInitialized();
    return theLM_Phapi.ActiveSocketMaskGet();
}

void ScopePinSet(bool on)
{
    EnsureInitialized();
    if (LM_Phapi::m_initialized)
        theLM_Phapi.ScopePinSet(on);
}

u32 SysEvtChk()
{
    EnsureInitialized();
    return HostReady() ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

BusAddr SingleSktBaseAddrGet()
{
    EnsureInitialized();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

BusAddr GangSktBaseAddrGet()
{
    EnsureInitialized();
    return theLM_Phapi.GangSktBaseAddrGet();
}
}
