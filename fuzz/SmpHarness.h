// One run of the SMP partition schemes on a layout and bad blocks taken from
// bytes: the harness of smp_fuzz.cpp, also run as a seeded random test in
// every build. Byte 0 picks the scheme (0x42, 0x78, 0x95 or 0xd7), byte 1
// the "SMP Partition Number" (0 .. 31), the next two pairs the V21 range's
// start and end blocks; then 84 values for the Start, End and Length
// settings of partitions 1..28 (page addresses), each a selector byte (0 ..
// 5: 0, the device's last page, its page count, 0x7FFFFFFF, 0x80000000,
// 0xFFFFFFFF; below 128: a page of a block from the next byte; else the next
// four bytes as a word); then factory bad blocks, two bytes each (the DUT in
// the top two bits). The scheme is initialised and powered up as the engine
// does; then every DUT not failed must give the blocks the host left
// selected distinct good blocks below the device end. A selected block
// without one is allowed only where an error was raised, or on 0x78 and
// 0x95, which leave the blocks outside their partitions selected.
#ifndef FUZZ_SMPHARNESS_H
#define FUZZ_SMPHARNESS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PartitionHarnessCheck.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace smp_harness {

using partition_harness::kBlocks;
const u32 kPages = 64;

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    partition_harness::InputBytes in(data, size);
    static const u32 kIds[4] = {0x42, 0x78, 0x95, 0xd7};
    const u32 id = kIds[in.Next() % 4];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", id);
    h.SetSetting("SMP Partition Number", in.Next() % 32);
    const u32 rangeStart = in.Next16();
    const u32 rangeEnd = in.Next16();
    h.SetSetting("SWP: Special Range Start Block", rangeStart % kBlocks);
    h.SetSetting("SWP: Special Range End Block", rangeEnd % kBlocks);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 n = 0; n < 28; ++n)
        for (u32 k = 0; k < 3; ++k)
            h.SetSetting("SMP Partition " + std::to_string(n + 1) + " " + kinds[k],
                         partition_harness::LayoutValue(in, kPages));
    const std::map<u32, u16> masks = partition_harness::BadMasks(in);
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = partition_harness::PowerUp(h, masks);
    if (mgr == nullptr)
        return "no scheme";
    // 0x78 and 0x95 leave the blocks outside their partitions selected.
    std::string fault = partition_harness::SelectedBlocksCheck(h, mgr, masks, id == 0x78 || id == 0x95);
    if (fault.empty() && mgr->HasSpecialBBmark() != 0) {
        const u16* pattern = mgr->GetSpecialBBmark();
        if (pattern == nullptr || pattern[63] != 15)
            fault = "pattern";
    }
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    return fault;
}

}  // namespace smp_harness

#endif
