// Scheme "Qualcomm MSM6100 style": bad blocks skipped exactly as "Skip Bad
// Blocks" does, under an id of its own. Above all the common base of the
// partition schemes (QmpPartitionCore.h) and of the schemes built on them.
//
// Adds no data members. NewImageDataNotify does nothing; translation and the
// block counts are those of BBMgr_Skip.
#ifndef BBM_PARTITION_BBMGR_QUALCOMM_H
#define BBM_PARTITION_BBMGR_QUALCOMM_H

#include "../skip/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Qualcomm)

public:
    void NewImageDataNotify() override;
};

#endif
