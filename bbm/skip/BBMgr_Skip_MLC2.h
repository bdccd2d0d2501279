// Scheme "Skip bad blocks MLC2": writes the image as "Skip Bad Blocks"
// does and leaves pages 4-9, 126 and 127 of logical block 0 unprogrammed
// (MlcPageSkipScheme.h). MLC4 and MLC5 are the same scheme under their own
// ids, names and files.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC2_H
#define BBM_SKIP_BBMGR_SKIP_MLC2_H

#include "MlcPageSkipScheme.h"

struct BBMgr_Skip_MLC2Traits {
    static constexpr u16 kRangeLine = 239;
    static constexpr const char* kFile = "..\\BBMgr_Skip_MLC2";
    static constexpr bool kOwnFrom = true;
    static constexpr MlcExcludedPages kExcluded = MlcPages(kMlc2Pages);
};

class BBMgr_Skip_MLC2 : public MlcPageSkipScheme<BBMgr_Skip_MLC2Traits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_MLC2)
};

#endif
