// The engine on devices other than the H8KES0UU0MER: a device record and an
// engine parameter record made for the test (smaller, 16-bit with small
// pages, 8-bit with 2048-word pages), devices of the matching geometry in
// the four sockets, "Skip Bad Blocks"; a program and verify job by software
// and by the page state machine, checked against the test's own layout.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/DeviceRecords.h"

namespace stdnand_geometry {

using testsupport::DeviceRecords;
using testsupport::DeviceShape;
using testsupport::Path;
using testsupport::MakeDeviceRecords;

struct Geometry {
    const char* name;
    DeviceShape shape;
};

DeviceShape Shape(u32 blocks, u32 pages, u32 main, u32 spare, u32 width, u32 badMax, u16 id)
{
    DeviceShape s;
    s.blocks = blocks;
    s.pagesPerBlock = pages;
    s.mainWords = main;
    s.spareWords = spare;
    s.busWidth = width;
    s.blkBadMax = badMax;
    s.deviceId = id;
    return s;
}

const Geometry kGeometries[] = {
    {"Smaller16Bit", Shape(256, 64, 1024, 32, 16, 10, 0xB1)},
    {"SmallPage16Bit", Shape(512, 32, 256, 8, 16, 10, 0x55)},
    {"EightBit2048WordPages", Shape(1024, 64, 2048, 64, 8, 20, 0xF1)},
};

struct Case {
    Geometry geometry;
    Path kind;
};

std::vector<Case> Cases()
{
    std::vector<Case> v;
    for (const Geometry& g : kGeometries)
        for (Path k : {Path::Software, Path::StateMachine})
            v.push_back({g, k});
    return v;
}

class OtherGeometry : public testsupport::OtherDeviceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OtherGeometry, ProgramAndVerifyPutTheImageOnTheGoodBlocks)
{
    const Case& c = GetParam();
    const DeviceRecords r = MakeDeviceRecords(c.geometry.shape);
    host().SetSetting("Bad block handling type", 0x1);
    Build(r, c.kind);
    // Factory bad blocks per DUT, in each form; the last block on DUT 3.
    const u32 last = r.shape.blocks - 1;
    const std::array<std::vector<u32>, 4> bad = {{{1}, {3, 4}, {2}, {last}}};
    const sim::FactoryBadForm forms[4] = {sim::FactoryBadForm::MarkWord, sim::FactoryBadForm::MarkPages,
                                          sim::FactoryBadForm::WholeBlock, sim::FactoryBadForm::MarkWord};
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            prog.nand(d).AddFactoryBadBlock(b, forms[d]);
    n().PowerUp();
    for (int d = 0; d < 4; ++d)
        for (u32 b : bad[d])
            ASSERT_TRUE(A::m_PrimaryBadBlockInfo_p(n())[b] & (1u << d)) << "DUT " << d << " block " << b;
    EXPECT_EQ(A::m_PrimaryBadBlockInfo_p(n())[5], 0);

    const u32 blocks = 6;
    MakeImage(blocks);
    host().ClearRecords();
    ImagePageInfo info = Window(0, blocks);
    ASSERT_EQ(n().Program(info), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());
    EXPECT_TRUE(host().Errors().empty()) << host().Errors()[0].msg;
    info = Window(0, blocks);
    ASSERT_EQ(n().Verify(info), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());

    // Logical block l on the l-th good block of each DUT, every word; the
    // bad blocks and everything after the image untouched.
    for (int d = 0; d < 4; ++d) {
        const std::set<u32> badSet(bad[d].begin(), bad[d].end());
        std::set<u32> used;
        u32 phys = 0;
        for (u32 l = 0; l < blocks; ++l, ++phys) {
            while (badSet.count(phys) != 0)
                ++phys;
            used.insert(phys);
            for (u32 p = 0; p < r.shape.pagesPerBlock; ++p) {
                const std::vector<u16> cells = prog.nand(d).PageCells(phys, p);
                for (u32 w = 0; w < r.PageWords(); ++w)
                    ASSERT_EQ(cells[w], ImageWordOf(l, p, w))
                        << "DUT " << d << " logical " << l << " physical " << phys << " page " << p << " word " << w;
            }
        }
        EXPECT_EQ(prog.nand(d).ProgrammedPages(), static_cast<size_t>(blocks) * r.shape.pagesPerBlock) << "DUT " << d;
        for (u32 b : used)
            EXPECT_TRUE(prog.nand(d).IsProgrammed(b, r.shape.pagesPerBlock - 1)) << "DUT " << d << " block " << b;
        EXPECT_TRUE(prog.nand(d).DoublePrograms().empty()) << "DUT " << d;
        EXPECT_TRUE(prog.nand(d).Violations().empty())
            << "DUT " << d << ": " << (prog.nand(d).Violations().empty() ? "" : prog.nand(d).Violations()[0].text);
    }

    // A word changed in the image fails the verify of every DUT at its page
    // (the host answers stop).
    std::vector<u8> img = host().TakeImage();
    const u32 changedBlock = 3, changedPage = 5;
    img[changedBlock * r.BlockBytes() + changedPage * r.PageBytes() + 7] ^= 0x04;
    host().SetImage(std::move(img));
    host().ClearRecords();
    host().SetFailAnswer(false);
    info = Window(0, blocks);
    EXPECT_EQ(n().Verify(info), static_cast<u32>(ALG_VERIFY_FAIL));
    u8 failed = 0;
    for (const sim::FailReport& f : host().FailReports()) {
        EXPECT_EQ(f.op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(f.address >> 12, changedBlock);
        EXPECT_EQ(f.address & 0xFFF, changedPage);
        failed |= f.dutMask;
    }
    EXPECT_EQ(failed, 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Devices, OtherGeometry, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.geometry.name) + testsupport::PathName(i.param.kind);
                         });

}  // namespace stdnand_geometry
