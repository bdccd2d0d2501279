// A whole job end to end: an image programmed, verified and read back on four
// sockets with different factory bad blocks through "Skip Bad Blocks", by
// software on the standard FPGA and through the page state machine on the
// accelerated FPGA, with "Verify After Programming" on and off, then erased
// and blank-checked; the blocks a scheme wants programmed before the image,
// with their verify; and the host's block lists asked with the host's block
// offset on every path. Expectations come from the image and a k-th good
// block reference, never from the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ImageFixture.h"

namespace stdnand_roundtrip {

using testsupport::Path;
using testsupport::PathName;
using testsupport::ImageTest;
using testsupport::ImageWord;
using testsupport::kBlockBytes;
using testsupport::kPageBytes;
using testsupport::kPages;
using testsupport::kPageWords;
using testsupport::StandInScheme;
using A = StdNandTestAccess;
using Op = AlgorithmTypes::DEV_OP_E;

const u32 kVerifyStepOfProgramJob = 10;  // the host's operation while a program job verifies

struct Report {
    Op op;
    u8 mask;
    u32 address;
    bool operator==(const Report& o) const { return op == o.op && mask == o.mask && address == o.address; }
};

std::ostream& operator<<(std::ostream& os, const Report& r)
{
    return os << "{op " << static_cast<int>(r.op) << ", mask 0x" << std::hex << static_cast<int>(r.mask) << ", addr 0x"
              << r.address << std::dec << "}";
}

u32 Addr(u32 block, u32 page) { return (block << 12) | page; }

// The l-th good block of a DUT with these bad blocks (counted from 0).
u32 KthGood(const std::vector<u32>& bad, u32 l)
{
    for (u32 b = 0, good = 0;; ++b) {
        bool isBad = false;
        for (u32 x : bad)
            isBad = isBad || x == b;
        if (isBad)
            continue;
        if (good++ == l)
            return b;
    }
}

class Job : public ImageTest {
protected:
    std::vector<Report> Reports()
    {
        std::vector<Report> out;
        for (const sim::FailReport& r : host().FailReports())
            out.push_back({r.op, r.dutMask, r.address});
        return out;
    }

    void AllSocketsOn()
    {
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(SOCKET_STATE_ON, s);
    }

    // Physical block `phys` of DUT d holds page p of image block l.
    bool HoldsLogicalPage(int d, u32 phys, u32 l, u32 p)
    {
        const std::vector<u16> cells = prog.nand(d).PageCells(phys, p);
        for (u32 w = 0; w < kPageWords; ++w)
            if (cells[w] != ImageWord(l, p, w))
                return false;
        return true;
    }

    u64 PageReads(int d) { return prog.nand(d).Counters().pageReads; }

    // Reads the image range back from DUT d alone, through the socket the
    // host points the FPGA's read-back at.
    std::vector<u8> ReadBack(int d, u32 blocks, u32* result)
    {
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(s == static_cast<u32>(4 - d) ? SOCKET_STATE_ON : SOCKET_STATE_OFF, s);
        prog.fpga().SetReg(6, (prog.fpga().Reg(6) & ~0x300u) | (static_cast<u32>(d) << 8));
        std::vector<u8> back(static_cast<size_t>(blocks) * kBlockBytes, 0x00);
        ImagePageInfo info{};
        info.beg_data_p = back.data();
        info.end_data_p = back.data() + back.size() - 1;
        info.first_blk = 0;
        info.num_blks = blocks;
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
        *result = n().Read(info);
        AllSocketsOn();
        return back;
    }

