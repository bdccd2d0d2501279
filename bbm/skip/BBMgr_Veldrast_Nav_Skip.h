// Scheme "Veldrast Navigation large blocks": writes the image as "Skip Bad
// Blocks" does (logical block l to the l-th good block of each DUT, range
// error of its own; the translation with a start block is the framework's)
// and, on an 8-bit bus, tells the engine that the factory mark is spare byte
// 5: a block is bad when that byte is not 0xFF, and every image page must
// leave it at 0xFF. The scheme knows no mark layout for other bus widths.
#ifndef BBM_SKIP_BBMGR_VELDRAST_NAV_SKIP_H
#define BBM_SKIP_BBMGR_VELDRAST_NAV_SKIP_H

#include "PlainSkipScheme.h"

struct BBMgr_Veldrast_Nav_SkipTraits {
    static constexpr u16 kRangeLine = 291;
    static constexpr const char* kFile = "..\\BBMgr_Veldrast_Nav_Skip";
    static constexpr bool kOwnFrom = false;
};

class BBMgr_Veldrast_Nav_Skip : public PlainSkipScheme<BBMgr_Veldrast_Nav_SkipTraits> {
    BB_SCHEME_DECLARE(BBMgr_Veldrast_Nav_Skip)

public:
    // The mark pattern, built once, then the base set-up.
    void Initialize() override;
    // 1 once the pattern exists and checks at least one position; a pattern
    // without a checking code would hide every factory mark, so the engine
    // then keeps to its own factory-mark scan.
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Codes in the pattern, the end code included.
    static const u32 kPatternCodes = 64;

private:
    u16* m_bb_mark_pattern;  // host memory, kPatternCodes codes; null until Initialize
};

#endif
