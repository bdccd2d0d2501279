// The pair walk of the paired partition schemes written out for tests:
// logical blocks from `start` two at a time, each pair to the next physical
// pair (an even step from `start`) that holds no listed bad block.
#ifndef TESTS_BBM_PARTITION_PAIRWALKREFERENCE_H
#define TESTS_BBM_PARTITION_PAIRWALKREFERENCE_H

#include <algorithm>
#include <vector>

#include "include/Types.h"

namespace pairwalk {

const u32 kNone = 0xFFFFFFFFu;

// `entries` map entries, logical [start, end) walked over these bad blocks
// (any order); a block at or past `limit` is kNone, as is every entry not
// walked.
inline std::vector<u32> PairMap(std::vector<u32> bad, u32 start, u32 end, u32 limit, u32 entries)
{
    std::sort(bad.begin(), bad.end());
    std::vector<u32> map(entries, kNone);
    u32 p = start;
    size_t k = 0;
    for (u32 l = start; l < end && l < entries; l += 2) {
        while (k < bad.size() && p + 1 >= bad[k]) {
            if (bad[k] == p || bad[k] == p + 1)
                p += 2;
            ++k;
        }
        map[l] = p < limit ? p : kNone;
        if (l + 1 < entries)
            map[l + 1] = p + 1 < limit ? p + 1 : kNone;
        p += 2;
    }
    return map;
}

}  // namespace pairwalk

#endif