    u32 VerifyAll(u32 blocks)
    {
        ImagePageInfo info = Window(0, blocks);
        return n().Verify(info);
    }
};

// --- program, verify, read, erase, blank check -----------------------------------------------

// Block 0 is good everywhere (it keeps every socket); the lists differ.
const std::array<std::vector<u32>, 4> kBad = {{{}, {2, 3}, {1, 6}, {5, 9, 10}}};
const u32 kBlocks = 8;

// The planned fault: reads of logical block 4, page 17 on DUT 2 return word
// 300 with bit 6 inverted (the cells hold what was programmed).
const int kFlipDut = 2;
const u32 kFlipBlock = 4;
const u32 kFlipPage = 17;
const u32 kFlipWord = 300;
const u16 kFlipBits = 0x0040;

struct JobCase {
    Path kind;
    bool verifyAfterProg;
    bool flip;
};

std::string JobCaseName(const ::testing::TestParamInfo<JobCase>& i)
{
    return std::string(PathName(i.param.kind)) + (i.param.verifyAfterProg ? "VerifyAfterProg" : "SeparateVerify") +
           (i.param.flip ? "BitFlip" : "Clean");
}

class SkipJob : public Job, public ::testing::WithParamInterface<JobCase> {
protected:
    void SetUp() override
    {
        Job::SetUp();
        host().SetSetting("Bad block handling type", 0x1);
        host().SetSetting("Verify After Programming", GetParam().verifyAfterProg ? 1 : 0);
        BootOn(GetParam().kind);
        ASSERT_EQ(A::m_bVerifyAfterProg(n()), GetParam().verifyAfterProg ? 1 : 0);
        FactoryBadBlocks(kBad);
        MakeImage(kBlocks);
        PowerUpState();
        ASSERT_TRUE(n().IDCheck());
        AllSocketsOn();
        host().ClearRecords();
    }

    u32 Phys(int d, u32 l) { return KthGood(kBad[d], l); }

