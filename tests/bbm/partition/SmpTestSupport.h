// Shared set-up of the SMP partition scheme tests: layouts in blocks written
// out as the page-addressed "SMP Partition" settings, and the test's own
// reference of the per-DUT mapping (block by block, and the V21 pairs).
#ifndef TESTS_BBM_PARTITION_SMPTESTSUPPORT_H
#define TESTS_BBM_PARTITION_SMPTESTSUPPORT_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"

namespace smptest {

const u32 kPages = 64;  // pages per block of this device

struct Part {
    u32 start, end, length;  // blocks
};
typedef std::vector<Part> Layout;

// The settings of a layout: "SMP Partition Number" and per partition Start,
// End and Length in pages. Start lies `skew` pages into its block (rounded
// down by the scheme), End on the block's last page, Length `short_` pages
// short of whole blocks (rounded up).
inline std::map<std::string, u32> Settings(const Layout& layout, u32 skew = 5, u32 short_ = 63)
{
    std::map<std::string, u32> s;
    s["SMP Partition Number"] = static_cast<u32>(layout.size());
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string n = "SMP Partition " + std::to_string(i + 1) + " ";
        const Part& p = layout[i];
        s[n + "Start"] = p.start * kPages + skew;
        s[n + "End"] = p.end * kPages + kPages - 1;
        s[n + "Length"] = p.length == 0 ? 0 : p.length * kPages - short_;
    }
    return s;
}

// Reference of one partition on a DUT: logical block -> physical block, the
// partition's logical blocks start .. end each given the next good block
// from start; inside [pairFirst, pairLast] two logical blocks at a time get
// the next two adjacent good blocks (pairFirst > pairLast: none).
inline std::map<u32, u32> Walk(const std::vector<u32>& badList, const Part& p, u32 pairFirst = 1, u32 pairLast = 0)
{
    const std::set<u32> bad(badList.begin(), badList.end());
    std::map<u32, u32> m;
    u32 phys = p.start;
    for (u32 l = p.start; l <= p.end;) {
        if (pairFirst <= l && l + 1 <= pairLast) {
            while (bad.count(phys) != 0 || bad.count(phys + 1) != 0)
                phys += 2;
            m[l] = phys;
            m[l + 1] = phys + 1;
            phys += 2;
            l += 2;
        } else {
            while (bad.count(phys) != 0)
                ++phys;
            m[l] = phys++;
            ++l;
        }
    }
    return m;
}

}  // namespace smptest

#endif
