// Scheme "Skip With Monahans ECC": writes the image as "Skip Bad Blocks"
// does, logical block l to the l-th good block of each DUT, with a range
// error of its own; no ECC is computed.
#ifndef BBM_SKIP_BBMGR_SKIP_MONAHANS_ECC_H
#define BBM_SKIP_BBMGR_SKIP_MONAHANS_ECC_H

#include "PlainSkipScheme.h"

struct BBMgr_Skip_Monahans_ECCTraits {
    static constexpr u16 kRangeLine = 239;
    static constexpr const char* kFile = "..\\BBMgr_Skip_Monahans_ECC";
    static constexpr bool kOwnFrom = true;
};

class BBMgr_Skip_Monahans_ECC : public PlainSkipScheme<BBMgr_Skip_Monahans_ECCTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_Monahans_ECC)
};

#endif
