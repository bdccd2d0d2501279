/*
 * Simulates a NAND flash device of one or more dies at the level of bus cycles: commands,
 * addresses and data go to the dies whose chip-enable pin is low. A die moves from a setup command
 * through address cycles to a confirm. A read copies a page's cells into the die's register, and a
 * program ANDs the register into the cells. Factory marks and faults are laid over what is read,
 * so the stored cells stay as programmed. Protocol mistakes are recorded as violations. Equal
 * pages may share memory across devices, so cells must be unshared before they change.
 */
#include "NandDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace sim {

namespace {

const u8 CMD_READ = 0x00;
const u8 CMD_READ_SPARE = 0x50;
const u8 CMD_READ_CONFIRM = 0x30;
const u8 CMD_PROGRAM = 0x80;
const u8 CMD_PROGRAM_CONFIRM = 0x10;
const u8 CMD_ERASE = 0x60;
const u8 CMD_ERASE_CONFIRM = 0xD0;
const u8 CMD_STATUS = 0x70;
const u8 CMD_READ_ID = 0x90;
const u8 CMD_RESET = 0xFF;

const u16 STATUS_FAIL = 0x01;
const u16 STATUS_READY = 0x40;
const u16 STATUS_NOT_PROTECTED = 0x80;

// DieCommand tries a byte against the OTP entry sequence only when this returns false, so a listed
// byte can never advance that sequence; it sets the progress back to 0 instead.
bool IsStandardCommand(u8 c)
{
    switch (c) {
    case CMD_READ: case CMD_READ_SPARE: case CMD_READ_CONFIRM: case CMD_PROGRAM: case CMD_PROGRAM_CONFIRM:
    case CMD_ERASE: case CMD_ERASE_CONFIRM: case CMD_STATUS: case CMD_READ_ID: case CMD_RESET:
        return true;
    default:
        return false;
    }
}

// The pages programmed last, by any device: a page programmed with the same
// words as one of them shares its cells (the sockets of a gang take the same
// data, so a full device costs the memory of one).
std::mutex g_recentLock;
// Weak pointers: the list neither keeps an erased page's memory alive nor adds to the use count
// that Unshare tests.
std::weak_ptr<u16[]> g_recent[8];
size_t g_recentSize[8];
unsigned g_recentNext = 0;

std::shared_ptr<u16[]> SharedPage(const u16* words, size_t n)
{
    std::lock_guard<std::mutex> lock(g_recentLock);
    for (unsigned i = 0; i < 8; ++i) {
        if (g_recentSize[i] != n)
            continue;
        // The slot may have expired, which gives a null pointer. The comparison is with what the
        // page holds now, so an entry whose cells were changed in place since it was noted matches
        // by its present words.
        std::shared_ptr<u16[]> p = g_recent[i].lock();
        if (p && std::memcmp(p.get(), words, n * sizeof(u16)) == 0)
            return p;
    }
    std::shared_ptr<u16[]> p(new u16[n]);
    std::memcpy(p.get(), words, n * sizeof(u16));
    g_recent[g_recentNext] = p;
    g_recentSize[g_recentNext] = n;
    // Slots are reused in a ring: the ninth new page takes the place of the first.
    g_recentNext = (g_recentNext + 1) % 8;
    return p;
}

// Gives the page cells of their own before they change.
void Unshare(std::shared_ptr<u16[]>& cells, size_t n)
{
    std::lock_guard<std::mutex> lock(g_recentLock);
    // A sole owner may change its cells in place; with more owners the copy keeps the change out
    // of the other pages.
    if (cells.use_count() == 1)
        return;
    std::shared_ptr<u16[]> own(new u16[n]);
    std::memcpy(own.get(), cells.get(), n * sizeof(u16));
    cells = own;
}

}  // namespace

// --- faults -----------------------------------------------------------------

NandFault NandFault::ProgramFailAt(u32 block, u32 page, u32 die)
{
    NandFault f;
    f.kind = ProgramFail;
    f.op = NandOp::Program;
    f.block = block;
    f.page = page;
    f.die = die;
    return f;
}

// FaultHits compares a non-zero nth with the die's program count and then ignores block and page.
// With n = 0 the two kNandAny values decide, and every program in the matching area fails.
NandFault NandFault::ProgramFailNth(u32 n, u32 die)
{
    NandFault f = ProgramFailAt(kNandAny, kNandAny, die);
    f.nth = n;
    return f;
}

// There is no page to give: FinishErase asks FaultHits about the whole block.
NandFault NandFault::EraseFailAt(u32 block, u32 die)
{
    NandFault f;
    f.kind = EraseFail;
    f.op = NandOp::Erase;
    f.block = block;
    f.die = die;
    return f;
}

NandFault NandFault::EraseFailNth(u32 n, u32 die)
{
    NandFault f = EraseFailAt(kNandAny, die);
    f.nth = n;
    return f;
}

// The op matters for this kind alone: FaultHits compares it so that, for example, a stuck erase
// does not also hang a read of the same block.
NandFault NandFault::StuckBusyAt(NandOp op, u32 block, u32 page, u32 die)
{
    NandFault f;
    f.kind = StuckBusy;
    f.op = op;
    f.block = block;
    f.page = page;
    f.die = die;
    return f;
}

NandFault NandFault::StuckBusyNth(NandOp op, u32 n, u32 die)
{
    NandFault f = StuckBusyAt(op, kNandAny, kNandAny, die);
    f.nth = n;
    return f;
}

// The flip is XORed into the register at every read of the page, never into the cells.
// ApplyOverlays compares block, page and word exactly; it has no kNandAny test as FaultHits has.
NandFault NandFault::BitFlipAt(u32 block, u32 page, u32 word, u16 bits, u32 die)
{
    NandFault f;
    f.kind = BitFlip;
    f.op = NandOp::Read;
    f.block = block;
    f.page = page;
    f.word = word;
    f.bits = bits;
    f.die = die;
    return f;
}

