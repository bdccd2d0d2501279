// Scheme "Skip bad blocks MLC5": the scheme of "Skip bad blocks MLC2"
// (pages 4-9, 126 and 127 of logical block 0 left unprogrammed) under an
// id, name and file of its own.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC5_H
#define BBM_SKIP_BBMGR_SKIP_MLC5_H

#include "MlcPageSkipScheme.h"

struct BBMgr_Skip_MLC5Traits {
    static constexpr u16 kRangeLine = 239;
    static constexpr const char* kFile = "..\\BBMgr_Skip_MLC5";
    static constexpr bool kOwnFrom = true;
    static constexpr MlcExcludedPages kExcluded = MlcPages(kMlc2Pages);
};

class BBMgr_Skip_MLC5 : public MlcPageSkipScheme<BBMgr_Skip_MLC5Traits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_MLC5)
};

#endif
