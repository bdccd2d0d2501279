// Scheme "Skip_Kestrune": skips bad blocks as "Skip Bad Blocks" does and
// fails a DUT that reports a bad block in blocks 0-9
// (RequiredGoodSkipScheme.h). Pages with 64 spare words only.
#ifndef BBM_SKIP_BBMGR_SKIP_KESTRUNE_H
#define BBM_SKIP_BBMGR_SKIP_KESTRUNE_H

#include "RequiredGoodSkipScheme.h"

struct BBMgr_Skip_KestruneTraits {
    static constexpr u16 kRangeLine = 370;
    static constexpr const char* kFile = "..\\BBMgr_Skip_Kestrune";
    static constexpr bool kOwnFrom = true;
    static constexpr RequiredGoodRange kRange = {
        .className = "BBMgr_Skip_Kestrune",
        .lineSpare = 166,
        .lineNotInit = 235,
        .fromSettings = false,
        .start = 0,
        .size = 10,
        .lineStart = 0,
        .lineSize = 0,
    };
};

class BBMgr_Skip_Kestrune : public RequiredGoodSkipScheme<BBMgr_Skip_KestruneTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_Kestrune)
};

#endif
