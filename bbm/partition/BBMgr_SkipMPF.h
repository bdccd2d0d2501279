// Scheme 0x42 "Skip with Partition style": up to 28 SMP partitions
// (SmpPartitionCore.h); every block outside the partitions and behind their
// data is deselected, and the engine gets the 64-entry ruled mark pattern.
#ifndef BBM_PARTITION_BBMGR_SKIPMPF_H
#define BBM_PARTITION_BBMGR_SKIPMPF_H

#include "SmpPartitionCore.h"

class BBMgr_SkipMPF : public SmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_SkipMPF)
};

#endif
