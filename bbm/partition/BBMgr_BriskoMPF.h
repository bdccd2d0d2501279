// Scheme "Brisko Multiple Partition style": the QMP partition scheme
// (QmpPartitionCore.h) with a mark pattern of 64 entries whatever the page.
#ifndef BBM_PARTITION_BBMGR_BRISKOMPF_H
#define BBM_PARTITION_BBMGR_BRISKOMPF_H

#include "QmpPartitionCore.h"

class BBMgr_BriskoMPF : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_BriskoMPF)
};

#endif
