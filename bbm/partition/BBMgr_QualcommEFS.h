// Scheme "Qualcomm MSM6100 EFS style": a code partition and a file system
// (EfsSchemeCore.h); at power-up a DUT whose device FS start block is bad, or
// with more bad blocks up to it than the padding, fails. Base of "Qualcomm
// MSM6280 EFS style".
#ifndef BBM_PARTITION_BBMGR_QUALCOMMEFS_H
#define BBM_PARTITION_BBMGR_QUALCOMMEFS_H

#include "EfsSchemeCore.h"

class BBMgr_QualcommEFS : public EfsSchemeCore {
    BB_SCHEME_DECLARE(BBMgr_QualcommEFS)

protected:
    BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS, const EfsTraits& traits);
};

#endif