// nthRead is compared with the die's count of read-ID sequences, which goes up at the address
// cycle and not per word; 0 replaces the word in all of them.
NandFault NandFault::WrongIdWord(u32 index, u16 value, u32 nthRead, u32 die)
{
    NandFault f;
    f.kind = WrongId;
    f.idIndex = index;
    f.value = value;
    f.nth = nthRead;
    f.die = die;
    return f;
}

// The value is ANDed into the word as read once the die has finished afterOps programs and erases,
// failed ones included. It can therefore clear bits but not set them, and an erase does not remove
// it.
NandFault NandFault::LateMarkAt(u32 block, u32 page, u32 word, u16 value, u32 afterOps, u32 die)
{
    NandFault f;
    f.kind = LateMark;
    f.block = block;
    f.page = page;
    f.word = word;
    f.value = value;
    f.afterOps = afterOps;
    f.die = die;
    return f;
}

// n is compared with the die's number of resets, the current one included; 0 leaves the die stuck
// after each reset.
NandFault NandFault::StuckReset(u32 n, u32 die)
{
    NandFault f = StuckBusyAt(NandOp::Reset, kNandAny, kNandAny, die);
    f.nth = n;
    return f;
}

// --- one die ----------------------------------------------------------------

NandDevice::NandDevice(const NandConfig& config) : config_(config)
{
    // A configuration without dies gets one with default settings, so the device has at least one
    // die.
    if (config_.dies.empty())
        config_.dies.push_back(NandDieConfig{});
    for (size_t i = 0; i < config_.dies.size(); ++i) {
        std::unique_ptr<Die> d(new Die);
        d->index = static_cast<u32>(i);
        d->cfg = config_.dies[i];
        d->reg.assign(config_.geometry.PageWords(), 0xFFFF);
        // The program counters take one byte per row from the start, while cells are allocated for
        // a page only when it is programmed with some zero bit.
        d->programsSinceErase.assign(config_.geometry.Rows(), 0);
        // Dies may share a chip-enable pin; the list names each pin once.
        if (std::find(cePins_.begin(), cePins_.end(), d->cfg.cePin) == cePins_.end())
            cePins_.push_back(d->cfg.cePin);
        dies_.push_back(std::move(d));
    }
    // single_ stays null with several dies, as one cycle may then have to reach more than one of
    // them. upper_ holds the same high byte that DieDataOut ORs into its words.
    single_ = dies_.size() == 1 ? dies_[0].get() : nullptr;
    upper_ = config_.geometry.busWidth == 8 ? 0xFF00 : 0x0000;
    dataMask_ = config_.geometry.DataMask();
}

NandDevice::~NandDevice() = default;

void NandDevice::Violation(Die& d, NandViolationKind kind, u8 cmd, const char* text)
{
    if (violations_.size() >= 10000)
        return;  // a runaway caller; the first ones tell the story
    violations_.push_back({kind, d.index, cmd, text});
}

// Chip enable is active low. A die's state is not touched, so a sequence goes on where it stood
// when the die is selected again.
void NandDevice::SetPin(u32 pin, bool high)
{
    for (auto& d : dies_)
        if (d->cfg.cePin == pin)
            d->ceLow = !high;
}

bool NandDevice::Selected() const
{
    for (const auto& d : dies_)
        if (d->ceLow)
            return true;
    return false;
}

// The cycle is counted once for the device, whether no die or several dies take it.
void NandDevice::Command(u8 c)
{
    ++counters_.commands;
    for (auto& d : dies_)
        if (d->ceLow)
            DieCommand(*d, c);
}

void NandDevice::Address(u8 a)
{
    ++counters_.addresses;
    for (auto& d : dies_)
        if (d->ceLow)
            DieAddress(*d, a);
}

void NandDevice::DataInSlow(u16 w)
{
    for (auto& d : dies_)
        if (d->ceLow)
            DieDataIn(*d, w);
}

u16 NandDevice::DataOutSlow()
{
    // Selected dies are ANDed, so a low bit from one of them wins. On an 8-bit bus a ready die's
    // 0xFFC0 and a busy die's 0xFF80 give 0xFF80: ready shows once both are ready. With no die
    // selected the word stays 0xFFFF.
    u16 v = 0xFFFF;
    for (auto& d : dies_)
        if (d->ceLow)
            v &= DieDataOut(*d);
    return v;
}

// Null both when no die is selected and when several are; the block transfers then go word by
// word.
NandDevice::Die* NandDevice::SoleSelected()
{
    Die* one = nullptr;
    for (auto& d : dies_) {
        if (!d->ceLow)
            continue;
        if (one != nullptr)
            return nullptr;
        one = d.get();
    }
    return one;
}

void NandDevice::DataInBlock(const u16* words, u32 n)
{
    Die* d = SoleSelected();
    // The whole block must fit in the register for the direct copy. Testing the column first keeps
    // the unsigned subtraction from wrapping: with 264 words and column 256, up to 8 words fit.
    if (n != 0 && d != nullptr && d->state == Die::DATA_PROGRAM && !d->Busy() && d->column <= d->reg.size() &&
        n <= d->reg.size() - d->column) {
        counters_.dataIn += n;
        // Data ends the stretch in which DieAddress would report a further address cycle as one
        // too many.
        d->addrComplete = false;
        u16* r = d->reg.data() + d->column;
        const u16 mask = config_.geometry.DataMask();
        if (mask == 0xFFFF) {
            std::memcpy(r, words, static_cast<size_t>(n) * sizeof(u16));
        } else {
            for (u32 i = 0; i < n; ++i)
                r[i] = static_cast<u16>(words[i] & mask);
        }
        d->column += n;
        return;
    }
    for (u32 i = 0; i < n; ++i)
        DataIn(words[i]);
}

