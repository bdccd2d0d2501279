// Records a device definition hands the generic NAND engine: its engine
// parameters and pins, its dies and its one-time-programmable sectors.
#ifndef NAND_STDNANDTYPES_H
#define NAND_STDNANDTYPES_H

#include "../include/Types.h"
#include "NANDAPI.h"

// Engine parameters of the obsolete constructor: the geometry and the
// time-outs only; the pins are the defaults of the legacy adapters.
struct StdNandParams {
    u32 DevBlocks;      // blocks of the device
    u32 ImageBlocks;    // blocks the image may cover
    u32 PagesPerBlock;
    u32 BlkBadMax;      // maximum bad blocks per device
    u32 MainWords;      // main-area bus words per page
    u32 SpareWords;     // spare-area bus words per page
    u32 AleStyle;       // address-cycle style 0-7
    u32 ReadTimeout;    // status polls allowed for a page read
    u32 ResetTimeout;   // status polls allowed after a reset and before a command sequence
};

// Engine parameters and strobe pins of a device.
struct StdNandParamsPins {
    u32 DevBlocks;
    u32 ImageBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
    PIN_NAME_E PinWE;               // write strobe
    PIN_NAME_E PinOE;               // read strobe
    PIN_NAME_E PinALE;              // address latch
    PIN_NAME_E PinCLE;              // command latch
    PIN_NAME_E PinCE;               // chip enable of die 0
    PIN_NAME_E PinSE;               // adapter select pin (0 = none)
    const char* BBSchemeParamName;  // setting that holds the scheme id; null = "Bad block handling type"
    u32 HostBlockOffset;            // added to block numbers in host block-selection queries
    u8 NandWaitStates;              // wait states of the FPGA page state machine
};

// One die of a package: its ID, its chip enable and the blocks it holds.
struct NandDieInfo {
    u32 DeviceID;
    PIN_NAME_E PinCE;
    u32 FirstBlock;
    u32 LastBlock;
};

// One one-time-programmable sector.
struct NAND_OTP_Sector {
    u32 SectorIndex;  // host block-list entry and index in the device's sector table
    u32 Block;        // block address of the OTP page on the device
    u32 Page;
    u32 Column;       // first column of the sector in that page
};

// How a device reaches its one-time-programmable area.
struct NAND_OTP_Info {
    int NumSectors;
    u8 NumEnterCmds;       // command bytes that switch the device to its OTP area
    u8 EnterCmds[14];
    u8 ConfirmFlags;       // bit 0: read confirm after the address; bit 1: program confirm after the data
    u8 ReadConfirmCmd;
    u8 ProgConfirmCmd;
    NAND_OTP_Sector* Sectors;
};

#endif
