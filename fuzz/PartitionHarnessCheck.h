// What the partition schemes' fuzz harnesses share: their input read byte by
// byte (layout values, factory bad blocks); the scheme the host names
// constructed on this device, initialised and powered up as the engine does
// with the factory bad blocks given; and the property every partition scheme
// keeps: on each DUT not failed, the blocks the host left selected map to
// distinct good blocks below the device end.
#ifndef FUZZ_PARTITIONHARNESSCHECK_H
#define FUZZ_PARTITIONHARNESSCHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/Host.h"

namespace partition_harness {

const u32 kBlocks = 4096;

// The harness's input, byte by byte; 0 past its end.
class InputBytes {
public:
    InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size), at_(0) {}
    u32 Next() { return at_ < size_ ? data_[at_++] : 0u; }
    // Two bytes, high first.
    u32 Next16()
    {
        u32 v = Next() << 8;
        return v | Next();
    }
    bool HasTwoMore() const { return at_ + 1 < size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_;
};

// A layout setting in `unit`s of a block (1: blocks, else pages of a block):
// a selector byte, 0 .. 5 one of 0, the device's last unit, its unit count,
// 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF; below 128 a unit of a block from the
// next byte; else the next four bytes as a word.
inline u32 LayoutValue(InputBytes& in, u32 unit)
{
    const u32 sel = in.Next();
    if (sel < 6) {
        const u32 special[6] = {0, kBlocks * unit - 1, kBlocks * unit, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        return special[sel];
    }
    if (sel < 128)
        return in.Next() * 17u % kBlocks * unit + sel % unit;
    u32 v = in.Next() << 24;
    v |= in.Next() << 16;
    v |= in.Next() << 8;
    return v | in.Next();
}

// Factory bad blocks, two bytes each (the DUT in the top two bits, the block
// below), at most 512: block -> DUT mask.
inline std::map<u32, u16> BadMasks(InputBytes& in)
{
    std::map<u32, u16> masks;
    for (u32 i = 0; i < 512 && in.HasTwoMore(); ++i) {
        const u32 v = in.Next16();
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }
    return masks;
}

// Bad blocks: block -> DUT mask. Null when no scheme could be constructed.
inline BadBlockMgr* PowerUp(sim::Host& h, const std::map<u32, u16>& masks)
{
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
        return nullptr;
    mgr->Initialize();
    mgr->NewImageDataNotify();
    mgr->NewDevicesNotify();
    for (const auto& m : masks)
        mgr->ReportBadBlock(m.second, m.first);
    std::vector<u8> info(kBlocks, 0);
    for (const auto& m : masks)
        info[m.first] = static_cast<u8>(m.second);
    mgr->ReportBackBadBlock(info.data());
    mgr->PostBadBlockInfo();
    mgr->BadBlocksReadNotify();
    return mgr;
}

// Empty when the property holds, else what broke it. A selected block
// without a physical block is allowed where an error was raised, or
// everywhere with `noBlockAllowed`.
inline std::string SelectedBlocksCheck(sim::Host& h, BadBlockMgr* mgr, const std::map<u32, u16>& masks,
                                       bool noBlockAllowed)
{
    u8 failed = 0;
    for (const sim::FailReport& r : h.FailReports())
        failed |= r.dutMask;
    const bool raised = !h.Errors().empty();
    if (mgr->NumBlocksProgGet() != kBlocks)
        return "block count";
    // The engine's own list holds at most blk_bad_max + 1 bad blocks per DUT;
    // a DUT with more fails the base check.
    for (u32 d = 0; d < 4; ++d) {
        if ((failed >> d & 1) != 0)
            continue;
        std::set<u32> bad;
        for (const auto& m : masks)
            if ((m.second >> d & 1) != 0)
                bad.insert(m.first);
        std::set<u32> used;
        for (u32 l = 0; l < kBlocks; ++l) {
            if (!h.BlockSelectGet(1, l))
                continue;
            u32 phys[4] = {0, 0, 0, 0};
            mgr->BlockNumTranslate(l, phys);
            char what[96];
            if (phys[d] == 0xFFFFFFFFu) {
                if (!raised && !noBlockAllowed) {
                    std::snprintf(what, sizeof what, "DUT %u: selected block %u has no place, no error", d, l);
                    return what;
                }
            } else if (phys[d] >= kBlocks || bad.count(phys[d]) != 0 || !used.insert(phys[d]).second) {
                std::snprintf(what, sizeof what, "DUT %u: selected block %u at block %u (past, bad or taken)", d, l,
                              phys[d]);
                return what;
            }
        }
    }
    return "";
}

}  // namespace partition_harness

#endif