void NandDevice::DataOutBlock(u16* words, u32 n)
{
    Die* d = SoleSelected();
    if (n != 0 && d != nullptr) {
        // 00h after a status read returns the die to its data output.
        if (d->state == Die::ADDR_READ && d->addrCount == 0 && d->pageLoaded) {
            d->state = Die::IDLE;
            d->out = Die::OUT_PAGE;
        }
        // Status and ID output are left to the loop below, because each word has its own effect
        // there: a status read can lower the busy count and an ID read moves the index.
        if (d->out == Die::OUT_PAGE && d->state == Die::IDLE && !d->Busy()) {
            counters_.dataOut += n;
            d->addrComplete = false;
            const u32 size = static_cast<u32>(d->reg.size());
            const u32 avail = d->column < size ? size - d->column : 0;
            // With 264 words, column 260 and n = 8, four words come from the register and four
            // read 0xFFFF. The column stops at the page's end, so avail is 0 next time.
            const u32 k = n < avail ? n : avail;
            const u16* r = d->reg.data() + d->column;
            if (config_.geometry.busWidth == 8) {
                for (u32 i = 0; i < k; ++i)
                    words[i] = static_cast<u16>(0xFF00 | r[i]);
            } else {
                std::memcpy(words, r, static_cast<size_t>(k) * sizeof(u16));
            }
            d->column += k;
            for (u32 i = k; i < n; ++i)
                words[i] = 0xFFFF;  // past the page: undefined data on a real device
            counters_.readsPastPage += n - k;
            return;
        }
    }
    for (u32 i = 0; i < n; ++i)
        words[i] = DataOut();
}

// --- protocol -----------------------------------------------------------------

void NandDevice::Reset(Die& d)
{
    // A reset drops the running sequence, the loaded page, a failure, a stuck state and the OTP
    // mode. Cells, marks and the operation counts that faults refer to are kept.
    ++counters_.resets;
    d.state = Die::IDLE;
    d.out = Die::OUT_NONE;
    d.addrCount = 0;
    d.pageLoaded = false;
    d.rowLatched = false;
    d.progRowValid = false;
    d.stuck = false;
    d.fail = false;
    d.otp = false;
    d.otpProgress = 0;
    // The reset has a busy time of its own, which replaces what was left of the interrupted
    // operation's.
    d.busy = config_.resetBusy;
    ++d.resets;
    if (!faults_.empty())
        d.stuck = FaultHits(d, NandFault::StuckBusy, NandOp::Reset, kNandAny, kNandAny, d.resets);
}

void NandDevice::Abandon(Die& d, u8 c)
{
    const NandGeometry& g = config_.geometry;
    switch (d.state) {
    case Die::DATA_PROGRAM:
        Violation(d, NandViolationKind::InterruptedSequence, c, "program sequence not completed with 10h");
        d.state = Die::IDLE;
        break;
    case Die::ADDR_PROGRAM:
    case Die::ADDR_ERASE:
        // A setup command followed directly by another command is dropped without a violation; one
        // or more address cycles make it an unfinished sequence.
        if (d.addrCount > 0)
            Violation(d, NandViolationKind::AddressCycles, c, "address sequence not completed");
        d.state = Die::IDLE;
        break;
    case Die::ADDR_READ:
        // No address cycles are fine here, as 00h alone restores the page output. The state is
        // left at ADDR_READ because the status branch of DieCommand still tests it.
        if (d.addrCount > 0 && d.addrCount != g.columnCycles + g.rowCycles)
            Violation(d, NandViolationKind::AddressCycles, c, "read address with the wrong number of cycles");
        break;
    case Die::BROKEN:
        d.state = Die::IDLE;
        break;
    default:
        break;
    }
}

