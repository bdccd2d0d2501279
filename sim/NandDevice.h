// A parallel NAND flash device in one socket of the simulated programmer.
//
// The model is strict: programming ANDs the page register into the cells
// (never a copy), an erase sets a whole block to all ones, commands must come
// in the order a real chip demands, and every breach of the protocol is
// recorded for tests to look at (and otherwise ignored, as a chip would).
// Busy time is counted in status reads: after an operation starts, the next
// n status reads see the die busy. Only programmed pages take memory.
//
// Faults are planned, never random: a fault names the die, the block and page
// or the n-th operation, and what goes wrong there.
//
// Factory bad blocks come in the forms real parts show: the mark word alone,
// the mark pages all zero, or the whole block zero. Double programming is
// visible: each page counts its programs since its last erase and the words
// whose programmed (0) bits were programmed again.
#ifndef SIM_NANDDEVICE_H
#define SIM_NANDDEVICE_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../include/Types.h"

namespace sim {

struct NandGeometry {
    u32 blocks = 4096;
    u32 pagesPerBlock = 64;
    u32 mainWords = 1024;  // bus words of the main area of a page
    u32 spareWords = 32;   // bus words of the spare area
    u32 busWidth = 16;     // 8 or 16
    u32 columnCycles = 2;
    u32 rowCycles = 3;
    // true: 00h, address, 30h starts a read; false: the page is fetched
    // right after the last address cycle, and 50h addresses the spare area.
    bool twoPhaseRead = true;

    u32 PageWords() const { return mainWords + spareWords; }
    // Bytes of a block, main and spare areas, as images and dumps hold it.
    u32 BlockBytes() const { return pagesPerBlock * PageWords() * (busWidth / 8); }
    u32 Rows() const { return blocks * pagesPerBlock; }
    u16 DataMask() const { return busWidth == 8 ? 0x00FF : 0xFFFF; }
};

struct NandDieConfig {
    u32 cePin = 8;  // programmer pin that drives the die's chip enable (low = selected)
    // Block number that the die takes as its own block 0 (for packages whose
    // dies see the whole block range); row addresses are relative to it.
    u32 firstBlock = 0;
    // Words the read-ID sequence (90h, 00h) puts out, in order; reads past
    // the list give 0.
    std::vector<u16> ids{0x00AD, 0x00BC};
};

struct NandConfig {
    NandGeometry geometry;
    std::vector<NandDieConfig> dies{NandDieConfig{}};
    // Status reads that see the die busy after each kind of operation.
    u32 readBusy = 1;
    u32 programBusy = 2;
    u32 eraseBusy = 3;
    u32 resetBusy = 1;
    // Where a factory bad-block mark sits: pages of the block and the word
    // of the spare area; the mark word reads kFactoryMarkValue.
    std::vector<u32> factoryMarkPages{0, 1};
    u32 factoryMarkSpareWord = 0;
    // Command bytes that switch the die to its one-time-programmable area
    // (none: the die has no such area). They must not be standard commands.
    // In the area, reads and programs address a separate store by row; a
    // reset (FFh) leaves it.
    std::vector<u8> otpEnter;

    // The H8KES0UU0MER: x16, 4096 blocks of 64 pages of 1024 + 32 words,
    // IDs 0xAD 0xBC, two column and three row cycles, two-phase reads.
    static NandConfig H8KES0UU0MER() { return NandConfig{}; }
};

static const u16 kFactoryMarkValue = 0x0000;
static const u32 kNandAny = 0xFFFFFFFFu;

// How a factory bad block reads.
enum class FactoryBadForm {
    MarkWord,   // the mark word of each mark page reads kFactoryMarkValue (the datasheet's minimum)
    MarkPages,  // the mark pages read all zero, main and spare area
    WholeBlock  // every page of the block reads all zero
};

// A page programmed more than once since its last erase.
struct NandDoubleProgram {
    u32 die;
    u32 block;
    u32 page;
    u32 programs;  // programs since the erase (at most 255)
    u32 words;     // words whose programmed (0) bits were programmed again
};

enum class NandOp { Read, Program, Erase, Reset };

struct NandFault {
    enum Kind {
        ProgramFail,  // status shows fail after the program; the cells keep their contents
        EraseFail,    // status shows fail after the erase; the block keeps its contents
        StuckBusy,    // the operation never ends; only a reset (FFh) frees the die. For
                      // NandOp::Reset: the reset itself never ends (block and page do not
                      // apply; `nth` counts the die's resets); a later reset that is not
                      // planned to stick frees the die
        BitFlip,      // `bits` of word `word` read back inverted, on every read of the page
        WrongId,      // ID word `idIndex` reads `value` (on every read-ID, or only the nth)
        LateMark      // word `word` of the page reads ANDed with `value` once the die has
                      // completed `afterOps` program and erase operations (erase does not clear it)
    };
    Kind kind = ProgramFail;
    u32 die = 0;
    u32 block = kNandAny;
    u32 page = kNandAny;
    u32 nth = 0;  // 0: wherever block and page match; n: only the n-th operation of its kind
    NandOp op = NandOp::Program;
    u32 word = 0;
    u16 bits = 0;
    u16 value = 0;
    u32 idIndex = 0;
    u32 afterOps = 0;
    // true: block and page name a page of the die's one-time-programmable
    // area, and the fault (ProgramFail, BitFlip, LateMark) strikes there and
    // nowhere else; false: the main array only. StuckBusy strikes in either
    // area. `nth` of a ProgramFail counts all programs of the die.
    bool otp = false;

