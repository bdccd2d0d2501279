// The programmer's FPGA as the controller sees it on its bus.
//
// Registers. Register i sits at FPGA_REG_BASE + 4 * i as one 32-bit
// register; a 16-bit access at its address reaches its low half and an
// 8-bit access its low byte, the rest keeps its value. Register 21 is so
// both the 16-bit strobe-routing register (low half) and, seen as 32 bits,
// the oscillator frequency (bits 16-23): writing one never disturbs the
// other. Register 9 holds 8 bits, registers 12 (version) and 13-16 (read-back)
// are read-only.
//
// Gang port. A write reaches every active DUT (register 6 bits 12-15) and is
// latched as a command when the CLE strobe bit of register 4 is high, as an
// address when the ALE bit is, else as data. The strobe bits are the register
// 4 bits of the programmer pins that the socket wires to CLE and ALE (pins
// 189 and 188: bits 29 and 28), or 0x10 and 0x20 while register 26 selects
// the legacy strobes (0x100). With register 7 = 0xFFFF each DUT gets its own
// data register (0-3) instead of the written value; any other value of
// register 7 sends the written value. In legacy mode with register 8 bit 0x40
// set the port only drives the data pins, without a strobe. A read strobes
// every active DUT, latches each DUT's word in its read-back register (13-16)
// and returns the mismatch mask: bit d when DUT d's word differs from the
// compare-data register in the bits the compare-mask register leaves clear;
// with register 26 bit 0x08 each DUT is compared against its own data
// register instead. A DUT whose chip enable is high reads 0xFFFF.
//
// Chip enable. Each die of a socket listens on one programmer pin. Its level
// is the host's pin level (PinLevelSet), except in legacy mode (register 26
// bit 0x10), where pin 8 of DUT d follows register 4 bit d, and while the
// extended pins are on (register 5 bit 0x4000, accelerated revision 5 and
// up), where the pin's field of EXT_PIN_REG gives one level per DUT.
//
// Page state machine (accelerated and streaming FPGAs). A write that sets
// 0x100 (program) or 0x200/0x400 (compare) in SM_CTRL_REG runs one page on
// every active DUT: the address cycles from address set 1 (set 2 when
// SM_START_ADDR_REG bit 29 is set), SM_COUNT_REG bits 0-2 of them, DUT d's
// byte in bits 8d-8d+7 of each word; the page data, SM_START_ADDR_REG bits
// 0-15 bus words, from the page RAM. The machine needs the bus: the bus switch
// mask must cover the bus width and the strobe switch mask the CLE and ALE
// bits, else it hangs with bit 0 set. Decisions where the engine's paths need
// them:
//  - Program: 80h, address, data, 10h, then 70h and status reads until
//    ready. A DUT that stays busy within the machine's poll limit, or whose
//    status shows the fail bit, gets its bit 4 + d in the status byte, so
//    SM_ProgData_GetResult reports it (a failed program must not pass).
//    With interleaved verify (SM_COUNT_REG 0x20) the page is read back and
//    compared as by 0x200; a DUT that differs gets its SM_COMP_Q_REG bit and
//    also its bit 4 + d, since the program path reads only the status byte.
//  - Compare: 00h, address, 30h (SM_COUNT_REG 0x10), 70h and status reads
//    until ready, 00h, then the words are read and compared with the page RAM
//    under the compare-mask register. 0x200 compares and counts the differing
//    bits of each DUT into its nibble of SM_BITERR_REG (saturating at 15);
//    0x400 compares without counting (SM_BITERR_REG stays 0). A DUT that
//    differs gets its bit in SM_COMP_Q_REG; one that never got ready its
//    status bit 4 + d and no compare.
//  - SM_COMP_Q_REG, SM_BITERR_REG and the status byte clear when a page
//    operation starts and on the clear pulse (SM_CTRL_REG 0x10000); while the
//    pulse is held the machine stays cleared and starts nothing.
//  - The start bits read back as 0. The status byte reads with bit 0 (busy)
//    for a set number of reads after a start, then as the result: 0 done,
//    bits 4-7 DUT failures. Two start bits at once hang the machine (bit 0).
//  - Second buffer. SM_START_ADDR_REG bit 29 selects address set 2 and the
//    data offset held in bits 16-28 and 30, in bus-width units; a byte offset
//    of 0x2000 or more is the second page RAM (revision 4 and up; before, the
//    offset wraps within the first page RAM). On the streaming FPGA the data
//    offset is ZP_BRAM_OFFSET_REG (bus-width units) into a 0x4800-byte RAM,
//    wrapping.
//  - ZP_DataInputSel: SM_CTRL_REG bit 0x20000 set makes the streaming FPGA's
//    machine take its data from its page RAM at B + 0x18000 (filled by the
//    controller, as the state-machine paths do with CopyData2BRAM); clear, from
//    the stream page RAM that the loader fills (as the streaming path selects
//    with input 0), which needs the page-RAM mux (MS_CTRL_REG bit 31) on.
//
// Mass-storage loader (streaming FPGA). A write of MS_CTRL_REG with 0x20000
// loads (bits 24-29) + 1 sectors of 512 bytes from the stream source into the
// stream page RAM at MS_BRAM_ADDR_REG / 2, which advances; with wrap mode
// (0x800000) positions wrap at 0x4800, without it a sector past the end stops
// the load with error 0x1000. A stream that runs dry gives error 0x800, a start
// while busy error 0x2000. MS_CTRL_REG shows busy (0x400) for a set number of
// reads after a start. MassStoragePreload does what the loader does when the
// host seeks: (bits 24-29) + 1 sectors into the half chosen by bit 14.
//
// FPGA_TICK_REG is a 16-bit counter that moves on at every read.
#ifndef SIM_FPGA_H
#define SIM_FPGA_H

