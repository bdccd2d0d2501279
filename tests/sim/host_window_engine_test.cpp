// The host's image window through the engine: an image that ends inside a
// block, on a device of 32 blocks, programmed and verified through the
// window the host hands out. The job reaches the device's last block; what
// the file leaves out is programmed erased; the window is what is compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DeviceRecords.h"

namespace host_window_engine {

using testsupport::DeviceShape;
using testsupport::Path;
using testsupport::MakeDeviceRecords;

class HostWindow : public testsupport::OtherDeviceTest, public ::testing::WithParamInterface<Path> {};

TEST_P(HostWindow, TheJobCoversTheDeviceAndReadsErasedPastTheFile)
{
    DeviceShape shape;
    shape.blocks = 32;
    shape.blkBadMax = 2;
    Build(MakeDeviceRecords(shape), GetParam());  // scheme "None": every block of the device
    n().PowerUp();
    // One block, one page and five words of the next page.
    MakeImage(2);
    std::vector<u8> img = host().TakeImage();
    const size_t fileBytes = dev().BlockBytes() + dev().PageBytes() + 10;
    img.resize(fileBytes);
    host().SetImage(img);
    ASSERT_STREQ(host().ParamStrGet(18), std::to_string(fileBytes).c_str());

    ImagePageInfo info = Window(0, shape.blocks);
    ASSERT_EQ(n().Program(info), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().Errors().empty()) << host().Errors()[0].code << " line " << host().Errors()[0].line;
    EXPECT_TRUE(host().FailReports().empty());
    for (int d = 0; d < 4; ++d) {
        for (u32 b = 0; b < shape.blocks; ++b)
            for (u32 p = 0; p < shape.pagesPerBlock; ++p) {
                ASSERT_EQ(prog.nand(d).ProgramsSinceErase(b, p), 1u) << "DUT " << d << " block " << b << " page " << p;
                const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
                const u32 fileWords = b == 0 ? dev().PageWords() : b == 1 && p == 0 ? dev().PageWords() : b == 1 && p == 1 ? 5 : 0;
                for (u32 w = 0; w < dev().PageWords(); ++w)
                    ASSERT_EQ(cells[w], w < fileWords ? ImageWordOf(b, p, w) : 0xFFFF)
                        << "DUT " << d << " block " << b << " page " << p << " word " << w;
            }
        // Only the file's pages take memory on the device.
        EXPECT_EQ(prog.nand(d).PagesHoldingData(), shape.pagesPerBlock + 2u) << "DUT " << d;
    }
    info = Window(0, shape.blocks);
    EXPECT_EQ(n().Verify(info), static_cast<u32>(ALG_PASS));
    EXPECT_TRUE(host().FailReports().empty());

    // The window is what the verify compares, to the last block.
    info.beg_data_p[31 * dev().BlockBytes() + 63 * dev().PageBytes()] = 0x7E;
    host().SetFailAnswer(false);
    EXPECT_EQ(n().Verify(info), static_cast<u32>(ALG_VERIFY_FAIL));
    ASSERT_EQ(host().FailReports().size(), 1u);
    EXPECT_EQ(host().FailReports()[0].address >> 12, 31u);
    EXPECT_EQ(host().FailReports()[0].address & 0xFFF, 63u);
    EXPECT_EQ(host().FailReports()[0].dutMask, 0x0F);
}

INSTANTIATE_TEST_SUITE_P(Paths, HostWindow, ::testing::Values(Path::Software, Path::StateMachine),
                         [](const ::testing::TestParamInfo<Path>& i) { return testsupport::PathName(i.param); });

}  // namespace host_window_engine
