/*
 * Keeps eight pairs of base and option registers, read and written as 32-bit words at offsets
 * 0x100 to 0x13F. Unaligned or outside offsets return false and change nothing.
 */
#include "MemCtl.h"

namespace sim {

MemCtl::MemCtl() : br_(), or_(), writes_(0)
{
    PlaceFpga(3, 8);
}

void MemCtl::PlaceFpga(int chipSelect, u32 waitStates)
{
    // Every pair is set again, so an earlier placement does not survive.
    for (int cs = 0; cs < 8; ++cs) {
        br_[cs] = 0x00000001u | (static_cast<u32>(cs) << 24);  // valid, elsewhere
        or_[cs] = 0xFFFF0000u;
    }
    if (chipSelect >= 0 && chipSelect < 8) {
        br_[chipSelect] = 0xFA400001u;
        or_[chipSelect] = 0xFFFF0000u | ((waitStates & 0xF) << 4);
    }
}

bool MemCtl::Read32(u32 offset, u32* v) const
{
    if (offset < 0x100 || offset >= 0x140 || (offset & 3) != 0)
        return false;
    // Offset 0x11C gives i = 7, which is odd: option register 3.
    const u32 i = (offset - 0x100) / 4;
    *v = (i & 1) ? or_[i / 2] : br_[i / 2];
    return true;
}

bool MemCtl::Write32(u32 offset, u32 v)
{
    if (offset < 0x100 || offset >= 0x140 || (offset & 3) != 0)
        return false;
    const u32 i = (offset - 0x100) / 4;
    ((i & 1) ? or_[i / 2] : br_[i / 2]) = v;
    ++writes_;
    return true;
}

}  // namespace sim
