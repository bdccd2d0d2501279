// The simulated host on its own: the work space it hands out and the
// operation code it points to.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sim/Programmer.h"

namespace {

const u64 kDeviceBytes = static_cast<u64>(4096) * 64 * 2112;

// An image of n bytes, none of them 0xFF.
std::vector<u8> Bytes(size_t n)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<u8>(i * 7 + 1) == 0xFF ? 0x7F : static_cast<u8>(i * 7 + 1);
    return v;
}

// Private resident memory of the process, in bytes (0 where the system does
// not say).
u64 PrivateResident()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("RssAnon:", 0) == 0)
            return static_cast<u64>(std::stoull(line.substr(8))) * 1024;
    return 0;
}

// The host's image is as big as the device: the window the host hands out
// spans it, the file's bytes first and erased bytes after them; image reads
// give the same bytes up to the device's end; the image size the host
// states is the file's.
TEST(Host, ImageWindowSpansTheDeviceAndReadsErasedPastTheFile)
{
    sim::Programmer prog;
    sim::Host& h = prog.host();
    const size_t fileBytes = 135168 + 4096 + 7;  // a block, a page and more, then 7 bytes
    const std::vector<u8> file = Bytes(fileBytes);
    h.SetImage(file);
    EXPECT_STREQ(h.ParamStrGet(18), std::to_string(fileBytes).c_str());
    EXPECT_EQ(h.ImageSpan(), kDeviceBytes);

    const ImagePageInfo info = h.MemoryWindow(0, 4096);
    ASSERT_NE(info.beg_data_p, nullptr);
    EXPECT_EQ(static_cast<u64>(info.end_data_p - info.beg_data_p) + 1, kDeviceBytes);
    EXPECT_EQ(info.data_offset, 0u);
    EXPECT_EQ(info.data_offset_hi, 0u);
    EXPECT_EQ(info.first_blk, 0u);
    EXPECT_EQ(info.num_blks, 4096u);
    EXPECT_EQ(info.kind, static_cast<u32>(IMAGE_KIND_MEMORY));
    EXPECT_EQ(info.stream_pos, STREAM_POS_NONE);
    const u8* w = info.beg_data_p;
    EXPECT_EQ(std::memcmp(w, file.data(), fileBytes), 0);
    const u64 erased[] = {fileBytes, fileBytes + 1, 2 * 135168 - 1, 2 * 135168, kDeviceBytes / 2,
                          kDeviceBytes - 135168, kDeviceBytes - 1};
    for (u64 at : erased)
        EXPECT_EQ(w[at], 0xFF) << at;
    // Every block past the file: all of it erased.
    for (u64 b = 2; b < 4096; b += 409) {
        const u8* blk = w + b * 135168;
        for (u32 i = 0; i < 135168; ++i)
            ASSERT_EQ(blk[i], 0xFF) << "block " << b << " byte " << i;
    }

    // Image reads: (offset, length) -> bytes copied; the bytes as the window.
    const struct {
        u64 offset;
        u32 length;
        u32 copied;
    } reads[] = {
        {0, 2112, 2112},
        {fileBytes - 3, 10, 10},
        {3 * 135168, 135168, 135168},
        {kDeviceBytes - 100, 300, 100},
        {kDeviceBytes, 16, 0},
    };
    std::vector<u8> dest(135168 + 16, 0x55);
    for (const auto& r : reads) {
        std::fill(dest.begin(), dest.end(), 0x55);
        u8* d = dest.data();
        EXPECT_EQ(h.ImageDataRead(static_cast<u32>(r.offset), &d, r.length), r.copied) << r.offset;
        for (u32 i = 0; i < r.copied; ++i) {
            const u64 at = r.offset + i;
            ASSERT_EQ(dest[i], at < fileBytes ? file[at] : 0xFF) << r.offset << " + " << i;
        }
        EXPECT_EQ(dest[r.copied], 0x55) << "nothing past the count";
    }

    // A write into the window past the file is what later reads see.
    info.beg_data_p[5 * 135168 + 2] = 0x12;
    u8* d = dest.data();
    ASSERT_EQ(h.ImageDataRead(5 * 135168, &d, 4), 4u);
    EXPECT_EQ(dest[2], 0x12);
    EXPECT_EQ(dest[3], 0xFF);
    // The file's bytes are still the host's to hand back.
    EXPECT_TRUE(h.Image() == file);
    EXPECT_TRUE(h.TakeImage() == file);
    EXPECT_EQ(h.ImageSize(), 0u);
}

// Without an image file the whole span reads erased (the window is made
// from no bytes at all).
TEST(Host, ImageWithoutAFileReadsErased)
{
    sim::Programmer prog;
    std::vector<u8> buf(4096, 0);
    u8* dest = buf.data();
    ASSERT_EQ(prog.host().ImageDataRead(0, &dest, 4096), 4096u);
    EXPECT_EQ(buf, std::vector<u8>(4096, 0xFF));
}

