// The NAND device model on its own: bus cycles in, cells, status, output
// words and recorded protocol violations out.
#include <gtest/gtest.h>

#include <vector>

#include "sim/NandDevice.h"

namespace {

using sim::NandConfig;
using sim::NandDevice;
using sim::NandFault;
using sim::NandOp;
using sim::NandViolationKind;

// Drives a simulated NAND device with raw command, address and data cycles and checks what comes
// back on the bus against what the model reports directly: cells, counters, program counts and
// recorded violations. Chip holds one device with its chip enable low, and its helpers send a
// whole set-up, address and confirm sequence and then poll status. That polling matters, since the
// model refuses other commands while busy and counts busy time in status reads. Polling also
// leaves the output on status, so page data needs another 00h first. Tests build their own
// devices, so faults and counts do not carry over.
const u32 PAGES = 64;
// Words in a page with the spare area included, so the last column is 1055. The factory mark tests
// look at word 1024.
const u32 WORDS = 1056;

// A few lines of host-side protocol, written from the device's data sheet.
struct Chip {
    NandDevice dev;
    // Pin 8 is the chip enable of die 0 and is active low. Without this the device would ignore
    // the cycles sent by the helpers below.
    explicit Chip(const NandConfig& c = NandConfig::H8KES0UU0MER()) : dev(c) { dev.SetPin(8, false); }