    static NandFault ProgramFailAt(u32 block, u32 page = kNandAny, u32 die = 0);
    static NandFault ProgramFailNth(u32 n, u32 die = 0);
    static NandFault EraseFailAt(u32 block, u32 die = 0);
    static NandFault EraseFailNth(u32 n, u32 die = 0);
    static NandFault StuckBusyAt(NandOp op, u32 block, u32 page = kNandAny, u32 die = 0);
    static NandFault StuckBusyNth(NandOp op, u32 n, u32 die = 0);
    static NandFault BitFlipAt(u32 block, u32 page, u32 word, u16 bits, u32 die = 0);
    static NandFault WrongIdWord(u32 index, u16 value, u32 nthRead = 0, u32 die = 0);
    static NandFault LateMarkAt(u32 block, u32 page, u32 word, u16 value, u32 afterOps, u32 die = 0);
    // A reset (FFh) that leaves the die busy: every reset (n = 0) or the n-th.
    static NandFault StuckReset(u32 n = 0, u32 die = 0);
    // The same fault, in the OTP area.
    NandFault InOtp() const
    {
        NandFault f = *this;
        f.otp = true;
        return f;
    }
};

enum class NandViolationKind {
    CommandWhileBusy,       // a command other than 70h or FFh, an address or a data cycle while busy
    DataWithoutProgram,     // a data input cycle outside 80h ... 10h
    RowPastDevice,          // a row (or column) address beyond the die
    AddressCycles,          // the wrong number of address cycles for the command
    ConfirmWithoutSetup,    // 30h, 10h or D0h without its set-up command
    AddressWithoutCommand,  // an address cycle that no command asked for
    UnknownCommand,         // a command the die does not know
    InterruptedSequence,    // a new command before a program or erase sequence was completed
    ReadWithoutData         // a data output cycle with nothing to put out
};

struct NandViolation {
    NandViolationKind kind;
    u32 die;
    u8 command;  // the command in force (or the one refused)
    std::string text;
};

struct NandCounters {
    u64 commands = 0;
    u64 addresses = 0;
    u64 dataIn = 0;
    u64 dataOut = 0;
    u64 statusReads = 0;
    u64 pageReads = 0;
    u64 programs = 0;
    u64 erases = 0;
    u64 resets = 0;
    u64 readIds = 0;
    // Read strobes past the last column of the loaded page: a real device
    // puts out undefined data there (the model: 0xFFFF); tolerated, not a
    // protocol violation.
    u64 readsPastPage = 0;
};

class NandDevice {
public:
    explicit NandDevice(const NandConfig& config = NandConfig::H8KES0UU0MER());
    ~NandDevice();
    NandDevice(const NandDevice&) = delete;
    NandDevice& operator=(const NandDevice&) = delete;

    const NandConfig& Config() const { return config_; }
    const NandGeometry& Geometry() const { return config_.geometry; }

    // --- the bus (driven by the FPGA) -----------------------------------
    // Level of a programmer pin as the socket sees it; dies whose chip
    // enable it is listen while it is low.
    void SetPin(u32 pin, bool high);
    const std::vector<u32>& CePins() const { return cePins_; }
    bool Selected() const;
    void Command(u8 c);
    void Address(u8 a);
    inline void DataIn(u16 w);
    // The word the selected dies put on the bus; 0xFFFF when none drives it
    // (pulled-up lines); the upper lines of an 8-bit device read as ones.
    inline u16 DataOut();
    // n data input (output) cycles in a row, exactly as n calls of DataIn
    // (DataOut) would be; a page's worth moves as one block where the die
    // simply takes (puts out) page-register words.
    void DataInBlock(const u16* words, u32 n);
    void DataOutBlock(u16* words, u32 n);