// The span follows the devices in the sockets.
TEST(Host, ImageSpanIsTheSizeOfTheDevicesInTheSockets)
{
    sim::Programmer prog;
    sim::NandConfig c;
    c.geometry.blocks = 128;
    c.geometry.pagesPerBlock = 32;
    c.geometry.mainWords = 2048;
    c.geometry.spareWords = 64;
    c.geometry.busWidth = 8;
    prog.ReplaceNand(c);
    const u64 device = static_cast<u64>(128) * 32 * 2112;
    EXPECT_EQ(prog.host().ImageSpan(), device);
    prog.host().SetImage(Bytes(1000));
    const ImagePageInfo info = prog.host().MemoryWindow(0, 128);
    EXPECT_EQ(static_cast<u64>(info.end_data_p - info.beg_data_p) + 1, device);
    EXPECT_EQ(info.beg_data_p[device - 1], 0xFF);
    // Two dies of that size: twice the span.
    c.dies.resize(2);
    c.dies[1].cePin = 225;
    prog.ReplaceNand(c);
    EXPECT_EQ(prog.host().ImageSpan(), 2 * device);
    EXPECT_EQ(prog.host().Image(), Bytes(1000));
}

// The window takes memory only where the file or a write put data: reading
// all of a device-sized window of a small image costs next to nothing.
TEST(Host, ImageWindowTakesMemoryOnlyForTheFileAndWrites)
{
#if defined(__powerpc__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the emulator's and the sanitizer's own memory hide the window's";
#endif
    if (PrivateResident() == 0)
        GTEST_SKIP() << "no resident memory figures on this system";
    sim::Programmer prog;
    prog.host().SetImage(Bytes(3 * 135168));
    const u64 before = PrivateResident();
    const ImagePageInfo info = prog.host().MemoryWindow(0, 4096);
    volatile u32 sum = 0;
    for (const u8* p = info.beg_data_p; p <= info.end_data_p; p += 4096)
        sum = sum + *p;
    for (u32 b = 100; b < 110; ++b)
        info.beg_data_p[b * 135168] = 0;  // ten pages written
    const u64 after = PrivateResident();
    // The file (405504 bytes) and ten pages, with room to spare; a window
    // of its own memory would take 553 MB.
    EXPECT_LT(after - before, 8u << 20) << "before " << before << " after " << after;
    EXPECT_EQ(info.beg_data_p[100 * 135168 + 1], 0xFF);
}

// Block bytes (main and spare) of a geometry.
u32 BlockBytes(const sim::NandGeometry& g) { return g.pagesPerBlock * g.PageWords() * (g.busWidth / 8); }

// The work space holds every need the schemes state, for the device in the
// sockets: a few pages per DUT, one block copy, 100 and 170 block copies
// (five language regions and their DUT copies, after 20 table cells).
TEST(Host, WorkSpaceHoldsTheLargestSchemeNeedOfTheDevice)
{
    sim::Programmer prog;
    sim::NandGeometry small;
    small.blocks = 1024;
    small.mainWords = 2048;
    small.spareWords = 64;
    small.busWidth = 8;
    for (const sim::NandGeometry& g : {sim::NandGeometry(), small}) {
        sim::NandConfig c;
        c.geometry = g;
        prog.ReplaceNand(c);
        const u32 pageBytes = g.PageWords() * (g.busWidth / 8);
        void* area = nullptr;
        const u32 size = prog.host().WorkSpaceGet(&area);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(size, 170 * BlockBytes(g));
        const u32 needs[] = {86400, 33792, 0x4200, 0x8400, 28 * pageBytes, BlockBytes(g), 100 * BlockBytes(g),
                             (20 + 30 * 5) * BlockBytes(g)};
        for (u32 need : needs)
            EXPECT_LE(need, size);
        // Zeros, and all of it writable; it stays where it is.
        u8* p = static_cast<u8*>(area);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[size - 1], 0);
        std::memset(p + size - 4096, 0xA5, 4096);
        p[0] = 1;
        void* again = nullptr;
        EXPECT_EQ(prog.host().WorkSpaceGet(&again), size);
        EXPECT_EQ(again, area);
        EXPECT_EQ(p[size - 1], 0xA5);
    }
}

TEST(Host, CurrentOperationIsWhatTheHostSet)
{
    sim::Programmer prog;
    const u32* op = prog.host().CurrentOpGet();
    for (u32 code : {sim::HOST_OP_PROGRAM, sim::HOST_OP_VERIFY_AFTER_PROGRAM, sim::HOST_OP_VERIFY_AFTER_READ}) {
        prog.host().SetCurrentOp(code);
        EXPECT_EQ(*op, code);
        EXPECT_EQ(prog.host().CurrentOpGet(), op);
    }
}

}  // namespace
