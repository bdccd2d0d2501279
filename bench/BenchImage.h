// The image and the image window of the whole-device benchmarks.
#ifndef BENCH_BENCHIMAGE_H
#define BENCH_BENCHIMAGE_H

#include <cstring>
#include <vector>

#include "include/ByteOrder.h"
#include "include/ProgAPI.h"

namespace benchimage {

// blocks x pages pages of pageBytes bytes of pseudo-random bus words; the
// bus word at markByte of every page stays erased (an image carries no mark).
inline std::vector<u8> Pseudorandom(u32 blocks, u32 pages, u32 pageBytes, u32 markByte)
{
    std::vector<u8> img(static_cast<size_t>(blocks) * pages * pageBytes);
    u32 x = 0x12345678;
    for (size_t i = 0; i < img.size(); i += 2) {
        x = x * 1664525u + 1013904223u;
        BusWordPut(img.data() + i, static_cast<u16>(x >> 16));
    }
    for (size_t page = 0; page < static_cast<size_t>(blocks) * pages; ++page)
        BusWordPut(img.data() + page * pageBytes + markByte, 0xFFFF);
    return img;
}

// The host's whole image as the window of a job of `blocks` blocks, in memory.
inline ImagePageInfo MemoryWindow(const std::vector<u8>& image, u32 blocks)
{
    ImagePageInfo info;
    std::memset(&info, 0, sizeof info);
    u8* beg = const_cast<u8*>(image.data());
    info.beg_data_p = beg;
    info.end_data_p = beg + image.size() - 1;
    info.first_blk = 0;
    info.num_blks = blocks;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    return info;
}

}  // namespace benchimage

#endif
