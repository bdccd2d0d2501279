// Scheme "1000 Logical Block Skip 2.0": zones of 1024 blocks with 1000
// logical blocks each (ZoneSkipCore.h), logical 1000z .. 1000z + 999 in zone
// z, so the image walks N - 24Z blocks at most. Only the framework's power-up
// checks: a zone with more than 24 bad blocks runs on into the next zone.
#ifndef BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_2_H
#define BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_2_H

#include "ZoneSkipCore.h"

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkipCore {
    BB_SCHEME_DECLARE(BBMgr_2_1000_LogBlock_Skip)
};

#endif
