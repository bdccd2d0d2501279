// Shared set-up of the tests of "Qualcomm Multiple Partition v2.1" (0x73) and
// "Welkram Q500 0.4" (0xb6): a layout as host settings (partitions numbered
// from 0, a count and a header offset) and the test's own reference of where
// each DUT holds the image's data blocks.
#ifndef TESTS_BBM_PARTITION_QMP21TESTSUPPORT_H
#define TESTS_BBM_PARTITION_QMP21TESTSUPPORT_H

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/SchemeRig.h"

namespace qmp21test {

const u32 kNone = 0xFFFFFFFFu;
// Bus words of one block of this device, main and spare: 64 x (1024 + 32).
const u32 kBlockWords = 64 * (1024 + 32);

struct Part {
    u32 start;  // kNone = unused
    u32 end;
    u32 length;
};
typedef std::vector<Part> Layout;  // partitions 0, 1, ...

// "QMP Max Partitions" (the layout's size unless given), "QMP Data Offset"
// (`offsetBlocks` whole blocks) and the three settings of each partition.
inline std::map<std::string, u32> Settings(const Layout& layout, u32 offsetBlocks, u32 count = kNone)
{
    std::map<std::string, u32> s;
    s["QMP Max Partitions"] = count == kNone ? static_cast<u32>(layout.size()) : count;
    s["QMP Data Offset"] = offsetBlocks * kBlockWords;
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string prefix = "QMP Partition " + std::to_string(i) + " ";
        s[prefix + "Start"] = layout[i].start;
        s[prefix + "End"] = layout[i].end;
        s[prefix + "Length"] = layout[i].length;
    }
    return s;
}

// Where a DUT with these bad blocks holds the data blocks of partitions
// 0 .. parts - 1: (physical block, image block) pairs. Data block j of a
// partition is image block Start + O + j, at the j-th good block from Start;
// in 0xb6 partition 0 goes one to one to block l - O, left out where that
// block is bad and for l = End.
inline std::vector<std::pair<u32, u32>> Placed(u32 id, const Layout& layout, u32 o, const std::vector<u32>& bad,
                                               size_t parts = ~static_cast<size_t>(0))
{
    std::vector<std::pair<u32, u32>> out;
    for (size_t i = 0; i < layout.size() && i < parts; ++i) {
        const Part& p = layout[i];
        if (p.start == kNone)
            continue;
        for (u32 j = 0; j < p.length; ++j) {
            const u32 l = p.start + o + j;
            if (id == 0xb6 && i == 0) {
                if (l >= p.end || std::find(bad.begin(), bad.end(), l - o) != bad.end())
                    continue;
                out.push_back({l - o, l});
            } else {
                out.push_back({rig::KthGood(bad, j, p.start), l});
            }
        }
    }
    return out;
}

}  // namespace qmp21test

#endif