    // Five cycles, low byte first: two for the column, three for the row, where row = block * 64 +
    // page. Block 7, page 3 is row 451 (0x1C3), sent as C3, 01, 00; column 1000 (0x3E8) goes out
    // before it as E8, 03.
    void Row5(u32 row, u32 column = 0)
    {
        dev.Address(static_cast<u8>(column));
        dev.Address(static_cast<u8>(column >> 8));
        dev.Address(static_cast<u8>(row));
        dev.Address(static_cast<u8>(row >> 8));
        dev.Address(static_cast<u8>(row >> 16));
    }
    // Status reads until ready; the number of busy reads seen, or -1.
    int WaitReady(int limit = 100)
    {
        // One 70h serves the whole loop: each DataOut after it is a new status read, and those
        // reads are what uses up the busy time. Bit 6 is the ready bit. With three busy reads,
        // passes 0 to 2 see it clear and pass 3 returns 3.
        dev.Command(0x70);
        for (int i = 0; i < limit; ++i)
            if (dev.DataOut() & 0x40)
                return i;
        return -1;
    }
    u16 Status()
    {
        dev.Command(0x70);
        return dev.DataOut();
    }
    // Sends only the words given, starting at the column; the rest of the page gets no data and
    // keeps its cells. The last DataOut needs no second 70h because WaitReady leaves the device
    // answering with status. Bit 0 of the result is the fail bit.
    u16 Program(u32 block, u32 page, const std::vector<u16>& words, u32 column = 0)
    {
        dev.Command(0x80);
        Row5(block * PAGES + page, column);
        for (u16 w : words)
            dev.DataIn(w);
        dev.Command(0x10);
        WaitReady();
        return dev.DataOut();  // status after ready
    }
    u16 Erase(u32 block)
    {
        // An erase takes the row alone, three cycles with no column. The page bits are zero: block
        // 12 is row 768 (0x300), sent as 00, 03, 00.
        const u32 row = block * PAGES;
        dev.Command(0x60);
        dev.Address(static_cast<u8>(row));
        dev.Address(static_cast<u8>(row >> 8));
        dev.Address(static_cast<u8>(row >> 16));
        dev.Command(0xD0);
        WaitReady();
        return dev.DataOut();
    }
    // Starts at column 0. A count above WORDS is allowed and strobes past the end of the page,
    // which one test does on purpose.
    std::vector<u16> Read(u32 block, u32 page, u32 words = WORDS)
    {
        dev.Command(0x00);
        Row5(block * PAGES + page);
        dev.Command(0x30);
        WaitReady();
        // The polling left the output on status; 00h puts it back on the page data. Without it the
        // loop would collect status words.
        dev.Command(0x00);
        std::vector<u16> v(words);
        for (u16& w : v)
            w = dev.DataOut();
        return v;
    }
    // Needs one address cycle and no wait, since the ID words are ready at once. Every call sends
    // a new 90h and so starts again at word 0.
    std::vector<u16> ReadId(u32 n)
    {
        dev.Command(0x90);
        dev.Address(0x00);
        std::vector<u16> v(n);
        for (u16& w : v)
            w = dev.DataOut();
        return v;
    }
};

// Repeatable data that differs by word and by seed, so a shifted column or a mixed-up page shows
// in a compare. Products and sums are cut to 16 bits: with seed 1, word 0 is 0x45D9 and word 1 is
// 0x45D9 + 0x9E37 = 0xE410. Calling it again with the same seed gives the expected value, so tests
// need not keep a copy.
std::vector<u16> Pattern(u32 seed, u32 n = WORDS)
{
    std::vector<u16> v(n);
    for (u32 i = 0; i < n; ++i)
        v[i] = static_cast<u16>((i * 0x9E37u + seed * 0x45D9u) ^ (i >> 3));
    return v;
}

TEST(NandDevice, ProgramTwiceWithoutEraseLeavesTheAnd)
{
    Chip c;
    const std::vector<u16> a = Pattern(1);
    const std::vector<u16> b = Pattern(2);
    // 0xC0 is ready (bit 6) and not write-protected (bit 7), with the fail bit 0 clear.
    EXPECT_EQ(c.Program(7, 3, a), 0xC0);
    EXPECT_EQ(c.Program(7, 3, b), 0xC0);
    const std::vector<u16> got = c.Read(7, 3);
    for (u32 i = 0; i < WORDS; ++i) {
        // A program can only turn ones into zeros, so the second one leaves the AND of both. Word
        // 0 is 0x45D9 & 0x8BB2 = 0x0190.
        ASSERT_EQ(got[i], a[i] & b[i]) << "word " << i;
        ASSERT_EQ(c.dev.Cell(7, 3, i), a[i] & b[i]);
    }
    EXPECT_TRUE(c.dev.Violations().empty());
}

TEST(NandDevice, PartialProgramLeavesTheRestErased)
{
    Chip c;
    c.Program(0, 0, {0x1234, 0x5678}, 1000);  // column 1000: words 1000 and 1001
    const std::vector<u16> got = c.Read(0, 0);
    for (u32 i = 0; i < WORDS; ++i)
        ASSERT_EQ(got[i], i == 1000 ? 0x1234 : i == 1001 ? 0x5678 : 0xFFFF) << i;
}

TEST(NandDevice, EraseRestoresAllOnesAndFreesThePages)
{
    Chip c;
    for (u32 p = 0; p < PAGES; ++p)
        c.Program(12, p, Pattern(p));
    c.Program(13, 0, Pattern(99));
    // 64 pages of block 12 and one of block 13.
    EXPECT_EQ(c.dev.ProgrammedPages(), PAGES + 1);
    EXPECT_EQ(c.Erase(12), 0xC0);
    EXPECT_EQ(c.dev.ProgrammedPages(), 1u);  // sparse: erased pages cost nothing
    for (u32 p : {0u, 31u, 63u}) {
        const std::vector<u16> got = c.Read(12, p);
        for (u32 i = 0; i < WORDS; ++i)
            ASSERT_EQ(got[i], 0xFFFF);
    }
    EXPECT_EQ(c.Read(13, 0), Pattern(99));  // the next block is untouched
}

TEST(NandDevice, UnwrittenDeviceCostsNoPages)
{
    Chip c;
    EXPECT_EQ(c.dev.ProgrammedPages(), 0u);
    // The last page of the last block. The count is checked again afterwards because a read must
    // not make the model store a page.
    EXPECT_EQ(c.Read(4095, 63)[WORDS - 1], 0xFFFF);
    EXPECT_EQ(c.dev.ProgrammedPages(), 0u);
}

TEST(NandDevice, BusyIsCountedInStatusReads)
{
    // Three different counts, so that a mix-up between the operations would show.
    NandConfig cfg;
    cfg.programBusy = 3;
    cfg.eraseBusy = 5;
    cfg.readBusy = 2;
    Chip c(cfg);
    c.dev.Command(0x80);
    c.Row5(0);
    c.dev.DataIn(0);
    c.dev.Command(0x10);
    // WaitReady returns the index of the first ready read, which equals the number of busy reads
    // before it.
    EXPECT_EQ(c.WaitReady(), 3);
    c.dev.Command(0x60);
    for (int i = 0; i < 3; ++i)
        c.dev.Address(0);
    c.dev.Command(0xD0);
    EXPECT_EQ(c.WaitReady(), 5);
    c.dev.Command(0x00);
    c.Row5(0);
    c.dev.Command(0x30);
    // Polled by hand here instead of through WaitReady, to see the status words themselves: two
    // busy reads, then ready.
    c.dev.Command(0x70);
    EXPECT_EQ(c.dev.DataOut(), 0x80);  // busy, not write-protected
    EXPECT_EQ(c.dev.DataOut(), 0x80);
    EXPECT_EQ(c.dev.DataOut(), 0xC0);  // ready
}

TEST(NandDevice, ReadIdGivesTheConfiguredWords)
{
    NandConfig cfg;
    cfg.dies[0].ids = {0x00AD, 0x00BC, 0x0010, 0x0095};
    Chip c(cfg);
    // Four words are configured; the fifth read runs past them and gives zero.
    EXPECT_EQ(c.ReadId(5), (std::vector<u16>{0x00AD, 0x00BC, 0x0010, 0x0095, 0x0000}));
    Chip plain;
    EXPECT_EQ(plain.ReadId(2), (std::vector<u16>{0x00AD, 0x00BC}));
}

TEST(NandDevice, ChipEnableHighIgnoresTheBus)
{
    Chip c;
    // With the pin high, a complete program sequence must leave no trace: no page, no output and
    // no violation either.
    c.dev.SetPin(8, true);
    c.dev.Command(0x80);
    c.Row5(0);
    c.dev.DataIn(0);
    c.dev.Command(0x10);
    EXPECT_EQ(c.dev.ProgrammedPages(), 0u);
    EXPECT_EQ(c.dev.DataOut(), 0xFFFF);  // nobody drives the bus
    EXPECT_TRUE(c.dev.Violations().empty());
}

// One protocol violation per sequence, of the kind named.
struct ViolationCase {
    // The run function gets a fresh Chip and must cause exactly one violation. The lambdas capture
    // nothing, which is what lets them convert to a plain function pointer.
    const char* name;
    void (*run)(Chip& c);
    NandViolationKind kind;
};

const ViolationCase kViolations[] = {
    {"command while busy",
     [](Chip& c) {
         c.dev.Command(0x80);
         c.Row5(0);
         c.dev.Command(0x10);  // busy now; no status read
         c.dev.Command(0x00);
     },
     NandViolationKind::CommandWhileBusy},
    {"data without 80h", [](Chip& c) { c.dev.DataIn(0x1234); }, NandViolationKind::DataWithoutProgram},
    {"data after 00h",
     [](Chip& c) {
         c.dev.Command(0x00);
         c.Row5(0);
         c.dev.Command(0x30);
         c.WaitReady();
         c.dev.DataIn(0x1234);
     },
     NandViolationKind::DataWithoutProgram},
    {"row past the device",
     [](Chip& c) {
         c.dev.Command(0x80);
         // The last block is 4095, so this is the first row past the device: 4096 * 64 = 0x40000,
         // which still fits the three row cycles.
         c.Row5(4096 * PAGES);
         c.dev.Command(0x10);
     },
     NandViolationKind::RowPastDevice},
    {"read with four address cycles",
     [](Chip& c) {
         c.dev.Command(0x00);
         for (int i = 0; i < 4; ++i)
             c.dev.Address(0);
         // A read needs five address cycles, two for the column and three for the row. The count
         // is judged at the confirm.
         c.dev.Command(0x30);
     },
     NandViolationKind::AddressCycles},
    {"program data after four address cycles",
     [](Chip& c) {
         c.dev.Command(0x80);
         for (int i = 0; i < 4; ++i)
             c.dev.Address(0);
         // For a program the count is already judged at the first data word. The case stops here
         // with no 10h, so nothing else can add a second record.
         c.dev.DataIn(0);
     },
     NandViolationKind::AddressCycles},
    {"erase with four address cycles",
     [](Chip& c) {
         c.dev.Command(0x60);
         for (int i = 0; i < 4; ++i)
             c.dev.Address(0);
         // One cycle too many, as an erase takes the three row cycles only.
         c.dev.Command(0xD0);
     },
     NandViolationKind::AddressCycles},
    {"10h without 80h", [](Chip& c) { c.dev.Command(0x10); }, NandViolationKind::ConfirmWithoutSetup},
    {"D0h without 60h", [](Chip& c) { c.dev.Command(0xD0); }, NandViolationKind::ConfirmWithoutSetup},
    {"address without a command", [](Chip& c) { c.dev.Address(0); }, NandViolationKind::AddressWithoutCommand},
    {"unknown command", [](Chip& c) { c.dev.Command(0x23); }, NandViolationKind::UnknownCommand},
    {"program abandoned",
     [](Chip& c) {
         c.dev.Command(0x80);
         c.Row5(0);
         c.dev.DataIn(0);
         // The device is not busy here, so the record is about the open program set-up and not
         // about the command's timing.
         c.dev.Command(0x00);
     },
     NandViolationKind::InterruptedSequence},
    {"data output before any read", [](Chip& c) { c.dev.DataOut(); }, NandViolationKind::ReadWithoutData},
};

TEST(NandDevice, EachProtocolViolationIsRecordedOnce)
{
    for (const ViolationCase& v : kViolations) {
        Chip c;
        v.run(c);
        // The exact count matters as much as the kind: one mistake must not set off a chain of
        // further records.
        ASSERT_EQ(c.dev.Violations().size(), 1u) << v.name;
        EXPECT_EQ(c.dev.Violations()[0].kind, v.kind) << v.name;
    }
}

TEST(NandDevice, CommandWhileBusyIsIgnored)
{
    Chip c;
    c.dev.Command(0x80);
    c.Row5(0);
    c.dev.Command(0x10);
    c.dev.Command(0x60);  // refused
    c.dev.Address(0);     // refused too
    // Both refused cycles are recorded under the same kind, the address as well as the command,
    // which makes two.
    EXPECT_EQ(c.dev.ViolationCount(NandViolationKind::CommandWhileBusy), 2u);
    EXPECT_GE(c.WaitReady(), 0);
    // The refused 60h must not have left an erase set-up behind or counted as an erase.
    EXPECT_EQ(c.dev.Counters().erases, 0u);
}

TEST(NandDevice, ResetDuringBusyIsAllowed)
{
    Chip c;
    c.dev.Command(0x80);
    c.Row5(0);
    c.dev.Command(0x10);
    // FFh is the one command besides the status read that the model accepts while busy.
    c.dev.Command(0xFF);
    EXPECT_GE(c.WaitReady(), 0);
    EXPECT_TRUE(c.dev.Violations().empty());
}

TEST(NandDevice, EngineReadSequencesAreNoViolations)
{
    // The sequences of the engine: a read whose status is polled before the
    // data output is restored with 00h; a row-only erase; a read set-up that
    // polls without 30h and restores with 00h (the reset's dummy read).
    Chip c;
    c.Program(1, 2, Pattern(5));
    const std::vector<u16> got = c.Read(1, 2);
    EXPECT_EQ(got, Pattern(5));
    c.dev.Command(0x00);
    c.Row5(0);
    // No 30h was sent, so this polls with only a read set-up open. Neither that nor the 00h and
    // the erase that follow may count as an interrupted sequence.
    c.WaitReady();
    c.dev.Command(0x00);
    c.Erase(1);
    c.dev.Command(0x90);
    c.dev.Address(0);
    c.dev.Command(0x90);  // the read-ID sequence may be sent twice
    c.dev.Address(0);
    EXPECT_EQ(c.dev.DataOut(), 0x00AD);
    EXPECT_TRUE(c.dev.Violations().empty());
}

TEST(NandDevice, ProgramFailAppearsOnlyAtItsPage)
{
    Chip c;
    c.dev.AddFault(NandFault::ProgramFailAt(3, 5));
    // Pages 4 and 6 surround the failing page and show that the fault hits page 5 alone. A failed
    // program leaves the page unprogrammed, so IsProgrammed is the opposite of the fail bit.
    for (u32 p = 4; p <= 6; ++p) {
        const u16 status = c.Program(3, p, Pattern(p));
        EXPECT_EQ(status & 0x01, p == 5 ? 1 : 0) << p;
        EXPECT_EQ(c.dev.IsProgrammed(3, p), p != 5) << p;
    }
    EXPECT_EQ(c.Program(4, 5, Pattern(1)) & 1, 0);  // same page of another block
    EXPECT_EQ(c.Status() & 1, 0);                     // fail cleared by the next program
}

TEST(NandDevice, NthProgramAndEraseFail)
{
    Chip c;
    // The position counts from 1 over the whole device whatever the address: the second program is
    // i = 1, the third erase is i = 2. Programs and erases are counted apart, or the four programs
    // would shift the erase that fails.
    c.dev.AddFault(NandFault::ProgramFailNth(2));
    c.dev.AddFault(NandFault::EraseFailNth(3));
    std::vector<int> fails;
    for (u32 i = 0; i < 4; ++i)
        fails.push_back(c.Program(i, 0, Pattern(i)) & 1);
    EXPECT_EQ(fails, (std::vector<int>{0, 1, 0, 0}));
    fails.clear();
    for (u32 i = 0; i < 4; ++i)
        fails.push_back(c.Erase(i) & 1);
    EXPECT_EQ(fails, (std::vector<int>{0, 0, 1, 0}));
    EXPECT_TRUE(c.dev.IsProgrammed(2, 0));  // the failed erase left block 2 as it was
    EXPECT_FALSE(c.dev.IsProgrammed(3, 0));
}

TEST(NandDevice, EraseFailKeepsTheBlock)
{
    Chip c;
    c.dev.AddFault(NandFault::EraseFailAt(9));
    c.Program(9, 0, Pattern(3));
    c.Program(10, 0, Pattern(4));
    EXPECT_EQ(c.Erase(9) & 1, 1);
    EXPECT_EQ(c.Erase(10) & 1, 0);
    // Not only the status but the data is checked: a failed erase must keep every word of the
    // block.
    EXPECT_EQ(c.Read(9, 0), Pattern(3));
    EXPECT_FALSE(c.dev.IsProgrammed(10, 0));
}

TEST(NandDevice, StuckBusyLastsUntilReset)
{
    const struct {
        NandFault fault;
        NandOp op;
    } cases[] = {
        {NandFault::StuckBusyAt(NandOp::Program, 2, 1), NandOp::Program},
        {NandFault::StuckBusyAt(NandOp::Erase, 2), NandOp::Erase},
        {NandFault::StuckBusyAt(NandOp::Read, 2, 1), NandOp::Read},
    };
    for (const auto& k : cases) {
        Chip c;
        c.dev.AddFault(k.fault);
        // Has the page number of the page faults but another block, so it must finish normally and
        // prove that the block is compared too.
        c.Program(1, 1, Pattern(1));  // another block: not stuck
        EXPECT_FALSE(c.dev.Busy());
        if (k.op == NandOp::Program) {
            c.dev.Command(0x80);
            c.Row5(2 * PAGES + 1);
            c.dev.Command(0x10);
        } else if (k.op == NandOp::Erase) {
            c.dev.Command(0x60);
            // Sends the row low byte first by shifting it after each cycle: 128 goes out as 80,
            // 00, 00.
            for (u32 row = 2 * PAGES, i = 0; i < 3; ++i, row >>= 8)
                c.dev.Address(static_cast<u8>(row));
            c.dev.Command(0xD0);
        } else {
            c.dev.Command(0x00);
            c.Row5(2 * PAGES + 1);
            c.dev.Command(0x30);
        }
        // The limit is far above a normal busy time, so -1 means the device stays busy and is not
        // merely slow.
        EXPECT_EQ(c.WaitReady(10000), -1);
        c.dev.Command(0xFF);
        EXPECT_EQ(c.WaitReady(), 1);  // the reset's own busy read
    }
}

TEST(NandDevice, BitFlipsAppearOnReadBackOnly)
{
    Chip c;
    // The last argument is a mask that is XORed into the word as it is read. The second fault sits
    // on the last word of the same page, so two faults on one page must both work.
    c.dev.AddFault(NandFault::BitFlipAt(5, 7, 100, 0x0101));
    c.dev.AddFault(NandFault::BitFlipAt(5, 7, 1055, 0x8000));
    c.Program(5, 7, Pattern(8));
    c.Program(5, 8, Pattern(8));
    const std::vector<u16> want = Pattern(8);
    const std::vector<u16> got = c.Read(5, 7);
    for (u32 i = 0; i < WORDS; ++i) {
        const u16 flip = i == 100 ? 0x0101 : i == 1055 ? 0x8000 : 0;
        ASSERT_EQ(got[i], want[i] ^ flip) << i;
        // Cell goes round the read path, which tells a flip on read-back from a change in the
        // stored data.
        ASSERT_EQ(c.dev.Cell(5, 7, i), want[i]);  // the cells hold what was programmed
    }
    EXPECT_EQ(c.Read(5, 8), want);
    EXPECT_EQ(c.Read(5, 7)[100], want[100] ^ 0x0101);  // every read
}

TEST(NandDevice, WrongIdWordEverywhereOrOnlyOnTheNthRead)
{
    Chip c;
    // Arguments are the word index, the value and the read it applies to, counted from 1. The
    // second fault leaves out the last one and so applies to every ID read; both must hold at once
    // on read 3.
    c.dev.AddFault(NandFault::WrongIdWord(1, 0x00BD, 3));
    c.dev.AddFault(NandFault::WrongIdWord(2, 0x0042));
    for (u32 n = 1; n <= 4; ++n) {
        const std::vector<u16> id = c.ReadId(3);
        EXPECT_EQ(id[0], 0x00AD) << n;
        EXPECT_EQ(id[1], n == 3 ? 0x00BD : 0x00BC) << n;
        EXPECT_EQ(id[2], 0x0042) << n;
    }
}

TEST(NandDevice, FactoryMarksSitInTheMarkPagesAndSurviveErase)
{
    Chip c;
    c.dev.AddFactoryBadBlock(17);
    for (u32 p : {0u, 1u, 2u}) {
        const std::vector<u16> got = c.Read(17, p);
        // By default the mark pages are the first two, and page 2 already reads erased. Only word
        // 1024 carries the mark; the word after it stays all ones.
        EXPECT_EQ(got[1024], p < 2 ? 0x0000 : 0xFFFF) << p;
        EXPECT_EQ(got[1025], 0xFFFF);
    }
    c.Erase(17);
    // The mark has to come back after an erase, since it is the device's own and not a programmed
    // value.
    EXPECT_EQ(c.Read(17, 0)[1024], 0x0000);
    EXPECT_EQ(c.Read(16, 0)[1024], 0xFFFF);
}

TEST(NandDevice, LateMarkAppearsAfterTheNamedOperations)
{
    Chip c;
    // The last argument is how many programs and erases must finish before the mark shows. The
    // reads in between do not count: two programs and one erase make three, although none of them
    // touches block 30.
    c.dev.AddFault(NandFault::LateMarkAt(30, 0, 1024, 0x0000, 3));
    EXPECT_EQ(c.Read(30, 0)[1024], 0xFFFF);
    c.Program(1, 0, Pattern(1));
    c.Program(1, 1, Pattern(1));
    EXPECT_EQ(c.Read(30, 0)[1024], 0xFFFF);  // two operations done
    c.Erase(1);
    EXPECT_EQ(c.Read(30, 0)[1024], 0x0000);  // the third
    // Once it has appeared, the late mark outlives an erase of its own block, like a factory mark.
    c.Erase(30);
    EXPECT_EQ(c.Read(30, 0)[1024], 0x0000);
    EXPECT_EQ(c.Read(30, 0)[1023], 0xFFFF);
}

TEST(NandDevice, EightBitSmallPageGeometry)
{
    NandConfig cfg;
    cfg.geometry.blocks = 1024;
    cfg.geometry.pagesPerBlock = 32;
    cfg.geometry.mainWords = 512;
    cfg.geometry.spareWords = 16;
    cfg.geometry.busWidth = 8;
    // One column cycle and two row cycles, so the three-cycle addr below replaces Row5, and the
    // device is driven without Chip.
    cfg.geometry.columnCycles = 1;
    cfg.geometry.rowCycles = 2;
    cfg.geometry.twoPhaseRead = false;
    cfg.dies[0].ids = {0xEC, 0x75};
    NandDevice d(cfg);
    d.SetPin(8, false);
    auto addr = [&](u32 row, u8 col) {
        d.Address(col);
        d.Address(static_cast<u8>(row));
        d.Address(static_cast<u8>(row >> 8));
    };
    // Has no limit, unlike WaitReady, so it relies on this device having no stuck-busy fault.
    auto ready = [&] {
        d.Command(0x70);
        while ((d.DataOut() & 0x40) == 0) {
        }
    };
    d.Command(0x80);
    addr(5 * 32 + 1, 0);
    // 528 cycles are the whole page, 512 main and 16 spare. Each cell keeps only the low byte of
    // what is sent.
    for (u32 i = 0; i < 528; ++i)
        d.DataIn(static_cast<u16>(0x1200 | (i & 0xFF)));  // upper byte is not on the bus
    d.Command(0x10);
    ready();
    // One-phase read: the page comes after the last address cycle.
    d.Command(0x00);
    // Column 3 was programmed with 0x1203, of which 0x03 is stored.
    addr(5 * 32 + 1, 3);
    ready();
    d.Command(0x00);
    EXPECT_EQ(d.DataOut(), 0xFF03);  // upper lines of the 8-bit bus read as ones
    EXPECT_EQ(d.Cell(5, 1, 3), 0x03);
    // 50h reaches the spare area.
    d.Command(0x50);
    // After 50h the column counts from the start of the spare area, so column 2 is byte 514
    // (0x202). Its stored low byte is 0x02 and the bus shows 0xFF02.
    addr(5 * 32 + 1, 2);
    ready();
    d.Command(0x00);
    EXPECT_EQ(d.DataOut(), 0xFF00 | ((512 + 2) & 0xFF));
    // On a device with one-phase reads 30h has no meaning and is recorded as an unknown command.
    d.Command(0x30);
    EXPECT_EQ(d.ViolationCount(NandViolationKind::UnknownCommand), 1u);
    d.Command(0x90);
    d.Address(0);
    EXPECT_EQ(d.DataOut(), 0xFFEC);
}

TEST(NandDevice, DiesListenOnTheirOwnChipEnable)
{
    NandConfig cfg;
    cfg.geometry.blocks = 2048;
    cfg.dies.resize(2);
    cfg.dies[1].cePin = 225;
    cfg.dies[1].ids = {0x00AD, 0x00BD};
    NandDevice d(cfg);
    EXPECT_EQ(d.CePins(), (std::vector<u32>{8, 225}));
    // Pin 8 is never pulled low here, so die 0 must not react to anything that follows.
    d.SetPin(225, false);  // die 1 only
    d.Command(0x90);
    d.Address(0);
    EXPECT_EQ(d.DataOut(), 0x00AD);
    EXPECT_EQ(d.DataOut(), 0x00BD);
    d.Command(0x80);
    for (int i = 0; i < 5; ++i)
        d.Address(0);
    d.DataIn(0x0F0F);
    d.Command(0x10);
    // The last argument is the die. The cells are looked at right after 10h with no status read,
    // so the model must store the data at the confirm and not when the busy time ends.
    EXPECT_EQ(d.Cell(0, 0, 0, 1), 0x0F0F);
    EXPECT_EQ(d.Cell(0, 0, 0, 0), 0xFFFF);
    EXPECT_EQ(d.ProgrammedPages(0), 0u);
}

TEST(NandDevice, DieWithAFirstBlockTakesAbsoluteRows)
{
    NandConfig cfg;
    cfg.geometry.blocks = 2048;
    // Rows on the bus then count from block 2048, while Cell takes the block within the die. Block
    // 2051 on the bus is row 0x200C0 and lands in block 3 of the die.
    cfg.dies[0].firstBlock = 2048;
    Chip c(cfg);
    c.Program(2048 + 3, 0, {0x00AA});
    EXPECT_EQ(c.dev.Cell(3, 0, 0), 0x00AA);
    c.Program(3, 0, {0x0055});  // below the die's range
    EXPECT_EQ(c.dev.ViolationCount(NandViolationKind::RowPastDevice), 1u);
}

TEST(NandDevice, OtpEntryReachesASeparateArea)
{
    NandConfig cfg;
    cfg.otpEnter = {0x29, 0x17, 0x04, 0x19};
    Chip c(cfg);
    c.Program(0, 2, {0x1111});
    // The commands must arrive in this order. After the last one the same rows address the other
    // area, and the normal program and read sequences work there unchanged.
    for (u8 b : cfg.otpEnter)
        c.dev.Command(b);
    EXPECT_TRUE(c.dev.InOtpArea());
    c.Program(0, 2, {0x2222, 0x3333});
    EXPECT_EQ(c.Read(0, 2, 2), (std::vector<u16>{0x2222, 0x3333}));
    // The reset leaves the OTP area at once but starts a busy time of its own, hence the wait
    // before the next read.
    c.dev.Command(0xFF);
    EXPECT_FALSE(c.dev.InOtpArea());
    c.WaitReady();
    EXPECT_EQ(c.Read(0, 2, 2), (std::vector<u16>{0x1111, 0xFFFF}));
    EXPECT_EQ(c.dev.OtpCell(0, 2, 0), 0x2222);
    EXPECT_TRUE(c.dev.Violations().empty());
    // A broken entry sequence is an unknown command and enters nothing.
    c.dev.Command(0x29);
    // The second command does not continue the sequence, so the entry is dropped. The two commands
    // together make one record.
    c.dev.Command(0x04);
    EXPECT_FALSE(c.dev.InOtpArea());
    EXPECT_EQ(c.dev.ViolationCount(NandViolationKind::UnknownCommand), 1u);
}


TEST(NandDevice, StuckResetEveryOrOnlyTheNth)
{
    // The n-th reset never ends (status stays busy); the next one frees the die.
    {
        Chip c;
        c.dev.AddFault(NandFault::StuckReset(2));
        std::vector<int> busyReads;
        for (int i = 0; i < 4; ++i) {
            c.dev.Command(0xFF);
            busyReads.push_back(c.WaitReady(1000));
        }
        // Counted from 1: the second reset never gets ready, and the third is accepted in spite of
        // the busy state and ends after its usual single busy read.
        EXPECT_EQ(busyReads, (std::vector<int>{1, -1, 1, 1}));
        // The stuck reset is counted like the others.
        EXPECT_EQ(c.dev.Counters().resets, 4u);
        EXPECT_TRUE(c.dev.Violations().empty());
    }
    // Every reset; status reads are no violation, a read command is.
    {
        Chip c;
        c.dev.AddFault(NandFault::StuckReset());
        for (int i = 0; i < 3; ++i) {
            c.dev.Command(0xFF);
            EXPECT_EQ(c.WaitReady(1000), -1) << i;
        }
        // Even the model's own passing of time must not end a stuck reset.
        c.dev.TimePasses();
        EXPECT_TRUE(c.dev.Busy());
        EXPECT_TRUE(c.dev.Violations().empty());
        c.dev.Command(0x00);
        EXPECT_EQ(c.dev.ViolationCount(NandViolationKind::CommandWhileBusy), 1u);
    }
    // Only the die the fault names.
    {
        Chip c;
        // The second argument is the die. This device has only die 0, so a fault planned for die 1
        // must leave the reset alone.
        c.dev.AddFault(NandFault::StuckReset(1, 1));
        c.dev.Command(0xFF);
        EXPECT_EQ(c.WaitReady(), 1);
    }
}

TEST(NandDevice, ProgramFailAndBitFlipStrikeTheOtpAreaOnlyWhenPlannedThere)
{
    NandConfig cfg;
    cfg.otpEnter = {0x29, 0x17};
    // Works on any Chip built from this cfg, whose two commands open the OTP area; leave goes back
    // by a reset and waits out its busy time.
    auto enter = [&](Chip& c) {
        for (u8 b : cfg.otpEnter)
            c.dev.Command(b);
    };
    auto leave = [](Chip& c) {
        c.dev.Command(0xFF);
        c.WaitReady();
    };
    // Planned for the OTP area: the OTP page fails and reads flipped, the
    // array page of the same address does neither.
    {
        Chip c(cfg);
        c.dev.AddFault(NandFault::ProgramFailAt(0, 1).InOtp());
        c.dev.AddFault(NandFault::BitFlipAt(0, 2, 3, 0x0210).InOtp());
        enter(c);
        EXPECT_EQ(c.Program(0, 1, {0x1234}) & 1, 1);
        // Four words, so that word 3, where the flip is planned, holds data. It reads back as
        // 0x5555 ^ 0x0210 = 0x5745, while the cell stays 0x5555.
        EXPECT_EQ(c.Program(0, 2, {0, 0, 0, 0x5555}) & 1, 0);
        EXPECT_EQ(c.Read(0, 2, 4), (std::vector<u16>{0, 0, 0, 0x5555 ^ 0x0210}));
        leave(c);
        EXPECT_EQ(c.dev.OtpCell(0, 1, 0), 0xFFFF);  // the failed program changed nothing
        EXPECT_EQ(c.dev.OtpCell(0, 2, 3), 0x5555);  // the cells hold what was programmed
        // The same addresses in the array, with both faults still planned: the program passes and
        // the read shows no flip.
        EXPECT_EQ(c.Program(0, 1, {0x1234}) & 1, 0);
        EXPECT_EQ(c.Program(0, 2, {0, 0, 0, 0x5555}) & 1, 0);
        EXPECT_EQ(c.Read(0, 2, 4)[3], 0x5555);
        EXPECT_EQ(c.dev.Cell(0, 1, 0), 0x1234);
        EXPECT_TRUE(c.dev.Violations().empty());
    }
    // Planned for the array: the OTP area is untouched by them.
    {
        Chip c(cfg);
        c.dev.AddFault(NandFault::ProgramFailAt(0, 1));
        c.dev.AddFault(NandFault::BitFlipAt(0, 1, 0, 0x0001));
        enter(c);
        EXPECT_EQ(c.Program(0, 1, {0x1234}) & 1, 0);
        EXPECT_EQ(c.Read(0, 1, 1)[0], 0x1234);
        leave(c);
        // The fault was not used up by the program in the OTP area and still strikes the array
        // page.
        EXPECT_EQ(c.Program(0, 1, {0x1234}) & 1, 1);
    }
}
}  // namespace

