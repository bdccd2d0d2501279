// Host-services layer: the registered host, the controller board and FPGA
// control registers, socket masks, errors, event-log lines, socket fail
// records, init callbacks, memory records and the aligned buffer pool.
#ifndef FRAME_LM_PHAPI_H
#define FRAME_LM_PHAPI_H

#include "../include/AlgorithmTypes.h"
#include "../include/ProgAPI.h"

class BadBlockMgr;
class QVAlgorithm;

struct SocketFailStatus {
    AlgorithmTypes::DEV_OP_E op;
    u64 address;
};

static const int MAX_SOCKET_NUM = 4;

class LM_Phapi {
public:
    LM_Phapi();
    ~LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    void Initialize();

    void SetFPGAAccessWS(int ws);
    u16 ActiveDUTMaskGet();
    u16 ActiveSocketMaskGet();
    bool ActiveReadDUTGet(u16* dut);
    bool ActiveReadSocketGet(u16* socket);
    void SetGangSktMode(u16 mask);
    void SetSingleSktMode(u16 n);
    void SetNandLegacyMode(bool on);
    void EnableHWByteSwap(bool on);
    void EnableAddressShift(bool on);
    void Set32BitAddressShift(int n);
    void SetGNGWSBit(bool on);
    void ScopePinSet(bool on);
    void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E f);
    u16 FPGAVerGet();
    BusAddr SingleSktBaseAddrGet() const { return m_SingleSktBaseAddr; }
    BusAddr GangSktBaseAddrGet() const { return m_GangSktBaseAddr; }
    static u32 ClockMS();

    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);

    void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address);
    void SocketFailStatusGet(int nDUT, AlgorithmTypes::DEV_OP_E& op, u64& address);
    void SocketFailStatusClear();

    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* p);

    static void InitCallbackSet(void (*f)());
    static void RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }

    u32 m_DefaultWaitStates;
    u32 m_ControllerBoardType;
    BusAddr m_pDutCtrlReg;
    BusAddr m_pModeReg;
    BusAddr m_pOscCtrlReg;
    BusAddr m_pOscFreqReg;
    BusAddr m_pNandCfgReg;
    BusAddr m_pFPGAVerReg;
    BusAddr m_pScopePinReg;
    BusAddr m_SingleSktBaseAddr;
    BusAddr m_GangSktBaseAddr;
    BusAddr m_pCompareDataReg;
    BusAddr m_pCompareMaskReg;
    u8 m_bDebugMsgInEvtLog;
    SocketFailStatus m_SocketFail[MAX_SOCKET_NUM];

    static FlashProgAPI* m_flashapi_p;
    static u8 m_initialized;
    static BadBlockMgr* m_BBMgr_p;
    static QVAlgorithm* m_QVAlg_p;

private:
    void Modify16(BusAddr reg, u16 clear, u16 set);
};

extern LM_Phapi theLM_Phapi;

// Board types.
enum : u32 { BOARD_UNKNOWN = 0, BOARD_FPGA_CS3 = 1, BOARD_FPGA_CS0 = 2 };

// Aligned buffer pool. On the 32-bit controller the pool is the module's
// 14336 bytes with 4-byte alignment; wider hosts need room and alignment for
// their wider pointers.
#if MODULE_TARGET_32BIT
static const u32 PS_HEAP_SIZE = 14336;
static const u32 PS_HEAP_ALIGN = 4;
#else
static const u32 PS_HEAP_SIZE = 2 * 14336;
static const u32 PS_HEAP_ALIGN = 8;
#endif
static const int PS_MAX_ELEMENTS = 13;

// Pool state, for tests and teardown checks.
int AlignedBufCount();
const u8* AlignedBufPoolStart();

// Memory records of the module's allocations.
struct MallocInfoRec {
    u32 address;
    u32 line;
    char file[100];
};
void AddMallocInfo(u32 address, u32 line, const char* file);
void RemoveMallocInfo(u32 address);
void DumpMallocInfo();
u16 MallocInfoCount();
const MallocInfoRec* MallocInfoAt(u16 i);

// Formatted trace to the event log or the debug output.
int fc_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Posts a text as event-log lines of at most 85 characters.
void Post2EvtLog(const char* text);
// Formatted line to the operating system's debug output.
void dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

extern "C" {
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg);
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
u32 SysEvtChk();
BusAddr SingleSktBaseAddrGet();
BusAddr GangSktBaseAddrGet();
}

#endif
