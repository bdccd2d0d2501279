// NAND bus layer over the programmer's FPGA: register discovery, strobe
// pins, command, address and data cycles to all DUTs at once, compares with
// per-DUT mismatch masks and bit-error counts, the page state machine (SM_),
// the streaming page RAM (ZP_) and the mass-storage loader (SD_).
//
// FPGA registers are reached by bus address through platform/Board.h; the
// "pointers" below are those bus addresses. Buffers of bus words are byte
// buffers in the target's memory order (word = b0 << 8 | b1).
#ifndef NAND_NANDAPI_H
#define NAND_NANDAPI_H

#include <cstddef>

#include "../include/AlgorithmTypes.h"
#include "../include/ProgAPI.h"
#include "../include/Types.h"

// Programmer pins in the host's numbering.
enum PIN_NAME_E : u32 { PIN_NONE = 0 };
enum PIN_LEVEL_E : u32 { PIN_LEVEL_LOW = 0, PIN_LEVEL_HIGH = 1 };

// Parameters of the FPGA page state machine.
struct NAND_API_PARMS {
    u32 PageSize;        // bus words per page including the spare area
    u32 NumAddrBytes;    // address cycles 3, 4 or 5
    u32 DataWidth;       // bus width 8 or 16
    u32 WaitStates;      // state-machine wait states (0-7)
    u8 TwoByteReadCmd;   // 1 = reads use 00h, address, 30h
    u32 uSdelayBusyPoll; // delay before busy polling, microseconds
};

class NANDHardwareAPI {
public:
    // Construction in the aligned buffer pool.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    static void* operator new(size_t, void* where) { return where; }
    virtual ~NANDHardwareAPI();

    int Initialize(FlashProgAPI* api, bool legacy);
    bool SpeedUpInstalled() const { return m_bSpeedUp != 0; }
    bool IsZPSupported() const { return m_ZPRevision >= 2; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp != 0 && m_FPGARevision >= 5; }

    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void SetCLE(bool on);
    void SetALE(bool on);
    void AddrWriteSet(const u16 addr[4]);
    void DataWriteBuff8(const u8* data, u32 bytes);
    void DataWriteBuff16(const u8* data, u32 words);
    u16 DataCompareBuff8(const u8* expected, u32 bytes);
    u16 DataCompareBuff16(const u8* expected, u32 words);
    u16 DataCompareBuff8(const u8* expected, u32 bytes, int allowed, u32* firstFail);
    u16 DataCompareBuff16(const u8* expected, u32 words, int allowed, u32* firstFail);
    void SetDataPins(u16 value, bool write);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dutMask);
    void ExtPinEnable(bool on);
    u32 GetAdxRegValue(PIN_NAME_E pin) const;
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);
    void RestoreHWDefaults();
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // Page state machine.
    void SM_InitNandParameters(const NAND_API_PARMS* p);
    void SetFPGADefaults();
    void SM_Clear();
    void SM_SetNandAddr(const u32 addr[5], bool second);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask(int mux, int input);
    void SM_ResetSwitchMask();
    void CopyData2BRAM(const u8* src, bool second, u32 bytes);
    void SM_DataWriteBuff8(u32 count, bool second);
    u32 SM_DataCompareBuff8(u32 count, bool second, bool mode);
    u8 SM_ProgData_GetResult();
    u8 SM_VerData_GetResult();

    // Streaming page RAM.
    void ZP_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 ramOffset, bool mode, bool setCount, bool second);
    void ZP_CopyBRAMBuffer(u8* dest, u32 nBytes, u32 byte_addr, bool setCount);
    void ZP_SetBRAM_Mux(int m);
    void ZP_DataInputSel(int s);
    void ZP_MassStorageSetAddrWrapMode(bool on);
    u32 ZP_MassStorageGetCurrentBRAMBuffer();
    void ZP_MassStorageSetBRAMAddr(u32 addr);
    void ZP_Reset();

    // Mass-storage loader.
    void SD_MassStorageLoad(int pages);
    void SD_MassStorageLoad(bool buffer);
    void SD_MassStorageSetNumPages(int pages);
    void SD_MassStorageWaitDone();

    // Registers (the engine reads several of them directly).
    BusAddr m_pSingleDataPort;
    BusAddr m_pGangDataPort;
    BusAddr m_pCompareDataReg;
    BusAddr m_pCtrlReg;
    BusAddr m_pDutReg[4];
    BusAddr m_pDutReadReg[4];
    BusAddr m_pDutDataSelReg;
    BusAddr m_pNandCfgReg;
    BusAddr m_pPinCfgReg;
    BusAddr m_pAuxCtrlReg;
    BusAddr m_pAuxCtrlReg2;
    BusAddr m_pModeReg;
    BusAddr m_pExtPinReg;
    BusAddr m_FPGA_BRAM_p;
    BusAddr m_pNandAddrRegs;
    BusAddr m_FPGA_BRAM3_p;
    BusAddr m_SM_CTRL_REG;
    BusAddr m_SM_COUNT_REG;
    BusAddr m_SM_START_ADDR_REG;
    BusAddr m_SM_SWITCH_MASK_REG[3];
    BusAddr m_SM_PIN_ROUTE_REG;
    BusAddr m_SM_COMP_Q_REG;
    BusAddr m_SM_BITERR_REG;
    BusAddr m_SM_BUSYWAIT_REG;
    BusAddr m_MS_CTRL_REG;
    BusAddr m_MS_AUX_REG[8];
    BusAddr m_MS_BRAM_ADDR_REG;
    BusAddr m_ZP_BRAM_OFFSET_REG;
    u32 m_ZPBRAM2Offset;
    u32 m_BusSwitchMask;
    u32 m_StrobeSwitchMask;
    u32 m_StrobeSwitchMask2;
    u32 m_ALEBit;
    u32 m_CLEBit;
    u32 m_BRAM2Offset;
    FlashProgAPI* m_flashapi_p;
    PIN_NAME_E m_pins[5];
    u16 m_FPGAVersion;
    u8 m_FPGARevision;
    u8 m_ZPRevision;
    u8 m_DataWidth;
    u8 m_bLegacyMode;
    u8 m_bSpeedUp;

private:
    NANDHardwareAPI();
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

    bool IsStreamFPGA() const;
    bool IsAccelFPGA() const;
    bool HasSecondBRAM() const;
    void PostLine(const char* text);
    void Modify32(BusAddr reg, u32 clear, u32 set);
    void Modify16(BusAddr reg, u16 clear, u16 set);
    void SMStart(u32 count, bool second, u32 startBit);
    u8 SMResult(bool verify);
    u16 CompareCounting(const u8* expected, u32 count, bool words, int allowed, u32* firstFail);
    void WriteStreamCount(u32 bytes);
};

#endif
