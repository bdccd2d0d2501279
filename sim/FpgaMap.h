// Where the simulated programmer puts the FPGA on the controller's bus.
#ifndef SIM_FPGAMAP_H
#define SIM_FPGAMAP_H

#include "../include/Types.h"

namespace sim {

// Chip-select base of the FPGA.
const BusAddr FPGA_CS_BASE = 0xFA400000;
// Register with index i (FPGARegAddrGet) sits at FPGA_REG_BASE + 4 * i.
const BusAddr FPGA_REG_BASE = 0xFA400100;
const u32 FPGA_REG_COUNT = 32;
inline BusAddr FpgaRegAddr(u32 index) { return FPGA_REG_BASE + 4 * index; }
// Window B: register 4's address with its low 16 bits cleared.
const BusAddr FPGA_WINDOW_B = FPGA_CS_BASE;
const BusAddr FPGA_SCOPE_PIN_REG = FPGA_CS_BASE + 0xC;
const BusAddr FPGA_COMPARE_DATA_REG = FPGA_CS_BASE + 0x40;
const BusAddr FPGA_COMPARE_MASK_REG = FPGA_CS_BASE + 0x44;
// Gang port (all active DUTs) and single-socket port.
const BusAddr FPGA_GANG_PORT = 0xFA500000;
const BusAddr FPGA_SINGLE_PORT = 0xFA600000;
const BusAddr FPGA_DEV_BASE = FPGA_CS_BASE;

// Page state machine and pin registers, offsets in window B.
const u32 FPGA_SM_CTRL = 0x80;
const u32 FPGA_SM_COUNT = 0x84;
const u32 FPGA_SM_START_ADDR = 0x88;
const u32 FPGA_SM_COMP_Q = 0x8C;
const u32 FPGA_SM_SWITCH_MASK = 0x90;  // three registers, 4 bytes apart
const u32 FPGA_SM_PIN_ROUTE = 0xA0;
const u32 FPGA_SM_BITERR = 0xA4;
const u32 FPGA_EXT_PIN = 0xA8;
const u32 FPGA_SM_BUSYWAIT = 0xAC;
const u32 FPGA_ZP_BRAM_OFFSET = 0xB0;
const u32 FPGA_SM_WINDOW_END = 0xB4;
const u32 FPGA_MS_BRAM_ADDR = 0x250;
// Page RAMs and address registers, offsets in window B.
const u32 FPGA_PAGE_RAM = 0x10000;
const u32 FPGA_ADDR_REGS = 0x12000;
const u32 FPGA_PAGE_RAM2 = 0x14000;
const u32 FPGA_PAGE_RAM_SIZE = 0x2000;
const u32 FPGA_ADDR_REGS_SIZE = 0x40;
const u32 FPGA_ADDR_SET2 = 0x20;
// Streaming FPGA: its page RAM, the second buffer half inside it.
const u32 FPGA_ZP_BRAM = 0x18000;
const u32 FPGA_ZP_BRAM2 = 0x1A400;

// Fixed places of the streaming FPGA and the tick counter.
const BusAddr FPGA_MS_CTRL_REG = 0xFA800218;
const BusAddr FPGA_MS_AUX_FIRST = 0xFA800224;
const BusAddr FPGA_MS_AUX_LAST = 0xFA80024C;
const BusAddr FPGA_MS_COUNT_REG = 0xFA800228;
const BusAddr FPGA_MS_COUNT_REG2 = 0xFA800240;
const BusAddr FPGA_ZP_PAGE_RAM = 0xFA824000;
const u32 FPGA_ZP_PAGE_RAM_SIZE = 0x4800;
const BusAddr FPGA_TICK_REG = 0xFA20099C;

// Internal memory map of the MPC8xx controller.
const BusAddr IMMR_BASE = 0xFF000000;
const u32 SPR_IMMR = 638;
const u32 SPR_PVR = 287;

// FPGA versions.
const u16 FPGA_VERSION_STANDARD = 0x0100;
const u16 FPGA_VERSION_TSOP16 = 0xF019;
const u16 FPGA_VERSION_ACCEL = 0xF110;
const u16 FPGA_VERSION_ACCEL_B = 0xF111;
const u16 FPGA_VERSION_STREAM = 0xF112;

}  // namespace sim

#endif
