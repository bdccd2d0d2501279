// One run of "Qualcomm Multiple Partition v2.1", "Welkram Q500 0.4" or an EFS
// scheme on settings and bad blocks taken from bytes: the harness of
// qmp21_efs_fuzz.cpp, also run as a seeded random test in every build.
// Byte 0 picks the scheme (0x73, 0xb6, 0x9, 0x38, 0x2b). Then values, each a
// selector byte (0 .. 5: 0, device - 1, device, 0x7FFFFFFF, 0x80000000,
// 0xFFFFFFFF; below 128: the next byte times 3 within the device; else the
// next four bytes as a word): for the partition schemes "QMP Max
// Partitions", then "QMP Data Offset" (a selector byte: 0, one block, three
// blocks, a block and a word, else a value times the block's words), then
// Start, End and Length of the first partitions (at most 12; the others
// missing); for the EFS schemes the code size, the image and the device FS
// start. Then factory bad blocks, two bytes each (the DUT in the top two
// bits). The scheme is initialised and powered up as the engine does; then
// every DUT not failed must give the logical blocks below the engine's block
// count that the host left selected distinct good blocks below the device
// end, and a selected block without one only where an error was raised (or,
// kept as the Welkram target has it, inside its partition 0).
#ifndef FUZZ_QMP21EFSHARNESS_H
#define FUZZ_QMP21EFSHARNESS_H

#include <cstdint>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "SchemeRunSupport.h"
#include "sim/Programmer.h"

namespace qmp21efs_harness {

const u32 kBlocks = 512;
const u32 kBlockWords = 64 * (1024 + 32);

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto byte = [&]() -> u32 { return at < size ? data[at++] : 0u; };
    auto value = [&]() -> u32 {
        static const u32 kSpecial[6] = {0, kBlocks - 1, kBlocks, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        const u32 sel = byte();
        if (sel < 6)
            return kSpecial[sel];
        if (sel < 128)
            return byte() * 3u % kBlocks;
        u32 v = byte() << 24;
        v |= byte() << 16;
        v |= byte() << 8;
        return v | byte();
    };
    static const u32 kIds[5] = {0x73, 0xb6, 0x9, 0x38, 0x2b};
    const u32 id = kIds[byte() % 5];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", id);
    const bool partitions = id == 0x73 || id == 0xb6;
    u32 start0 = 0xFFFFFFFFu, end0 = 0;
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 i = 0; i < 16; ++i)
        for (const char* kind : kinds)
            h.ClearSetting("QMP Partition " + std::to_string(i) + " " + kind);
    if (partitions) {
        const u32 count = value();
        h.SetSetting("QMP Max Partitions", count);
        const u32 sel = byte();
        const u32 offset = sel == 0 ? 0 : sel == 1 ? kBlockWords : sel == 2 ? 3 * kBlockWords
                                     : sel == 3 ? kBlockWords + 1 : value() * kBlockWords;
        h.SetSetting("QMP Data Offset", offset);
        for (u32 i = 0; i < count && i < 12; ++i) {
            u32 v[3];
            for (u32 k = 0; k < 3; ++k) {
                v[k] = value();
                h.SetSetting("QMP Partition " + std::to_string(i) + " " + kinds[k], v[k]);
            }
            if (i == 0) {
                start0 = v[0];
                end0 = v[1];
            }
        }
    } else {
        h.SetSetting("EFS: Boot/Code Partition Size", value());
        h.SetSetting("EFS: Image Start block", value());
        h.SetSetting("EFS: Device Start block", value());
    }
    fuzzsupport::BadMasks masks;
    for (u32 i = 0; i < 256 && at + 1 < size; ++i) {
        const u32 v = byte() << 8 | byte();
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }
    BadBlockMgr::BB_SCHEME_PARAMS p = fuzzsupport::SchemeParams(&h, kBlocks, 20);
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr == nullptr)
        return "no scheme";
    fuzzsupport::InitializeAndPowerUp(mgr, masks, kBlocks);
    const u32 blocks = mgr->NumBlocksProgGet();
    // Kept as the Welkram target has it: its partition 0 leaves a bad block
    // and its End without a place.
    const auto welkramFirst = [&](u32 l) { return id == 0xb6 && start0 != 0xFFFFFFFFu && start0 <= l && l <= end0; };
    std::string fault = blocks > kBlocks ? "block count"
                                         : fuzzsupport::SelectedBlocksFault(h, mgr, masks, kBlocks, blocks, welkramFirst);
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    if (fault.empty() && h.LiveAllocations() != 0)
        fault = "host memory kept";
    return fault;
}

}  // namespace qmp21efs_harness

#endif
