// Scheme 0x95 "Skip with Partition style" without boot copies: up to 16
// SMP partitions (SmpPartitionCore.h); the spare blocks of partitions 2 and
// up are deselected, partition 1's spare blocks and the blocks outside the
// partitions keep the host's selection (and have no physical block); no
// mark pattern.
#ifndef BBM_PARTITION_BBMGR_SKIPMPF_NO_OMAP_H
#define BBM_PARTITION_BBMGR_SKIPMPF_NO_OMAP_H

#include "SmpPartitionCore.h"

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_SkipMPF_No_OMAP)
};

#endif
