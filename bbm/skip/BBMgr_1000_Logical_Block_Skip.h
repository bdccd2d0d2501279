// Scheme "1000 Logical Block Skip": zones of 1024 blocks with 1000 logical
// blocks each (ZoneSkipCore.h), and logical 0 ahead of zone 0's run, so the
// image walks N - 24Z + 1 blocks at most. "Bad Block Marker Offset" = 1
// moves the engine's mark to spare word 53 of 2048-word pages; at power-up a
// DUT with more than 22 bad blocks in one zone fails.
#ifndef BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_H
#define BBM_SKIP_BBMGR_1000_LOGICAL_BLOCK_SKIP_H

#include "ZoneSkipCore.h"

class BBMgr_1000_Logical_Block_Skip : public ZoneSkipCore {
    BB_SCHEME_DECLARE(BBMgr_1000_Logical_Block_Skip)
};

#endif
