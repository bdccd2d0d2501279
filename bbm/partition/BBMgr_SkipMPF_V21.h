// Scheme 0xd7 "Skip with Partition V21 style": scheme 0x42 (BBMgr_SkipMPF.h)
// with one block range, "SWP: Special Range Start Block" .. "SWP: Special
// Range End Block" (509 .. 3708 when absent), mapped in pairs of adjacent
// good blocks inside the partition that holds it whole. A DUT whose lost
// pairs push the partition's data past its end fails like one with too
// many bad blocks.
#ifndef BBM_PARTITION_BBMGR_SKIPMPF_V21_H
#define BBM_PARTITION_BBMGR_SKIPMPF_V21_H

#include "SmpPartitionCore.h"

class BBMgr_SkipMPF_V21 : public SmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_SkipMPF_V21)
};

#endif