namespace {

// A read strobe past the page's last column: undefined data on a real
// device, here all ones; counted, but no protocol violation.
TEST(NandDevice, ReadsPastThePageAreToleratedAndCounted)
{
    Chip c;
    c.Program(3, 7, std::vector<u16>(WORDS, 0x1234));
    // Two strobes too many, so two are counted, while the last real column still gives its data.
    const std::vector<u16> v = c.Read(3, 7, WORDS + 2);
    EXPECT_EQ(v[WORDS - 1], 0x1234);
    EXPECT_EQ(v[WORDS], 0xFFFF);
    EXPECT_EQ(v[WORDS + 1], 0xFFFF);
    EXPECT_EQ(c.dev.Counters().readsPastPage, 2u);
    EXPECT_TRUE(c.dev.Violations().empty());
    // A fresh read starts at column 0 again and counts nothing more.
    EXPECT_EQ(c.Read(3, 7, WORDS)[0], 0x1234);
    EXPECT_EQ(c.dev.Counters().readsPastPage, 2u);
}

}  // namespace

namespace {

// Double programming: a page counts its programs since its last erase and
// the words whose programmed (0) bits a later program programmed again.
// Each row programs one page in steps (column, words) and expects the
// counts worked out by hand.
struct ProgramStep {
    // First column the words go to; later words follow in the next columns.
    u32 column;
    std::vector<u16> words;
};

struct DoubleCase {
    const char* what;
    std::vector<ProgramStep> steps;
    bool preloadFirst;  // the first step is a Preload, not bus cycles
    // Expected ProgramsSinceErase; a preload counts as a program.
    u32 programs;
    // Expected RewrittenWords: words where a bit that was already 0 was programmed to 0 again.
    // Merely writing to the same column is not enough.
    u32 words;
    // False only when every cell still reads one, even though the page was programmed.
    bool holdsData;
};

std::vector<u16> Words(u32 n, u16 v) { return std::vector<u16>(n, v); }

TEST(NandDevice, DoubleProgrammingIsCountedPerPage)
{
    // Some counts traced: "overlap of two words" covers columns 0 to 4 and 3 to 7, which share 3
    // and 4. In "three programs" word 0 clears bit 0, then bit 1, then bit 0 again, which counts
    // once; word 1 is programmed for the first time. The mark over 0x7FFF repeats only bit 15,
    // which is enough to count the word.
    const DoubleCase cases[] = {
        {"once", {{0, Words(WORDS, 0x1234)}}, false, 1, 0, true},
        {"once with all ones", {{0, Words(WORDS, 0xFFFF)}}, false, 1, 0, false},
        {"all ones, then data", {{0, Words(WORDS, 0xFFFF)}, {0, Words(4, 0x0F0F)}}, false, 2, 0, true},
        {"data, then all ones", {{0, Words(WORDS, 0x0F0F)}, {0, Words(WORDS, 0xFFFF)}}, false, 2, 0, true},
        {"the same data twice", {{0, Words(WORDS, 0x1234)}, {0, Words(WORDS, 0x1234)}}, false, 2, WORDS, true},
        {"disjoint columns", {{0, Words(10, 0x0000)}, {10, Words(10, 0x0000)}}, false, 2, 0, true},
        // Zeros over ones only: 0xFF00 over 0x00FF programs no zero twice.
        {"complementary words", {{0, Words(3, 0x00FF)}, {0, Words(3, 0xFF00)}}, false, 2, 0, true},
        {"overlap of two words", {{0, Words(5, 0xFFFE)}, {3, Words(5, 0xFFFE)}}, false, 2, 2, true},
        {"a mark word over data", {{0, Words(WORDS, 0x7FFF)}, {1024, {0x0000}}}, false, 2, 1, true},
        {"three programs", {{0, {0xFFFE}}, {0, {0xFFFD}}, {0, {0xFFFE, 0xFFFE}}}, false, 3, 1, true},
        {"preloaded, then programmed", {{0, Words(2, 0x0000)}, {0, Words(1, 0x0001)}}, true, 2, 1, true},
    };
    for (const DoubleCase& k : cases) {
        Chip c;
        for (size_t i = 0; i < k.steps.size(); ++i) {
            const ProgramStep& s = k.steps[i];
            if (i == 0 && k.preloadFirst) {
                // Preload is given a whole page here, so the step's words are laid over all ones
                // at their column.
                std::vector<u16> page(WORDS, 0xFFFF);
                std::copy(s.words.begin(), s.words.end(), page.begin() + s.column);
                c.dev.Preload(9, 4, page);
            } else {
                c.Program(9, 4, s.words, s.column);
            }
        }
        EXPECT_EQ(c.dev.ProgramsSinceErase(9, 4), k.programs) << k.what;
        EXPECT_EQ(c.dev.RewrittenWords(9, 4), k.words) << k.what;
        // True in every case, even for a page programmed with all ones, which holds no data. The
        // two questions are answered separately.
        EXPECT_TRUE(c.dev.IsProgrammed(9, 4)) << k.what;
        EXPECT_EQ(c.dev.HoldsData(9, 4), k.holdsData) << k.what;
        EXPECT_EQ(c.dev.ProgrammedPages(), 1u) << k.what;
        EXPECT_EQ(c.dev.PagesHoldingData(), k.holdsData ? 1u : 0u) << k.what;
        // The neighbours saw nothing.
        EXPECT_EQ(c.dev.ProgramsSinceErase(9, 3) + c.dev.ProgramsSinceErase(9, 5) + c.dev.ProgramsSinceErase(10, 4), 0u);
        // Lists a page from its second program on, even if no word was rewritten: "disjoint
        // columns" appears with zero words.
        const std::vector<sim::NandDoubleProgram> twice = c.dev.DoublePrograms();
        if (k.programs < 2) {
            EXPECT_TRUE(twice.empty()) << k.what;
        } else {
            ASSERT_EQ(twice.size(), 1u) << k.what;
            EXPECT_EQ(twice[0].die, 0u);
            EXPECT_EQ(twice[0].block, 9u);
            EXPECT_EQ(twice[0].page, 4u);
            EXPECT_EQ(twice[0].programs, k.programs);
            EXPECT_EQ(twice[0].words, k.words);
        }
        // An erase starts the count again.
        c.Erase(9);
        EXPECT_EQ(c.dev.ProgramsSinceErase(9, 4), 0u) << k.what;
        EXPECT_EQ(c.dev.RewrittenWords(9, 4), 0u) << k.what;
        EXPECT_FALSE(c.dev.IsProgrammed(9, 4)) << k.what;
        EXPECT_EQ(c.dev.ProgrammedPages(), 0u) << k.what;
        EXPECT_TRUE(c.dev.DoublePrograms().empty()) << k.what;
        // Cells that were zero before the erase must not count as rewritten now, so the old
        // contents have to be gone from the count as well.
        c.Program(9, 4, {0x0000});
        EXPECT_EQ(c.dev.ProgramsSinceErase(9, 4), 1u) << k.what;
        EXPECT_EQ(c.dev.RewrittenWords(9, 4), 0u) << k.what;
    }
}

TEST(NandDevice, FailedProgramIsNotCountedAndOtherDiesKeepTheirOwnCounts)
{
    NandConfig cfg;
    cfg.geometry.blocks = 2048;
    cfg.dies.resize(2);
    cfg.dies[1].cePin = 225;
    Chip c(cfg);  // die 0 selected
    c.dev.AddFault(NandFault::ProgramFailAt(2, 0));
    c.Program(2, 0, {0x0000});
    // The failed program changed no cell, so it must not make a later good program look like the
    // second.
    EXPECT_EQ(c.dev.ProgramsSinceErase(2, 0), 0u);
    c.Program(3, 1, {0x0000});
    c.Program(3, 1, {0x0000});
    // Die 0 is deselected before die 1 is selected, so only one die listens. From here the same
    // helpers act on die 1.
    c.dev.SetPin(8, true);
    c.dev.SetPin(225, false);
    c.Program(3, 1, {0x00FF});
    // Over 0x00FF this clears the low byte for the first time and rewrites nothing. The third
    // program, with the same value, clears it again, which gives three programs and one rewritten
    // word.
    c.Program(3, 1, {0xFF00});
    c.Program(3, 1, {0xFF00});
    EXPECT_EQ(c.dev.ProgramsSinceErase(3, 1, 0), 2u);
    EXPECT_EQ(c.dev.ProgramsSinceErase(3, 1, 1), 3u);
    const std::vector<sim::NandDoubleProgram> twice = c.dev.DoublePrograms();
    // The page has the same block and page number on both dies, yet each die has its own entry,
    // die 0 first.
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].die, 0u);
    EXPECT_EQ(twice[0].words, 1u);
    EXPECT_EQ(twice[1].die, 1u);
    EXPECT_EQ(twice[1].programs, 3u);
    EXPECT_EQ(twice[1].words, 1u);
}

