// Scheme "Mixed style Multiple Partition": two fixed partitions. The boot
// partition, device blocks 0-7, holds image blocks 0-3; the file-system
// partition, block 8 to the device end, holds the next L image blocks
// ("Corrand FileSystem Partition Length", by default the device less the
// maximum bad blocks and the boot partition). Each DUT steps over its own bad
// blocks inside each partition, with one map per DUT rebuilt at every
// power-up by the partition walker (PartitionWalker.h); translation is one
// lookup. Blocks past the file-system data are taken off the program list.
//
// The file-system partition may have as many bad blocks as its spare blocks
// (the blocks behind its data) when they are fewer than 20, else the maximum
// bad blocks but never more than its spare blocks, so that no DUT that passes
// has data pushed past the device end. A length that does not fit between
// block 8 and the device end is refused: nothing is programmed.
#ifndef BBM_PARTITION_BBMGR_CORRANDSKIPTYPE_H
#define BBM_PARTITION_BBMGR_CORRANDSKIPTYPE_H

#include "../skip/BBMgr_Skip.h"
#include "PartitionWalker.h"

class BBMgr_CorrandSkipType : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_CorrandSkipType)

public:
    void Initialize() override;
    // min(device, image); 0 when the length was refused.
    u32 NumBlocksProgGet() override;
    // The base checks, then per DUT each partition's budget and its walk.
    bool BadBlocksReadNotify() override;

    // For tests that look at the layout.
    u32 PartLength(u32 i) const { return i < 2 ? m_part_length[i] : 0; }
    u32 PartMaxBad(u32 i) const { return i < 2 ? m_part_max_bad[i] : 0; }
    u32 PartBadCount(u32 dut, u32 i) const { return dut < 4 && i < 2 ? m_part_bad_cnt[dut][i] : 0; }

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

private:
    // The partition values from the setting; false (raised) when the length
    // does not fit.
    bool SetLayout();
    bool MapDut(u32 d);

    u32 m_part_start[2];
    u32 m_part_end[2];
    u32 m_part_length[2];
    u32 m_part_max_bad[2];
    u32 m_part_bad_cnt[4][2];
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries
    bool m_layout_ok;
};

#endif
