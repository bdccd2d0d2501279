// The QMP partition scheme end to end: the module loaded in the simulated
// programmer, four devices with factory bad blocks, an image programmed and
// verified through the engine, and each device's contents checked against
// an independent partition-skip reference.
//
// These tests need the engine's power-up and program paths; while those
// report that they are not built, the tests are skipped.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace qmp_e2e {

using testsupport::DebugHas;

const u32 kPageBytes = 2112;
const u32 kPages = 64;
const u32 kBlocks = 4096;
const u32 kNone = 0xFFFFFFFFu;

struct Part {
    u32 start, end, length;
};

// Logical block l of a partition on a DUT: the (l - start)-th block at or
// above the start that is not bad.
u32 Reference(const std::vector<u32>& bad, u32 start, u32 logical)
{
    const std::set<u32> badSet(bad.begin(), bad.end());
    u32 k = logical - start;
    for (u32 b = start;; ++b) {
        if (badSet.count(b) != 0)
            continue;
        if (k == 0)
            return b;
        --k;
    }
}

// Image byte i of a page of logical block b: a pattern that differs per
// block, page and byte; spare areas erased so that no bad-block mark is
// carried.
u8 ImageByte(u32 block, u32 page, u32 i)
{
    if (i >= 2048)
        return 0xFF;
    return static_cast<u8>(block * 7 + page * 13 + i * 3 + (i >> 8));
}

class QmpEndToEndTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host().SetSetting("Bad block handling type", 0x1a);
    }

    void SetLayout(const std::vector<Part>& layout)
    {
        for (u32 n = 1; n <= 16; ++n) {
            Part p = {kNone, kNone, 0};
            if (n <= layout.size())
                p = layout[n - 1];
            const std::string prefix = "QMP Partition " + std::to_string(n) + " ";
            host().SetSetting(prefix + "Start", p.start);
            host().SetSetting(prefix + "End", p.end);
            host().SetSetting(prefix + "Length", p.length);
        }
    }

    // Image window over logical blocks first .. first + count - 1.
    ImagePageInfo Window(u32 first, u32 count)
    {
        image_.resize(static_cast<size_t>(count) * kPages * kPageBytes);
        for (u32 b = 0; b < count; ++b)
            for (u32 p = 0; p < kPages; ++p)
                for (u32 i = 0; i < kPageBytes; ++i)
                    image_[(static_cast<size_t>(b) * kPages + p) * kPageBytes + i] = ImageByte(first + b, p, i);
        ImagePageInfo info{};
        info.beg_data_p = image_.data();
        info.end_data_p = image_.data() + image_.size() - 1;
        info.data_offset = first * kPages * kPageBytes;
        info.first_blk = first;
        info.num_blks = count;
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
        return info;
    }

    // Boot, Initialize, power-up with all four sockets on. Null when the
    // engine cannot power up yet (the test is then skipped).
    StdNand* Start(const std::array<std::vector<u32>, 4>& bad)
    {
        for (u32 d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                prog.nand(static_cast<int>(d)).AddFactoryBadBlock(b);
        StdNand* n = BootAndInit();
        if (n == nullptr)
            return nullptr;
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(SOCKET_STATE_ON, s);
        n->PowerUp();
        return n;
    }
    static bool PowerUpBuilt() { return !DebugHas("StdNand::PowerUp: not built yet\n"); }
    static bool ProgramBuilt() { return !DebugHas("StdNand::Program: not built yet\n"); }

    // Device d's page (block, page) equals the image page of logical block l.
    ::testing::AssertionResult PageIs(u32 d, u32 block, u32 page, u32 logical)
    {
        const std::vector<u16> cells = prog.nand(static_cast<int>(d)).PageCells(block, page);
        for (u32 w = 0; w < kPageBytes / 2; ++w) {
            const u16 want = static_cast<u16>(ImageByte(logical, page, 2 * w) << 8 | ImageByte(logical, page, 2 * w + 1));
            if (cells[w] != want)
                return ::testing::AssertionFailure() << "DUT " << d << " block " << block << " page " << page
                                                     << " word " << w << ": " << cells[w] << " != " << want;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<u8> image_;
};

// The worked example's layout on four devices; the image covers logical
// blocks 80 .. 109 (partition 1's last data blocks, its spare room, and
// partition 2's first blocks). DUT 3 has one bad block too many in
// partition 1 and fails at power-up; the others are programmed.
TEST_F(QmpEndToEndTest, ProgramAndVerifyAgainstPartitionSkip)
{
    const std::vector<Part> layout = {{0, 99, 90}, {100, 4095, 3900}};
    SetLayout(layout);
    std::array<std::vector<u32>, 4> bad;
    bad[0] = {5, 6, 150};
    bad[1] = {82, 100, 4095};  // inside partition 1's data, partition 2's first and last block
    bad[2] = {99, 200};        // partition 1's last block, just below partition 2
    bad[3] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    StdNand* n = Start(bad);
    ASSERT_NE(n, nullptr);
    if (!PowerUpBuilt())
        GTEST_SKIP() << "the engine's power-up is not built yet";

    // Only socket 1 (DUT 3) failed at power-up.
    size_t dut3 = 0;
    for (const sim::FailReport& r : host().FailReports()) {
        EXPECT_EQ(r.dutMask, 0x08) << "only DUT 3 fails";
        dut3 += r.dutMask == 0x08 && r.op == AlgorithmTypes::READ;
    }
    EXPECT_EQ(dut3, 1u);
    bool posted = false;
    for (const std::string& l : host().EventLog())
        posted = posted || l == "Not enough blocks in partition 0 on SKT 1 \n";
    EXPECT_TRUE(posted);

    ImagePageInfo info = Window(80, 30);
    const u32 r = n->Program(info);
    if (!ProgramBuilt())
        GTEST_SKIP() << "the engine's program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));

    for (u32 d = 0; d < 3; ++d) {
        std::set<u32> expected;
        for (const Part& p : layout)
            for (u32 l = 80; l < 110; ++l)
                if (l >= p.start && l < p.start + p.length) {
                    const u32 phys = Reference(bad[d], p.start, l);
                    expected.insert(phys);
                    for (u32 pg = 0; pg < kPages; ++pg)
                        ASSERT_TRUE(PageIs(d, phys, pg, l));
                }
        EXPECT_EQ(expected.size(), 20u);
        const std::set<u32> badSet(bad[d].begin(), bad[d].end());
        u32 stray = 0;
        for (u32 b = 0; b < kBlocks; ++b)
            if (expected.count(b) == 0 && badSet.count(b) == 0)
                for (u32 pg = 0; pg < kPages; ++pg)
                    stray += prog.nand(static_cast<int>(d)).IsProgrammed(b, pg);
        EXPECT_EQ(stray, 0u) << "DUT " << d << ": pages programmed outside the mapped blocks";
    }

    ImagePageInfo again = Window(80, 30);
    EXPECT_EQ(n->Verify(again), static_cast<u32>(ALG_PASS));
}

// "Marvell File System" (0x69) end to end: its block selection reaches the
// host (committed), so the blocks of partition 1's spare room are not
// programmed onto partition 2's first blocks; Program and Verify pass and
// each device holds the partition-skip layout and nothing else. The bad
// blocks read as the target expects (mark pages all zero, so both places the
// scheme's pattern looks at carry a mark).
TEST_F(QmpEndToEndTest, MarvellProgramsOnlyItsSelectionAndVerifies)
{
    host().SetSetting("Bad block handling type", 0x69);
    const std::vector<Part> layout = {{0, 9, 8}, {10, 29, 15}};
    SetLayout(layout);
    std::array<std::vector<u32>, 4> bad;
    bad[0] = {3};      // partition 1's data: its last data block moves into the spare room
    bad[1] = {12};     // inside partition 2
    bad[3] = {8, 9};   // partition 1's whole spare room
    for (u32 d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(static_cast<int>(d)).AddFactoryBadBlock(b, sim::FactoryBadForm::MarkPages);
    StdNand* n = Start({});
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(host().FailReports().empty());

    ImagePageInfo info = Window(0, 30);
    EXPECT_EQ(n->Program(info), static_cast<u32>(ALG_PASS));
    ImagePageInfo again = Window(0, 30);
    EXPECT_EQ(n->Verify(again), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());

    for (u32 d = 0; d < 4; ++d) {
        std::set<u32> expected;
        for (const Part& p : layout)
            for (u32 l = p.start; l < p.start + p.length; ++l) {
                const u32 phys = Reference(bad[d], p.start, l);
                expected.insert(phys);
                for (u32 pg = 0; pg < kPages; ++pg)
                    ASSERT_TRUE(PageIs(d, phys, pg, l)) << "logical " << l;
            }
        u32 stray = 0;
        for (u32 b = 0; b < 64; ++b)
            if (expected.count(b) == 0)
                for (u32 pg = 0; pg < kPages; ++pg)
                    stray += prog.nand(static_cast<int>(d)).IsProgrammed(b, pg);
        EXPECT_EQ(stray, 0u) << "DUT " << d << ": pages programmed outside the mapped blocks";
        EXPECT_TRUE(prog.nand(static_cast<int>(d)).DoublePrograms().empty()) << "DUT " << d;
    }
}

// End equal to the device size: the error at Initialize, and nothing of the
// refused partition is programmed.
TEST_F(QmpEndToEndTest, EndAtDeviceSizeProgramsNothingOfThatPartition)
{
    SetLayout({{0, 99, 90}, {100, 4096, 3900}});
    std::array<std::vector<u32>, 4> bad;
    StdNand* n = Start(bad);
    ASSERT_NE(n, nullptr);
    bool raised = false;
    for (const sim::RaisedError& e : host().Errors())
        raised = raised || (e.code == 553 && e.line == 251 && e.file == "..\\BBMgr_QualcommMPF" &&
                            e.msg == "Partition End Address exceeds device size.");
    EXPECT_TRUE(raised);
    if (!PowerUpBuilt())
        GTEST_SKIP() << "the engine's power-up is not built yet";
    ImagePageInfo info = Window(85, 20);
    const u32 r = n->Program(info);
    if (!ProgramBuilt())
        GTEST_SKIP() << "the engine's program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));
    for (u32 d = 0; d < 4; ++d) {
        for (u32 l = 85; l < 90; ++l)
            for (u32 pg = 0; pg < kPages; ++pg)
                ASSERT_TRUE(PageIs(d, l, pg, l));
        u32 stray = 0;
        for (u32 b = 90; b < kBlocks; ++b)
            for (u32 pg = 0; pg < kPages; ++pg)
                stray += prog.nand(static_cast<int>(d)).IsProgrammed(b, pg);
        EXPECT_EQ(stray, 0u) << "DUT " << d;
    }
}

// "QMP with Special BB Mark" with the engine's "bad block detection" on: the
// bad blocks are the ones whose first main-area word is not erased in page 0
// or 1; the image is laid out around them as the partition skip says.
TEST_F(QmpEndToEndTest, MainAreaMarksFoundAndSkipped)
{
    host().SetSetting("Bad block handling type", 0xdb);
    host().SetSetting("bad block detection", 1);
    const std::vector<Part> layout = {{0, 99, 90}, {100, 4095, 3900}};
    SetLayout(layout);
    prog.nand(0).AddFactoryMark(85, 1, 0, 0x0000);   // page 1 only
    prog.nand(2).AddFactoryMark(101, 0, 0, 0x00FF);  // one byte of the word
    prog.nand(3).AddFactoryMark(102, 2, 0, 0x0000);  // page 2 is not examined
    std::array<std::vector<u32>, 4> none;
    StdNand* n = Start(none);
    ASSERT_NE(n, nullptr);
    if (!PowerUpBuilt())
        GTEST_SKIP() << "the engine's power-up is not built yet";
    EXPECT_TRUE(host().FailReports().empty());

    ImagePageInfo info = Window(80, 30);
    const u32 r = n->Program(info);
    if (!ProgramBuilt())
        GTEST_SKIP() << "the engine's program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));
    std::array<std::vector<u32>, 4> found;
    found[0] = {85};
    found[2] = {101};
    for (u32 d = 0; d < 3; ++d) {
        for (const Part& p : layout) {
            for (u32 l = 80; l < 110; ++l) {
                if (l < p.start || l >= p.start + p.length)
                    continue;
                for (u32 pg = 0; pg < kPages; ++pg)
                    ASSERT_TRUE(PageIs(d, Reference(found[d], p.start, l), pg, l)) << "logical " << l;
            }
        }
    }
    // DUT 3's block 102 counts as good: it is programmed (over its page-2 word).
    EXPECT_TRUE(PageIs(3, 102, 0, 102));
}

}  // namespace qmp_e2e