// The forms of a factory bad block, on devices whose mark pages are the
// first two (the H8KES0UU0MER) or the first and the last: what every word
// of a few pages reads, worked out from the form.
TEST(NandDevice, FactoryBadFormsReadAsRealPartsShowThem)
{
    using sim::FactoryBadForm;
    const struct {
        FactoryBadForm form;
        std::vector<u32> markPages;
    } cases[] = {
        {FactoryBadForm::MarkWord, {0, 1}},  {FactoryBadForm::MarkPages, {0, 1}},
        {FactoryBadForm::WholeBlock, {0, 1}}, {FactoryBadForm::MarkWord, {0, 63}},
        {FactoryBadForm::MarkPages, {0, 63}}, {FactoryBadForm::WholeBlock, {0, 63}},
    };
    for (const auto& k : cases) {
        NandConfig cfg;
        cfg.factoryMarkPages = k.markPages;
        Chip c(cfg);
        const std::vector<u16> data = Pattern(3);
        // Programmed before the block is marked bad, so page 1 shows which words a form covers and
        // which still read as data.
        c.Program(21, 1, data);
        c.dev.AddFactoryBadBlock(21, k.form);
        // Before the erase page 1 holds the data, after it every page is erased.
        auto expected = [&](int round, u32 page, u32 word) -> u16 {
            // Taken from the case and not fixed to the first two pages, since half the cases mark
            // the first and the last.
            const bool markPage = std::find(k.markPages.begin(), k.markPages.end(), page) != k.markPages.end();
            const u16 cell = round == 0 && page == 1 ? data[word] : 0xFFFF;
            // The form wins over the cell. MarkWord hides one word on each mark page, MarkPages
            // all words of those pages, and WholeBlock every word of the block. With marks on
            // pages 0 and 63, page 1 reads as its data under the first two forms.
            switch (k.form) {
            case FactoryBadForm::MarkWord: return markPage && word == 1024 ? 0x0000 : cell;
            case FactoryBadForm::MarkPages: return markPage ? 0x0000 : cell;
            case FactoryBadForm::WholeBlock: return 0x0000;
            }
            // None of the three forms gets here; it gives the lambda a value on every path.
            return cell;
        };
        for (int round = 0; round < 2; ++round) {
            for (u32 p : {0u, 1u, 2u, 62u, 63u}) {
                const std::vector<u16> got = c.Read(21, p);
                const std::vector<u16> asRead = c.dev.PageAsRead(21, p);
                for (u32 w = 0; w < WORDS; ++w) {
                    ASSERT_EQ(got[w], expected(round, p, w)) << static_cast<int>(k.form) << " page " << p << " word " << w;
                    // The model's direct view of a page must agree with the bus, marks included,
                    // unlike Cell, which leaves them out.
                    ASSERT_EQ(asRead[w], got[w]);
                }
            }
            // Marks survive an erase; the cells do not.
            c.Erase(21);
        }
        // The cells are the cells; neighbours read erased.
        EXPECT_EQ(c.dev.Cell(21, 0, 1024), 0xFFFF);
        EXPECT_EQ(c.Read(20, 0)[1024], 0xFFFF);
        EXPECT_EQ(c.Read(22, 63)[0], 0xFFFF);
    }
}

}  // namespace
