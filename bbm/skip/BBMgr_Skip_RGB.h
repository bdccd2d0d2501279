// Scheme "Skip with Required Good Blocks": skips bad blocks as "Skip Bad
// Blocks" does and fails a DUT that reports a bad block inside the range
// the settings "Required good block area: Start block" and "Required good
// block area: Number of blocks" give, both mandatory
// (RequiredGoodSkipScheme.h). Pages with 64 spare words only.
#ifndef BBM_SKIP_BBMGR_SKIP_RGB_H
#define BBM_SKIP_BBMGR_SKIP_RGB_H

#include "RequiredGoodSkipScheme.h"

struct BBMgr_Skip_RGBTraits {
    static constexpr u16 kRangeLine = 367;
    static constexpr const char* kFile = "..\\BBMgr_Skip_RGB";
    static constexpr bool kOwnFrom = true;
    static constexpr RequiredGoodRange kRange = {
        .className = "BBMgr_Skip_RGB",
        .lineSpare = 168,
        .lineNotInit = 228,
        .fromSettings = true,
        .start = 0,
        .size = 0,
        .lineStart = 172,
        .lineSize = 174,
    };
};

class BBMgr_Skip_RGB : public RequiredGoodSkipScheme<BBMgr_Skip_RGBTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_RGB)
};

#endif
