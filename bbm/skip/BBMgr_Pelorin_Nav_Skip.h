// Scheme "Pelorin Navigation Skip": writes the image as "Skip Bad Blocks" does,
// logical block l to the l-th good block of each DUT, with a range error of
// its own. Only the translation from block 0 is its own; the one with a start
// block is the framework's.
#ifndef BBM_SKIP_BBMGR_PELORIN_NAV_SKIP_H
#define BBM_SKIP_BBMGR_PELORIN_NAV_SKIP_H

#include "PlainSkipScheme.h"

struct BBMgr_Pelorin_Nav_SkipTraits {
    static constexpr u16 kRangeLine = 250;
    static constexpr const char* kFile = "..\\BBMgr_Pelorin_Nav_Skip";
    static constexpr bool kOwnFrom = false;
};

class BBMgr_Pelorin_Nav_Skip : public PlainSkipScheme<BBMgr_Pelorin_Nav_SkipTraits> {
    BB_SCHEME_DECLARE(BBMgr_Pelorin_Nav_Skip)
};

#endif