    // Page p of logical block l is programmed on DUT d at the end of the
    // job: all of them, except on a DUT dropped at a failing page.
    bool Written(int d, u32 l, u32 p, bool droppedAtFlip)
    {
        if (d != kFlipDut || !droppedAtFlip)
            return true;
        return l < kFlipBlock || (l == kFlipBlock && p <= kFlipPage);
    }
};

TEST_P(SkipJob, ProgramVerifyReadThenEraseAndBlankCheck)
{
    const JobCase c = GetParam();
    const bool sm = c.kind == Path::StateMachine;
    // On the state machine with the compare after programming, the flip is
    // found while programming and the socket dropped there.
    const bool foundByProgram = c.flip && sm && c.verifyAfterProg;
    const bool verifySkipped = sm && c.verifyAfterProg;
    if (c.flip)
        prog.nand(kFlipDut).AddFault(sim::NandFault::BitFlipAt(Phys(kFlipDut, kFlipBlock), kFlipPage, kFlipWord, kFlipBits));

    // Program.
    host().currentOp_ = 0;
    ASSERT_EQ(Program(0, kBlocks), static_cast<u32>(ALG_PASS));
    std::vector<Report> expected;
    if (foundByProgram)
        expected.push_back({AlgorithmTypes::PROGRAM, 1u << kFlipDut, Addr(kFlipBlock, kFlipPage)});
    EXPECT_EQ(Reports(), expected);
    for (int d = 0; d < 4; ++d) {
        size_t pages = 0;
        for (u32 l = 0; l < kBlocks; ++l)
            for (u32 p = 0; p < kPages; ++p) {
                if (!Written(d, l, p, foundByProgram))
                    continue;
                ++pages;
                EXPECT_TRUE(HoldsLogicalPage(d, Phys(d, l), l, p))
                    << "DUT " << d << " logical " << l << " page " << p;
            }
        // Nothing else, factory bad blocks least of all.
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), pages) << "DUT " << d;
        for (u32 b : kBad[d])
            EXPECT_FALSE(prog.nand(d).IsProgrammed(b, 0)) << "DUT " << d << " bad block " << b;
    }
    ExpectNoViolations();

    // Verify, as the verify step of the job.
    host().currentOp_ = kVerifyStepOfProgramJob;
    host().ClearRecords();
    AllSocketsOn();
    if (foundByProgram)
        host().SocketStateSet(SOCKET_STATE_OFF, 4 - kFlipDut);  // the host keeps a failed socket out
    sim::Ose::ClearDebug();
    u64 readsBefore[4];
    for (int d = 0; d < 4; ++d)
        readsBefore[d] = PageReads(d);
    EXPECT_EQ(VerifyAll(kBlocks), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(testsupport::DebugHas("Verify After Programming - Skip separate Verify\n"), verifySkipped);
    expected.clear();
    if (c.flip && !foundByProgram)
        expected.push_back({AlgorithmTypes::VERIFY, 1u << kFlipDut, Addr(kFlipBlock, kFlipPage)});
    EXPECT_EQ(Reports(), expected);
    for (int d = 0; d < 4; ++d) {
        u64 reads = verifySkipped || (foundByProgram && d == kFlipDut) ? 0 : kBlocks * kPages;
        if (c.flip && !foundByProgram && d == kFlipDut)
            reads = kFlipBlock * kPages + kFlipPage + 1;  // dropped at the failing page
        EXPECT_EQ(PageReads(d) - readsBefore[d], reads) << "DUT " << d;
    }
    ExpectNoViolations();

    // Read back every socket: the image, and the flip where the device
    // shows it; pages never written read as erased.
    AllSocketsOn();
    for (int d = 0; d < 4; ++d) {
        u32 r = 0;
        const std::vector<u8> back = ReadBack(d, kBlocks, &r);
        EXPECT_EQ(r, static_cast<u32>(ALG_PASS)) << "DUT " << d;
        size_t wrong = 0;
        size_t firstWrong = back.size();
        for (u32 l = 0; l < kBlocks; ++l)
            for (u32 p = 0; p < kPages; ++p)
                for (u32 w = 0; w < kPageWords; ++w) {
                    u16 e = Written(d, l, p, foundByProgram) ? ImageWord(l, p, w) : 0xFFFF;
                    if (c.flip && d == kFlipDut && l == kFlipBlock && p == kFlipPage && w == kFlipWord)
                        e = static_cast<u16>(e ^ kFlipBits);
                    const size_t o = (static_cast<size_t>(l) * kPages + p) * kPageBytes + 2 * w;
                    if (BusWordGet(&back[o]) != e) {
                        ++wrong;
                        if (firstWrong == back.size())
                            firstWrong = o;
                    }
                }
        EXPECT_EQ(wrong, 0u) << "DUT " << d << " first wrong byte " << firstWrong;
    }
    ExpectNoViolations();
    EXPECT_TRUE(host().Errors().empty());

    // Erase the device, then blank-check the image range.
    host().ClearRecords();
    AllSocketsOn();
    u64 erasesBefore[4];
    for (int d = 0; d < 4; ++d)
        erasesBefore[d] = prog.nand(d).Counters().erases;
    EXPECT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports().empty());
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), 0u) << "DUT " << d;
        // Every block but the DUT's initial bad blocks, once.
        EXPECT_EQ(prog.nand(d).Counters().erases - erasesBefore[d], 4096u - kBad[d].size()) << "DUT " << d;
    }
    EXPECT_EQ(prog.fpga().ActiveDutMask(), 0xF);

    // The job blank-checks the image range.
    for (u32 b = kBlocks; b < 4096; ++b)
        host().SetBlockSelected(1, b, false);
    host().ClearRecords();
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    expected.clear();
    // The flipped word reads non-blank; the software path names the word.
    if (c.flip)
        expected.push_back(
            {AlgorithmTypes::BLANKCHECK, 1u << kFlipDut, Addr(kFlipBlock, kFlipPage) + (sm ? 0 : kFlipWord)});
    EXPECT_EQ(Reports(), expected);
    ExpectNoViolations();
    EXPECT_TRUE(host().Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SkipJob,
                         ::testing::Values(JobCase{Path::Software, false, false},
                                           JobCase{Path::Software, true, false},
                                           JobCase{Path::StateMachine, false, false},
                                           JobCase{Path::StateMachine, true, false},
                                           JobCase{Path::Software, false, true},
                                           JobCase{Path::Software, true, true},
                                           JobCase{Path::StateMachine, false, true},
                                           JobCase{Path::StateMachine, true, true}),
                         JobCaseName);

// --- blocks programmed before the image, with their verify -----------------------------------

// The stand-in scheme, whose table blocks (entries at or above the image)
// lie in the device's last block.
class PreProgScheme : public StandInScheme {
public:
    explicit PreProgScheme(FlashProgAPI* api) : StandInScheme(api, 8) {}
    int GetPreProgBlock(u32 index, u32* block) override
    {
        const int b = StandInScheme::GetPreProgBlock(index, block);
        for (int d = 0; d < 4; ++d)
            if (block[d] >= 4096)
                block[d] = 4095;
        return b;
    }
};