#include <vector>

#include "../include/Types.h"
#include "FpgaMap.h"

namespace sim {

class NandDevice;

// Where the loader takes the mass-storage stream from.
class StreamSource {
public:
    // Copies the next `bytes` bytes of the stream to dst; false when the
    // stream has run out (nothing is copied then).
    virtual bool StreamRead(u8* dst, u32 bytes) = 0;

protected:
    ~StreamSource() = default;
};

// Bus accesses by kind.
struct FpgaCounters {
    u64 regReads = 0;  // registers and windows (not the ports, not page RAM)
    u64 regWrites = 0;
    u64 gangCommands = 0;
    u64 gangAddresses = 0;
    u64 gangDataWrites = 0;
    u64 gangReads = 0;
    u64 singleReads = 0;
    u64 singleWrites = 0;
    u64 ramReads = 0;  // single accesses to page RAM and address registers
    u64 ramWrites = 0;
    u64 copiesTo = 0;  // block copies into and out of page RAM
    u64 copiesFrom = 0;
    u64 copyWords = 0;  // 32-bit words moved by the block copies
    u64 smPrograms = 0;
    u64 smCompares = 0;
    u64 loaderSectors = 0;
    u64 gangWhileSwitched = 0;  // gang-port accesses while the state machine owns the bus

    u64 GangAccesses() const { return gangCommands + gangAddresses + gangDataWrites + gangReads; }
    // Every access the controller makes, a block copy counted in 32-bit words.
    u64 BusAccesses() const
    {
        return regReads + regWrites + GangAccesses() + singleReads + singleWrites + ramReads + ramWrites + copyWords;
    }
};

class Fpga {
public:
    Fpga();

    // Version (low 16 bits of register 12) and revision (its top 8 bits).
    void SetVersion(u16 version, u8 revision);
    u16 Version() const { return static_cast<u16>(regs_[12] & 0xFFFF); }
    u8 Revision() const { return static_cast<u8>(regs_[12] >> 24); }
    bool IsAccelerated() const { return accel_; }
    bool IsStreaming() const { return stream_fpga_; }
    bool HasStateMachine() const { return accel_ || stream_fpga_; }
    bool HasSecondPageRam() const { return accel_ && revision_ >= 4; }
    bool HasExtPins() const { return accel_ && revision_ >= 5; }
    bool HasBusyWaitReg() const { return accel_ && revision_ >= 6; }

    // Register by index, as the module last left it.
    u32 Reg(u32 index) const { return index < FPGA_REG_COUNT ? regs_[index] : 0; }
    void SetReg(u32 index, u32 v);
    u16 ActiveDutMask() const { return static_cast<u16>((regs_[6] >> 12) & 0xF); }
    void SetDutActive(int dut, bool on);

    // --- sockets ------------------------------------------------------------
    void AttachDevice(int dut, NandDevice* dev);
    NandDevice* Device(int dut) const { return dut >= 0 && dut < 4 ? devices_[dut] : nullptr; }
    // A programmer pin level set by the host (0 low, else high).
    void PinLevelSet(u32 pin, u32 level);
    // The programmer pins the sockets wire to ALE and CLE (160-191).
    void WireStrobes(u32 alePin, u32 clePin);
    void SetStreamSource(StreamSource* s) { stream_ = s; }
    void MassStoragePreload();
    // The same with a given number of sectors, whatever MS_CTRL_REG holds
    // (the host's seek always preloads 16).
    void MassStoragePreload(u32 sectors);

    // --- test controls --------------------------------------------------------
    // Bits `mask` of every read of the register at `reg` (the address of its
    // slot) read as `value`.
    void PlanRegisterFault(BusAddr reg, u32 mask, u32 value);
    // Bits `mask` of the page-RAM byte at `addr` read back as `value`
    // (controller reads and block copies out of the RAM).
    void PlanRamFault(BusAddr addr, u8 mask, u8 value);
    void ClearFaults()
    {
        regFaults_.clear();
        ramFaults_.clear();
    }
    void StopTick(bool stopped) { tickStopped_ = stopped; }
    void SetStateMachineBusyReads(u32 n) { smBusyReads_ = n; }
    void SetStateMachinePollLimit(u32 n) { smPollLimit_ = n; }
    void SetLoaderBusyReads(u32 n) { msBusyReads_ = n; }
    // With deferred loading a started load writes its sectors into the
    // stream page RAM only when its busy time has run out (at the last read
    // of MS_CTRL_REG that shows it busy), as the real loader fills the RAM
    // while the controller goes on; off, a load is done at its start.
    void SetLoaderDeferred(bool on) { msDeferred_ = on; }
    const FpgaCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = FpgaCounters(); }

