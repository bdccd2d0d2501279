// One run of the generic multiple-partition schemes on a layout and bad
// blocks taken from bytes: the harness of generic_mpf_fuzz.cpp, also run as a
// seeded random test in every build. Byte 0 picks the scheme (0x74, 0x72,
// 0x81 or 0xb8, whose two table blocks translate to themselves, so that a
// data block pushed onto one shows as a block given twice); then 48 values
// for the "QMP Partition" settings (start, end and
// length of partitions 1..16), each a selector byte (0 .. 5: 0, device - 1,
// device, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF; below 128: a block from the
// next byte; else the next four bytes as a word); then factory bad blocks,
// two bytes each (the DUT in the top two bits). The scheme is initialised and powered up as the engine
// does; then every DUT not failed must give the logical blocks the host left
// selected distinct good blocks below the device end, and a selected block
// without one only where an error was raised.
#ifndef FUZZ_GENERICMPFHARNESS_H
#define FUZZ_GENERICMPFHARNESS_H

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

namespace genericmpf_harness {

using partition_harness::kBlocks;

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    partition_harness::InputBytes in(data, size);
    static const u32 kIds[4] = {0x74, 0x72, 0x81, 0xb8};
    const u32 id = kIds[in.Next() % 4];
    return partition_harness::RunQmpLayout(h, id, in);
}

}  // namespace genericmpf_harness

#endif
