// The table reader of the boot-table schemes (0x86 "Skip_MX31", 0xb1
// "Skip_MX51", 0x54 "Skip with KVR") under outside input, shared by the
// libFuzzer target boottable_fuzz and a seeded random-input test.
//
// Input: byte 0 picks the scheme (mod 3), byte 1 the work space (bit 0
// set: one byte short of five table copies) and whether page 0 of the
// other blocks starts with "BADT" (bit 1); bytes 2 .. 33 are up to 16
// factory bad blocks (the DUT in the top two bits of a byte pair, the block
// below); the rest is the image data: it fills the table pages of block
// N - 4 and page 0 of every block (where the list page and the patched pages
// lie), the rest of the image erased. The scheme is driven as the engine
// drives it: Initialize, the power-up (NewDevicesNotify, the bad blocks
// ascending with their DUT masks, BadBlocksReadNotify), then PageDataGet of
// every table page and of page 0 of every block, each page handed out read
// whole, and every logical block of the program count translated. Whatever the table holds the scheme only
// raises errors: no read or write outside a buffer (the sanitizers), no
// block past the device, the pool and host memory given back.
#ifndef FUZZ_BOOTTABLEHARNESS_H
#define FUZZ_BOOTTABLEHARNESS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "../bbm/BadBlockMgr.h"
#include "../frame/LM_Phapi.h"
#include "../sim/Programmer.h"

namespace boottable_harness {

struct Shape {
    u32 id;
    u32 pagesPerBlock;
    u32 mainWords;
    u32 spareWords;
    u8 bits;
    u32 tablePages;
};
const Shape kShapes[3] = {
    {0x86, 8, 1024, 32, 16, 8},
    {0xb1, 4, 4096, 224, 8, 4},
    {0x54, 4, 2048, 64, 8, 1},
};
const u32 kBlocks = 32;
const u32 kBadMax = 4;

// False when the scheme broke a rule (the caller reports it).
inline bool Run(const uint8_t* data, size_t size)
{
    if (size < 34)
        return true;
    const Shape& s = kShapes[data[0] % 3];
    const u32 bytesPerWord = s.bits / 8;
    const u32 pageBytes = (s.mainWords + s.spareWords) * bytesPerWord;
    const size_t blockBytes = static_cast<size_t>(s.pagesPerBlock) * pageBytes;
    const u32 tableBytes = s.tablePages * pageBytes;

    static sim::Programmer* prog = new sim::Programmer;
    sim::Host& h = prog->host();
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", s.id);
    h.SetWorkSpace(5 * tableBytes - (data[1] & 1));

    const uint8_t* payload = data + 34;
    const size_t payloadBytes = size - 34;
    std::vector<u8> image(kBlocks * blockBytes, 0xFF);
    auto fill = [&](size_t at, size_t n) {
        for (size_t i = 0; i < n && payloadBytes != 0; ++i)
            image[at + i] = payload[i % payloadBytes];
    };
    fill((kBlocks - 4) * blockBytes, tableBytes);
    for (u32 b = 0; b < kBlocks; ++b) {
        if (b == kBlocks - 4)
            continue;
        fill(b * blockBytes, pageBytes);
        if ((data[1] & 2) != 0)
            std::memcpy(&image[b * blockBytes], "BADT", 4);
    }
    h.SetImage(image);
    h.SetImageSpan(image.size());

    std::map<u32, u16> masks;
    for (size_t i = 2; i + 1 < 34; i += 2) {
        const u32 v = static_cast<u32>(data[i]) << 8 | data[i + 1];
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }

    const int pool = AlignedBufCount();
    const size_t live = h.LiveAllocations();
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = kBlocks;
    p.image_blocks = kBlocks;
    p.pages_per_blk = s.pagesPerBlock;
    p.blk_bad_max = kBadMax;
    p.page_size = s.mainWords;
    p.spare_sz = s.spareWords;
    p.flashapi_p = &h;
    p.dev_word_bits = s.bits;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr == nullptr) {
        std::fprintf(stderr, "scheme 0x%x not made\n", static_cast<unsigned>(s.id));
        return false;
    }
    mgr->Initialize();
    mgr->NewDevicesNotify();
    for (const auto& m : masks)
        mgr->ReportBadBlock(m.second, m.first);
    std::vector<u8> info(kBlocks, 0);
    for (const auto& m : masks)
        info[m.first] = static_cast<u8>(m.second);
    mgr->ReportBackBadBlock(info.data());
    mgr->PostBadBlockInfo();
    mgr->BadBlocksReadNotify();

    bool ok = true;
    ImagePageInfo window = h.MemoryWindow(0, kBlocks);
    u32 sum = 0;
    for (u32 b = 0; b < kBlocks; ++b) {
        const u32 pages = b >= kBlocks - 4 ? s.tablePages : 1;
        for (u32 pg = 0; pg < pages; ++pg) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* pagesOut[4] = {nullptr, nullptr, nullptr, nullptr};
            mgr->PageDataGet(b, pg, mode, pagesOut, window);
            for (u32 d = 0; d < 4; ++d)
                if (pagesOut[d] != nullptr)
                    for (u32 i = 0; i < pageBytes; ++i)
                        sum += pagesOut[d][i];
        }
    }
    const u32 logicalBlocks = mgr->NumBlocksProgGet();
    if (logicalBlocks > kBlocks)
        ok = false;
    for (u32 l = 0; l < logicalBlocks && l < kBlocks; ++l) {
        u32 phys[4] = {0, 0, 0, 0};
        mgr->BlockNumTranslate(l, phys);
        for (u32 d = 0; d < 4; ++d)
            if (phys[d] >= kBlocks && phys[d] != 0xFFFFFFFFu) {
                std::fprintf(stderr, "scheme 0x%x: logical block %u maps to block %u on DUT %u\n",
                             static_cast<unsigned>(s.id), l, phys[d], d);
                ok = false;
            }
    }
    delete mgr;
    if (AlignedBufCount() != pool || h.LiveAllocations() != live) {
        std::fprintf(stderr, "scheme 0x%x left memory (pages read: %u)\n", static_cast<unsigned>(s.id), sum);
        ok = false;
    }
    return ok;
}

}  // namespace boottable_harness

#endif
