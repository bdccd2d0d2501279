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
    return partition_harness::RunQmpLayout(h, 0x56, in);
}

}  // namespace gl700_harness

#endif
