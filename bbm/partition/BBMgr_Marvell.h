// Scheme "Marvell File System": the QMP partition scheme (QmpPartitionCore.h)
// whose block selection never commits and leaves the blocks behind a used
// partition 16 selected, with a fixed mark pattern at spare positions 0 and 5
// (the mark settings are not read).
#ifndef BBM_PARTITION_BBMGR_MARVELL_H
#define BBM_PARTITION_BBMGR_MARVELL_H

#include "QmpPartitionCore.h"

class BBMgr_Marvell : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_Marvell)
};

#endif