void NandDevice::DieCommand(Die& d, u8 c)
{
    const NandGeometry& g = config_.geometry;
    const u32 fullCycles = g.columnCycles + g.rowCycles;
    d.addrComplete = false;
    // Reset comes before the busy test, so it also reaches a stuck die, which no amount of status
    // reads would free.
    if (c == CMD_RESET) {
        Reset(d);
        return;
    }
    // Status is the one other command taken while busy. Anything else is recorded and ignored, and
    // the running sequence state stays as it was.
    if (c != CMD_STATUS && d.Busy()) {
        Violation(d, NandViolationKind::CommandWhileBusy, c, "command while busy");
        return;
    }

    // The OTP entry sequence: bytes that are no standard command.
    const std::vector<u8>& enter = config_.otpEnter;
    if (!IsStandardCommand(c) && !enter.empty()) {
        // otpProgress goes back to 0 on reaching the full length, so the index stays inside the
        // sequence. A wrong byte that equals the first one starts over at 1; another wrong byte
        // gives 0 and goes on below as an ordinary command. Bytes that match leave the die's state
        // alone.
        if (c == enter[d.otpProgress])
            ++d.otpProgress;
        else
            d.otpProgress = c == enter[0] ? 1 : 0;
        if (d.otpProgress == enter.size()) {
            d.otp = true;
            d.otpProgress = 0;
            return;
        }
        if (d.otpProgress > 0)
            return;
    }
    d.otpProgress = 0;

    // The mistake was recorded when the sequence broke, so its confirm is swallowed: nothing is
    // read, programmed or erased, and no second violation follows.
    if (d.state == Die::BROKEN &&
        (c == CMD_READ_CONFIRM || c == CMD_PROGRAM_CONFIRM || c == CMD_ERASE_CONFIRM)) {
        d.state = Die::IDLE;
        return;
    }
    // Worked out before Abandon can change the state. 10h in ADDR_PROGRAM counts as a confirm
    // although the address is short, so that its case below reports the error and Abandon does not
    // report it as well.
    const bool confirms = (c == CMD_READ_CONFIRM && d.state == Die::ADDR_READ) ||
                          (c == CMD_PROGRAM_CONFIRM && (d.state == Die::DATA_PROGRAM || d.state == Die::ADDR_PROGRAM)) ||
                          (c == CMD_ERASE_CONFIRM && d.state == Die::ADDR_ERASE);
    if (!confirms)
        Abandon(d, c);

    switch (c) {
    case CMD_STATUS:
        if (d.state == Die::ADDR_READ && d.addrCount == 0)
            d.state = Die::IDLE;  // 00h, then 70h: no data output to restore
        // The register, the column and pageLoaded are kept, so a later 00h resumes the page output
        // at the word it had reached.
        d.out = Die::OUT_STATUS;
        return;
    case CMD_READ_CONFIRM:
        if (!g.twoPhaseRead) {
            Violation(d, NandViolationKind::UnknownCommand, c, "30h on a device without two-phase reads");
        } else if (d.state != Die::ADDR_READ) {
            Violation(d, NandViolationKind::ConfirmWithoutSetup, c, "30h without 00h and an address");
        } else if (d.addrCount == fullCycles) {
            u32 row;
            // The state is ended before the row is decoded, so a row past the device closes the
            // sequence too.
            d.state = Die::IDLE;
            if (DecodeRow(d, g.columnCycles, &row)) {
                // The column must be set before StartRead, which checks it and latches it for a
                // repeated 30h.
                d.column = ColumnOf(d);
                StartRead(d, row);
            }
        } else if (d.addrCount == 0 && d.rowLatched) {
            // 30h again after the data output was restored: the page is read anew.
            d.state = Die::IDLE;
            // Output starts again at the column of the first read, not where the output had
            // stopped.
            d.column = d.latchedColumn;
            StartRead(d, d.latchedRow);
        } else {
            Violation(d, NandViolationKind::AddressCycles, c, "read address with the wrong number of cycles");
            d.state = Die::IDLE;
        }
        return;
    case CMD_PROGRAM_CONFIRM:
        if (d.state == Die::DATA_PROGRAM) {
            FinishProgram(d);
        } else if (d.state == Die::ADDR_PROGRAM) {
            Violation(d, NandViolationKind::AddressCycles, c, "program address with the wrong number of cycles");
            d.state = Die::IDLE;
        } else {
            Violation(d, NandViolationKind::ConfirmWithoutSetup, c, "10h without 80h");
        }
        return;
    case CMD_ERASE_CONFIRM:
        // An erase takes row cycles only, so its address bytes start at index 0 of addr.
        if (d.state == Die::ADDR_ERASE && d.addrCount == g.rowCycles) {
            FinishErase(d);
        } else if (d.state == Die::ADDR_ERASE) {
            Violation(d, NandViolationKind::AddressCycles, c, "erase address with the wrong number of cycles");
            d.state = Die::IDLE;
        } else {
            Violation(d, NandViolationKind::ConfirmWithoutSetup, c, "D0h without 60h");
        }
        return;
    case CMD_READ_SPARE:
        if (g.twoPhaseRead) {
            Violation(d, NandViolationKind::UnknownCommand, c, "50h on a device with two-phase reads");
            return;
        }
        // fall through
    case CMD_READ:
        d.state = Die::ADDR_READ;
        d.spare = c == CMD_READ_SPARE;
        break;
    case CMD_PROGRAM:
        d.state = Die::ADDR_PROGRAM;
        // Words the caller does not load stay all ones, and ANDing ones into the cells changes
        // nothing. This is what makes a partial page program work.
        std::fill(d.reg.begin(), d.reg.end(), g.DataMask());
        // The register no longer holds a page that was read, so neither 00h nor a bare 30h may
        // bring the old one back.
        d.pageLoaded = false;
        d.rowLatched = false;
        d.out = Die::OUT_NONE;
        break;
    case CMD_ERASE:
        d.state = Die::ADDR_ERASE;
        d.out = Die::OUT_NONE;
        break;
    case CMD_READ_ID:
        d.state = Die::ADDR_READ_ID;
        break;
    default:
        Violation(d, NandViolationKind::UnknownCommand, c, "unknown command");
        return;
    }
    // Reached by the commands that start an address phase. Status and confirm commands return
    // above and so keep setup, which names the command in later violations, and the address count.
    d.setup = c;
    d.addrCount = 0;
}

u32 NandDevice::ColumnOf(const Die& d) const
{
    // The low byte comes first: cycles 0x10, 0x02 give column 0x0210. The limit of 4 keeps the
    // shift below 32 bits.
    u32 col = 0;
    for (u32 i = 0; i < config_.geometry.columnCycles && i < 4; ++i)
        col |= static_cast<u32>(d.addr[i]) << (8 * i);
    return col;
}

bool NandDevice::DecodeRow(Die& d, u32 firstCycle, u32* row)
{
    const NandGeometry& g = config_.geometry;
    u32 r = 0;
    for (u32 i = 0; i < g.rowCycles && i < 4; ++i)
        r |= static_cast<u32>(d.addr[firstCycle + i]) << (8 * i);
    const u32 block = r / g.pagesPerBlock;
    // Dies on the same address lines each answer for their own range of blocks. Testing for a
    // lower block first keeps the subtraction from wrapping. With firstBlock 2048 and 64 pages per
    // block, row 0x20041 is block 2049, page 1, and becomes the die's row 65.
    if (block < d.cfg.firstBlock || block - d.cfg.firstBlock >= g.blocks) {
        char text[80];
        std::snprintf(text, sizeof text, "row 0x%X past the device", r);
        Violation(d, NandViolationKind::RowPastDevice, d.setup, text);
        return false;
    }
    *row = r - d.cfg.firstBlock * g.pagesPerBlock;
    return true;
}

