// Scheme "Skip bad blocks MLC4": the scheme of "Skip bad blocks MLC2"
// (pages 4-9, 126 and 127 of logical block 0 left unprogrammed) under an
// id, name and file of its own.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC4_H
#define BBM_SKIP_BBMGR_SKIP_MLC4_H

#include "MlcPageSkipScheme.h"

struct BBMgr_Skip_MLC4Traits {
    static constexpr u16 kRangeLine = 239;
    static constexpr const char* kFile = "..\\BBMgr_Skip_MLC4";
    static constexpr bool kOwnFrom = true;
    static constexpr MlcExcludedPages kExcluded = MlcPages(kMlc2Pages);
};

class BBMgr_Skip_MLC4 : public MlcPageSkipScheme<BBMgr_Skip_MLC4Traits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_MLC4)
};

#endif