class PreProg : public Job {
protected:
    void Start(Path kind, const std::vector<u32>& blocks)
    {
        BootOn(kind);
        PowerUpState();
        MakeImage(8);
        scheme_.emplace(&host());
        scheme_->Initialize();
        scheme_->preProg = blocks;
        savedScheme_ = A::m_bb_mgr_p(n());
        A::m_bb_mgr_p(n()) = &*scheme_;
        // As Initialize leaves the flags for the scheme's count.
        A::m_PreProgSlots(n()) = static_cast<int>(blocks.size());
        A::m_pPreProgBlocks(n()) = static_cast<u8*>(host().MemAlloc(static_cast<u32>(blocks.size())));
        for (size_t i = 0; i < blocks.size(); ++i)
            A::m_pPreProgBlocks(n())[i] = 0;
        AllSocketsOn();
        host().ClearRecords();
    }
    std::optional<PreProgScheme> scheme_;
};

enum class PreFault { None, FlipStop, FlipGoOn };

struct PreCase {
    Path kind;
    PreFault fault;
};

std::string PreCaseName(const ::testing::TestParamInfo<PreCase>& i)
{
    const char* f = i.param.fault == PreFault::None ? "Clean" : i.param.fault == PreFault::FlipStop ? "FlipStop" : "FlipGoOn";
    return std::string(PathName(i.param.kind)) + f;
}

class PreProgFlow : public PreProg, public ::testing::WithParamInterface<PreCase> {};

