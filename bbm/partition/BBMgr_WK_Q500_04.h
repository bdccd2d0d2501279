// Scheme "Welkram Q500 0.4": "Qualcomm Multiple Partition v2.1" made for one
// target (QmpOffsetPartitionCore.h): partition 0 mapped one to one, block 7
// listed bad failing the DUT once per later used partition, and on a 16-bit
// bus "BB Mark position" counting words.
#ifndef BBM_PARTITION_BBMGR_WK_Q500_04_H
#define BBM_PARTITION_BBMGR_WK_Q500_04_H

#include "QmpOffsetPartitionCore.h"

class BBMgr_WK_Q500_04 : public QmpOffsetPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_WK_Q500_04)
};

#endif