void NandDevice::DieAddress(Die& d, u8 a)
{
    // An address cycle while busy is dropped: it does not count towards the address.
    if (d.Busy()) {
        Violation(d, NandViolationKind::CommandWhileBusy, d.setup, "address cycle while busy");
        return;
    }
    const NandGeometry& g = config_.geometry;
    const u32 fullCycles = g.columnCycles + g.rowCycles;
    switch (d.state) {
    case Die::ADDR_READ_ID:
        // A non-zero address is recorded, but the ID is put out all the same.
        if (a != 0)
            Violation(d, NandViolationKind::UnknownCommand, CMD_READ_ID, "read-ID address other than 00h");
        d.state = Die::IDLE;
        d.out = Die::OUT_ID;
        d.idIndex = 0;
        d.addrComplete = true;
        ++d.idReads;
        ++counters_.readIds;
        return;
    case Die::ADDR_READ:
    case Die::ADDR_PROGRAM:
    case Die::ADDR_ERASE: {
        const u32 wanted = d.state == Die::ADDR_ERASE ? g.rowCycles : fullCycles;
        // Programs and one-phase reads leave their address state with the last cycle, so this
        // catches an extra cycle before the confirm of an erase or a two-phase read. The return
        // also keeps addr from being written past the wanted count.
        if (d.addrCount >= wanted) {
            Violation(d, NandViolationKind::AddressCycles, d.setup, "too many address cycles");
            d.state = Die::BROKEN;
            return;
        }
        d.addr[d.addrCount++] = a;
        if (d.addrCount < wanted)
            return;
        // Lets the default branch tell a cycle too many from an address without a command; the
        // next command or data cycle clears it.
        d.addrComplete = true;
        if (d.state == Die::ADDR_PROGRAM) {
            u32 row = 0;
            d.column = ColumnOf(d);
            d.state = Die::DATA_PROGRAM;
            // With a row past the device the die still takes the data, so the caller's sequence
            // runs to its end; FinishProgram then drops it because progRowValid is false.
            d.progRowValid = DecodeRow(d, g.columnCycles, &row);
            d.progRow = row;
            if (d.column >= g.PageWords()) {
                Violation(d, NandViolationKind::RowPastDevice, d.setup, "column past the page");
                // Keeps the column at most one past the last word, as the size tests in the data
                // paths expect; data that follows is reported as past the page.
                d.column = g.PageWords();
            }
        } else if (d.state == Die::ADDR_READ && !g.twoPhaseRead) {
            u32 row;
            d.state = Die::IDLE;
            if (DecodeRow(d, g.columnCycles, &row)) {
                // After 50h the column counts from the start of the spare area: with 256 main
                // words, column 3 becomes word 259 of the register.
                d.column = ColumnOf(d) + (d.spare ? g.mainWords : 0);
                StartRead(d, row);
            }
        }
        return;
    }
    case Die::BROKEN:
        return;
    default:
        if (d.addrComplete) {
            Violation(d, NandViolationKind::AddressCycles, d.setup, "too many address cycles");
            d.state = Die::BROKEN;
        } else {
            Violation(d, NandViolationKind::AddressWithoutCommand, d.setup, "address cycle without a command");
        }
        return;
    }
}

void NandDevice::DieDataIn(Die& d, u16 w)
{
    d.addrComplete = false;
    if (d.Busy()) {
        Violation(d, NandViolationKind::CommandWhileBusy, d.setup, "data cycle while busy");
        return;
    }
    if (d.state == Die::DATA_PROGRAM) {
        if (d.column < d.reg.size())
            d.reg[d.column++] = static_cast<u16>(w & config_.geometry.DataMask());
        else
            Violation(d, NandViolationKind::DataWithoutProgram, CMD_PROGRAM, "data past the page");
        return;
    }
    if (d.state == Die::ADDR_PROGRAM) {
        Violation(d, NandViolationKind::AddressCycles, CMD_PROGRAM, "data before the whole program address");
        // The half-given address can't be used, so the later data and the 10h are ignored without
        // further violations.
        d.state = Die::BROKEN;
        return;
    }
    if (d.state == Die::BROKEN)
        return;
    Violation(d, NandViolationKind::DataWithoutProgram, d.setup, "data without 80h");
}

u16 NandDevice::DieDataOut(Die& d)
{
    d.addrComplete = false;
    const NandGeometry& g = config_.geometry;
    const u16 upper = g.busWidth == 8 ? 0xFF00 : 0x0000;
    // 00h after a status read returns the die to its data output.
    if (d.state == Die::ADDR_READ && d.addrCount == 0 && d.pageLoaded) {
        d.state = Die::IDLE;
        d.out = Die::OUT_PAGE;
    }
    // Status is tested before busy, as it is the output a busy die can give.
    if (d.out == Die::OUT_STATUS) {
        ++counters_.statusReads;
        if (d.Busy()) {
            // Polling is what lets time run: a busy count of 2 is down to 0 after two status
            // reads. A stuck die keeps its count, however often it is polled.
            if (!d.stuck)
                --d.busy;
            return static_cast<u16>(upper | STATUS_NOT_PROTECTED);
        }
        // On an 8-bit bus this is 0xFFC0 after a success and 0xFFC1 after a failed program or
        // erase. The failure stays through reads, until a reset or the next program or erase that
        // is carried out.
        return static_cast<u16>(upper | STATUS_NOT_PROTECTED | STATUS_READY | (d.fail ? STATUS_FAIL : 0));
    }
    if (d.Busy()) {
        Violation(d, NandViolationKind::ReadWithoutData, d.setup, "data output while busy");
        return 0xFFFF;
    }
    if (d.out == Die::OUT_ID) {
        // Words past the configured IDs read as 0. If several faults name the same word, the last
        // in the list wins.
        u16 v = d.idIndex < d.cfg.ids.size() ? d.cfg.ids[d.idIndex] : 0;
        for (const NandFault& f : faults_)
            if (f.kind == NandFault::WrongId && f.die == d.index && f.idIndex == d.idIndex &&
                (f.nth == 0 || f.nth == d.idReads))
                v = f.value;
        ++d.idIndex;
        return static_cast<u16>(upper | (v & g.DataMask()));
    }
    if (d.out == Die::OUT_PAGE && d.state == Die::IDLE) {
        if (d.column < d.reg.size())
            return static_cast<u16>(upper | d.reg[d.column++]);
        ++counters_.readsPastPage;  // undefined data on a real device
        return 0xFFFF;
    }
    Violation(d, NandViolationKind::ReadWithoutData, d.setup, "data output with nothing to put out");
    return 0xFFFF;
}

