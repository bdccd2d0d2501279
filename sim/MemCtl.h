// The MPC8xx memory controller: base and option registers of the chip
// selects, found through the IMMR special register.
#ifndef SIM_MEMCTL_H
#define SIM_MEMCTL_H

#include "../include/Types.h"

namespace sim {

class MemCtl {
public:
    MemCtl();
    // Puts the FPGA (base 0xFA400000) on chip select 3, 0, or neither (-1),
    // with the given wait states in the option register's SCY field.
    void PlaceFpga(int chipSelect, u32 waitStates);
    u32 BR(int cs) const { return br_[cs]; }
    u32 OR(int cs) const { return or_[cs]; }
    void SetOR(int cs, u32 v) { or_[cs] = v; }
    u32 Scy(int cs) const { return (or_[cs] >> 4) & 0xF; }
    u32 Writes() const { return writes_; }

    bool Read32(u32 offset, u32* v) const;
    bool Write32(u32 offset, u32 v);

private:
    u32 br_[8];
    u32 or_[8];
    u32 writes_;
};

}  // namespace sim

#endif
