#include "Fpga.h"

namespace sim {

Fpga::Fpga() : regs_(), scopePin_(0), compareData_(0), compareMask_(0)
{
    SetVersion(FPGA_VERSION_STANDARD, 0);
}

void Fpga::SetVersion(u16 version, u8 revision)
{
    regs_[12] = (static_cast<u32>(revision) << 24) | version;
}

void Fpga::SetDutActive(int dut, bool on)
{
    const u32 bit = 1u << (12 + dut);
    regs_[6] = on ? (regs_[6] | bit) : (regs_[6] & ~bit);
}

bool Fpga::Read(BusAddr a, unsigned bytes, u32* v)
{
    if (a >= FPGA_REG_BASE && a < FPGA_REG_BASE + 4 * FPGA_REG_COUNT && (a & 3) == 0) {
        const u32 r = regs_[(a - FPGA_REG_BASE) / 4];
        *v = bytes == 4 ? r : (bytes == 2 ? (r & 0xFFFF) : (r & 0xFF));
        return true;
    }
    if (a == FPGA_SCOPE_PIN_REG) {
        *v = scopePin_;
        return true;
    }
    if (a == FPGA_COMPARE_DATA_REG || a == FPGA_COMPARE_MASK_REG) {
        *v = a == FPGA_COMPARE_DATA_REG ? compareData_ : compareMask_;
        return true;
    }
    return false;
}

bool Fpga::Write(BusAddr a, unsigned bytes, u32 v)
{
    if (a >= FPGA_REG_BASE && a < FPGA_REG_BASE + 4 * FPGA_REG_COUNT && (a & 3) == 0) {
        u32& r = regs_[(a - FPGA_REG_BASE) / 4];
        if (a == FpgaRegAddr(12))
            return true;  // version register is read-only
        r = bytes == 4 ? v : (bytes == 2 ? ((r & 0xFFFF0000u) | (v & 0xFFFF)) : ((r & ~0xFFu) | (v & 0xFF)));
        return true;
    }
    if (a == FPGA_SCOPE_PIN_REG) {
        scopePin_ = v & 0xFFFF;
        return true;
    }
    if (a == FPGA_COMPARE_DATA_REG || a == FPGA_COMPARE_MASK_REG) {
        (a == FPGA_COMPARE_DATA_REG ? compareData_ : compareMask_) = v & 0xFFFF;
        return true;
    }
    return false;
}

bool Fpga::CopyTo(BusAddr, const u8*, u32) { return false; }

bool Fpga::CopyFrom(u8*, BusAddr, u32) { return false; }

}  // namespace sim
