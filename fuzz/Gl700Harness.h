// One run of "BroadCom XOR Remapping" (0x56) on a layout and bad blocks taken
// from bytes: the harness of gl700_fuzz.cpp, also run as a seeded random
// test in every build. 48 values for the "QMP Partition" settings (start,
// end and length of partitions 1..16, each as PartitionHarnessCheck.h's
// LayoutValue reads it), then factory bad blocks, two bytes each (the DUT in
// the top two bits). The scheme is initialised and powered up as the engine
// does; then every DUT not failed must give the logical (remapped) blocks
// the host left selected distinct good physical blocks below the device end,
// and a selected block without one only where an error was raised.
#ifndef FUZZ_GL700HARNESS_H
#define FUZZ_GL700HARNESS_H

#include <cstdint>
#include <map>
#include <string>

#include "PartitionHarnessCheck.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace gl700_harness {

using partition_harness::kBlocks;

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    partition_harness::InputBytes in(data, size);
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", 0x56);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    for (u32 n = 0; n < 16; ++n)
        for (u32 k = 0; k < 3; ++k)
            h.SetSetting("QMP Partition " + std::to_string(n + 1) + " " + kinds[k],
                         partition_harness::LayoutValue(in, 1));
    const std::map<u32, u16> masks = partition_harness::BadMasks(in);
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = partition_harness::PowerUp(h, masks);
    if (mgr == nullptr)
        return "no scheme";
    std::string fault = partition_harness::SelectedBlocksCheck(h, mgr, masks, false);
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    return fault;
}

}  // namespace gl700_harness

#endif