// The count is the die's own number for the operation, already raised for the current one. A fault
// with nth set is decided by that count alone; otherwise block and page must match or be kNandAny.
// Kinds other than StuckBusy must also belong to the area, OTP or normal, that the die is in.
bool NandDevice::FaultHits(const Die& d, NandFault::Kind kind, NandOp op, u32 block, u32 page, u32 count) const
{
    for (const NandFault& f : faults_) {
        if (f.kind != kind || f.die != d.index || (kind == NandFault::StuckBusy && f.op != op))
            continue;
        if (kind != NandFault::StuckBusy && f.otp != d.otp)
            continue;
        if (f.nth != 0) {
            if (f.nth == count)
                return true;
            continue;
        }
        if ((f.block == kNandAny || f.block == block) && (f.page == kNandAny || f.page == page))
            return true;
    }
    return false;
}

void NandDevice::ApplyMarks(const Die& d, u32 row, u16* words) const
{
    // Marks are kept apart from the cells and ANDed over them here, so neither an erase nor a
    // program takes a factory mark away.
    auto m = d.marks.find(row);
    if (m == d.marks.end())
        return;
    const u32 n = config_.geometry.PageWords();
    for (const Die::Mark& mark : m->second) {
        if (mark.word == kNandAny)
            for (u32 i = 0; i < n; ++i)
                words[i] &= mark.value;
        else if (mark.word < n)
            words[mark.word] &= mark.value;
    }
}

void NandDevice::ApplyOverlays(Die& d, u32 row)
{
    const NandGeometry& g = config_.geometry;
    const u32 block = row / g.pagesPerBlock;
    const u32 page = row % g.pagesPerBlock;
    // Marks go first and the faults follow in list order, so a bit flip can turn a marked zero
    // back into a one. The OTP area has no marks.
    if (!d.otp)
        ApplyMarks(d, row, d.reg.data());
    for (const NandFault& f : faults_) {
        if (f.die != d.index || f.otp != d.otp || f.block != block || f.page != page || f.word >= d.reg.size())
            continue;
        if (f.kind == NandFault::BitFlip)
            d.reg[f.word] = static_cast<u16>((d.reg[f.word] ^ f.bits) & g.DataMask());
        else if (f.kind == NandFault::LateMark && d.opsDone >= f.afterOps)
            d.reg[f.word] &= f.value;
    }
}

void NandDevice::StartRead(Die& d, u32 row)
{
    const NandGeometry& g = config_.geometry;
    ++counters_.pageReads;
    ++d.reads;
    const auto& store = d.otp ? d.otpCells : d.cells;
    // A row without stored cells is erased or was programmed with all ones; both read as ones.
    auto it = store.find(row);
    if (it == store.end())
        std::fill(d.reg.begin(), d.reg.end(), g.DataMask());
    else
        std::memcpy(d.reg.data(), it->second.get(), d.reg.size() * sizeof(u16));
    ApplyOverlays(d, row);
    // A column past the page is recorded and clamped, so the output that follows counts as reads
    // past the page instead of indexing outside the register.
    if (d.column >= d.reg.size()) {
        Violation(d, NandViolationKind::RowPastDevice, d.setup, "column past the page");
        d.column = static_cast<u32>(d.reg.size());
    }
    d.out = Die::OUT_PAGE;
    d.pageLoaded = true;
    d.rowLatched = true;
    d.latchedRow = row;
    d.latchedColumn = d.column;
    d.busy = config_.readBusy;
    if (FaultHits(d, NandFault::StuckBusy, NandOp::Read, row / g.pagesPerBlock, row % g.pagesPerBlock, d.reads))
        d.stuck = true;
}

void NandDevice::FinishProgram(Die& d)
{
    const NandGeometry& g = config_.geometry;
    d.state = Die::IDLE;
    d.out = Die::OUT_NONE;
    // A program to a row past the device changes no cells, counts nowhere and sets no busy time.
    if (!d.progRowValid)
        return;
    ++counters_.programs;
    ++d.programs;
    const u32 row = d.progRow;
    const u32 block = row / g.pagesPerBlock;
    const u32 page = row % g.pagesPerBlock;
    // A failed program leaves the cells as they were, yet it still takes its busy time and counts
    // in opsDone.
    d.fail = FaultHits(d, NandFault::ProgramFail, NandOp::Program, block, page, d.programs);
    if (!d.fail && !d.otp) {
        ProgramCells(d, row, d.reg.data());
    } else if (!d.fail) {
        // The OTP area has its own cells and keeps no program counters. As FinishErase refuses to
        // work there, its bits go from one to zero and never back.
        std::shared_ptr<u16[]>& cells = d.otpCells[row];
        const size_t n = d.reg.size();
        if (!cells) {
            cells = SharedPage(d.reg.data(), n);
        } else {
            // The first program may have handed out a page shared with other rows or devices, so
            // it needs its own copy before the AND.
            Unshare(cells, n);
            u16* c = cells.get();
            const u16* r = d.reg.data();
            for (size_t i = 0; i < n; ++i)
                c[i] &= r[i];
        }
    }
    d.busy = config_.programBusy;
    d.stuck = FaultHits(d, NandFault::StuckBusy, NandOp::Program, block, page, d.programs);
    ++d.opsDone;
}

void NandDevice::FinishErase(Die& d)
{
    const NandGeometry& g = config_.geometry;
    d.state = Die::IDLE;
    d.out = Die::OUT_NONE;
    u32 row;
    if (!DecodeRow(d, 0, &row))
        return;
    // A refused erase returns before the busy time and the counters are touched.
    if (d.otp) {
        Violation(d, NandViolationKind::UnknownCommand, CMD_ERASE_CONFIRM, "erase in the OTP area");
        return;
    }
    ++counters_.erases;
    ++d.erases;
    // The page part of the address falls away in the division: with 64 pages per block, rows 64 to
    // 127 all erase block 1.
    const u32 block = row / g.pagesPerBlock;
    d.fail = FaultHits(d, NandFault::EraseFail, NandOp::Erase, block, kNandAny, d.erases);
    if (!d.fail) {
        for (u32 p = 0; p < g.pagesPerBlock; ++p) {
            const u32 r = block * g.pagesPerBlock + p;
            // Erasing drops the page's cells instead of writing ones. The memory is freed once no
            // other page shares it.
            d.cells.erase(r);
            d.rewritten.erase(r);
            // programmedRows counts rows with a non-zero counter, so it must be lowered before the
            // counter is cleared.
            if (d.programsSinceErase[r] != 0)
                --d.programmedRows;
            d.programsSinceErase[r] = 0;
        }
    }
    // A 00h or a bare 30h after an erase must not bring back the page read before it.
    d.pageLoaded = false;
    d.rowLatched = false;
    d.busy = config_.eraseBusy;
    d.stuck = FaultHits(d, NandFault::StuckBusy, NandOp::Erase, block, kNandAny, d.erases);
    ++d.opsDone;
}

