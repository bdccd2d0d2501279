// Shared set-up of the QMP partition scheme tests: partition layouts as host
// settings, four DUTs with bad blocks, the engine's power-up sequence, and
// independent references of the block selection and the partition skip.
#ifndef TESTS_BBM_PARTITION_QMPTESTSUPPORT_H
#define TESTS_BBM_PARTITION_QMPTESTSUPPORT_H

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BbmTestSupport.h"
#include "bbm/partition/QmpPartitionCore.h"
#include "support/SchemeRig.h"

namespace qmptest {

const u32 kBlocks = 4096;
const u32 kNone = 0xFFFFFFFFu;

struct Part {
    u32 start;  // kNone = unused
    u32 end;
    u32 length;
};
typedef std::vector<Part> Layout;  // partitions 1, 2, ...; the rest unused

// The worked example: 0-99 with 90 blocks of data, 100-4095 with 3900.
inline Layout Example() { return {{0, 99, 90}, {100, 4095, 3900}}; }
// Gaps between partitions, no partition at block 0.
inline Layout Spaced() { return {{10, 59, 40}, {64, 199, 100}, {200, 4095, 3800}}; }

using DutBadBlocks = rig::DutBlocks;

// The 48 settings of a layout ("QMP Partition 1 Start" and so on, or
// another family's names); partitions past the layout unused.
inline std::map<std::string, u32> LayoutSettings(const Layout& layout, const char* family = "QMP")
{
    std::map<std::string, u32> settings;
    for (u32 n = 1; n <= 16; ++n) {
        Part p = {kNone, kNone, 0};
        if (n <= layout.size())
            p = layout[n - 1];
        const std::string prefix = std::string(family) + " Partition " + std::to_string(n) + " ";
        settings[prefix + "Start"] = p.start;
        settings[prefix + "End"] = p.end;
        settings[prefix + "Length"] = p.length;
    }
    return settings;
}

// Reference: the blocks a layout leaves selected on list 1 are exactly the
// blocks holding partition data, start .. start + length - 1 of each used
// partition.
inline std::set<u32> DataBlocks(const Layout& layout)
{
    std::set<u32> blocks;
    for (const Part& p : layout)
        if (p.start != kNone)
            for (u32 b = p.start; b < p.start + p.length; ++b)
                blocks.insert(b);
    return blocks;
}

}  // namespace qmptest

class QmpTest : public bbmtest::HostTest {
protected:
    void SetUp() override
    {
        bbmtest::HostTest::SetUp();
        SetActiveDuts(0xF);
    }

    // Writes the 48 "QMP Partition" settings (or another family's names).
    void SetLayout(const qmptest::Layout& layout, const char* family = "QMP")
    {
        for (const auto& s : qmptest::LayoutSettings(layout, family))
            host().SetSetting(s.first, s.second);
    }
    static std::string Name(const char* family, u32 n, const char* kind)
    {
        return std::string(family) + " Partition " + std::to_string(n) + " " + kind;
    }

    // The engine's sequence: construction by setting, mark offset,
    // Initialize, NewImageDataNotify.
    QmpPartitionCore* Create(u32 id, BadBlockMgr::BB_SCHEME_PARAMS p)
    {
        host().SetSetting("Bad block handling type", id);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr == nullptr)
            return nullptr;
        mgr->GetBadBlockMarkOffset();
        mgr->Initialize();
        mgr->NewImageDataNotify();
        return dynamic_cast<QmpPartitionCore*>(mgr);
    }
    QmpPartitionCore* Create(u32 id = 0x1a) { return Create(id, bbmtest::DeviceParams(&host())); }

    // Blocks of list 1 deselected so far, in call order.
    std::vector<u32> Deselected()
    {
        std::vector<u32> out;
        for (const auto& c : host().SelectChanges(1)) {
            EXPECT_FALSE(c.second) << "block " << c.first << " selected";
            out.push_back(c.first);
        }
        return out;
    }

    std::array<u32, 4> Translate(BadBlockMgr* mgr, u32 logical)
    {
        std::array<u32, 4> phys;
        mgr->BlockNumTranslate(logical, phys.data());
        return phys;
    }

    static std::vector<u32> Range(u32 from, u32 downTo)
    {
        std::vector<u32> out;
        for (u32 b = from;; --b) {
            out.push_back(b);
            if (b == downTo)
                break;
        }
        return out;
    }
};

#endif
