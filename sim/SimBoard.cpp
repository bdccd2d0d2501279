/*
 * Routes the bus accesses of the platform port to the memory controller or the FPGA by address,
 * and notes those that neither takes. A board is the global port while it lives and puts the
 * previous one back at its end, so nested boards must end in reverse order.
 */
#include "SimBoard.h"

#include <cstdio>

platform::BoardPort* platform::g_board = nullptr;

namespace sim {

Board::Board(Fpga* fpga)
    : fpga_(fpga), previous_(platform::g_board), irqMasks_(0), irqDepth_(0), flushes_(0), pvr_(0x00500000u)
{
    platform::g_board = this;
}

Board::~Board() { platform::g_board = previous_; }

void Board::NoteUnmapped(const char* kind, BusAddr a)
{
    // A loop on a dead address adds no more than 64 entries.
    if (unmapped_.size() >= 64)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%s 0x%08X", kind, a);
    unmapped_.emplace_back(text);
}

u32 Board::Read(BusAddr a, unsigned bytes)
{
    u32 v = 0;
    // The 64 KB at IMMR_BASE answer 32-bit accesses only; other widths there are noted and never
    // reach the FPGA.
    if ((a & 0xFFFF0000u) == IMMR_BASE) {
        if (bytes == 4 && memctl_.Read32(a - IMMR_BASE, &v))
            return v;
    } else if (fpga_->Read(a, bytes, &v)) {
        return v;
    }
    NoteUnmapped(bytes == 1 ? "r8" : bytes == 2 ? "r16" : "r32", a);
    return 0;
}

void Board::Write(BusAddr a, unsigned bytes, u32 v)
{
    if ((a & 0xFFFF0000u) == IMMR_BASE) {
        if (bytes == 4 && memctl_.Write32(a - IMMR_BASE, v))
            return;
    } else if (fpga_->Write(a, bytes, v)) {
        return;
    }
    NoteUnmapped(bytes == 1 ? "w8" : bytes == 2 ? "w16" : "w32", a);
}

void Board::CopyToBus(BusAddr dst, const u8* src, u32 bytes)
{
    if (!fpga_->CopyTo(dst, src, bytes))
        NoteUnmapped("copy-to", dst);
}

void Board::CopyFromBus(u8* dst, BusAddr src, u32 bytes)
{
    if (!fpga_->CopyFrom(dst, src, bytes))
        NoteUnmapped("copy-from", src);
}

u32 Board::SprRead(u32 spr)
{
    if (spr == SPR_IMMR)
        return IMMR_BASE | 0x0000;
    if (spr == SPR_PVR)
        return pvr_;
    return 0;
}

void Board::InterruptsMask(bool masked)
{
    // irqMasks_ counts every masking, irqDepth_ the open ones; a surplus unmask is ignored.
    if (masked) {
        ++irqMasks_;
        ++irqDepth_;
    } else if (irqDepth_ > 0) {
        --irqDepth_;
    }
}

}  // namespace sim
