// End-to-end tests of the streaming program and verify path: the engine on
// the streaming FPGA, the image coming from the host's mass-storage stream
// through the FPGA's loader, four sockets with their own factory bad blocks
// under "Skip Bad Blocks".
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/ImageFixture.h"

namespace {

using namespace testsupport;

const std::array<std::vector<u32>, 4> kBad = {{{1}, {3, 5}, {}, {2, 4}}};

// Physical block of logical block l on a DUT with the given bad blocks under
// plain skipping: the l-th good block.
u32 SkipPhys(const std::vector<u32>& bad, u32 l)
{
    u32 b = 0;
    for (u32 good = 0;; ++b) {
        bool isBad = false;
        for (u32 x : bad)
            isBad |= x == b;
        if (isBad)
            continue;
        if (good == l)
            return b;
        ++good;
    }
}

class StreamTest : public ImageTest {
protected:
    void BootStream(bool deferredLoads = true, u32 scheme = 1)
    {
        prog.fpga().SetVersion(0xF112, 2);
        prog.fpga().SetLoaderDeferred(deferredLoads);
        prog.fpga().SetLoaderBusyReads(3);
        host().SetDropFailedSockets(true);
        host().SetSetting("Bad block handling type", scheme);
        n_ = BootAndInit();
        ASSERT_NE(n_, nullptr);
        ASSERT_TRUE(n_->IsSupported(AlgorithmTypes::ALG_SUPPORT_HW_STREAM, nullptr));
    }

    void SetUpImage(u32 blocks)
    {
        MakeImage(blocks);
        host().SetStreamData(host().Image());
        FactoryBadBlocks(kBad);
        PowerUpState();
        EXPECT_TRUE(host().FailReports().empty());
    }

    // A stream request over blocks [first, first + num) of the image; the
    // window is the host's own scratch and spans the range (the scheme
    // finds its pages there), the stream position is the window's image
    // offset.
    ImagePageInfo StreamWindow(u32 first, u32 num, u64 streamPos = STREAM_POS_NONE)
    {
        ImagePageInfo info = Window(0, 0);
        info.beg_data_p = host().StreamWindow(static_cast<u64>(num) * kBlockBytes);
        info.data_offset = first * kBlockBytes;
        info.end_data_p = info.beg_data_p + static_cast<size_t>(num) * kBlockBytes - 1;
        info.first_blk = first;
        info.num_blks = num;
        info.kind = IMAGE_KIND_STREAM;
        info.stream_pos = streamPos;
        return info;
    }

    u32 StreamProgram(u32 first, u32 num)
    {
        ImagePageInfo info = StreamWindow(first, num);
        return n_->Program(info);
    }
    u32 StreamVerify(u32 first, u32 num)
    {
        ImagePageInfo info = StreamWindow(first, num);
        return n_->Verify(info);
    }

    // Every DUT holds logical blocks [0, num) at its skip blocks.
    void ExpectSkipImage(u32 num, const std::set<std::pair<int, u32>>& exceptDutBlock = {})
    {
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < num; ++l) {
                if (exceptDutBlock.count({d, l}) != 0)
                    continue;
                const u32 b = SkipPhys(bad_[d], l);
                for (u32 p = 0; p < kPages; ++p) {
                    const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
                    bool same = true;
                    for (u32 w = 0; w < kPageWords && same; ++w)
                        same = cells[w] == ImageWord(l, p, w);
                    EXPECT_TRUE(same) << "DUT " << d << " logical " << l << " page " << p;
                }
            }
    }

    // Page p of logical block l on DUT d, at its skip block, holds the image.
    bool HoldsLogical(int d, u32 l, u32 p)
    {
        const std::vector<u16> cells = prog.nand(d).PageCells(SkipPhys(bad_[d], l), p);
        for (u32 w = 0; w < kPageWords; ++w)
            if (cells[w] != ImageWord(l, p, w))
                return false;
        return true;
    }

    using Snapshot = std::vector<std::vector<u16>>;
    Snapshot Snap(u32 blocks)
    {
        Snapshot s;
        for (int d = 0; d < 4; ++d)
            for (u32 b = 0; b < blocks; ++b)
                for (u32 p = 0; p < kPages; ++p)
                    s.push_back(prog.nand(d).PageCells(b, p));
        return s;
    }

    // The same program by software, after an erase, leaves the devices the
    // stream left (their first `blocks` blocks).
    void ExpectSoftwarePathMatches(u32 first, u32 num, u32 blocks, const Snapshot& streamed)
    {
        ASSERT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
        A::m_devparms_p(n())->Flags3 |= 0x4;
        ASSERT_EQ(Program(first, num), static_cast<u32>(ALG_PASS));
        A::m_devparms_p(n())->Flags3 &= ~0x4u;
        EXPECT_TRUE(Snap(blocks) == streamed);
    }

