// Engines on other devices than the H8KES0UU0MER: a device record and an
// engine parameter record made for a test from a geometry, the NAND model
// that matches them in every socket, and the module's engine built on them.
//
//     testsupport::DeviceShape s;            // the H8KES0UU0MER, then changed
//     s.blocks = 512;                        // a smaller 16-bit device
//     OtherDeviceTest::Build(MakeDeviceRecords(s), Path::Software);
//
// The records hold what the engine reads of a device definition; a test
// may change them (flags, timeouts, pins) after MakeDeviceRecords.
#ifndef TESTS_SUPPORT_DEVICERECORDS_H
#define TESTS_SUPPORT_DEVICERECORDS_H

#include <gtest/gtest.h>

#include <vector>

#include "EngineFixture.h"
#include "ImageFixture.h"
#include "include/ByteOrder.h"
#include "sim/NandDevice.h"

namespace testsupport {

// A large-page device (two-phase reads, 00h-address-30h) of any size and
// bus width; mark word at spare word 0 of pages 0 and 1.
struct DeviceShape {
    u32 blocks = 4096;
    u32 pagesPerBlock = 64;
    u32 mainWords = 1024;  // bus words of a page's main area
    u32 spareWords = 32;
    u32 busWidth = 16;  // 8 or 16
    u32 blkBadMax = 80;
    u16 manufacturerId = 0xAD;
    u16 deviceId = 0xBC;
};

struct DeviceRecords {
    DeviceShape shape;
    DEVPARMS parms;
    StdNandParamsPins nand;
    sim::NandConfig model;

    u32 BytesPerWord() const { return shape.busWidth / 8; }
    u32 PageWords() const { return shape.mainWords + shape.spareWords; }
    u32 PageBytes() const { return PageWords() * BytesPerWord(); }
    size_t BlockBytes() const { return static_cast<size_t>(shape.pagesPerBlock) * PageBytes(); }
};

// Two column cycles; two row cycles up to 65536 pages, else three.
inline DeviceRecords MakeDeviceRecords(const DeviceShape& s)
{
    DeviceRecords r;
    r.shape = s;
    const u32 rows = s.blocks * s.pagesPerBlock;
    const u32 rowCycles = rows <= 0x10000 ? 2 : 3;

    r.parms = H8KES0UU0MERParms();
    r.parms.ManufacturerID = s.manufacturerId;
    r.parms.DeviceID = s.deviceId;
    r.parms.DataWidth = static_cast<u8>(s.busWidth);
    r.parms.DeviceSizeWords = rows * (s.mainWords + s.spareWords);
    r.parms.NumSectors = s.blocks;

    r.nand = H8KES0UU0MERNand();
    r.nand.DevBlocks = s.blocks;
    r.nand.ImageBlocks = s.blocks;
    r.nand.PagesPerBlock = s.pagesPerBlock;
    r.nand.BlkBadMax = s.blkBadMax;
    r.nand.MainWords = s.mainWords;
    r.nand.SpareWords = s.spareWords;
    r.nand.AleStyle = rowCycles == 2 ? 2 : 3;  // 2 column + 2 or 3 row cycles

    sim::NandGeometry& g = r.model.geometry;
    g.blocks = s.blocks;
    g.pagesPerBlock = s.pagesPerBlock;
    g.mainWords = s.mainWords;
    g.spareWords = s.spareWords;
    g.busWidth = s.busWidth;
    g.columnCycles = 2;
    g.rowCycles = rowCycles;
    g.twoPhaseRead = true;
    r.model.dies[0].ids = {s.manufacturerId, s.deviceId};
    return r;
}

// An engine built on the records of the test, initialised with the scheme
// the host's settings name, over devices of the matching model.
class OtherDeviceTest : public EngineTest {
protected:
    using A = StdNandTestAccess;

    void TearDown() override
    {
        if (n_ != nullptr) {
            QVAlgorithm::AlgorithmDestruct(n_);
            n_ = nullptr;
        }
        EngineTest::TearDown();
    }

    // Settings that the engine's Initialize reads go to host() first.
    void Build(const DeviceRecords& records, Path kind = Path::Software)
    {
        dev_ = records;
        if (kind == Path::StateMachine)
            prog.fpga().SetVersion(0xF110, 6);
        prog.ReplaceNand(dev_.model);
        host().SelectAllBlocks(dev_.shape.blocks);
        host().SetDropFailedSockets(true);
        n_ = StdNand::CreateObj(&dev_.parms, nullptr, nullptr, &dev_.nand, nullptr, nullptr, 0, 0, 0, 0, 0, false);
        ASSERT_NE(n_, nullptr);
        n_->ProgApiPtrSet(&host());
        n_->Initialize();
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        ASSERT_EQ(A::m_NandAPI_p(*n_)->SpeedUpInstalled(), kind == Path::StateMachine);
    }

    StdNand& n() { return *n_; }
    const DeviceRecords& dev() const { return dev_; }

    // Word w (a bus word: one byte on an 8-bit bus) of page p of image
    // block b: differs from page to page, never erased but in the spare
    // words the mark positions use (kept erased: an image carries no mark).
    u16 ImageWordOf(u32 b, u32 p, u32 w) const
    {
        if (w >= dev_.shape.mainWords && w < dev_.shape.mainWords + 2)
            return dev_.model.geometry.DataMask();
        const u16 v = static_cast<u16>(ImageWord(b, p, w) & dev_.model.geometry.DataMask());
        return v == dev_.model.geometry.DataMask() ? static_cast<u16>(v & 0x7F) : v;
    }

    // The host's image of `blocks` blocks of ImageWordOf in the bus's byte
    // order (a 16-bit word high byte first).
    void MakeImage(u32 blocks)
    {
        std::vector<u8> img(static_cast<size_t>(blocks) * dev_.BlockBytes());
        u8* at = img.data();
        for (u32 b = 0; b < blocks; ++b)
            for (u32 p = 0; p < dev_.shape.pagesPerBlock; ++p)
                for (u32 w = 0; w < dev_.PageWords(); ++w) {
                    const u16 v = ImageWordOf(b, p, w);
                    if (dev_.shape.busWidth == 16) {
                        BusWordPut(at, v);
                        at += 2;
                    } else {
                        *at++ = static_cast<u8>(v);
                    }
                }
        host().SetImage(std::move(img));
    }

    // The host's window (over the whole device) for a request of blocks
    // [first, first + num).
    ImagePageInfo Window(u32 first, u32 num) { return host().MemoryWindow(first, num); }

    StdNand* n_ = nullptr;
    DeviceRecords dev_;
};

}  // namespace testsupport

#endif
