// Scheme "Qualcomm MSM6280 EFS style": "Qualcomm MSM6100 EFS style" whose
// power-up check counts all of a DUT's bad blocks against the padding; a bad
// device FS start block is stepped over like any other.
#ifndef BBM_PARTITION_BBMGR_QUALCOMM6280EFS_H
#define BBM_PARTITION_BBMGR_QUALCOMM6280EFS_H

#include "BBMgr_QualcommEFS.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
    BB_SCHEME_DECLARE(BBMgr_Qualcomm6280EFS)
};

#endif
