// Scheme "Dravik Mode4 style": the image with bad blocks skipped and, on each
// DUT, a list page "NAND128MMODE4" in every page of the first good block (see
// DravikListScheme.h). The list block is always one block past the image's
// blocks; the count is one byte.
#ifndef BBM_SKIP_BBMGR_MODE4_H
#define BBM_SKIP_BBMGR_MODE4_H

#include "DravikListScheme.h"

class BBMgr_MODE4 : public DravikListScheme {
    BB_SCHEME_DECLARE(BBMgr_MODE4)
};

#endif
