// Scheme "Qualcomm Multiple Partition v2.1": a counted set of partitions
// behind an image header of whole blocks (QmpOffsetPartitionCore.h); on a
// 16-bit bus "BB Mark position" counts bytes.
#ifndef BBM_PARTITION_BBMGR_QUALCOMMMPF_21_H
#define BBM_PARTITION_BBMGR_QUALCOMMMPF_21_H

#include "QmpOffsetPartitionCore.h"

class BBMgr_QualcommMPF_21 : public QmpOffsetPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_QualcommMPF_21)
};

#endif
