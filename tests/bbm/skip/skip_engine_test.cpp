// The skip schemes end to end: the module loaded on the simulated
// programmer, an image whose pages carry their own block and page numbers
// programmed on four sockets with different factory bad blocks, and every
// device then checked against an independent k-th-good-block reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SkipTestSupport.h"
#include "support/EngineFixture.h"

namespace {

using skiptest::DutBadBlocks;
using skiptest::KthGoodBlock;

const u32 kPageWords = 1024 + 32;
const u32 kPageBytes = 2 * kPageWords;
const u32 kPages = 64;

// Word i of page p of image block b: the block, the page, then a mix of
// the three; spare words 0-15 erased (the mark positions), 16-31 data.
u16 ImageWord(u32 b, u32 p, u32 i)
{
    if (i == 0)
        return static_cast<u16>(b);
    if (i == 1)
        return static_cast<u16>(p);
    if (i >= 1024 && i < 1024 + 16)
        return 0xFFFF;
    return static_cast<u16>((b << 8) ^ (p << 2) ^ (i * 0x3Bu) ^ 0x5A00u);
}

std::vector<u8> Image(u32 blocks)
{
    std::vector<u8> img(static_cast<size_t>(blocks) * kPages * kPageBytes);
    size_t k = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < kPages; ++p)
            for (u32 i = 0; i < kPageWords; ++i) {
                const u16 w = ImageWord(b, p, i);
                img[k++] = static_cast<u8>(w >> 8);
                img[k++] = static_cast<u8>(w);
            }
    return img;
}

std::vector<u16> PageWords(u32 b, u32 p)
{
    std::vector<u16> v(kPageWords);
    for (u32 i = 0; i < kPageWords; ++i)
        v[i] = ImageWord(b, p, i);
    return v;
}

ImagePageInfo Window(std::vector<u8>& data, u32 blocks)
{
    ImagePageInfo info{};
    info.beg_data_p = data.data();
    info.end_data_p = data.data() + data.size() - 1;
    info.first_blk = 0;
    info.num_blks = blocks;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    return info;
}

struct EngineRow {
    u32 id;
    std::vector<std::string> initErrors;  // "code line file"
};

std::vector<EngineRow> EngineRows()
{
    return {{0x1, {}},
            {0x3c, {}},
            {0x17, {}},
            {0x96, {"553 186 ..\\BBMgr_Veldrast_Nav_Skip"}},
            {0xb5, {}},
            {0xc0, {}},
            {0xfb, {}}};
}

}  // namespace

class SkipEndToEnd : public testsupport::EngineTest, public ::testing::WithParamInterface<EngineRow> {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host().SetSetting("Bad block handling type", GetParam().id);
        host().SetSetting("Bad Block Marker Offset", 10);
        host().SetDropFailedSockets(true);
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(SOCKET_STATE_ON, s);
    }

    // Factory bad blocks as the scheme finds them: scheme 0x3c looks at
    // spare words 0, 5 and 10 and needs all three marked.
    void AddBad(const DutBadBlocks& bad)
    {
        for (u32 d = 0; d < 4; ++d) {
            sim::NandDevice& dev = prog.nand(static_cast<int>(d));
            for (u32 b : bad[d]) {
                if (GetParam().id == 0x3c) {
                    for (u32 p : dev.Config().factoryMarkPages)
                        for (u32 w : {0u, 5u, 10u})
                            dev.AddFactoryMark(b, p, 1024 + w, 0x0000);
                } else {
                    dev.AddFactoryBadBlock(b);
                }
            }
        }
    }

    bool NotBuilt(const char* op)
    {
        return testsupport::DebugHas(std::string("StdNand::") + op + ": not built yet\n");
    }

    std::vector<std::string> InitErrors()
    {
        std::vector<std::string> out;
        for (const sim::RaisedError& e : host().Errors())
            out.push_back(std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.file);
        return out;
    }

    // Each device holds logical block l at the l-th good block; nothing
    // else is programmed, bad blocks least of all.
    void ExpectLayout(u32 d, const std::vector<u32>& bad, u32 written)
    {
        const sim::NandDevice& dev = prog.nand(static_cast<int>(d));
        for (u32 l = 0; l < written; ++l) {
            const u64 phys = KthGoodBlock(bad, l, 0);
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_EQ(dev.PageCells(static_cast<u32>(phys), p), PageWords(l, p))
                    << "DUT " << d << " logical " << l << " physical " << phys << " page " << p;
        }
        for (u32 b : bad)
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_FALSE(dev.IsProgrammed(b, p)) << "bad block " << b << " programmed on DUT " << d;
        EXPECT_EQ(dev.ProgrammedPages(), static_cast<size_t>(written) * kPages) << "DUT " << d;
    }
};

