// The controller board as the module's platform doors see it: the FPGA and
// the memory controller on the bus, the special registers, interrupts and
// cache.
#ifndef SIM_SIMBOARD_H
#define SIM_SIMBOARD_H

#include <string>
#include <vector>

#include "../platform/Board.h"
#include "Fpga.h"
#include "MemCtl.h"

namespace sim {

class Board : public platform::BoardPort {
public:
    explicit Board(Fpga* fpga);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    MemCtl& memctl() { return memctl_; }
    Fpga& fpga() { return *fpga_; }

    // Accesses to addresses nothing answers, as "r16 0x...", "w32 0x...".
    const std::vector<std::string>& Unmapped() const { return unmapped_; }
    // Times the external interrupts were masked, and whether they are now.
    u32 InterruptMasks() const { return irqMasks_; }
    bool InterruptsMasked() const { return irqDepth_ > 0; }
    u32 CacheLineFlushes() const { return flushes_; }
    void SetPvr(u32 pvr) { pvr_ = pvr; }

    u8 Read8(BusAddr a) override { return static_cast<u8>(Read(a, 1)); }
    // The gang port is decoded first: a page costs a thousand accesses to it.
    u16 Read16(BusAddr a) override { return a == FPGA_GANG_PORT ? fpga_->GangRead() : static_cast<u16>(Read(a, 2)); }
    u32 Read32(BusAddr a) override { return Read(a, 4); }
    void Write8(BusAddr a, u8 v) override { Write(a, 1, v); }
    void Write16(BusAddr a, u16 v) override
    {
        if (a == FPGA_GANG_PORT)
            fpga_->GangWrite(v);
        else
            Write(a, 2, v);
    }
    void Write32(BusAddr a, u32 v) override { Write(a, 4, v); }
    void CopyToBus(BusAddr dst, const u8* src, u32 bytes) override;
    void CopyFromBus(u8* dst, BusAddr src, u32 bytes) override;
    u32 SprRead(u32 spr) override;
    void InterruptsMask(bool masked) override;
    void DataCacheFlushLine(u32) override { ++flushes_; }

private:
    u32 Read(BusAddr a, unsigned bytes);
    void Write(BusAddr a, unsigned bytes, u32 v);
    void NoteUnmapped(const char* kind, BusAddr a);

    Fpga* fpga_;
    MemCtl memctl_;
    platform::BoardPort* previous_;
    std::vector<std::string> unmapped_;
    u32 irqMasks_;
    int irqDepth_;
    u32 flushes_;
    u32 pvr_;
};

}  // namespace sim

#endif