// --- set-up and inspection ------------------------------------------------

void NandDevice::TimePasses()
{
    // A stuck die stays busy through any wait; a reset is needed to free it.
    for (auto& d : dies_)
        if (!d->stuck)
            d->busy = 0;
}

void NandDevice::ProgramCells(Die& d, u32 row, const u16* words)
{
    const NandGeometry& g = config_.geometry;
    const size_t n = g.PageWords();
    const u16 mask = g.DataMask();
    u8& count = d.programsSinceErase[row];
    // A program of all ones counts here too, although it stores no cells: such a page is
    // programmed but holds no data.
    if (count == 0)
        ++d.programmedRows;
    // The counter stops at 255, since wrapping to 0 would make the row look erased.
    if (count < 255)
        ++count;
    auto it = d.cells.find(row);
    if (it == d.cells.end()) {
        // An erased page takes memory only for data other than all ones.
        size_t i = 0;
        while (i < n && (words[i] & mask) == mask)
            ++i;
        if (i < n)
            d.cells.emplace(row, SharedPage(words, n));
        return;
    }
    std::shared_ptr<u16[]>& cells = it->second;
    // Must come before the pointer is taken, as it may replace the cells with a copy.
    Unshare(cells, n);
    u16* c = cells.get();
    std::vector<u64>* again = nullptr;
    for (size_t i = 0; i < n; ++i) {
        // Zeros programmed over zeros: the word was programmed before.
        if ((~c[i] & ~words[i] & mask) != 0) {
            // One bit per word, allocated at the first overlap. Word 0x0FFF over cells 0x00FF
            // clears the top four bits again and is noted; 0xFF00 over 0x00FF touches other bits
            // and is not. A bitmap from an earlier program keeps its bits, as the resize then
            // changes nothing.
            if (again == nullptr) {
                again = &d.rewritten[row];
                again->resize((n + 63) / 64, 0);
            }
            (*again)[i / 64] |= static_cast<u64>(1) << (i % 64);
        }
        c[i] &= words[i];
    }
}

void NandDevice::AddFactoryBadBlock(u32 block, FactoryBadForm form, u32 die)
{
    const NandGeometry& g = config_.geometry;
    switch (form) {
    // The forms differ in how much reads as marked: one spare word on the configured pages, those
    // pages whole, or all pages of the block. All are added as marks, so the cells beneath stay
    // erased or programmed.
    case FactoryBadForm::MarkWord:
        for (u32 page : config_.factoryMarkPages)
            AddFactoryMark(block, page, g.mainWords + config_.factoryMarkSpareWord, kFactoryMarkValue, die);
        break;
    case FactoryBadForm::MarkPages:
        for (u32 page : config_.factoryMarkPages)
            AddFactoryMark(block, page, kNandAny, 0x0000, die);
        break;
    case FactoryBadForm::WholeBlock:
        for (u32 page = 0; page < g.pagesPerBlock; ++page)
            AddFactoryMark(block, page, kNandAny, 0x0000, die);
        break;
    }
}

void NandDevice::AddFactoryMark(u32 block, u32 page, u32 word, u16 value, u32 die)
{
    if (die >= dies_.size())
        return;
    // Marks on one row add up: ApplyMarks ANDs them one after another.
    dies_[die]->marks[block * config_.geometry.pagesPerBlock + page].push_back({word, value});
}

void NandDevice::Preload(u32 block, u32 page, const std::vector<u16>& words, u32 die)
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || block >= g.blocks || page >= g.pagesPerBlock)
        return;
    // Missing words are filled with ones and surplus words are ignored.
    std::vector<u16> page_words(g.PageWords(), g.DataMask());
    for (size_t i = 0; i < words.size() && i < page_words.size(); ++i)
        page_words[i] = static_cast<u16>(words[i] & g.DataMask());
    // Goes past the command protocol: no faults, busy time or device counters. It still counts as
    // a program of the row, and over existing data it can only clear bits.
    ProgramCells(*dies_[die], block * g.pagesPerBlock + page, page_words.data());
}

const u16* NandDevice::ProgrammedCells(u32 block, u32 page, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || block >= g.blocks || page >= g.pagesPerBlock)
        return nullptr;
    const auto& cells = dies_[die]->cells;
    auto it = cells.find(block * g.pagesPerBlock + page);
    // Null also for a page programmed with all ones, which has no stored cells. Otherwise the
    // pointer is to the live cells, which an erase or an unsharing program may release.
    return it == cells.end() ? nullptr : it->second.get();
}

std::vector<u16> NandDevice::PageReadBack(u32 block, u32 page, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    // Gives what a read outside the OTP area would put in the register now, without the bus: marks
    // first, then the same flips and late marks as ApplyOverlays. The die's register and counters
    // don't change.
    std::vector<u16> words = PageAsRead(block, page, die);
    if (die >= dies_.size())
        return words;
    const Die& d = *dies_[die];
    for (const NandFault& f : faults_) {
        if (f.die != die || f.otp || f.block != block || f.page != page || f.word >= words.size())
            continue;
        if (f.kind == NandFault::BitFlip)
            words[f.word] = static_cast<u16>((words[f.word] ^ f.bits) & g.DataMask());
        else if (f.kind == NandFault::LateMark && d.opsDone >= f.afterOps)
            words[f.word] &= f.value;
    }
    return words;
}

