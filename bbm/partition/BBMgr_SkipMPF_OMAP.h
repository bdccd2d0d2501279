// Scheme 0x78 "Skip with Partition style" with boot copies: up to 16 SMP
// partitions (SmpPartitionCore.h). Every good block of partition 1 but the
// last is programmed with image block 0 (the block a boot ROM loads, main and
// spare area, DUT by DUT), from a copy in the host's work space made at
// Initialize; the partition's last block is deselected, so one bad block in
// it is allowed. The spare blocks of partitions 2 and up are deselected; the
// blocks outside the partitions keep the host's selection (and have no
// physical block). No mark pattern.
//
// A work space too small for block 0, or an image that gives less than a
// whole block, is raised at Initialize; partition 1's pages then have no data
// and are not programmed.
#ifndef BBM_PARTITION_BBMGR_SKIPMPF_OMAP_H
#define BBM_PARTITION_BBMGR_SKIPMPF_OMAP_H

#include "SmpPartitionCore.h"

class BBMgr_SkipMPF_OMAP : public SmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_SkipMPF_OMAP)

public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

protected:
    void InitializeDone() override;

private:
    u8* m_blk0_buf;     // the host's work space with image block 0; null without a whole copy
    u32 m_main_bytes;   // bytes of a page's main area
    u32 m_spare_bytes;  // bytes of its spare area
    u32 m_page_bytes;   // of both (the same as the base's)
};

#endif