    // --- set-up by tests --------------------------------------------------
    void AddFault(const NandFault& f) { faults_.push_back(f); }
    void ClearFaults() { faults_.clear(); }
    // A factory bad block in the given form (by default the mark word of its
    // mark pages carries kFactoryMarkValue). Marks survive erases.
    void AddFactoryBadBlock(u32 block, u32 die = 0) { AddFactoryBadBlock(block, FactoryBadForm::MarkWord, die); }
    void AddFactoryBadBlock(u32 block, FactoryBadForm form, u32 die = 0);
    // A mark of its own: the word (kNandAny: every word of the page) reads
    // ANDed with value.
    void AddFactoryMark(u32 block, u32 page, u32 word, u16 value, u32 die = 0);
    // Programs words into a page as 80h ... 10h would (an AND, counted as a
    // program of the page), without bus cycles, busy time or faults.
    void Preload(u32 block, u32 page, const std::vector<u16>& words, u32 die = 0);

    // Time passes (a host delay): busy time that a real die would be done
    // with by then ends; a stuck die stays busy.
    void TimePasses();

    // --- inspection -------------------------------------------------------
    // Cell contents (no marks, flips or other overlays).
    u16 Cell(u32 block, u32 page, u32 word, u32 die = 0) const;
    std::vector<u16> PageCells(u32 block, u32 page, u32 die = 0) const;
    // The page as a read of the chip puts it out: the cells with the factory
    // marks over them (no planned faults).
    std::vector<u16> PageAsRead(u32 block, u32 page, u32 die = 0) const;
    // Programmed since its last erase (with any data, all ones included).
    bool IsProgrammed(u32 block, u32 page, u32 die = 0) const;
    // The cells of a programmed page (PageWords() words), null when the page
    // is erased; valid until the page next changes.
    const u16* ProgrammedCells(u32 block, u32 page, u32 die = 0) const;
    // The page as a read puts it out now: PageAsRead with the planned bit
    // flips and late marks in force (no bus cycles, no counts).
    std::vector<u16> PageReadBack(u32 block, u32 page, u32 die = 0) const;
    size_t ProgrammedPages(u32 die = 0) const;
    // Cells other than erased are held for the page (memory is taken only
    // for such pages; a program of all ones leaves the page erased).
    bool HoldsData(u32 block, u32 page, u32 die = 0) const;
    size_t PagesHoldingData(u32 die = 0) const;
    // Programs of the page since its last erase (at most 255), and the words
    // whose programmed (0) bits a later one of them programmed again.
    u32 ProgramsSinceErase(u32 block, u32 page, u32 die = 0) const;
    u32 RewrittenWords(u32 block, u32 page, u32 die = 0) const;
    // Every page of every die programmed more than once since its erase, in
    // die and row order.
    std::vector<NandDoubleProgram> DoublePrograms() const;
    // Every page holding data as (row, cells), ascending by row (row = block
    // x pages per block + page). The cells are shared with the device: a
    // later program copies the page before it changes it, so they keep what
    // they hold now.
    std::vector<std::pair<u32, std::shared_ptr<const u16[]>>> SharedPages(u32 die = 0) const;
    // Rows programmed since their last erase, and rows that carry a factory
    // mark, ascending.
    std::vector<u32> ProgrammedRows(u32 die = 0) const;
    std::vector<u32> MarkedRows(u32 die = 0) const;
    u16 OtpCell(u32 block, u32 page, u32 word, u32 die = 0) const;
    bool Busy(u32 die = 0) const;
    bool InOtpArea(u32 die = 0) const;
    const std::vector<NandViolation>& Violations() const { return violations_; }
    size_t ViolationCount(NandViolationKind kind) const;
    void ClearViolations() { violations_.clear(); }
    const NandCounters& Counters() const { return counters_; }
    void ResetCounters() { counters_ = NandCounters(); }

private:
    struct Die;
    void Violation(Die& d, NandViolationKind kind, u8 cmd, const char* text);
    void DieCommand(Die& d, u8 c);
    void DieAddress(Die& d, u8 a);
    Die* SoleSelected();
    void DataInSlow(u16 w);
    u16 DataOutSlow();
    void DieDataIn(Die& d, u16 w);
    u16 DieDataOut(Die& d);
    void Abandon(Die& d, u8 c);
    u32 ColumnOf(const Die& d) const;
    bool DecodeRow(Die& d, u32 firstCycle, u32* row);
    void StartRead(Die& d, u32 row);
    void FinishProgram(Die& d);
    void FinishErase(Die& d);
    void Reset(Die& d);
    bool FaultHits(const Die& d, NandFault::Kind kind, NandOp op, u32 block, u32 page, u32 count) const;
    void ApplyOverlays(Die& d, u32 row);
    void ApplyMarks(const Die& d, u32 row, u16* words) const;
    // Programs `words` into a main-array page (an AND) and counts it.
    void ProgramCells(Die& d, u32 row, const u16* words);

