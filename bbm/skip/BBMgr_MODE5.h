// Scheme "Dravik Mode5 style": the image with bad blocks skipped and, on each
// DUT, a list page "NAND002GMODE5" in every page of the first good block (see
// DravikListScheme.h). The list block is one block past the image only when
// the image fills the device's usable blocks; a smaller image gives its own
// last block to the list. The count is two bytes, and the last logical block
// is always selected for program and erase.
#ifndef BBM_SKIP_BBMGR_MODE5_H
#define BBM_SKIP_BBMGR_MODE5_H

#include "DravikListScheme.h"

class BBMgr_MODE5 : public DravikListScheme {
    BB_SCHEME_DECLARE(BBMgr_MODE5)
};

#endif
