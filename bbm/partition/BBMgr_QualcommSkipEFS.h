// Scheme "Qualcomm MSM EFS Skip": a code partition and a file system
// (EfsSchemeCore.h) whose gap is mapped on from the code partition while
// below the device FS start; at power-up a DUT with more bad blocks up to the
// device FS start than the padding fails.
#ifndef BBM_PARTITION_BBMGR_QUALCOMMSKIPEFS_H
#define BBM_PARTITION_BBMGR_QUALCOMMSKIPEFS_H

#include "EfsSchemeCore.h"

class BBMgr_QualcommSkipEFS : public EfsSchemeCore {
    BB_SCHEME_DECLARE(BBMgr_QualcommSkipEFS)
};

#endif
