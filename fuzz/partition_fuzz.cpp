// libFuzzer target: a partition scheme's settings through its Initialize and
// its power-up. The input is a layout for the 16 "QMP Partition" settings of
// scheme 0x1a (start, end and length as 32-bit words, any value: extreme ones
// included), then factory bad blocks, two bytes each (the DUT in the top two
// bits, the block below). The scheme gets them as the engine hands them over
// at power-up (each bad block once, ascending, with its DUT mask); then every
// logical block is translated. Whatever the layout, the scheme raises its
// errors and goes on, never maps a block past the device, and gives back the
// pool memory it took.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../bbm/BadBlockMgr.h"
#include "../frame/LM_Phapi.h"
#include "../sim/Programmer.h"

// A finding: the line that found it, then the fuzzer's crash report.
#define FUZZ_FAIL() (std::fprintf(stderr, "finding at %s:%d\n", __FILE__, __LINE__), std::abort())

namespace {

u32 Word(const uint8_t* p) { return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

const u32 kBlocks = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t layoutBytes = 16 * 3 * 4;
    if (size < layoutBytes)
        return -1;  // not a layout: not kept in the corpus
    static sim::Programmer* prog = new sim::Programmer;
    sim::Host& h = prog->host();
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", 0x1a);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 n = 0; n < 16; ++n)
        for (u32 k = 0; k < 3; ++k)
            h.SetSetting("QMP Partition " + std::to_string(n + 1) + " " + kinds[k], Word(data + (n * 3 + k) * 4));
    std::map<u32, u16> masks;
    for (size_t i = layoutBytes; i + 1 < size && i < layoutBytes + 2 * 512; i += 2) {
        const u32 v = static_cast<u32>(data[i]) << 8 | data[i + 1];
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }
    const int pool = AlignedBufCount();
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = kBlocks;
    p.image_blocks = kBlocks;
    p.pages_per_blk = 64;
    p.blk_bad_max = 80;
    p.page_size = 1024;
    p.spare_sz = 32;
    p.flashapi_p = &h;
    p.dev_word_bits = 16;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr == nullptr)
        FUZZ_FAIL();
    mgr->GetBadBlockMarkOffset();
    mgr->Initialize();
    mgr->NewImageDataNotify();
    // Power-up, as the engine reports it.
    mgr->NewDevicesNotify();
    for (const auto& m : masks)
        mgr->ReportBadBlock(m.second, m.first);
    std::vector<u8> info(kBlocks, 0);
    for (const auto& m : masks)
        info[m.first] = static_cast<u8>(m.second);
    mgr->ReportBackBadBlock(info.data());
    mgr->PostBadBlockInfo();
    mgr->BadBlocksReadNotify();
    const u32 prog_blocks = mgr->NumBlocksProgGet();
    const u32 read_blocks = mgr->NumBlocksReadGet();
    if (prog_blocks > kBlocks || read_blocks > kBlocks)
        FUZZ_FAIL();
    for (u32 l = 0; l < kBlocks; ++l) {
        u32 phys[4] = {0, 0, 0, 0};
        mgr->BlockNumTranslate(l, phys);
        for (u32 d = 0; d < 4; ++d)
            if (phys[d] >= kBlocks && phys[d] != 0xFFFFFFFFu) {
                std::fprintf(stderr, "logical block %u maps to block %u on DUT %u\n", l, phys[d], d);
                FUZZ_FAIL();
            }
    }
    delete mgr;
    if (AlignedBufCount() != pool)
        FUZZ_FAIL();
    return 0;
}
