// Scheme "Infinion Multiple Partitions style": the QMP partition scheme
// (QmpPartitionCore.h) with the settings "IMP Partition N Start", "... End"
// and "... Length", and a fixed mark pattern (spare positions 0, 26 and 27 on
// a 16-bit bus) that is offered only on pages of more than 512 main words.
#ifndef BBM_PARTITION_BBMGR_INFINIONMPF_H
#define BBM_PARTITION_BBMGR_INFINIONMPF_H

#include "QmpPartitionCore.h"

class BBMgr_InfinionMPF : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_InfinionMPF)
};

#endif
