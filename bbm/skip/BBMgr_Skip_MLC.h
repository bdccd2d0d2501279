// Scheme "Skip Bad Blocks for MLC": writes the image as "Skip Bad Blocks"
// does and leaves pages 2-5, 126 and 127 of logical block 0 unprogrammed
// (MlcPageSkipScheme.h).
#ifndef BBM_SKIP_BBMGR_SKIP_MLC_H
#define BBM_SKIP_BBMGR_SKIP_MLC_H

#include "MlcPageSkipScheme.h"

struct BBMgr_Skip_MLCTraits {
    static constexpr u16 kRangeLine = 239;
    static constexpr const char* kFile = "..\\BBMgr_Skip_MLC";
    static constexpr bool kOwnFrom = true;
    static constexpr MlcExcludedPages kExcluded = MlcPages(kMlcPages);
};

class BBMgr_Skip_MLC : public MlcPageSkipScheme<BBMgr_Skip_MLCTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_MLC)
};

#endif
