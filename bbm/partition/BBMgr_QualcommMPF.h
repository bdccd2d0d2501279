// Scheme "Qualcomm Multiple Partition style": the reference partition scheme
// (QmpPartitionCore.h) with the "QMP Partition" settings, a tail deselected
// behind a used partition 16, a commit after every partition index and a mark
// pattern of one entry per spare byte. Base of schemes 0xe7 and 0xdb.
#ifndef BBM_PARTITION_BBMGR_QUALCOMMMPF_H
#define BBM_PARTITION_BBMGR_QUALCOMMMPF_H

#include "QmpPartitionCore.h"

class BBMgr_QualcommMPF : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_QualcommMPF)
};

#endif