    NandConfig config_;
    std::vector<std::unique_ptr<Die>> dies_;
    Die* single_ = nullptr;  // the only die, when there is one
    u16 upper_ = 0;          // upper lines of an 8-bit device
    u16 dataMask_ = 0xFFFF;
    std::vector<u32> cePins_;
    std::vector<NandFault> faults_;
    std::vector<NandViolation> violations_;
    NandCounters counters_;
};

// --- one die (in the open: the data cycles below are inline) ----------------

struct NandDevice::Die {
    enum State { IDLE, ADDR_READ, ADDR_READ_ID, ADDR_PROGRAM, DATA_PROGRAM, ADDR_ERASE, BROKEN };
    // BROKEN: a sequence already reported as wrong; its confirm ends it quietly.
    enum Output { OUT_NONE, OUT_PAGE, OUT_STATUS, OUT_ID };

    struct Mark {
        u32 word;  // kNandAny: every word of the page
        u16 value;
    };

    u32 index = 0;
    NandDieConfig cfg;
    bool ceLow = false;
    // Page cells by row. Devices that were programmed alike (a gang of
    // sockets) share the cells of equal pages; a page is copied before it
    // changes while another holds it.
    std::unordered_map<u32, std::shared_ptr<u16[]>> cells;
    std::unordered_map<u32, std::shared_ptr<u16[]>> otpCells;
    std::unordered_map<u32, std::vector<Mark>> marks;  // factory marks by row
    std::vector<u16> reg;                              // page register
    // Programs of each row since its erase (saturating), the rows programmed
    // at least once, and for rows programmed again the words whose zeros
    // were programmed again (a bit per word).
    std::vector<u8> programsSinceErase;
    size_t programmedRows = 0;
    std::unordered_map<u32, std::vector<u64>> rewritten;

    State state = IDLE;
    Output out = OUT_NONE;
    u8 setup = 0;  // command that opened the sequence
    u8 addr[8] = {};
    u32 addrCount = 0;
    u32 column = 0;
    bool spare = false;      // 50h: columns count from the spare area
    bool pageLoaded = false;
    bool rowLatched = false;
    u32 latchedRow = 0;
    u32 latchedColumn = 0;
    u32 progRow = 0;
    bool progRowValid = false;
    bool addrComplete = false;  // the last cycle completed an address

    u32 busy = 0;
    bool stuck = false;
    bool fail = false;
    bool otp = false;
    size_t otpProgress = 0;
    u32 idIndex = 0;
    u32 idReads = 0;

    u32 reads = 0;
    u32 programs = 0;
    u32 erases = 0;
    u32 resets = 0;
    u32 opsDone = 0;  // completed programs and erases

    bool Busy() const { return busy > 0 || stuck; }
};

// A data cycle costs a few instructions in the common case: one die,
// selected, taking program data or putting out its page.
inline void NandDevice::DataIn(u16 w)
{
    ++counters_.dataIn;
    Die* d = single_;
    if (d != nullptr && d->ceLow && d->state == Die::DATA_PROGRAM && !d->Busy() && d->column < d->reg.size()) {
        d->addrComplete = false;
        d->reg[d->column++] = static_cast<u16>(w & dataMask_);
        return;
    }
    DataInSlow(w);
}

inline u16 NandDevice::DataOut()
{
    ++counters_.dataOut;
    Die* d = single_;
    if (d != nullptr && d->ceLow && d->out == Die::OUT_PAGE && d->state == Die::IDLE && !d->Busy() &&
        d->column < d->reg.size()) {
        d->addrComplete = false;
        return static_cast<u16>(upper_ | d->reg[d->column++]);
    }
    return DataOutSlow();
}

}  // namespace sim

#endif