// Image block 5 is programmed and verified before the image (always by
// software), taken out of the host's selection, skipped by the image loop
// and by the job's verify, and put back at the next power-up. A flip in it
// on DUT 1 is found by that verify: a stop ends the program before any image
// block; going on drops the socket and programs the image on the others.
TEST_P(PreProgFlow, ProgrammedAndVerifiedBeforeTheImage)
{
    const PreCase c = GetParam();
    Start(c.kind, {5});
    const bool flip = c.fault != PreFault::None;
    if (flip)
        prog.nand(1).AddFault(sim::NandFault::BitFlipAt(5, 7, 33, 0x0200));
    if (c.fault == PreFault::FlipStop)
        host().SetFailAnswer(false);
    u64 reads[4];
    for (int d = 0; d < 4; ++d)
        reads[d] = PageReads(d);

    const u32 r = Program(0, 8);
    EXPECT_EQ(r, static_cast<u32>(c.fault == PreFault::FlipStop ? ALG_VERIFY_FAIL : ALG_PASS));
    std::vector<Report> expected;
    if (flip)
        expected.push_back({AlgorithmTypes::VERIFY, 0x2, Addr(5, 7)});
    EXPECT_EQ(Reports(), expected);
    ASSERT_FALSE(host().SelectChanges(1).empty());
    EXPECT_EQ(host().SelectChanges(1)[0], std::make_pair(5u, false));
    EXPECT_EQ(A::m_pPreProgBlocks(n())[0], 1);
    EXPECT_EQ(A::m_PowerUpFlags(n()) & 1, c.fault == PreFault::FlipStop ? 1 : 0);
    EXPECT_EQ(prog.fpga().ActiveDutMask(), c.fault == PreFault::FlipGoOn ? 0xD : 0xF);
    for (int d = 0; d < 4; ++d) {
        // Block 5 first, verified page by page (DUT 1 up to its failing
        // page when it was dropped; every DUT when the stop came there).
        const u64 verifyReads = flip && (d == 1 || c.fault == PreFault::FlipStop) ? 8 : 64;
        EXPECT_EQ(PageReads(d) - reads[d], verifyReads) << "DUT " << d;
        for (u32 p = 0; p < kPages; ++p)
            EXPECT_TRUE(HoldsImagePage(d, 5, p)) << "DUT " << d << " page " << p;
        const bool image = c.fault == PreFault::None || (c.fault == PreFault::FlipGoOn && d != 1);
        EXPECT_EQ(prog.nand(d).Counters().programs, image ? 8u * kPages : kPages) << "DUT " << d;
        if (image)
            ExpectImage(d, 0, 8);
    }
    ExpectNoViolations();
    if (c.fault == PreFault::FlipStop)
        return;

    // The job's verify leaves block 5 out: it was verified already.
    host().ClearRecords();
    host().currentOp_ = kVerifyStepOfProgramJob;
    for (int d = 0; d < 4; ++d)
        reads[d] = PageReads(d);
    EXPECT_EQ(VerifyAll(8), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports().empty());
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(PageReads(d) - reads[d], c.fault == PreFault::FlipGoOn && d == 1 ? 0u : 7u * kPages) << "DUT " << d;

    // The next power-up gives the block back to the host's selection.
    n().PowerDown();
    AllSocketsOn();
    host().ClearRecords();
    n().PowerUp();
    ASSERT_EQ(host().SelectChanges(1).size(), 1u);
    EXPECT_EQ(host().SelectChanges(1)[0], std::make_pair(5u, true));
    EXPECT_EQ(A::m_pPreProgBlocks(n())[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PreProgFlow,
                         ::testing::Values(PreCase{Path::Software, PreFault::None},
                                           PreCase{Path::Software, PreFault::FlipStop},
                                           PreCase{Path::Software, PreFault::FlipGoOn},
                                           PreCase{Path::StateMachine, PreFault::None},
                                           PreCase{Path::StateMachine, PreFault::FlipStop},
                                           PreCase{Path::StateMachine, PreFault::FlipGoOn}),
                         PreCaseName);

class PreProgTable : public PreProg, public ::testing::WithParamInterface<Path> {};

// A table block outside the image: the scheme's per-DUT pages go to the
// device's last block over an all-ones block, and its verify compares each
// DUT with its own page, word by word: a flip at word 10 on DUT 3 is
// reported once, with the word.
TEST_P(PreProgTable, PerDutTableBlockIsVerifiedWordByWord)
{
    Start(GetParam(), {5000});
    scheme_->PerDutPage(4095, 0, 0xF);
    scheme_->PerDutPage(4095, 1, 0x5);
    prog.nand(3).AddFault(sim::NandFault::BitFlipAt(4095, 0, 10, 0x0001));
    EXPECT_EQ(Program(0, 8), static_cast<u32>(ALG_PASS));
    const std::vector<Report> expected = {{AlgorithmTypes::VERIFY, 0x8, Addr(4095, 0) + 10}};
    EXPECT_EQ(Reports(), expected);
    EXPECT_TRUE(host().SelectChanges(1).empty());
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(HoldsPerDutPage(d, 4095, 0)) << "DUT " << d;
        if (d == 0 || d == 2)
            EXPECT_TRUE(HoldsPerDutPage(d, 4095, 1)) << "DUT " << d;
        else
            EXPECT_FALSE(prog.nand(d).IsProgrammed(4095, 1)) << "DUT " << d;
        // The stand-in serves no other page of the block.
        EXPECT_FALSE(prog.nand(d).IsProgrammed(4095, 2)) << "DUT " << d;
        // The table pages (page 1 only where it has data), then the image
        // on the DUTs still in.
        const u64 block = (d == 0 || d == 2) ? 2 : 1;
        EXPECT_EQ(prog.nand(d).Counters().programs, block + (d == 3 ? 0 : 8u * kPages)) << "DUT " << d;
        if (d != 3)
            ExpectImage(d, 0, 8);
    }
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(Kinds, PreProgTable, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return std::string(PathName(i.param)); });

// --- "Verify After Programming" skips only what was compared ------------------------------------

struct SkipCase {
    Path kind;
    u32 flipPage;  // block 3: pages 0-39 hold data, 40-63 are free
};

std::string SkipCaseName(const ::testing::TestParamInfo<SkipCase>& i)
{
    return std::string(PathName(i.param.kind)) + (i.param.flipPage >= 40 ? "FlipInFreePage" : "FlipInDataPage");
}

class AfterProgSkip : public Job, public ::testing::WithParamInterface<SkipCase> {};

// Free pages are never programmed, so never compared while programming: a
// flip that an erased page shows must still be found by the job's verify.
// A flip in a programmed page is found by the compare after programming on
// the state machine (and the separate verify is then skipped), by the verify
// on the software path.
TEST_P(AfterProgSkip, AFlipInAPageNeverComparedIsFoundByTheVerify)
{
    const SkipCase c = GetParam();
    host().SetSetting("Verify After Programming", 1);
    host().SetSetting("Skip Free Pages", 1);
    BootOn(c.kind);
    PowerUpState();
    std::set<std::pair<u32, u32>> free;
    for (u32 p = 40; p < kPages; ++p)
        free.insert({3, p});
    MakeImage(6, free);
    AllSocketsOn();
    host().ClearRecords();
    prog.nand(1).AddFault(sim::NandFault::BitFlipAt(3, c.flipPage, 5, 0x0001));

    host().currentOp_ = 0;
    EXPECT_EQ(Program(0, 6), static_cast<u32>(ALG_PASS));
    const bool inFree = c.flipPage >= 40;
    const bool byProgram = !inFree && c.kind == Path::StateMachine;
    std::vector<Report> expected;
    if (byProgram)
        expected.push_back({AlgorithmTypes::PROGRAM, 0x2, Addr(3, c.flipPage)});
    EXPECT_EQ(Reports(), expected);
    for (int d = 0; d < 4; ++d)
        for (u32 p = 40; p < kPages; ++p)
            EXPECT_FALSE(prog.nand(d).IsProgrammed(3, p)) << "DUT " << d << " page " << p;

    host().ClearRecords();
    host().currentOp_ = kVerifyStepOfProgramJob;
    AllSocketsOn();
    if (byProgram)
        host().SocketStateSet(SOCKET_STATE_OFF, 3);
    EXPECT_EQ(VerifyAll(6), static_cast<u32>(ALG_PASS));
    expected.clear();
    if (!byProgram)
        expected.push_back({AlgorithmTypes::VERIFY, 0x2, Addr(3, c.flipPage)});
    EXPECT_EQ(Reports(), expected);
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(Table, AfterProgSkip,
                         ::testing::Values(SkipCase{Path::Software, 20}, SkipCase{Path::Software, 50},
                                           SkipCase{Path::StateMachine, 20}, SkipCase{Path::StateMachine, 50}),
                         SkipCaseName);

// --- the host's block lists with the host's block offset -----------------------------------------

class HostOffset : public Job, public ::testing::WithParamInterface<Path> {};

// With a block offset of 100 the host's list names block l as 100 + l on
// every path: host block 103 deselected leaves logical block 3 out of the
// blank check, the program and the verify alike.
TEST_P(HostOffset, EveryPathAsksTheHostsBlockNumber)
{
    BootOn(GetParam());
    PowerUpState();
    MakeImage(6);
    AllSocketsOn();
    A::m_HostBlockOffset(n()) = 100;
    // The job's blocks are host blocks 100-105 but 103.
    for (u32 b = 0; b < 4096; ++b)
        host().SetBlockSelected(1, b, b >= 100 && b < 106 && b != 103);
    // Block 3 holds other data on every DUT, and so does block 101 (which
    // a list asked without the offset would name); a blank check or a
    // verify of either would report it.
    for (int d = 0; d < 4; ++d)
        for (u32 p = 0; p < kPages; ++p) {
            prog.nand(d).Preload(3, p, std::vector<u16>(kPageWords, 0x1234));
            prog.nand(d).Preload(101, p, std::vector<u16>(kPageWords, 0x1234));
        }
    host().ClearRecords();

    u64 reads[4];
    for (int d = 0; d < 4; ++d)
        reads[d] = PageReads(d);
    EXPECT_EQ(n().BlankCheck(), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports().empty());
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(PageReads(d) - reads[d], 5u * kPages) << "DUT " << d;

    EXPECT_EQ(Program(0, 6), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports().empty());
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(prog.nand(d).Counters().programs, 5u * kPages) << "DUT " << d;
        EXPECT_EQ(prog.nand(d).PageCells(3, 9), std::vector<u16>(kPageWords, 0x1234));
    }

    for (int d = 0; d < 4; ++d)
        reads[d] = PageReads(d);
    EXPECT_EQ(VerifyAll(6), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(Reports().empty());
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(PageReads(d) - reads[d], 5u * kPages) << "DUT " << d;
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostOffset, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return std::string(PathName(i.param)); });

}  // namespace stdnand_roundtrip