INSTANTIATE_TEST_SUITE_P(Schemes, SkipEndToEnd, ::testing::ValuesIn(EngineRows()),
                         [](const ::testing::TestParamInfo<EngineRow>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Id%02X", info.param.id);
                             return std::string(name);
                         });

// None; adjacent bad blocks at the target; the first and the last block
// (block 0 bad fails the socket at power-up: it is never written); 80 at
// the top. Program, verify and read back.
TEST_P(SkipEndToEnd, ProgramsEachDutOnItsGoodBlocksVerifiesAndReadsBack)
{
    const DutBadBlocks bad = skiptest::FourDuts();
    AddBad(bad);
    const u32 blocks = 24;
    std::vector<u8> image = Image(blocks);
    host().SetImage(image);

    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(InitErrors(), GetParam().initErrors);
    host().ClearRecords();
    n->PowerUp();
    // The base check fails the socket whose block 0 is bad.
    EXPECT_TRUE(Posted("Block 0 is bad on Skt2"));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x4);
    for (u32 d = 0; d < 3; ++d)
        EXPECT_TRUE(Posted(skiptest::BadBlockText(d, bad[d]))) << d;
    ASSERT_TRUE(n->IDCheck());

    ImagePageInfo info = Window(image, blocks);
    const u32 r = n->Program(info);
    if (NotBuilt("Program"))
        GTEST_SKIP() << "the program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));
    for (u32 d : {0u, 1u, 3u})
        ExpectLayout(d, bad[d], blocks);
    EXPECT_EQ(prog.nand(2).ProgrammedPages(), 0u);
    EXPECT_EQ(host().FailReports().size(), 1u);

    ImagePageInfo vinfo = Window(image, blocks);
    const u32 v = n->Verify(vinfo);
    if (NotBuilt("Verify"))
        GTEST_SKIP() << "the verify path is not built yet";
    EXPECT_EQ(v, static_cast<u32>(ALG_PASS));
    EXPECT_EQ(host().FailReports().size(), 1u);

    for (u32 d : {0u, 1u, 3u}) {
        for (u32 s = 1; s <= 4; ++s)
            host().SocketStateSet(s == 4 - d ? SOCKET_STATE_ON : SOCKET_STATE_OFF, s);
        std::vector<u8> back(image.size(), 0x00);
        ImagePageInfo rinfo = Window(back, blocks);
        EXPECT_EQ(n->Read(rinfo), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(back == image) << "read-back of DUT " << d;
    }
    n->PowerDown();
}

// An image larger than the device less the bad-block budget is cut to the
// scheme's count: with a budget of 4076 only 20 of 24 blocks are written.
TEST_P(SkipEndToEnd, ImageLargerThanTheBudgetAllowsIsCut)
{
    host().SetSetting("BB: max allowed", 4076);
    DutBadBlocks bad;
    bad[1] = {3, 4};
    AddBad(bad);
    const u32 blocks = 24;
    std::vector<u8> image = Image(blocks);
    host().SetImage(image);
    StdNand* n = BootAndInit();
    ASSERT_NE(n, nullptr);
    n->PowerUp();
    ASSERT_TRUE(n->IDCheck());
    ImagePageInfo info = Window(image, blocks);
    const u32 r = n->Program(info);
    if (NotBuilt("Program"))
        GTEST_SKIP() << "the program path is not built yet";
    EXPECT_EQ(r, static_cast<u32>(ALG_PASS));
    for (u32 d = 0; d < 4; ++d)
        ExpectLayout(d, bad[d], 20);
    n->PowerDown();
}