    // --- inspection ---------------------------------------------------------
    u32 SmStatus() const { return smStatus_; }
    u32 SmCompareMask() const { return smCompQ_; }
    u32 SmBitErrors() const { return smBitErr_; }
    u32 AddressRegister(int set, int cycle) const;
    const u8* StreamPageRam() const { return zpStream_.data(); }
    u32 LoaderPosition() const { return msAddr_ / 2; }
    u32 MsCtrl() const { return msCtrl_; }
    u32 StreamCount() const { return msAux_[1]; }
    u32 ExtPinReg() const { return extPin_; }
    u16 CompareData() const { return static_cast<u16>(compareData_); }
    u16 CompareMask() const { return static_cast<u16>(compareMask_); }
    u32 StrobeConflicts() const { return strobeConflicts_; }

    // Bus accesses that fall in the FPGA's address ranges; false when the
    // address belongs to nothing of this FPGA.
    bool Read(BusAddr a, unsigned bytes, u32* v);
    bool Write(BusAddr a, unsigned bytes, u32 v);
    bool CopyTo(BusAddr dst, const u8* src, u32 bytes);
    bool CopyFrom(u8* dst, BusAddr src, u32 bytes);
    // The gang port itself (FPGA_GANG_PORT), for a board that decodes it
    // first: a write strobes the active DUTs, a read returns the mismatch mask.
    void GangWrite(u16 v);
    u16 GangRead();

private:
    struct Fault {
        BusAddr addr;
        u32 mask;
        u32 value;
    };
    u8* RamAt(BusAddr a, u32 bytes);
    bool WindowRead(u32 off, unsigned bytes, u32* v);
    bool WindowWrite(u32 off, unsigned bytes, u32 v);
    bool SmRead(u32 off, u32* v);
    bool SmWrite(u32 off, u32 v);
    bool MsRead(BusAddr a, u32* v);
    bool MsWrite(BusAddr a, unsigned bytes, u32 v);
    void WriteReg(u32 index, unsigned bytes, u32 v);
    void Strobe(NandDevice* dev, u16 w, bool cle, bool ale);
    bool PinHigh(int dut, u32 pin) const;
    void UpdateChipEnables();
    void SmCtrlWrite(u32 v);
    void SmRun(u32 start);
    bool SmPollReady(NandDevice* dev, u16* status);
    void SmPageWords(const u8* ram, u32 ramSize, u32 offset, u32 words, bool bus16);
    bool SmCompare(NandDevice* dev, int dut, u32 words, bool count);
    void LoaderStart();
    void LoaderFinish();
    bool LoadSector();
    u32 ApplyRegFaults(BusAddr a, u32 v) const;
    u32 ApplyRamFaults(BusAddr a, unsigned bytes, u32 v) const;

    u32 regs_[FPGA_REG_COUNT];
    u32 scopePin_;
    u32 compareData_;
    u32 compareMask_;
    NandDevice* devices_[4];
    std::vector<u8> hostPins_;  // level of each programmer pin (1 high)
    u32 aleBit_;
    u32 cleBit_;
    u32 strobeConflicts_;

    // page state machine
    u32 smCtrl_;    // control bits as written (no start bits, no status)
    u32 smStatus_;  // low byte of SM_CTRL_REG
    u32 smBusyLeft_;
    u32 smBusyReads_;
    u32 smPollLimit_;
    u32 smCount_;
    u32 smStart_;
    u32 smCompQ_;
    u32 smBitErr_;
    u32 smSwitch_[3];
    u32 smPinRoute_;
    u32 smBusyWait_;
    u32 zpOffset_;
    u32 extPin_;
    std::vector<u8> ram1_;
    std::vector<u8> ram2_;
    std::vector<u8> addrRegs_;
    std::vector<u8> zpBram_;    // streaming FPGA: page RAM at B + 0x18000
    std::vector<u8> zpStream_;  // streaming FPGA: stream page RAM (loader)
    std::vector<u16> smWords_;  // the running page's bus words from the page RAM
    std::vector<u16> smRead_;   // what a DUT put out in a compare

    // mass-storage loader
    StreamSource* stream_;
    u32 msCtrl_;  // control bits as written
    u32 msErrors_;
    u32 msBusyLeft_;
    u32 msBusyReads_;
    u32 msAddr_;  // MS_BRAM_ADDR_REG: twice the byte position
    u32 msAux_[8];
    bool msDeferred_ = false;
    u32 msPendingSectors_ = 0;  // deferred sectors of the running load

    u16 tick_;
    bool tickStopped_;
    bool accel_;  // decoded from register 12
    bool stream_fpga_;
    u8 revision_;
    std::vector<Fault> regFaults_;
    std::vector<Fault> ramFaults_;
    FpgaCounters counters_;
};

}  // namespace sim

#endif
