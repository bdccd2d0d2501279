// The module's doors to the controller board: FPGA registers and page RAM by
// bus address, PowerPC special registers, the internal memory map (memory
// controller), the external-interrupt lock and the data cache. On the board
// each door is a single load, store or special instruction; off the board a
// BoardPort installed by the simulated programmer answers them.
#ifndef PLATFORM_BOARD_H
#define PLATFORM_BOARD_H

#include "../include/Types.h"

namespace platform {

class BoardPort {
public:
    virtual u8 Read8(BusAddr a) = 0;
    virtual u16 Read16(BusAddr a) = 0;
    virtual u32 Read32(BusAddr a) = 0;
    virtual void Write8(BusAddr a, u8 v) = 0;
    virtual void Write16(BusAddr a, u16 v) = 0;
    virtual void Write32(BusAddr a, u32 v) = 0;
    // Block moves between controller memory and bus memory (page RAM) in
    // 32-bit accesses; bytes keep the target's memory order.
    virtual void CopyToBus(BusAddr dst, const u8* src, u32 bytes) = 0;
    virtual void CopyFromBus(u8* dst, BusAddr src, u32 bytes) = 0;
    virtual u32 SprRead(u32 spr) = 0;
    virtual void InterruptsMask(bool masked) = 0;
    virtual void DataCacheFlushLine(u32 address) = 0;

protected:
    ~BoardPort() = default;
};

// The port in use; set by whoever plays the board.
extern BoardPort* g_board;

inline u8 BusRead8(BusAddr a) { return g_board->Read8(a); }
inline u16 BusRead16(BusAddr a) { return g_board->Read16(a); }
inline u32 BusRead32(BusAddr a) { return g_board->Read32(a); }
inline void BusWrite8(BusAddr a, u8 v) { g_board->Write8(a, v); }
inline void BusWrite16(BusAddr a, u16 v) { g_board->Write16(a, v); }
inline void BusWrite32(BusAddr a, u32 v) { g_board->Write32(a, v); }
inline void BusCopyTo(BusAddr dst, const u8* src, u32 bytes) { g_board->CopyToBus(dst, src, bytes); }
inline void BusCopyFrom(u8* dst, BusAddr src, u32 bytes) { g_board->CopyFromBus(dst, src, bytes); }

// mfspr
inline u32 SprRead(u32 spr) { return g_board->SprRead(spr); }

// Registers of the internal memory map are plain 32-bit bus locations.
inline u32 ImmrRead32(BusAddr a) { return g_board->Read32(a); }
inline void ImmrWrite32(BusAddr a, u32 v) { g_board->Write32(a, v); }

// dcbf
inline void DataCacheFlushLine(u32 address) { g_board->DataCacheFlushLine(address); }

// Masks the processor's external interrupts for the life of the guard.
class InterruptLock {
public:
    InterruptLock() { g_board->InterruptsMask(true); }
    ~InterruptLock() { g_board->InterruptsMask(false); }
    InterruptLock(const InterruptLock&) = delete;
    InterruptLock& operator=(const InterruptLock&) = delete;
};

}  // namespace platform

#endif