u16 NandDevice::Cell(u32 block, u32 page, u32 word, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || word >= g.PageWords())
        return 0;
    const auto& cells = dies_[die]->cells;
    auto it = cells.find(block * g.pagesPerBlock + page);
    // An erased page gives all ones, while a die or word out of range gives 0 above.
    return it == cells.end() ? g.DataMask() : it->second[word];
}

std::vector<u16> NandDevice::PageCells(u32 block, u32 page, u32 die) const
{
    std::vector<u16> v(config_.geometry.PageWords());
    for (u32 i = 0; i < v.size(); ++i)
        v[i] = Cell(block, page, i, die);
    return v;
}

std::vector<u16> NandDevice::PageAsRead(u32 block, u32 page, u32 die) const
{
    // Adds the factory marks but not the faults, which PageReadBack puts on top.
    std::vector<u16> v = PageCells(block, page, die);
    if (die < dies_.size() && page < config_.geometry.pagesPerBlock)
        ApplyMarks(*dies_[die], block * config_.geometry.pagesPerBlock + page, v.data());
    return v;
}

u32 NandDevice::ProgramsSinceErase(u32 block, u32 page, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || block >= g.blocks || page >= g.pagesPerBlock)
        return 0;
    return dies_[die]->programsSinceErase[block * g.pagesPerBlock + page];
}

bool NandDevice::IsProgrammed(u32 block, u32 page, u32 die) const { return ProgramsSinceErase(block, page, die) != 0; }

size_t NandDevice::ProgrammedPages(u32 die) const { return die < dies_.size() ? dies_[die]->programmedRows : 0; }

bool NandDevice::HoldsData(u32 block, u32 page, u32 die) const
{
    return die < dies_.size() && page < config_.geometry.pagesPerBlock &&
           dies_[die]->cells.count(block * config_.geometry.pagesPerBlock + page) != 0;
}

// Counts pages with stored cells, so it can be lower than ProgrammedPages by the pages programmed
// with nothing but ones.
size_t NandDevice::PagesHoldingData(u32 die) const { return die < dies_.size() ? dies_[die]->cells.size() : 0; }

u32 NandDevice::RewrittenWords(u32 block, u32 page, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || block >= g.blocks || page >= g.pagesPerBlock)
        return 0;
    const auto& again = dies_[die]->rewritten;
    auto it = again.find(block * g.pagesPerBlock + page);
    if (it == again.end())
        return 0;
    u32 n = 0;
    for (u64 bits : it->second)
        for (; bits != 0; bits &= bits - 1)
            ++n;
    return n;
}

std::vector<NandDoubleProgram> NandDevice::DoublePrograms() const
{
    const NandGeometry& g = config_.geometry;
    std::vector<NandDoubleProgram> out;
    for (u32 die = 0; die < dies_.size(); ++die) {
        const std::vector<u8>& counts = dies_[die]->programsSinceErase;
        for (u32 row = 0; row < counts.size(); ++row) {
            if (counts[row] < 2)
                continue;
            const u32 block = row / g.pagesPerBlock, page = row % g.pagesPerBlock;
            // The rewritten words may be 0: a second program that clears other bits, as one for
            // the spare area does after the main area, is listed without an overlap.
            out.push_back({die, block, page, counts[row], RewrittenWords(block, page, die)});
        }
    }
    return out;
}

std::vector<std::pair<u32, std::shared_ptr<const u16[]>>> NandDevice::SharedPages(u32 die) const
{
    std::vector<std::pair<u32, std::shared_ptr<const u16[]>>> pages;
    if (die >= dies_.size())
        return pages;
    // Taking these pointers raises the use counts that Unshare tests under the same lock. While
    // the caller holds them, a program of such a page works on a copy and the caller's words stay
    // as they were.
    std::lock_guard<std::mutex> lock(g_recentLock);
    pages.reserve(dies_[die]->cells.size());
    for (const auto& c : dies_[die]->cells)
        pages.emplace_back(c.first, c.second);
    std::sort(pages.begin(), pages.end(),
              [](const std::pair<u32, std::shared_ptr<const u16[]>>& a,
                 const std::pair<u32, std::shared_ptr<const u16[]>>& b) { return a.first < b.first; });
    return pages;
}

std::vector<u32> NandDevice::ProgrammedRows(u32 die) const
{
    std::vector<u32> rows;
    if (die >= dies_.size())
        return rows;
    // Taken from the counters and not from the cells, so pages programmed with all ones are
    // included; the rows come out in ascending order.
    const std::vector<u8>& counts = dies_[die]->programsSinceErase;
    for (u32 row = 0; row < counts.size(); ++row)
        if (counts[row] != 0)
            rows.push_back(row);
    return rows;
}

std::vector<u32> NandDevice::MarkedRows(u32 die) const
{
    std::vector<u32> rows;
    if (die >= dies_.size())
        return rows;
    // Factory marks only: late marks and bit flips are faults and are not listed.
    for (const auto& m : dies_[die]->marks)
        if (!m.second.empty())
            rows.push_back(m.first);
    std::sort(rows.begin(), rows.end());
    return rows;
}


u16 NandDevice::OtpCell(u32 block, u32 page, u32 word, u32 die) const
{
    const NandGeometry& g = config_.geometry;
    if (die >= dies_.size() || word >= g.PageWords())
        return 0;
    const auto& cells = dies_[die]->otpCells;
    auto it = cells.find(block * g.pagesPerBlock + page);
    return it == cells.end() ? g.DataMask() : it->second[word];
}

bool NandDevice::Busy(u32 die) const { return die < dies_.size() && dies_[die]->Busy(); }

bool NandDevice::InOtpArea(u32 die) const { return die < dies_.size() && dies_[die]->otp; }

size_t NandDevice::ViolationCount(NandViolationKind kind) const
{
    // Counts what was recorded, so violations after the first 10000 are missing here too.
    return static_cast<size_t>(
        std::count_if(violations_.begin(), violations_.end(), [kind](const NandViolation& v) { return v.kind == kind; }));
}

}  // namespace sim
