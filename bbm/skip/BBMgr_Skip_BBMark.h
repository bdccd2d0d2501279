// Scheme "Skip with Specail Bad Block Mark": writes the image as "Skip Bad
// Blocks" does (logical block l to the l-th good block of each DUT, range
// error of its own) and tells the engine where the target system looks for
// a factory bad-block mark: spare positions 0 and 5 and the position named by
// the setting "Bad Block Marker Offset", any one of which erased means good.
// The optional setting "Bad Block Mark Masks" chooses the compared bits on a
// 16-bit bus: 0 the whole word, 1 the low-order byte, 2 the high-order byte.
#ifndef BBM_SKIP_BBMGR_SKIP_BBMARK_H
#define BBM_SKIP_BBMGR_SKIP_BBMARK_H

#include "PlainSkipScheme.h"

struct BBMgr_Skip_BBMarkTraits {
    static constexpr u16 kRangeLine = 309;
    static constexpr const char* kFile = "..\\BBMgr_Skip_BBMark";
    static constexpr bool kOwnFrom = true;
};

class BBMgr_Skip_BBMark : public PlainSkipScheme<BBMgr_Skip_BBMarkTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_BBMark)

public:
    // Base set-up, then the mark pattern, built once (a repeated Initialize
    // keeps it and reads no setting again).
    void Initialize() override;
    // 1 once the pattern exists and checks at least one position; a pattern
    // without a checking code would hide every factory mark, so the engine
    // then keeps to its own factory-mark scan.
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Codes in the pattern, the end code included.
    static const u32 kPatternCodes = 32;

private:
    u16* m_bb_mark_pattern;  // host memory, kPatternCodes codes; null until Initialize
};

#endif
