// Scheme "None": every logical block goes to the same physical block on all
// DUTs, bad blocks included, and no DUT fails for its bad blocks.
#ifndef BBM_BBMGR_NONE_H
#define BBM_BBMGR_NONE_H

#include "BBSchemeFrame.h"

class BBMgr_None : public BadBlockMgr {
    BB_SCHEME_DECLARE(BBMgr_None)

public:
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;
};

#endif
