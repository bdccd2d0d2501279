// The layout rules of the partition schemes, for every scheme that takes its
// partitions from host settings: partitions lie in ascending order without
// overlapping, each with Start <= End < the device's blocks and no more
// data blocks than the partition holds. A scheme walks its partitions in
// setting order; from the first that breaks the rules on it treats them as
// unused and raises its error with the text below.
//
//   bool havePrev = false; u32 prevEnd = 0;
//   if (PartitionLayoutBroken(start, end, length, havePrev, prevEnd, m_dev_blocks)) {
//       char msg[kPartitionLayoutMsgBytes];
//       PartitionLayoutMessage(msg, sizeof msg, i + 1, start, end, length);
//       raise EXC_ALG_ERROR with msg (the scheme's own line) ...
//   }
//   havePrev = true; prevEnd = end;
#ifndef BBM_PARTITIONLAYOUT_H
#define BBM_PARTITIONLAYOUT_H

#include <cstddef>
#include <cstdio>

#include "../include/Types.h"

// Blocks start .. end (inclusive) with `length` blocks of data, after a
// partition ending at prevEnd (when havePrev).
inline bool PartitionLayoutBroken(u32 start, u32 end, u32 length, bool havePrev, u32 prevEnd, u32 devBlocks)
{
    return end >= devBlocks || start > end || length > end - start + 1 || (havePrev && start <= prevEnd);
}

const size_t kPartitionLayoutMsgBytes = 112;

// "Partition <n> layout is invalid (Start <s>, End <e>, Length <l>)." with
// the block numbers as signed numbers (an end of 0xFFFFFFFF shows as -1).
inline void PartitionLayoutMessage(char* msg, size_t bytes, u32 part, u32 start, u32 end, u32 length)
{
    std::snprintf(msg, bytes, "Partition %u layout is invalid (Start %d, End %d, Length %d).",
                  static_cast<unsigned>(part), static_cast<int>(start), static_cast<int>(end),
                  static_cast<int>(length));
}

#endif
