/*
 * Plays the board's FPGA in memory: bus accesses are decoded to registers, page RAM, two NAND
 * ports, a page state machine and a sector loader, which drive up to four attached NandDevice
 * objects. Read and Write choose the block by address and return false when nothing answers there.
 * Register 12 holds the version, and that decides which RAMs and extra registers exist. State
 * machine runs finish inside the write that starts them, and busy counters then make later status
 * reads report busy. Page data, address cycles, count and start address must therefore be in place
 * before the start bit is written. Planned faults alter what reads return, not what is stored.
 */
#include "Fpga.h"

#include <cstring>

#include "NandDevice.h"

namespace sim {

namespace {

const u32 HOST_PINS = 512;

// Register 4 legacy strobes, register 26 and register 5 bits.
const u32 LEGACY_CLE = 0x10;
const u32 LEGACY_ALE = 0x20;
const u32 LEGACY_DATA = 0x40;
const u32 REG26_PER_DUT_COMPARE = 0x08;
const u32 REG26_LEGACY_MODE = 0x10;
const u32 REG26_LEGACY_STROBES = 0x100;
const u32 REG5_EXT_PINS = 0x4000;

// SM_CTRL_REG
const u32 SM_PROGRAM = 0x100;
const u32 SM_COMPARE_COUNT = 0x200;
const u32 SM_COMPARE = 0x400;
// A run is accepted with exactly one of these bits set; SmRun rejects combinations.
const u32 SM_STARTS = SM_PROGRAM | SM_COMPARE_COUNT | SM_COMPARE;
const u32 SM_CLEAR = 0x10000;
const u32 SM_INPUT_PAGE_RAM = 0x20000;
// Serves two purposes in SM_CTRL_REG reads: it shows while busy polls remain, and it stays set
// when a run was refused. Software can tell the two apart only by polling on.
const u32 SM_HUNG = 0x01;
// SM_COUNT_REG
const u32 SM_TWO_CYCLE_READ = 0x10;
const u32 SM_INTERLEAVED = 0x20;
const u32 SM_BUS8 = 0x300;
const u32 SM_BUS16 = 0x400;
// SM_START_ADDR_REG
const u32 SM_SECOND = 0x20000000;

// MS_CTRL_REG
const u32 MS_BUSY = 0x400;
const u32 MS_ERR_STREAM = 0x800;
const u32 MS_ERR_END = 0x1000;
const u32 MS_ERR_OVERRUN = 0x2000;
const u32 MS_BUFFER = 0x4000;
const u32 MS_START = 0x20000;
const u32 MS_WRAP = 0x800000;
const u32 MS_MUX = 0x80000000u;
// Bits that are never stored from a write. MS_START is among them, so a start request does not
// read back as set.
const u32 MS_STATUS = MS_BUSY | MS_ERR_STREAM | MS_ERR_END | MS_ERR_OVERRUN | MS_START;
const u32 SECTOR = 512;

// The addresses leave out every third word (0x22C, 0x238, 0x244), so the slot is found by
// searching this table and not by arithmetic on the address. An access to one of the gaps goes
// unanswered.
const BusAddr kMsAux[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                           0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};

// Gives a narrow write its effect on a 32-bit register: the low bytes are replaced and the rest
// kept. With old 0x12345678, a 2-byte write of 0xABCD gives 0x1234ABCD and a 1-byte write of 0xEF
// gives 0x123456EF.
u32 Merge(u32 old, unsigned bytes, u32 v)
{
    if (bytes == 4)
        return v;
    if (bytes == 2)
        return (old & 0xFFFF0000u) | (v & 0xFFFF);
    return (old & ~0xFFu) | (v & 0xFF);
}

u32 Narrow(u32 v, unsigned bytes) { return bytes == 4 ? v : bytes == 2 ? (v & 0xFFFF) : (v & 0xFF); }

// The RAMs are kept as bytes in bus order, most significant first, whatever the host's own byte
// order: bytes 12 34 read as 0x1234.
u32 ReadBig(const u8* p, unsigned bytes)
{
    u32 v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

void WriteBig(u8* p, unsigned bytes, u32 v)
{
    for (unsigned i = bytes; i-- > 0;) {
        p[i] = static_cast<u8>(v);
        v >>= 8;
    }
}

// Each round clears the lowest set bit, so the loop runs once per set bit: 0xB goes to 0xA, 0x8, 0
// and counts 3.
u32 BitCount(u32 v)
{
    u32 n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

}  // namespace

Fpga::Fpga()
    : regs_(),
      scopePin_(0),
      compareData_(0),
      compareMask_(0),
      devices_(),
      hostPins_(HOST_PINS, 1),
      aleBit_(1u << (188 - 160)),
      cleBit_(1u << (189 - 160)),
      strobeConflicts_(0),
      smCtrl_(0),
      smStatus_(0),
      smBusyLeft_(0),
      smBusyReads_(1),
      smPollLimit_(4096),
      smCount_(0),
      smStart_(0),
      smCompQ_(0),
      smBitErr_(0),
      smSwitch_(),
      smPinRoute_(0),
      smBusyWait_(0),
      zpOffset_(0),
      extPin_(0),
      ram1_(FPGA_PAGE_RAM_SIZE, 0),
      ram2_(FPGA_PAGE_RAM_SIZE, 0),
      addrRegs_(FPGA_ADDR_REGS_SIZE, 0),
      zpBram_(FPGA_ZP_PAGE_RAM_SIZE, 0),
      zpStream_(FPGA_ZP_PAGE_RAM_SIZE, 0),
      stream_(nullptr),
      msCtrl_(0),
      msErrors_(0),
      msBusyLeft_(0),
      msBusyReads_(1),
      msAddr_(0),
      msAux_(),
      tick_(0),
      tickStopped_(false),
      accel_(false),
      stream_fpga_(false),
      revision_(0)
{
    // Must come after the members are initialised, because it ends in UpdateChipEnables, which
    // walks the device table. No device is attached yet, so no pin is driven here.
    SetVersion(FPGA_VERSION_STANDARD, 0);
}

// Packs both into register 12, revision in the top byte and version in the low half: revision 4
// gives 0x04000000 | version.
void Fpga::SetVersion(u16 version, u8 revision)
{
    SetReg(12, (static_cast<u32>(revision) << 24) | version);
}

// The host's way in, which skips the read-only rule that WriteReg applies to bus writes. Writing
// register 12 also refreshes the cached variant flags that RamAt tests on each access. An index
// out of range is ignored.
void Fpga::SetReg(u32 index, u32 v)
{
    if (index >= FPGA_REG_COUNT)
        return;
    regs_[index] = v;
    if (index == 12) {
        const u16 version = static_cast<u16>(v & 0xFFFF);
        accel_ = version == FPGA_VERSION_ACCEL || version == FPGA_VERSION_ACCEL_B;
        stream_fpga_ = version == FPGA_VERSION_STREAM;
        revision_ = static_cast<u8>(v >> 24);
    }
    UpdateChipEnables();
}

// Works on bits 12 to 15 of register 6, the same field the gang port and the state machine read as
// their set of active DUTs. DUT 2 is bit 14, 0x4000.
void Fpga::SetDutActive(int dut, bool on)
{
    const u32 bit = 1u << (12 + dut);
    regs_[6] = on ? (regs_[6] | bit) : (regs_[6] & ~bit);
}

// Keeps a plain pointer, so the device must outlive its use here; passing null detaches the slot.
// The new device is given its chip-enable levels at once, not at the next pin change.
void Fpga::AttachDevice(int dut, NandDevice* dev)
{
    if (dut < 0 || dut >= 4)
        return;
    devices_[dut] = dev;
    UpdateChipEnables();
}

void Fpga::PinLevelSet(u32 pin, u32 level)
{
    if (pin >= HOST_PINS)
        return;
    hostPins_[pin] = level != 0 ? 1 : 0;
    UpdateChipEnables();
}

// Turns pin numbers into bits of register 4, which covers pins 160 to 191: pin 188 becomes bit 28,
// 0x10000000. A pin outside that range gives mask 0, so that strobe is never seen as active
// outside legacy mode.
void Fpga::WireStrobes(u32 alePin, u32 clePin)
{
    aleBit_ = alePin >= 160 && alePin < 192 ? 1u << (alePin - 160) : 0;
    cleBit_ = clePin >= 160 && clePin < 192 ? 1u << (clePin - 160) : 0;
}

// Finds the level of a pin as one DUT sees it. The sources are tried in order: the extended pin
// register if enabled, then register 4 for pin 8 in legacy mode, then the level shared by all DUTs
// that PinLevelSet stored.
bool Fpga::PinHigh(int dut, u32 pin) const
{
    if (HasExtPins() && (regs_[5] & REG5_EXT_PINS) != 0) {
        // The extended pin register holds four bits per pin, one for each DUT. Pin 227 for DUT 1
        // has field 8, so its level is bit 9. Pins 4 and 8 share field 16, and -1 means the pin is
        // not covered and the older sources apply.
        int field = -1;
        if (pin >= 225 && pin <= 228)
            field = static_cast<int>(pin - 225) * 4;
        else if (pin == 4 || pin == 8)
            field = 16;
        else if (pin == 26)
            field = 20;
        if (field >= 0)
            return ((extPin_ >> (field + dut)) & 1) != 0;
    }
    if ((regs_[26] & REG26_LEGACY_MODE) != 0 && pin == 8)
        return ((regs_[4] >> dut) & 1) != 0;
    return pin < HOST_PINS && hostPins_[pin] != 0;
}

// Pushes levels to the devices, which do not ask for them. Whatever changes an input of PinHigh
// has to call this afterwards, or a device goes on seeing its old chip-enable level.
void Fpga::UpdateChipEnables()
{
    for (int d = 0; d < 4; ++d) {
        NandDevice* dev = devices_[d];
        if (dev == nullptr)
            continue;
        for (u32 pin : dev->CePins())
            dev->SetPin(pin, PinHigh(d, pin));
    }
}

// --- faults -----------------------------------------------------------------

void Fpga::PlanRegisterFault(BusAddr reg, u32 mask, u32 value) { regFaults_.push_back({reg, mask, value}); }

// Forces the masked bits of one byte to the given value on reads. With mask 0x0F and value 0x05, a
// stored 0x3C reads as 0x35. Several faults on one address apply in the order they were planned.
void Fpga::PlanRamFault(BusAddr addr, u8 mask, u8 value) { ramFaults_.push_back({addr, mask, value}); }

u32 Fpga::ApplyRegFaults(BusAddr a, u32 v) const
{
    for (const Fault& f : regFaults_)
        if (f.addr == a)
            v = (v & ~f.mask) | (f.value & f.mask);
    return v;
}

u32 Fpga::ApplyRamFaults(BusAddr a, unsigned bytes, u32 v) const
{
    for (const Fault& f : ramFaults_) {
        if (f.addr < a || f.addr - a >= bytes)
            continue;
        // The byte at the lowest address is the top byte of the value, so a fault at a + 1 in a
        // 4-byte read moves up by 16 bits.
        const unsigned shift = 8 * (bytes - 1 - (f.addr - a));
        v = (v & ~(f.mask << shift)) | ((f.value & f.mask) << shift);
    }
    return v;
}

// --- decoding -----------------------------------------------------------------

u8* Fpga::RamAt(BusAddr a, u32 bytes)
{
    // A few compares per access: page RAM, second page RAM or stream RAMs,
    // address registers, by variant.
    const u32 off = a - FPGA_WINDOW_B;
    std::vector<u8>* ram = nullptr;
    u32 base = 0;
    if (accel_) {
        if (off - FPGA_PAGE_RAM < FPGA_PAGE_RAM_SIZE) {
            ram = &ram1_;
            base = FPGA_PAGE_RAM;
        } else if (revision_ >= 4 && off - FPGA_PAGE_RAM2 < FPGA_PAGE_RAM_SIZE) {
            ram = &ram2_;
            base = FPGA_PAGE_RAM2;
        }
    } else if (stream_fpga_) {
        if (off - FPGA_ZP_BRAM < FPGA_ZP_PAGE_RAM_SIZE) {
            ram = &zpBram_;
            base = FPGA_ZP_BRAM;
        } else if (a - FPGA_ZP_PAGE_RAM < FPGA_ZP_PAGE_RAM_SIZE) {
            ram = &zpStream_;
            base = FPGA_ZP_PAGE_RAM - FPGA_WINDOW_B;
        }
    }
    if (ram == nullptr && (accel_ || stream_fpga_) && off - FPGA_ADDR_REGS < FPGA_ADDR_REGS_SIZE) {
        ram = &addrRegs_;
        base = FPGA_ADDR_REGS;
    }
    if (ram == nullptr)
        return nullptr;
    const u32 at = off - base;
    // At this point the offset is inside the RAM, so the subtraction cannot wrap, and a block that
    // would run past the end is refused whole.
    if (bytes > ram->size() - at)
        return nullptr;
    return ram->data() + at;
}

// Not a passive look: depending on the address, a read clocks data out of a device, uses up a busy
// poll or advances the tick. Counters rise only for accesses that are answered, and faults go on
// last, over the finished value.
bool Fpga::Read(BusAddr a, unsigned bytes, u32* v)
{
    if (a == FPGA_GANG_PORT) {
        *v = GangRead();
        return true;
    }
    // One unsigned compare covers both ends of the window. Offsets from FPGA_PAGE_RAM upward are
    // memory, those below are registers.
    if (a - FPGA_CS_BASE < 0x20000u) {
        const u32 off = a - FPGA_CS_BASE;
        if (off >= FPGA_PAGE_RAM) {
            const u8* p = RamAt(a, bytes);
            if (p == nullptr)
                return false;
            ++counters_.ramReads;
            *v = ReadBig(p, bytes);
            if (!ramFaults_.empty())
                *v = ApplyRamFaults(a, bytes, *v);
            return true;
        }
        if (!WindowRead(off, bytes, v))
            return false;
        ++counters_.regReads;
        if (!regFaults_.empty())
            *v = ApplyRegFaults(a, *v);
        return true;
    }
    if (a - FPGA_MS_CTRL_REG < FPGA_MS_AUX_LAST + 4 - FPGA_MS_CTRL_REG) {
        if ((a & 3) != 0 || !MsRead(a, v))
            return false;
        ++counters_.regReads;
        *v = Narrow(*v, bytes);
        if (!regFaults_.empty())
            *v = ApplyRegFaults(a, *v);
        return true;
    }
    if (a - FPGA_ZP_PAGE_RAM < FPGA_ZP_PAGE_RAM_SIZE) {
        const u8* p = RamAt(a, bytes);
        if (p == nullptr)
            return false;
        ++counters_.ramReads;
        *v = ReadBig(p, bytes);
        if (!ramFaults_.empty())
            *v = ApplyRamFaults(a, bytes, *v);
        return true;
    }
    if (a == FPGA_SINGLE_PORT) {
        ++counters_.singleReads;
        // The single port talks to one DUT, picked by bits 8 and 9 of register 6, and not to the
        // active set. An empty slot reads as 0xFFFF, and the word is also left in that DUT's
        // read-back register, 13 to 16.
        const u32 dut = (regs_[6] >> 8) & 3;
        NandDevice* dev = devices_[dut];
        const u16 w = dev != nullptr ? dev->DataOut() : 0xFFFF;
        regs_[13 + dut] = w;
        *v = Narrow(w, bytes);
        return true;
    }
    if (a == FPGA_TICK_REG) {
        ++counters_.regReads;
        *v = tick_;
        // The reader gets the value from before the step, so successive reads differ by one unless
        // the tick is stopped.
        if (!tickStopped_)
            ++tick_;
        return true;
    }
    return false;
}

bool Fpga::Write(BusAddr a, unsigned bytes, u32 v)
{
    if (a == FPGA_GANG_PORT) {
        GangWrite(static_cast<u16>(v));
        return true;
    }
    // Gives the same result as the case in WindowWrite; taking it early saves the window decoding.
    if (a == FPGA_COMPARE_DATA_REG) {  // once per word of a software compare
        compareData_ = v & 0xFFFF;
        ++counters_.regWrites;
        return true;
    }
    if (a - FPGA_CS_BASE < 0x20000u) {
        const u32 off = a - FPGA_CS_BASE;
        if (off >= FPGA_PAGE_RAM) {
            u8* p = RamAt(a, bytes);
            if (p == nullptr)
                return false;
            ++counters_.ramWrites;
            WriteBig(p, bytes, v);
            return true;
        }
        if (!WindowWrite(off, bytes, v))
            return false;
        ++counters_.regWrites;
        return true;
    }
    if (a - FPGA_MS_CTRL_REG < FPGA_MS_AUX_LAST + 4 - FPGA_MS_CTRL_REG) {
        if ((a & 3) != 0 || !MsWrite(a, bytes, v))
            return false;
        ++counters_.regWrites;
        return true;
    }
    if (a - FPGA_ZP_PAGE_RAM < FPGA_ZP_PAGE_RAM_SIZE) {
        u8* p = RamAt(a, bytes);
        if (p == nullptr)
            return false;
        ++counters_.ramWrites;
        WriteBig(p, bytes, v);
        return true;
    }
    if (a == FPGA_SINGLE_PORT) {
        ++counters_.singleWrites;
        const u32 dut = (regs_[6] >> 8) & 3;
        const bool legacy = (regs_[26] & REG26_LEGACY_STROBES) != 0;
        const u32 ctrl = regs_[4];
        Strobe(devices_[dut], static_cast<u16>(v), (ctrl & (legacy ? LEGACY_CLE : cleBit_)) != 0,
               (ctrl & (legacy ? LEGACY_ALE : aleBit_)) != 0);
        return true;
    }
    return false;
}

bool Fpga::WindowRead(u32 off, unsigned bytes, u32* v)
{
    if (off >= FPGA_REG_BASE - FPGA_CS_BASE && off < FPGA_REG_BASE - FPGA_CS_BASE + 4 * FPGA_REG_COUNT) {
        if ((off & 3) != 0)
            return false;
        *v = Narrow(regs_[(off - (FPGA_REG_BASE - FPGA_CS_BASE)) / 4], bytes);
        return true;
    }
    if (off >= FPGA_SM_CTRL && off < FPGA_SM_WINDOW_END) {
        if ((off & 3) != 0 || !SmRead(off, v))
            return false;
        *v = Narrow(*v, bytes);
        return true;
    }
    switch (off) {
    case FPGA_SCOPE_PIN_REG - FPGA_CS_BASE:
        *v = Narrow(scopePin_, bytes);
        return true;
    case FPGA_COMPARE_DATA_REG - FPGA_CS_BASE:
        *v = Narrow(compareData_, bytes);
        return true;
    case FPGA_COMPARE_MASK_REG - FPGA_CS_BASE:
        *v = Narrow(compareMask_, bytes);
        return true;
    case FPGA_MS_BRAM_ADDR:
        if (!IsStreaming())
            return false;
        *v = Narrow(msAddr_ & ~7u, bytes);
        return true;
    default:
        return false;
    }
}

bool Fpga::WindowWrite(u32 off, unsigned bytes, u32 v)
{
    if (off >= FPGA_REG_BASE - FPGA_CS_BASE && off < FPGA_REG_BASE - FPGA_CS_BASE + 4 * FPGA_REG_COUNT) {
        if ((off & 3) != 0)
            return false;
        WriteReg((off - (FPGA_REG_BASE - FPGA_CS_BASE)) / 4, bytes, v);
        return true;
    }
    if (off >= FPGA_SM_CTRL && off < FPGA_SM_WINDOW_END) {
        if ((off & 3) != 0)
            return false;
        u32 old = smCtrl_;  // SM_CTRL_REG: the control bits, not the status byte
        // SmRead on the control register would use up a busy poll, so a write there must not go
        // through it. Reading the other registers has no side effect.
        if (off != FPGA_SM_CTRL)
            SmRead(off, &old);
        return SmWrite(off, Merge(old, bytes, v));
    }
    switch (off) {
    case FPGA_SCOPE_PIN_REG - FPGA_CS_BASE:
        scopePin_ = v & 0xFFFF;
        return true;
    case FPGA_COMPARE_DATA_REG - FPGA_CS_BASE:
        compareData_ = v & 0xFFFF;
        return true;
    case FPGA_COMPARE_MASK_REG - FPGA_CS_BASE:
        compareMask_ = v & 0xFFFF;
        return true;
    case FPGA_MS_BRAM_ADDR:
        if (!IsStreaming())
            return false;
        msAddr_ = Merge(msAddr_, bytes, v);
        return true;
    default:
        return false;
    }
}

void Fpga::WriteReg(u32 index, unsigned bytes, u32 v)
{
    if (index == 12 || (index >= 13 && index <= 16))
        return;  // version and read-back registers are read-only
    u32 r = Merge(regs_[index], bytes, v);
    if (index == 9)
        r &= 0xFF;
    regs_[index] = r;
    // These are the registers PinHigh takes levels or its choice of source from. Register 4
    // matters only in legacy mode, where its low four bits drive pin 8, so ordinary strobe changes
    // skip the update.
    if ((index == 4 && (regs_[26] & REG26_LEGACY_MODE) != 0) || index == 5 || index == 26)
        UpdateChipEnables();
}

// --- gang port ------------------------------------------------------------------

void Fpga::Strobe(NandDevice* dev, u16 w, bool cle, bool ale)
{
    if (dev == nullptr)
        return;
    // Command wins if both strobes are active; with neither, the word is a data cycle. Commands
    // and addresses use only the low byte.
    if (cle)
        dev->Command(static_cast<u8>(w));
    else if (ale)
        dev->Address(static_cast<u8>(w));
    else
        dev->DataIn(w);
}

// Sends one bus cycle to all active DUTs at once, and the strobe bits in register 4 at that moment
// make it a command, address or data cycle. Software must therefore set register 4 before it
// writes the port.
void Fpga::GangWrite(u16 v)
{
    const u32 ctrl = regs_[4];
    const bool legacy = (regs_[26] & REG26_LEGACY_STROBES) != 0;
    const bool cle = (ctrl & (legacy ? LEGACY_CLE : cleBit_)) != 0;
    const bool ale = (ctrl & (legacy ? LEGACY_ALE : aleBit_)) != 0;
    if (cle && ale)
        ++strobeConflicts_;
    if (cle)
        ++counters_.gangCommands;
    else if (ale)
        ++counters_.gangAddresses;
    else
        ++counters_.gangDataWrites;
    if (smSwitch_[0] != 0)
        ++counters_.gangWhileSwitched;
    if (legacy && (regs_[8] & LEGACY_DATA) != 0 && (ctrl & LEGACY_DATA) != 0)
        return;  // data pins driven, no strobe
    const u32 active = (regs_[6] >> 12) & 0xF;
    // All ones in the low half of register 7 gives each DUT its own word from registers 0 to 3,
    // and the written value then serves only as the strobe. Otherwise all active DUTs get the
    // written value.
    const bool perDut = (regs_[7] & 0xFFFF) == 0xFFFF;
    if (!cle && !ale) {
        // A data cycle, a thousand a page: straight to the devices.
        for (int d = 0; d < 4; ++d)
            if (((active >> d) & 1) != 0 && devices_[d] != nullptr)
                devices_[d]->DataIn(perDut ? static_cast<u16>(regs_[d]) : v);
        return;
    }
    for (int d = 0; d < 4; ++d)
        if ((active >> d) & 1)
            Strobe(devices_[d], perDut ? static_cast<u16>(regs_[d]) : v, cle, ale);
}

// Clocks one word out of each active DUT and returns a mismatch mask, not data: bit d is set if
// DUT d differs from the expected word. The words themselves land in registers 13 to 16; an
// inactive DUT gives 0 and keeps its old register.
u16 Fpga::GangRead()
{
    ++counters_.gangReads;
    if (smSwitch_[0] != 0)
        ++counters_.gangWhileSwitched;
    const u32 active = (regs_[6] >> 12) & 0xF;
    const bool legacyPins = (regs_[26] & REG26_LEGACY_STROBES) != 0 && (regs_[8] & LEGACY_DATA) != 0 &&
                            (regs_[4] & LEGACY_DATA) != 0;
    const bool perDut = (regs_[26] & REG26_PER_DUT_COMPARE) != 0;
    // A set bit in the compare mask means ignore. With mask 0x0001, a word 0x1235 against an
    // expected 0x1234 counts as equal.
    const u32 care = ~compareMask_ & 0xFFFF;
    u16 mask = 0;
    for (int d = 0; d < 4; ++d) {
        if (((active >> d) & 1) == 0)
            continue;
        NandDevice* dev = devices_[d];
        const u16 w = (dev != nullptr && !legacyPins) ? dev->DataOut() : 0xFFFF;
        regs_[13 + d] = w;
        const u32 expected = perDut ? regs_[d] : compareData_;
        if (((w ^ expected) & care) != 0)
            mask = static_cast<u16>(mask | (1u << d));
    }
    return mask;
}

// --- page state machine ---------------------------------------------------------

bool Fpga::SmRead(u32 off, u32* v)
{
    if (!HasStateMachine()) {
        *v = 0;  // the window decodes, but nothing is behind it
        return true;
    }
    switch (off) {
    case FPGA_SM_CTRL:
        // The run is already complete by now; the counter only delays its result. With one busy
        // read set, the first poll shows SM_HUNG and the second shows the true status.
        if (smBusyLeft_ > 0) {
            --smBusyLeft_;
            *v = smCtrl_ | SM_HUNG;
        } else {
            *v = smCtrl_ | smStatus_;
        }
        return true;
    case FPGA_SM_COUNT:
        *v = smCount_;
        return true;
    case FPGA_SM_START_ADDR:
        *v = smStart_;
        return true;
    case FPGA_SM_COMP_Q:
        *v = smCompQ_;
        return true;
    case FPGA_SM_SWITCH_MASK:
    case FPGA_SM_SWITCH_MASK + 4:
    case FPGA_SM_SWITCH_MASK + 8:
        *v = smSwitch_[(off - FPGA_SM_SWITCH_MASK) / 4];
        return true;
    case FPGA_SM_PIN_ROUTE:
        *v = smPinRoute_;
        return true;
    case FPGA_SM_BITERR:
        *v = smBitErr_;
        return true;
    case FPGA_EXT_PIN:
        *v = HasExtPins() ? extPin_ : 0;
        return true;
    case FPGA_SM_BUSYWAIT:
        *v = HasBusyWaitReg() ? smBusyWait_ : 0;
        return true;
    case FPGA_ZP_BRAM_OFFSET:
        *v = IsStreaming() ? zpOffset_ : 0;
        return true;
    default:
        *v = 0;
        return true;
    }
}

bool Fpga::SmWrite(u32 off, u32 v)
{
    if (!HasStateMachine())
        return true;  // ignored
    switch (off) {
    case FPGA_SM_CTRL:
        SmCtrlWrite(v);
        break;
    case FPGA_SM_COUNT:
        smCount_ = v;
        break;
    case FPGA_SM_START_ADDR:
        smStart_ = v;
        break;
    case FPGA_SM_SWITCH_MASK:
    case FPGA_SM_SWITCH_MASK + 4:
    case FPGA_SM_SWITCH_MASK + 8:
        smSwitch_[(off - FPGA_SM_SWITCH_MASK) / 4] = v;
        break;
    case FPGA_SM_PIN_ROUTE:
        smPinRoute_ = v;
        break;
    case FPGA_EXT_PIN:
        if (HasExtPins()) {
            extPin_ = v;
            UpdateChipEnables();
        }
        break;
    case FPGA_SM_BUSYWAIT:
        if (HasBusyWaitReg())
            smBusyWait_ = v;
        break;
    case FPGA_ZP_BRAM_OFFSET:
        if (IsStreaming())
            zpOffset_ = v;
        break;
    default:
        break;  // SM_COMP_Q_REG and SM_BITERR_REG are read-only
    }
    return true;
}

// Start bits and the low status byte are not stored, so they never read back from smCtrl_.
// SM_CLEAR wipes the results and wins over a start bit in the same write. Storing comes before the
// run because SmRun reads its input selection from smCtrl_.
void Fpga::SmCtrlWrite(u32 v)
{
    smCtrl_ = v & ~(SM_STARTS | 0xFFu);
    if ((v & SM_CLEAR) != 0) {
        smStatus_ = 0;
        smBusyLeft_ = 0;
        smCompQ_ = 0;
        smBitErr_ = 0;
        return;
    }
    if ((v & SM_STARTS) != 0)
        SmRun(v & SM_STARTS);
}

// Leaves the device in status output, so a caller that wants page data must send 0x00 again. The
// limit keeps a device that never turns ready from hanging the simulation; the status is then left
// unset.
bool Fpga::SmPollReady(NandDevice* dev, u16* status)
{
    dev->Command(0x70);
    for (u32 i = 0; i < smPollLimit_; ++i) {
        const u16 s = dev->DataOut();
        if ((s & 0x40) != 0) {
            *status = s;
            return true;
        }
    }
    return false;
}

// Unpacks page data into smWords_, one entry per bus word: two big-endian bytes on a 16-bit bus,
// one byte on an 8-bit bus. Data that run past the end of the RAM go on from its start.
void Fpga::SmPageWords(const u8* ram, u32 ramSize, u32 offset, u32 words, bool bus16)
{
    smWords_.resize(words);
    u16* w = smWords_.data();
    if (bus16) {
        u32 o = offset % ramSize;
        // The block copy is valid only while the words do not wrap; the loop below handles a page
        // that crosses the end.
        if (o + 2 * static_cast<u64>(words) <= ramSize) {
            // The RAM holds the words big-endian, as the bus carries them.
            std::memcpy(w, ram + o, 2 * static_cast<size_t>(words));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            for (u32 i = 0; i < words; ++i)
                w[i] = static_cast<u16>((w[i] >> 8) | (w[i] << 8));
#endif
        } else {
            for (u32 i = 0; i < words; ++i) {
                const u32 at = (offset + 2 * i) % ramSize;
                w[i] = static_cast<u16>((ram[at] << 8) | ram[(at + 1) % ramSize]);
            }
        }
    } else {
        for (u32 i = 0; i < words; ++i)
            w[i] = ram[(offset + i) % ramSize];
    }
}

// Reads the page back and checks it against smWords_, so SmPageWords must have run with the same
// word count. Returns true if no bit outside the compare mask differs, and sets DUT bits in
// smCompQ_ without clearing any.
bool Fpga::SmCompare(NandDevice* dev, int dut, u32 words, bool count)
{
    const bool bus16 = (smCount_ & SM_BUS16) != 0;
    const u32 care = ~compareMask_ & (bus16 ? 0xFFFF : 0xFF);
    u32 errors = 0;
    bool differs = false;
    smRead_.resize(words);
    dev->DataOutBlock(smRead_.data(), words);
    const u16* expected = smWords_.data();
    const u16* got = smRead_.data();
    if (std::memcmp(expected, got, static_cast<size_t>(words) * sizeof(u16)) == 0)
        words = 0;  // word for word the same: nothing differs, nothing to count
    for (u32 i = 0; i < words; ++i) {
        const u32 diff = (static_cast<u32>(got[i]) ^ expected[i]) & care;
        if (diff != 0) {
            differs = true;
            errors += BitCount(diff);
        }
    }
    if (differs)
        smCompQ_ |= 1u << dut;
    if (count) {
        // The register has four bits per DUT, so the count stops at 15 and cannot spill into the
        // next one. DUT 2 with 20 wrong bits stores 0xF00.
        const u32 n = errors > 15 ? 15 : errors;
        smBitErr_ = (smBitErr_ & ~(0xFu << (4 * dut))) | (n << (4 * dut));
    }
    return !differs;
}

// Runs one program or compare over the active DUTs, one after another. Results of the previous run
// are cleared first, and a DUT that fails does not stop the others.
void Fpga::SmRun(u32 start)
{
    smCompQ_ = 0;
    smBitErr_ = 0;
    smStatus_ = 0;
    smBusyLeft_ = smBusyReads_;
    if ((smCtrl_ & SM_CLEAR) != 0) {
        smBusyLeft_ = 0;
        return;  // held in reset
    }
    const bool bus16 = (smCount_ & SM_BUS16) != 0;
    const bool bus8 = !bus16 && (smCount_ & SM_BUS8) != 0;
    const u32 busMask = bus16 ? 0xFFFF : 0xFF;
    // The devices can be reached only if the switches for all data pins of the bus width and for
    // both strobe pins are handed over. If one is missing, the run ends with SM_HUNG and no device
    // sees a cycle.
    const bool hasBus = (bus16 || bus8) && (smSwitch_[0] & busMask) == busMask &&
                        (smSwitch_[1] & (aleBit_ | cleBit_)) == (aleBit_ | cleBit_);
    if (BitCount(start) != 1 || !hasBus) {
        smStatus_ = SM_HUNG;
        return;
    }

    // Where the page data come from.
    const u8* ram;
    u32 ramSize;
    u32 offset;
    const u32 unit = bus16 ? 2 : 1;
    if (IsStreaming()) {
        if ((smCtrl_ & SM_INPUT_PAGE_RAM) != 0) {
            ram = zpBram_.data();
        } else if ((msCtrl_ & MS_MUX) != 0) {
            ram = zpStream_.data();
        } else {
            smStatus_ = SM_HUNG;
            return;
        }
        ramSize = FPGA_ZP_PAGE_RAM_SIZE;
        // The offset register counts bus units, so it doubles on a 16-bit bus.
        offset = (zpOffset_ * unit) % ramSize;
    } else {
        // The mask 0x5FFF removes the SM_SECOND flag itself from the shifted value. A start
        // address of 0x30000840 gives 0x1000 units, which is byte 0x2000 on a 16-bit bus, and a
        // length of 0x840 words.
        const u32 units = (smStart_ & SM_SECOND) != 0 ? ((smStart_ >> 16) & 0x5FFF) : 0;
        const u32 bytes = units * unit;
        // An offset beyond the first RAM selects the second one if the variant has it; otherwise
        // it wraps round into the first.
        ram = (bytes >= FPGA_PAGE_RAM_SIZE && HasSecondPageRam()) ? ram2_.data() : ram1_.data();
        ramSize = FPGA_PAGE_RAM_SIZE;
        offset = bytes % FPGA_PAGE_RAM_SIZE;
    }
    const u8* cycles = addrRegs_.data() + ((smStart_ & SM_SECOND) != 0 ? FPGA_ADDR_SET2 : 0);
    const u32 numCycles = smCount_ & 7;
    const u32 words = smStart_ & 0xFFFF;
    const bool program = start == SM_PROGRAM;
    if (program)
        ++counters_.smPrograms;
    else
        ++counters_.smCompares;

    // The page's bus words, taken from the RAM once for every DUT.
    SmPageWords(ram, ramSize, offset, words, bus16);
    const u32 active = (regs_[6] >> 12) & 0xF;
    for (int d = 0; d < 4; ++d) {
        NandDevice* dev = devices_[d];
        if (((active >> d) & 1) == 0 || dev == nullptr)
            continue;
        // Status bits 4 to 7 report failure for DUT 0 to 3, clear of SM_HUNG in bit 0: DUT 2 sets
        // 0x40.
        const u32 failBit = 1u << (4 + d);
        // Each address register carries one cycle for all four DUTs: 0x44332211 sends 0x11 to DUT
        // 0 and 0x44 to DUT 3.
        auto sendAddress = [&] {
            for (u32 c = 0; c < numCycles; ++c)
                dev->Address(cycles[4 * c + 3 - d]);  // DUT d's byte of the big-endian word
        };
        u16 status = 0;
        if (program) {
            dev->Command(0x80);
            sendAddress();
            dev->DataInBlock(smWords_.data(), words);
            dev->Command(0x10);
            // A timeout and a failed status bit are reported alike, and either one skips the
            // read-back for this DUT.
            if (!SmPollReady(dev, &status) || (status & 0x01) != 0) {
                smStatus_ |= failBit;
                continue;
            }
            // A plain program ends here; an interleaved one goes on to read the page back and
            // verify it.
            if ((smCount_ & SM_INTERLEAVED) == 0)
                continue;
        }
        dev->Command(0x00);
        sendAddress();
        if ((smCount_ & SM_TWO_CYCLE_READ) != 0)
            dev->Command(0x30);
        if (!SmPollReady(dev, &status)) {
            smStatus_ |= failBit;
            continue;
        }
        // Polling left the device giving out status. This command returns it to page data, without
        // which SmCompare would compare status words.
        dev->Command(0x00);
        // A program run counts bit errors and marks a mismatch as a failure. A compare run reports
        // a mismatch in smCompQ_ alone; its fail bits mean only that the device never became
        // ready.
        const bool same = SmCompare(dev, d, words, program || start == SM_COMPARE_COUNT);
        if (program && !same)
            smStatus_ |= failBit;
    }
}

u32 Fpga::AddressRegister(int set, int cycle) const
{
    const size_t o = static_cast<size_t>(set) * FPGA_ADDR_SET2 + 4 * static_cast<size_t>(cycle);
    return o + 4 <= addrRegs_.size() ? ReadBig(addrRegs_.data() + o, 4) : 0;
}

// --- mass-storage loader ----------------------------------------------------------

bool Fpga::MsRead(BusAddr a, u32* v)
{
    if (!HasStateMachine())
        return false;
    if (a == FPGA_MS_CTRL_REG) {
        u32 status = msErrors_;
        if (msBusyLeft_ > 0) {
            --msBusyLeft_;
            status |= MS_BUSY;
            if (msBusyLeft_ == 0)
                LoaderFinish();
        }
        *v = msCtrl_ | status;
        return true;
    }
    for (int i = 0; i < 8; ++i) {
        if (kMsAux[i] == a) {
            *v = msAux_[i];
            return true;
        }
    }
    return false;
}

bool Fpga::MsWrite(BusAddr a, unsigned bytes, u32 v)
{
    if (!HasStateMachine())
        return false;
    if (a == FPGA_MS_CTRL_REG) {
        v = Merge(msCtrl_, bytes, v);
        msCtrl_ = v & ~MS_STATUS;
        if ((v & MS_START) != 0 && IsStreaming())
            LoaderStart();
        return true;
    }
    for (int i = 0; i < 8; ++i) {
        if (kMsAux[i] == a) {
            msAux_[i] = Merge(msAux_[i], bytes, v);
            return true;
        }
    }
    return false;
}

// Moves one sector from the stream into the stream RAM and advances the address. On failure the
// address stays where it was.
bool Fpga::LoadSector()
{
    // The address register counts two per byte, so a 512-byte sector moves it by 1024.
    const u32 pos = msAddr_ / 2;
    u8 sector[SECTOR];
    // Tested before the stream is read, so a sector that does not fit is not taken from the
    // stream. One that ends exactly at the end of the RAM is accepted.
    if ((msCtrl_ & MS_WRAP) == 0 && pos + SECTOR > FPGA_ZP_PAGE_RAM_SIZE) {
        msErrors_ |= MS_ERR_END;
        return false;
    }
    if (stream_ == nullptr || !stream_->StreamRead(sector, SECTOR)) {
        msErrors_ |= MS_ERR_STREAM;
        return false;
    }
    for (u32 i = 0; i < SECTOR; ++i)
        zpStream_[(pos + i) % FPGA_ZP_PAGE_RAM_SIZE] = sector[i];
    u32 next = pos + SECTOR;
    if ((msCtrl_ & MS_WRAP) != 0)
        next %= FPGA_ZP_PAGE_RAM_SIZE;
    msAddr_ = 2 * next;
    ++counters_.loaderSectors;
    return true;
}

void Fpga::LoaderStart()
{
    // A start during a running load is refused with the overrun flag, and the running load goes on
    // untouched.
    if (msBusyLeft_ > 0) {
        msErrors_ |= MS_ERR_OVERRUN;
        return;
    }
    msErrors_ = 0;
    // The six-bit field holds the count less one: 0 loads 1 sector, 0x3F loads 64.
    const u32 sectors = ((msCtrl_ >> 24) & 0x3F) + 1;
    msBusyLeft_ = msBusyReads_;
    // Deferring needs at least one busy read, because the control register read that ends the busy
    // time is what triggers LoaderFinish. With none, the data are loaded at once.
    if (msDeferred_ && msBusyLeft_ > 0) {
        msPendingSectors_ = sectors;
        return;
    }
    for (u32 i = 0; i < sectors; ++i)
        if (!LoadSector())
            break;
}

void Fpga::LoaderFinish()
{
    const u32 sectors = msPendingSectors_;
    msPendingSectors_ = 0;
    for (u32 i = 0; i < sectors; ++i)
        if (!LoadSector())
            break;
}

void Fpga::MassStoragePreload() { MassStoragePreload(((msCtrl_ >> 24) & 0x3F) + 1); }

// Fills the RAM from the host's side without a start bit or busy time. Loading stops at the first
// sector that fails, and its error flag stays for the next control read.
void Fpga::MassStoragePreload(u32 sectors)
{
    if (!IsStreaming())
        return;
    // A load still running is over: the host's seek replaces it.
    msPendingSectors_ = 0;
    msBusyLeft_ = 0;
    const u32 saved = msCtrl_;
    // Loading begins at byte 0 or byte 0x2000 of the RAM, doubled to the register's scale.
    msAddr_ = 2 * ((msCtrl_ & MS_BUFFER) != 0 ? 0x2000u : 0u);
    // Wrapping is forced for this load only, so it cannot stop at the end of the RAM; the control
    // value is put back afterwards.
    msCtrl_ |= MS_WRAP;
    msErrors_ = 0;
    for (u32 i = 0; i < sectors; ++i)
        if (!LoadSector())
            break;
    msCtrl_ = saved;
}

// --- block copies -----------------------------------------------------------------

bool Fpga::CopyTo(BusAddr dst, const u8* src, u32 bytes)
{
    u8* p = RamAt(dst, bytes);
    if (p == nullptr)
        return false;
    std::memcpy(p, src, bytes);
    ++counters_.copiesTo;
    counters_.copyWords += (bytes + 3) / 4;
    return true;
}

bool Fpga::CopyFrom(u8* dst, BusAddr src, u32 bytes)
{
    const u8* p = RamAt(src, bytes);
    if (p == nullptr)
        return false;
    std::memcpy(dst, p, bytes);
    // Faults go onto the copy byte by byte, so a block read shows the same bad bits as single
    // reads, while the RAM keeps its true contents.
    for (const Fault& f : ramFaults_)
        if (f.addr >= src && f.addr - src < bytes)
            dst[f.addr - src] = static_cast<u8>((dst[f.addr - src] & ~f.mask) | (f.value & f.mask));
    ++counters_.copiesFrom;
    counters_.copyWords += (bytes + 3) / 4;
    return true;
}

}  // namespace sim
