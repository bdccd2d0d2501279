// Scheme "Skip BCH24-EC": "Skip Bad Blocks" unchanged (no ECC is computed);
// translation, counts and range error are BBMgr_Skip's.
#ifndef BBM_SKIP_BBMGR_SKIP_BCH24EC_H
#define BBM_SKIP_BBMGR_SKIP_BCH24EC_H

#include "BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Skip_BCH24EC)
};

#endif