    size_t StreamErrors()
    {
        size_t n = 0;
        for (const sim::RaisedError& e : host().Errors())
            n += e.file == "..\\stdnand" || e.file == "..\\NANDAPI";
        return n;
    }
};

// Programs and verifies 6 blocks on four sockets; the devices equal what the
// software path writes for the same image and scheme.
TEST_F(StreamTest, ProgramAndVerifyMatchTheSoftwarePath)
{
    BootStream();
    SetUpImage(6);
    prog.fpga().ResetCounters();
    ASSERT_EQ(StreamProgram(0, 6), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    // Every page from the stream: the loader carried the whole range and the
    // controller copied no page data.
    const sim::FpgaCounters c = prog.fpga().Counters();
    // (16 preloaded at the seek and 16 again when the position comes back.)
    EXPECT_EQ(c.loaderSectors, 16 + (6u * kBlockBytes - 0x2000) / 512 + 16);
    EXPECT_EQ(c.copiesTo, 0u);
    EXPECT_EQ(c.smPrograms, 6u * kPages);
    ExpectSkipImage(6);
    ExpectNoViolations();
    EXPECT_EQ(host().FailReports().size(), 0u);
    for (const sim::FailReport& r : host().FailReports())
        ADD_FAILURE() << "report op " << r.op << " mask " << int(r.dutMask) << " addr " << std::hex << r.address;
    for (const std::string& l : sim::Ose::DebugLines())
        if (l.find("fail") != std::string::npos || l.find("timeout") != std::string::npos)
            ADD_FAILURE() << l;

    // The verify of the same range is a later pass (and seeks back).
    ASSERT_EQ(StreamVerify(0, 6), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(A::m_LastStreamPos(n()), 0u);
    const Snapshot streamed = Snap(8);

    // The same job by software.
    ExpectSoftwarePathMatches(0, 6, 8, streamed);
}

// The loader fills the RAM while the engine goes on: a block's last page
// must not start before the sectors that carry its end are in.
TEST_F(StreamTest, LastPageOfABlockWaitsForItsSectors)
{
    BootStream(true);
    SetUpImage(2);
    ASSERT_EQ(StreamProgram(0, 2), static_cast<u32>(ALG_PASS));
    ExpectSkipImage(2);
    EXPECT_EQ(StreamErrors(), 0u);
}

// The 2112-byte pages that straddle the wrap of the 0x4800-byte page RAM
// (the 9th page after a seek, and so on) are whole on the devices.
TEST_F(StreamTest, PagesAcrossTheRamWrapAreWhole)
{
    BootStream();
    SetUpImage(1);
    ASSERT_EQ(StreamProgram(0, 1), static_cast<u32>(ALG_PASS));
    // Pages whose bytes wrap: start below a multiple of 0x4800, end above.
    std::vector<u32> straddling;
    for (u32 p = 0; p < kPages; ++p) {
        const u32 s = p * kPageBytes, e = s + kPageBytes - 1;
        if (s / 0x4800 != e / 0x4800)
            straddling.push_back(p);
    }
    ASSERT_GE(straddling.size(), 5u);
    EXPECT_EQ(straddling[0], 8u);
    for (int d = 0; d < 4; ++d)
        for (u32 p : straddling)
            EXPECT_TRUE(HoldsLogical(d, 0, p)) << d << " " << p;
}

// The stream position: data_offset when none is given, else stream_pos; a
// second request with the same start is a later pass; the host learns how
// far the stream went.
TEST_F(StreamTest, StreamPositionAndPasses)
{
    BootStream();
    SetUpImage(4);
    EXPECT_EQ(A::m_LastStreamPos(n()), STREAM_POS_NONE);
    ImagePageInfo info = StreamWindow(2, 2);
    ASSERT_EQ(n().Program(info), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(A::m_LastStreamPos(n()), 2u * kBlockBytes);
    EXPECT_EQ(host().StreamCalls(3), 1u);
    const u32 loads = (2 * kBlockBytes - 0x2000) / 512;
    EXPECT_EQ(host().StreamPosition(), 2u * kBlockBytes + 512u * loads);
    EXPECT_TRUE(DebugHas("StdNand::PV_ZP: runnning Seek\n"));
    for (int d = 0; d < 4; ++d)
        for (u32 l = 2; l < 4; ++l)
            EXPECT_TRUE(HoldsLogical(d, l, 5)) << d;

    // A given stream position wins over the window's offset.
    ImagePageInfo v = StreamWindow(2, 2, 2u * kBlockBytes);
    v.data_offset = 2u * kBlockBytes;
    ASSERT_EQ(n().Verify(v), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(host().StreamCalls(3), 2u);

    // At the position the host holds no seek is needed.
    sim::Ose::ClearDebug();
    host().SetStreamData(host().Image());
    ASSERT_TRUE(host().MassStorageStream(3, nullptr, &v.stream_pos, nullptr));
    ASSERT_EQ(n().Verify(v), static_cast<u32>(ALG_PASS));
    EXPECT_FALSE(DebugHas("StdNand::PV_ZP: runnning Seek\n"));
}

// A program failure: go on drops the socket and the rest passes; stop ends
// with the failure code, on the first pass too (and the first pass still
// consumes its whole range).
class StreamFailTest : public StreamTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StreamFailTest, ProgramFailureOnTheFirstPass)
{
    const bool goOn = GetParam();
    BootStream();
    SetUpImage(4);
    // DUT 2 (no bad blocks) fails page 7 of block 1.
    prog.nand(2).AddFault(sim::NandFault::ProgramFailAt(1, 7));
    host().SetFailAnswer(goOn);
    prog.fpga().ResetCounters();
    EXPECT_EQ(StreamProgram(0, 4), goOn ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_PROGRAM_FAIL));
    ASSERT_GE(host().FailReports().size(), 1u);
    const sim::FailReport& r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.dutMask, 0x04);  // the DUT only, not its time-out bit
    EXPECT_EQ(r.address, (1u << 12) | 7u);
    // The first pass read the whole range from the stream.
    EXPECT_EQ(prog.fpga().Counters().loaderSectors, 16 + (4u * kBlockBytes - 0x2000) / 512 + 16);
    EXPECT_EQ(host().StreamReadPos(), 4u * kBlockBytes);
    if (goOn) {
        ExpectSkipImage(4, {{2, 1}, {2, 2}, {2, 3}});
        EXPECT_FALSE(prog.nand(2).IsProgrammed(2, 0));
    } else {
        EXPECT_FALSE(prog.nand(0).IsProgrammed(SkipPhys(bad_[0], 2), 0));
        // The stream goes on from page 8 of block 1, where it stopped.
        EXPECT_TRUE(DebugHas("StdNand::Program_ZP() blk 1 to 3 - Calc CRC\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, StreamFailTest, ::testing::Bool());

// A stop answer on a later pass (the verify of the same range) ends the
// operation with ALG_VERIFY_FAIL and reads no further.
TEST_F(StreamTest, VerifyFailureOnALaterPassStops)
{
    BootStream();
    SetUpImage(3);
    ASSERT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PASS));
    prog.nand(1).AddFault(sim::NandFault::BitFlipAt(SkipPhys(bad_[1], 1), 10, 3, 0x0100));
    host().SetFailAnswer(false);
    prog.fpga().ResetCounters();
    EXPECT_EQ(StreamVerify(0, 3), static_cast<u32>(ALG_VERIFY_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x02);
    EXPECT_EQ(host().FailReports()[0].address, (1u << 12) | 10u);
    EXPECT_EQ(prog.fpga().Counters().smCompares, kPages + 11u);  // page 11 is not started after the stop
    EXPECT_LT(prog.fpga().Counters().loaderSectors, (3u * kBlockBytes - 0x2000) / 512);
}

// A stop request: at the very start, and after some blocks of a first pass,
// which drains the rest of its range before it returns ALG_STOPPED.
TEST_F(StreamTest, StopRequests)
{
    BootStream();
    SetUpImage(4);
    const std::vector<u8> image = host().Image();
    host().StopAfterChecks(1);
    ImagePageInfo all = StreamWindow(0, 4);
    EXPECT_EQ(n().Program(all), static_cast<u32>(ALG_STOPPED));
    EXPECT_EQ(host().StreamReadPos(), 4u * kBlockBytes);
    EXPECT_TRUE(DebugHas("StdNand::Program_ZP() blk 0 to 3 - Calc CRC\n"));
    // The drain goes through the host's window, page by page: the last
    // page of the range is left there; the image is untouched.
    EXPECT_EQ(std::memcmp(all.beg_data_p, image.data() + 4u * kBlockBytes - kPageBytes, kPageBytes), 0);
    EXPECT_TRUE(host().Image() == image);
    for (int d = 0; d < 4; ++d)
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), 0u);

    // A new range (new start): stop before the third block.
    host().StopAfterChecks(host().SysEvtChecks() + 3);
    ImagePageInfo info = StreamWindow(1, 3);
    EXPECT_EQ(n().Program(info), static_cast<u32>(ALG_STOPPED));
    EXPECT_TRUE(DebugHas("StdNand::Program_ZP() blk 2 to 3 - Calc CRC\n"));
    EXPECT_EQ(host().StreamReadPos(), 4u * kBlockBytes);
    EXPECT_TRUE(HoldsLogical(3, 1, 63));
    EXPECT_FALSE(prog.nand(3).IsProgrammed(SkipPhys(bad_[3], 2), 0));
}

// A block the host deselected has its range of the stream consumed and is
// neither programmed nor verified; the blocks after it get their own pages.
TEST_F(StreamTest, DeselectedBlocksAreConsumedNotProgrammed)
{
    BootStream();
    SetUpImage(4);
    host().SetBlockSelected(1, 1, false);
    ASSERT_EQ(StreamProgram(0, 4), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    EXPECT_EQ(host().StreamReadPos(), 4u * kBlockBytes);
    for (int d = 0; d < 4; ++d) {
        for (u32 l : {0u, 2u, 3u})
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_TRUE(HoldsLogical(d, l, p)) << "DUT " << d << " logical " << l << " page " << p;
        for (u32 p = 0; p < kPages; ++p)
            EXPECT_FALSE(prog.nand(d).IsProgrammed(SkipPhys(bad_[d], 1), p)) << "DUT " << d << " page " << p;
    }
    // The verify of the same range passes: the deselected block is not
    // compared (it is erased, the image is not).
    ASSERT_EQ(StreamVerify(0, 4), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    const Snapshot streamed = Snap(8);

    // The software path leaves the same devices.
    ExpectSoftwarePathMatches(0, 4, 8, streamed);
}

// "Qualcomm Multiple Partition style" on the stream: the blocks of a
// partition's spare room are deselected by the scheme, so on the socket
// with a bad block in partition 1 the spare-room block that is pushed onto
// partition 2's first block is not written there, and on the others the
// spare blocks stay erased. Program and verify pass and the devices hold the
// partition-skip layout, as on the software path.
TEST_F(StreamTest, PartitionSchemeProgramsOnlyItsSelection)
{
    const std::vector<std::array<u32, 3>> layout = {{0, 4, 4}, {5, 11, 6}};  // start, end, length
    for (u32 n = 1; n <= 16; ++n) {
        const std::string prefix = "QMP Partition " + std::to_string(n) + " ";
        const bool used = n <= layout.size();
        host().SetSetting(prefix + "Start", used ? layout[n - 1][0] : 0xFFFFFFFFu);
        host().SetSetting(prefix + "End", used ? layout[n - 1][1] : 0xFFFFFFFFu);
        host().SetSetting(prefix + "Length", used ? layout[n - 1][2] : 0);
    }
    BootStream(true, 0x1a);
    MakeImage(12);
    host().SetStreamData(host().Image());
    const std::array<std::vector<u32>, 4> bad = {{{2}, {}, {7}, {}}};
    FactoryBadBlocks(bad);
    n().PowerUp();
    ASSERT_TRUE(host().FailReports().empty());

    ASSERT_EQ(StreamProgram(0, 12), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    ASSERT_EQ(StreamVerify(0, 12), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    for (int d = 0; d < 4; ++d) {
        std::set<u32> mapped;
        for (const auto& part : layout)
            for (u32 l = part[0]; l < part[0] + part[2]; ++l) {
                // The (l - start)-th good block from the partition's start.
                u32 b = part[0];
                for (u32 k = l - part[0];; ++b) {
                    bool isBad = false;
                    for (u32 x : bad[d])
                        isBad |= x == b;
                    if (isBad)
                        continue;
                    if (k == 0)
                        break;
                    --k;
                }
                mapped.insert(b);
                for (u32 p = 0; p < kPages; ++p) {
                    const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
                    for (u32 w = 0; w < kPageWords; ++w)
                        ASSERT_EQ(cells[w], ImageWord(l, p, w))
                            << "DUT " << d << " logical " << l << " block " << b << " page " << p << " word " << w;
                }
            }
        for (u32 b = 0; b < 16; ++b) {
            if (mapped.count(b) != 0)
                continue;
            for (u32 p = 0; p < kPages; ++p)
                EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
        }
        EXPECT_TRUE(prog.nand(d).DoublePrograms().empty()) << "DUT " << d;
    }
    const Snapshot streamed = Snap(16);
    ExpectSoftwarePathMatches(0, 12, 16, streamed);
}

// Pages the scheme hands out per DUT are written and compared by software,
// from the scheme's buffers; the stream's page is consumed all the same.
TEST_F(StreamTest, PerDutPagesBySoftware)
{
    BootStream();
    MakeImage(2);
    host().SetStreamData(host().Image());
    n().PowerUp();
    StandInScheme& s = UseStandIn(2);
    s.PerDutPage(1, 5, 0x0F);
    s.PerDutPage(0, 63, 0x05);
    const size_t live = host().LiveAllocations();
    ASSERT_EQ(StreamProgram(0, 2), static_cast<u32>(ALG_PASS));
    // The stand-in builds its pages in buffers of its own: nothing of them
    // depends on image bytes, so the stream serves it without complaint.
    EXPECT_EQ(StreamErrors(), 0u);
    for (int d = 0; d < 4; ++d) {
        EXPECT_TRUE(HoldsPerDutPage(d, 1, 5)) << d;
        if (d == 0 || d == 2)
            EXPECT_TRUE(HoldsPerDutPage(d, 0, 63)) << d;
        else
            EXPECT_FALSE(prog.nand(d).IsProgrammed(0, 63)) << d;
        EXPECT_TRUE(HoldsImagePage(d, 1, 6)) << d;
        EXPECT_TRUE(HoldsImagePage(d, 1, 4)) << d;
    }
    EXPECT_EQ(host().LiveAllocations(), live);
    host().ClearRecords();
    ASSERT_EQ(StreamVerify(0, 2), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(StreamErrors(), 0u);
}

// The host's stream from an image file.
TEST_F(StreamTest, StreamsFromAnImageFile)
{
    BootStream();
    MakeImage(2);
    const std::string path = ::testing::TempDir() + "stream_image.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(host().Image().data(), 1, host().Image().size(), f), host().Image().size());
    std::fclose(f);
    ASSERT_TRUE(host().SetStreamFile(path));
    EXPECT_EQ(host().StreamSize(), 2u * kBlockBytes);
    FactoryBadBlocks(kBad);
    PowerUpState();
    ASSERT_EQ(StreamProgram(0, 2), static_cast<u32>(ALG_PASS));
    ExpectSkipImage(2);
    std::remove(path.c_str());
}

// An image file that ends inside a block: the stream reads erased past its
// end, so the rest of the block is programmed with 0xFFFF (no loader
// errors), the verify passes, and the next power-up finds the same bad
// blocks.
TEST_F(StreamTest, PastTheImageEndTheStreamReadsErased)
{
    BootStream();
    MakeImage(2);
    std::vector<u8> file = host().Image();
    const u32 fileBytes = kBlockBytes + 10 * kPageBytes + 100;  // ends in page 10 of block 1, after word 49
    file.resize(fileBytes);
    host().SetStreamData(file);
    FactoryBadBlocks(kBad);
    PowerUpState();
    ASSERT_EQ(StreamProgram(0, 2), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    EXPECT_TRUE(host().FailReports().empty());
    for (int d = 0; d < 4; ++d) {
        const u32 b = SkipPhys(bad_[d], 1);
        for (u32 p = 0; p < kPages; ++p) {
            const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
            for (u32 w = 0; w < kPageWords; ++w) {
                const bool inFile = p < 10 || (p == 10 && w < 50);
                ASSERT_EQ(cells[w], inFile ? ImageWord(1, p, w) : 0xFFFF) << "DUT " << d << " page " << p << " word " << w;
            }
        }
    }
    ExpectSkipImage(1);
    ASSERT_EQ(StreamVerify(0, 2), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    EXPECT_TRUE(host().FailReports().empty());
    n().PowerDown();
    n().PowerUp();
    EXPECT_TRUE(host().FailReports().empty());
    for (u32 b = 0; b < 8; ++b)
        for (int d = 0; d < 4; ++d) {
            bool listed = false;
            for (u32 x : bad_[d])
                listed |= x == b;
            EXPECT_EQ((A::m_PrimaryBadBlockInfo_p(n())[b] >> d) & 1, listed ? 1 : 0) << "DUT " << d << " block " << b;
        }
}

// A one-byte image: block 0 gets that byte and erased words, so it does not
// read bad at the next power-up.
TEST_F(StreamTest, AOneByteImageLeavesBlockZeroGood)
{
    BootStream();
    MakeImage(1);  // the host's own image, for the window
    host().SetStreamData({0x12});
    n().PowerUp();
    ASSERT_EQ(StreamProgram(0, 1), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    for (int d = 0; d < 4; ++d)
        for (u32 p = 0; p < kPages; ++p) {
            const std::vector<u16> cells = prog.nand(d).PageCells(0, p);
            for (u32 w = 0; w < kPageWords; ++w)
                ASSERT_EQ(cells[w], p == 0 && w == 0 ? 0x12FF : 0xFFFF) << "DUT " << d << " page " << p << " word " << w;
        }
    ASSERT_EQ(StreamVerify(0, 1), static_cast<u32>(ALG_PASS));
    n().PowerDown();
    host().ClearRecords();
    n().PowerUp();
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_FALSE(Posted("Block 0 is bad on Skt4"));
    EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(n())[0], 0);
}

// A refused seek raises EXC_STREAM_SEEK; a query that reports a fault 552.
TEST_F(StreamTest, StreamFaultsRaise)
{
    BootStream();
    SetUpImage(1);
    host().RefuseSeeksFrom(0);
    ImagePageInfo info = StreamWindow(0, 1, 512);
    n().Program(info);
    EXPECT_TRUE(Raised(EXC_STREAM_SEEK, 8678, ""));
    host().SetStreamQueryStatus(1, 0);
    n().Program(info);
    EXPECT_TRUE(Raised(EXC_ALG_USAGE, 8665, ""));
}


// A stand-in scheme (every block maps to itself) that can answer less than a
// whole page for chosen pages, and hand out per-DUT pages built from the
// image page it finds in the request's window.
class StreamScheme : public StandInScheme {
public:
    // How a per-DUT page is made from the image page in the window.
    enum class Build { WholeImagePage, ImageMainOwnSpare, OwnMainImageSpare };

    explicit StreamScheme(FlashProgAPI* api) : StandInScheme(api, 4096) {}

    void PartialAt(u32 block, u32 page, u32 words) { partial_[{block, page}] = words; }
    // The page is programmed on no DUT: always, or (fromWindow) when the
    // window's bytes of the page start with 0x00 (a decision on what the
    // window holds).
    void NoneAt(u32 block, u32 page, bool fromWindow) { none_[{block, page}] = fromWindow; }
    void FromWindowAt(u32 block, u32 page, Build how)
    {
        fromWindow_[{block, page}] = how;
        for (auto& b : bufs_)
            b.assign(kPageBytes, 0);
    }

    u32 NumWordsProgPerPageGet(u32 block, u32 page) override
    {
        auto it = partial_.find({block, page});
        return it == partial_.end() ? kPageWords : it->second;
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        auto none = none_.find({block, page});
        if (none != none_.end()) {
            StandInScheme::PageDataGet(block, page, mode, data, info);
            if (!none->second || (data[0] != nullptr && data[0][0] == 0x00))
                for (int d = 0; d < 4; ++d)
                    data[d] = nullptr;
            return;
        }
        auto it = fromWindow_.find({block, page});
        if (it == fromWindow_.end()) {
            StandInScheme::PageDataGet(block, page, mode, data, info);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        // The image page in the window, as a scheme that patches image pages
        // finds it.
        const u64 at = (static_cast<u64>(block) * kPages + page) * kPageBytes;
        const u64 base = (static_cast<u64>(info.data_offset_hi) << 32) | info.data_offset;
        const u8* src = info.beg_data_p + (at - base);
        for (int d = 0; d < 4; ++d) {
            u8* b = bufs_[d].data();
            for (u32 w = 0; w < kPageWords; ++w)
                BusWordPut(b + 2 * w, StandInScheme::PerDutWord(block, page, w, d));
            const bool main = it->second != Build::OwnMainImageSpare;
            const bool spare = it->second != Build::ImageMainOwnSpare;
            if (main)
                std::memcpy(b, src, 2 * 1024);
            if (spare)
                std::memcpy(b + 2 * 1024, src + 2 * 1024, kPageBytes - 2 * 1024);
            data[d] = b;
        }
    }

private:
    std::map<std::pair<u32, u32>, u32> partial_;
    std::map<std::pair<u32, u32>, bool> none_;
    std::map<std::pair<u32, u32>, Build> fromWindow_;
    std::array<std::vector<u8>, 4> bufs_;
};

class StreamSchemeTest : public StreamTest {
protected:
    // The stand-in in the engine, devices without bad blocks, `blocks` of
    // image in the stream.
    void SetUpStandIn(u32 blocks)
    {
        BootStream();
        MakeImage(blocks);
        host().SetStreamData(host().Image());
        n().PowerUp();
        stream_.emplace(&host());
        stream_->Initialize();
        savedScheme_ = A::m_bb_mgr_p(n());
        A::m_bb_mgr_p(n()) = &*stream_;
        bad_ = {};
    }
    // DUT d holds the image in block b from page `from` on (true) or has
    // nothing programmed there (false).
    void ExpectBlockFrom(u32 b, u32 from, bool programmed)
    {
        for (int d = 0; d < 4; ++d)
            for (u32 p = from; p < kPages; ++p) {
                if (programmed)
                    EXPECT_TRUE(HoldsImagePage(d, b, p)) << "DUT " << d << " block " << b << " page " << p;
                else
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << "DUT " << d << " block " << b << " page " << p;
            }
    }
    // The program of blocks 0-2 was refused at (block, page) with the error
    // of the line: nothing programmed, the page named in the event log, the
    // whole range consumed (a first pass).
    void ExpectRefused(u32 code, u16 line, u32 block, u32 page)
    {
        EXPECT_EQ(RaisedCount(code, line), 1u);
        const std::string text = "Streaming refused: the scheme's block " + std::to_string(block) + " page " +
                                 std::to_string(page) + " cannot come from the stream\n";
        EXPECT_TRUE(Posted(text));
        for (u32 b = 0; b < 3; ++b)
            ExpectBlockFrom(b, 0, false);
        EXPECT_EQ(host().StreamReadPos(), 3u * kBlockBytes);
    }
    size_t RaisedCount(u32 code, u16 line)
    {
        size_t n = 0;
        for (const sim::RaisedError& e : host().Errors())
            n += e.code == code && e.line == line && e.file == "..\\stdnand";
        return n;
    }
    std::optional<StreamScheme> stream_;
};

// A page the scheme programs only in part cannot come from the stream: the
// operation raises, names the page, programs nothing and fails; a first pass
// still consumes its whole range.
TEST_F(StreamSchemeTest, PartialPageOnTheFirstPassFailsAndDrains)
{
    SetUpStandIn(3);
    stream_->PartialAt(1, 3, 512);
    prog.fpga().ResetCounters();
    EXPECT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PROGRAM_FAIL));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 8890, "ZP des not support  partial page yet\n"));
    ExpectRefused(EXC_ALG_ERROR, 8890, 1, 3);
    EXPECT_EQ(prog.fpga().Counters().smPrograms, 0u);
    EXPECT_TRUE(DebugHas("StdNand::Program_ZP() blk 0 to 2 - Calc CRC\n"));
    EXPECT_TRUE(host().FailReports().empty());
    ExpectNoViolations();
}

// The same on a later pass (the verify of what was programmed): nothing is
// compared, and there is no drain.
TEST_F(StreamSchemeTest, PartialPageOnALaterPassFailsTheVerify)
{
    SetUpStandIn(3);
    ASSERT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PASS));
    stream_->PartialAt(2, 0, kPageWords - 32);
    sim::Ose::ClearDebug();
    prog.fpga().ResetCounters();
    EXPECT_EQ(StreamVerify(0, 3), static_cast<u32>(ALG_VERIFY_FAIL));
    EXPECT_EQ(RaisedCount(EXC_ALG_ERROR, 8890), 1u);
    EXPECT_EQ(prog.fpga().Counters().smCompares, 0u);
    EXPECT_FALSE(DebugHas("StdNand::Verify _ZP() blk 0 to 2 - Calc CRC\n"));
    EXPECT_TRUE(host().FailReports().empty());
}

// A page the scheme programs on no DUT whatever the window holds: its range
// of the stream is consumed, the page stays erased on every DUT and is not
// compared, as on the software path.
TEST_F(StreamSchemeTest, APageOnNoDutIsConsumedNotProgrammed)
{
    SetUpStandIn(3);
    stream_->NoneAt(1, 5, false);
    stream_->NoneAt(2, 63, false);
    EXPECT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PASS));
    EXPECT_EQ(StreamErrors(), 0u);
    EXPECT_EQ(host().StreamReadPos(), 3u * kBlockBytes);
    for (int d = 0; d < 4; ++d)
        for (u32 b = 0; b < 3; ++b)
            for (u32 p = 0; p < kPages; ++p) {
                if ((b == 1 && p == 5) || (b == 2 && p == 63))
                    EXPECT_FALSE(prog.nand(d).IsProgrammed(b, p)) << d << " " << b << " " << p;
                else
                    EXPECT_TRUE(HoldsImagePage(d, b, p)) << d << " " << b << " " << p;
            }
    EXPECT_EQ(StreamVerify(0, 3), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    ExpectNoViolations();
}

// A page the scheme leaves out for what the window's bytes hold: a stream
// request's window does not hold the image, so the operation is refused
// before anything is programmed.
TEST_F(StreamSchemeTest, APageLeftOutForTheWindowsBytesIsRefused)
{
    SetUpStandIn(3);
    stream_->NoneAt(1, 5, true);
    EXPECT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PROGRAM_FAIL));
    EXPECT_TRUE(Raised(EXC_ALG_ERROR, 8913, "buf_p != data_pp[0]"));
    ExpectRefused(EXC_ALG_ERROR, 8913, 1, 5);
}

// Per-DUT pages made from the image page in the window: on the stream that
// page is not in memory, so the pseudo-window probe finds its fill at the
// start (main area taken from the window) or at the end (spare area), the
// operation raises and fails before anything is written, and the first pass
// drains its range.
struct WindowCase {
    const char* name;
    StreamScheme::Build how;
    bool head;  // 8642 "ZP not compatible with this BBM"
    bool tail;  // 8651
};

class StreamWindowPageTest : public StreamSchemeTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(StreamWindowPageTest, ImageDerivedPerDutPagesAreRefused)
{
    const WindowCase& c = GetParam();
    SetUpStandIn(3);
    stream_->FromWindowAt(1, 5, c.how);
    const size_t live = host().LiveAllocations();
    EXPECT_EQ(StreamProgram(0, 3), static_cast<u32>(ALG_PROGRAM_FAIL));
    EXPECT_EQ(RaisedCount(EXC_ALG_USAGE, 8642), c.head ? 1u : 0u);
    EXPECT_EQ(RaisedCount(EXC_ALG_USAGE, 8651), c.tail ? 1u : 0u);
    if (c.head) {
        EXPECT_TRUE(Raised(EXC_ALG_USAGE, 8642, "ZP not compatible with this BBM\n"));
    }
    EXPECT_EQ(host().LiveAllocations(), live);
    ExpectRefused(EXC_ALG_USAGE, c.head ? 8642 : 8651, 1, 5);
    ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(Builds, StreamWindowPageTest,
                         ::testing::Values(WindowCase{"WholeImagePage", StreamScheme::Build::WholeImagePage, true, true},
                                           WindowCase{"ImageMain", StreamScheme::Build::ImageMainOwnSpare, true,
                                                      false},
                                           WindowCase{"ImageSpare", StreamScheme::Build::OwnMainImageSpare, false,
                                                      true}),
                         [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// Block 0 bad on one socket: "Skip Bad Blocks" fails that socket at power-up
// (READ at address 0, data 1), as it does on every path; go on takes the
// socket out and the stream programs the other three as the software path
// does.
TEST_F(StreamTest, FactoryBadBlockZeroFailsItsSocketAtPowerUp)
{
    BootStream();
    MakeImage(4);
    host().SetStreamData(host().Image());
    FactoryBadBlocks({{{0, 2}, {3}, {}, {1}}});
    n().PowerUp();
    ASSERT_EQ(host().FailReports().size(), 1u);
    const sim::FailReport r = host().FailReports()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dutMask, 0x01);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
    EXPECT_TRUE(Posted("Block 0 is bad on Skt4"));
    ExpectNoViolations();
    host().ClearRecords();

    ASSERT_EQ(StreamProgram(0, 4), static_cast<u32>(ALG_PASS));
    ExpectNoViolations();
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_EQ(StreamErrors(), 0u);
    EXPECT_EQ(prog.nand(0).ProgrammedPages(), 0u);
    for (int d = 1; d < 4; ++d)
        for (u32 l = 0; l < 4; ++l)
            for (u32 p = 0; p < kPages; p += 21)
                EXPECT_TRUE(HoldsLogical(d, l, p)) << d << " " << l << " " << p;
    ASSERT_EQ(StreamVerify(0, 4), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    const Snapshot streamed = Snap(6);

    ExpectSoftwarePathMatches(0, 4, 6, streamed);
}

// A later pass (the same range again after an erase): a program failure
// answered with stop ends the operation at once with ALG_PROGRAM_FAIL, and
// nothing is drained; a stop request ends it with ALG_STOPPED.
TEST_F(StreamTest, ProgramFailureAndStopOnALaterPass)
{
    BootStream();
    SetUpImage(4);
    ASSERT_EQ(StreamProgram(0, 4), static_cast<u32>(ALG_PASS));
    ASSERT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    prog.nand(2).AddFault(sim::NandFault::ProgramFailAt(1, 7));
    host().SetFailAnswer(false);
    host().ClearRecords();
    sim::Ose::ClearDebug();
    prog.fpga().ResetCounters();
    EXPECT_EQ(StreamProgram(0, 4), static_cast<u32>(ALG_PROGRAM_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x04);
    EXPECT_EQ(host().FailReports()[0].address, (1u << 12) | 7u);
    // Page 8 of block 1 is not started after the stop.
    EXPECT_EQ(prog.fpga().Counters().smPrograms, kPages + 8u);
    EXPECT_FALSE(DebugHas("StdNand::Program_ZP() blk 1 to 3 - Calc CRC\n"));
    EXPECT_LT(host().StreamReadPos(), 3u * kBlockBytes);
    EXPECT_FALSE(prog.nand(0).IsProgrammed(SkipPhys(bad_[0], 2), 0));

    // A stop request before the third block.
    prog.nand(2).ClearFaults();
    ASSERT_EQ(n().Erase(), static_cast<u32>(ALG_PASS));
    sim::Ose::ClearDebug();
    host().StopAfterChecks(host().SysEvtChecks() + 4);
    EXPECT_EQ(StreamProgram(0, 4), static_cast<u32>(ALG_STOPPED));
    EXPECT_FALSE(DebugHas("StdNand::Program_ZP() blk 2 to 3 - Calc CRC\n"));
    EXPECT_TRUE(HoldsLogical(3, 1, 63));
    EXPECT_FALSE(prog.nand(3).IsProgrammed(SkipPhys(bad_[3], 2), 0));
    EXPECT_LT(host().StreamReadPos(), 4u * kBlockBytes);
}

}  // namespace
