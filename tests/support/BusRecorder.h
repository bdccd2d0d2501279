// Records what the module puts on the FPGA's gang port, as the FPGA sees it:
// every write with the strobe bits of register 4 and the per-DUT data
// registers in force, and every read with the mismatch mask it returned.
// Installed over the simulated board for its lifetime.
#ifndef TESTS_SUPPORT_BUSRECORDER_H
#define TESTS_SUPPORT_BUSRECORDER_H

#include <array>
#include <vector>

#include "platform/Board.h"
#include "sim/Fpga.h"
#include "sim/FpgaMap.h"

namespace testsupport {

struct GangEvent {
    bool read;
    u16 value;               // written value, or the mismatch mask read
    u32 reg4;                // strobe register at the time
    bool perDut;             // register 7 = 0xFFFF: each DUT got its own data register
    std::array<u16, 4> dut;  // data registers 0-3 at the time
    u16 active;              // active DUT mask
    bool irqMasked;          // external interrupts masked at the time
};

class BusRecorder : public platform::BoardPort {
public:
    explicit BusRecorder(sim::Fpga& fpga) : fpga_(fpga), next_(platform::g_board) { platform::g_board = this; }
    ~BusRecorder() { platform::g_board = next_; }
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;

    const std::vector<GangEvent>& Events() const { return events_; }
    void Clear() { events_.clear(); }

    // Commands (writes while `cleBit` is set), in order.
    std::vector<u8> Commands(u32 cleBit) const
    {
        std::vector<u8> out;
        for (const GangEvent& e : events_)
            if (!e.read && (e.reg4 & cleBit))
                out.push_back(static_cast<u8>(e.value));
        return out;
    }
    // Address cycles (writes while `aleBit` is set): the byte each DUT got.
    std::vector<std::array<u8, 4>> Addresses(u32 aleBit) const
    {
        std::vector<std::array<u8, 4>> out;
        for (const GangEvent& e : events_) {
            if (e.read || !(e.reg4 & aleBit))
                continue;
            std::array<u8, 4> a;
            for (int d = 0; d < 4; ++d)
                a[d] = static_cast<u8>(e.perDut ? e.dut[d] : e.value);
            out.push_back(a);
        }
        return out;
    }
    size_t Reads() const
    {
        size_t n = 0;
        for (const GangEvent& e : events_)
            n += e.read;
        return n;
    }
    size_t DataWrites(u32 cleBit, u32 aleBit) const
    {
        size_t n = 0;
        for (const GangEvent& e : events_)
            n += !e.read && !(e.reg4 & (cleBit | aleBit));
        return n;
    }

    u8 Read8(BusAddr a) override { return next_->Read8(a); }
    u16 Read16(BusAddr a) override
    {
        const u16 v = next_->Read16(a);
        if (a == sim::FPGA_GANG_PORT)
            Note(true, v);
        return v;
    }
    u32 Read32(BusAddr a) override { return next_->Read32(a); }
    void Write8(BusAddr a, u8 v) override { next_->Write8(a, v); }
    void Write16(BusAddr a, u16 v) override
    {
        if (a == sim::FPGA_GANG_PORT)
            Note(false, v);
        next_->Write16(a, v);
    }
    void Write32(BusAddr a, u32 v) override { next_->Write32(a, v); }
    void CopyToBus(BusAddr dst, const u8* src, u32 bytes) override { next_->CopyToBus(dst, src, bytes); }
    void CopyFromBus(u8* dst, BusAddr src, u32 bytes) override { next_->CopyFromBus(dst, src, bytes); }
    u32 SprRead(u32 spr) override { return next_->SprRead(spr); }
    void InterruptsMask(bool masked) override
    {
        depth_ += masked ? 1 : (depth_ > 0 ? -1 : 0);
        next_->InterruptsMask(masked);
    }
    void DataCacheFlushLine(u32 address) override { next_->DataCacheFlushLine(address); }

private:
    void Note(bool read, u16 v)
    {
        GangEvent e;
        e.read = read;
        e.value = v;
        e.reg4 = fpga_.Reg(4);
        e.perDut = (fpga_.Reg(7) & 0xFFFF) == 0xFFFF;
        for (int d = 0; d < 4; ++d)
            e.dut[d] = static_cast<u16>(fpga_.Reg(d));
        e.active = fpga_.ActiveDutMask();
        e.irqMasked = depth_ > 0;
        events_.push_back(e);
    }

    sim::Fpga& fpga_;
    platform::BoardPort* next_;
    std::vector<GangEvent> events_;
    int depth_ = 0;
};

}  // namespace testsupport

#endif
