// The programmer's FPGA as the controller sees it on its bus.
#ifndef SIM_FPGA_H
#define SIM_FPGA_H

#include "../include/Types.h"
#include "FpgaMap.h"

namespace sim {

class Fpga {
public:
    Fpga();

    // Version (low 16 bits of register 12) and revision (its top 8 bits).
    void SetVersion(u16 version, u8 revision);
    u16 Version() const { return static_cast<u16>(regs_[12] & 0xFFFF); }

    // Register by index, as the module last left it.
    u32 Reg(u32 index) const { return index < FPGA_REG_COUNT ? regs_[index] : 0; }
    void SetReg(u32 index, u32 v)
    {
        if (index < FPGA_REG_COUNT)
            regs_[index] = v;
    }
    u16 ActiveDutMask() const { return static_cast<u16>((regs_[6] >> 12) & 0xF); }
    void SetDutActive(int dut, bool on);

    // Bus accesses that fall in the FPGA's address ranges; false when the
    // address belongs to nothing of the FPGA.
    bool Read(BusAddr a, unsigned bytes, u32* v);
    bool Write(BusAddr a, unsigned bytes, u32 v);
    bool CopyTo(BusAddr dst, const u8* src, u32 bytes);
    bool CopyFrom(u8* dst, BusAddr src, u32 bytes);

private:
    u32 regs_[FPGA_REG_COUNT];
    u32 scopePin_;
    u32 compareData_;
    u32 compareMask_;
};

}  // namespace sim

#endif
