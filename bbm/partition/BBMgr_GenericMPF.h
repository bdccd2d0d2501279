// Scheme "Generic Multiple Partition": up to 16 partitions from the "QMP
// Partition" settings, bad blocks skipped inside each partition per DUT with
// the partition walker (PartitionWalker.h), one map per DUT rebuilt at every
// power-up, translation a lookup in it. Unlike the QMP schemes it first takes
// every block out of the host's program list 1 and then puts back exactly the
// blocks that hold partition data (Start .. Start + Length - 1), after range
// checks of its own; unused partitions may come between used ones. Its mark
// pattern (positions 0 and 5) is offered only on pages of at most 512 main
// words.
//
// Layouts it refuses: a used partition whose End lies past the device (End -1
// included), with Start above End, Length above End - Start + 1, below or
// overlapping an earlier used partition. From the first such partition on,
// every partition is unused (its blocks stay off, no map entry), after the
// range errors and with an error naming it. The selection is committed once,
// as the host applies selection changes at a commit.
//
// Base of "X-Loader Skip" and "NFC MPF".
#ifndef BBM_PARTITION_BBMGR_GENERICMPF_H
#define BBM_PARTITION_BBMGR_GENERICMPF_H

#include "BBMgr_Qualcomm.h"
#include "PartitionWalker.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm {
    BB_SCHEME_DECLARE(BBMgr_GenericMPF)

public:
    static const u32 kParts = kPartitionsMax;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the DUTs' lists. True when the host answered
    // a "not enough blocks" report with stop.
    bool MapBlocks();
    bool IsPartitionUsed(u32 i) const { return i < kParts && m_part_start[i] != kPartitionUnused; }

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

    u32 m_part_start[kParts];
    u32 m_part_end[kParts];
    u32 m_part_length[kParts];
    u32 m_part_size[kParts];
    u32 m_part_bad_cnt[4][kParts];
    u16* m_special_bbmark;
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries
    const char* m_sf_part_length[kParts];
    const char* m_sf_part_start[kParts];
    const char* m_sf_part_end[kParts];

private:
    PartitionLayout Layout();
    void SelectBlocks();
    void BuildPattern();
};

#endif
