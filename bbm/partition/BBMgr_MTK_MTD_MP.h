// Scheme "MTK_MTD_MP": an image of up to 32 partitions that follow one
// another without padding, each written from the physical block the user
// gives ("Partition %d Physical Start", "Partition %d Data Size", in bytes
// of the main area). Image blocks are numbered on across the partitions;
// each goes to its partition's start plus its place in the partition, with
// the bad blocks stepped over by the skip from device block 0. Starts and
// sizes must be whole blocks, and the partitions' physical ranges must lie
// apart inside the device; otherwise nothing is programmed.
#ifndef BBM_PARTITION_BBMGR_MTK_MTD_MP_H
#define BBM_PARTITION_BBMGR_MTK_MTD_MP_H

#include "../BBSchemeFrame.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
    BB_SCHEME_DECLARE(BBMgr_MTK_MTD_MP)

public:
    static const u32 kPartitions = 32;

    void Initialize() override;
    // min(device, image); 0 when the layout was refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool IsPartitionUsed(u32 i) const { return i < kPartitions && m_phy_start_blk[i] != 0xFFFFFFFFu; }

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

private:
    // The settings read into the table; false after a refusal (raised).
    bool ReadLayout();
    bool InData(u32 i, u32 logical) const
    {
        return IsPartitionUsed(i) && logical >= m_data_start_blk[i] && logical - m_data_start_blk[i] < m_data_blocks[i];
    }

    u32 m_phy_start_blk[kPartitions];
    u32 m_data_start_blk[kPartitions];
    u32 m_data_blocks[kPartitions];
    bool m_layout_ok;
};

#endif
