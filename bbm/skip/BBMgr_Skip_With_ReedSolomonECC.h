// Scheme "Skip With ReedSolomonECC": "Skip Bad Blocks" walking one logical
// block more (MtkMarkBlockCore.h without the mark block); it computes no
// error-correcting code and builds no page.
#ifndef BBM_SKIP_BBMGR_SKIP_WITH_REEDSOLOMONECC_H
#define BBM_SKIP_BBMGR_SKIP_WITH_REEDSOLOMONECC_H

#include "MtkMarkBlockCore.h"

class BBMgr_Skip_With_ReedSolomonECC : public MtkMarkBlockCore {
    BB_SCHEME_DECLARE(BBMgr_Skip_With_ReedSolomonECC)
};

#endif
