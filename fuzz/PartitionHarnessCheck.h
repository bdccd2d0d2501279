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
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SchemeRunSupport.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/partition/QmpPartitionCore.h"
#include "frame/LM_Phapi.h"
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
// below, modulo the device's `blocks`), at most 512: block -> DUT mask.
inline std::map<u32, u16> BadMasks(InputBytes& in, u32 blocks = kBlocks)
{
    std::map<u32, u16> masks;
    for (u32 i = 0; i < 512 && in.HasTwoMore(); ++i) {
        const u32 v = in.Next16();
        masks[(v & 0x3FFF) % blocks] |= static_cast<u16>(1u << (v >> 14));
    }
    return masks;
}

// Bad blocks: block -> DUT mask; the device `blocks` long with up to
// `badMax` bad. Null when no scheme could be constructed.
inline BadBlockMgr* PowerUp(sim::Host& h, const std::map<u32, u16>& masks, u32 blocks = kBlocks, u32 badMax = 80)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = fuzzsupport::SchemeParams(&h, blocks, badMax);
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr != nullptr)
        fuzzsupport::InitializeAndPowerUp(mgr, masks, blocks);
    return mgr;
}

// Empty when the property holds, else what broke it. A selected block
// without a physical block is allowed where an error was raised, or
// everywhere with `noBlockAllowed`.
inline std::string SelectedBlocksCheck(sim::Host& h, BadBlockMgr* mgr, const std::map<u32, u16>& masks,
                                       bool noBlockAllowed)
{
    if (mgr->NumBlocksProgGet() != kBlocks)
        return "block count";
    std::function<bool(u32)> anyBlock;
    if (noBlockAllowed)
        anyBlock = [](u32) { return true; };
    return fuzzsupport::SelectedBlocksFault(h, mgr, masks, kBlocks, kBlocks, anyBlock);
}

// One run of scheme `id` on the 48 "QMP Partition" settings (start, end and
// length of partitions 1..16, each a LayoutValue in blocks) and the factory
// bad blocks read from `in`: powered up, then SelectedBlocksCheck (a selected
// block without a physical one only where an error was raised) and no pool
// element kept. Empty when the run kept every rule.
inline std::string RunQmpLayout(sim::Host& h, u32 id, InputBytes& in)
{
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", id);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 n = 0; n < 16; ++n)
        for (u32 k = 0; k < 3; ++k)
            h.SetSetting("QMP Partition " + std::to_string(n + 1) + " " + kinds[k], LayoutValue(in, 1));
    const std::map<u32, u16> masks = BadMasks(in);
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = PowerUp(h, masks);
    if (mgr == nullptr)
        return "no scheme";
    // The QMP core keeps the host's selection when no partition is in use
    // (left out or refused from partition 1 on): no block has a place then,
    // and the engine programs none of them.
    bool noPartition = false;
    if (const QmpPartitionCore* qmp = dynamic_cast<const QmpPartitionCore*>(mgr)) {
        noPartition = true;
        for (u32 i = 0; i < 16; ++i)
            noPartition = noPartition && !qmp->IsPartitionUsed(i);
    }
    std::string fault = SelectedBlocksCheck(h, mgr, masks, noPartition);
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    return fault;
}

}  // namespace partition_harness

#endif
