// Scheme 0xd9 (shown as "Qualcomm Multiple Partition style", like 0x1a): the
// QMP partition scheme (QmpPartitionCore.h) with a mark pattern of 16, 64 or
// 224 entries for a main area of 512, 2048 or 4096 bytes.
#ifndef BBM_PARTITION_BBMGR_SKIP_MPF_OMAP_H
#define BBM_PARTITION_BBMGR_SKIP_MPF_OMAP_H

#include "QmpPartitionCore.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_Skip_MPF_OMAP)
};

#endif
