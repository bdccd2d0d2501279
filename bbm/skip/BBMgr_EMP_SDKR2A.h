// Scheme "EMP File System for SDKR2A": writes the image as "Skip Bad Blocks"
// does (logical block l to the l-th good block of each DUT, range error of
// its own) for a target whose file system keeps its MBBS block in device
// block 0 and its IFBS block in block 1: a DUT on which either is bad fails.
// It tells the engine where the target looks for a factory bad-block mark:
// the low-order byte of spare words 0, 1 and 5, any one of which erased
// means good (on an 8-bit and a 16-bit bus alike).
#ifndef BBM_SKIP_BBMGR_EMP_SDKR2A_H
#define BBM_SKIP_BBMGR_EMP_SDKR2A_H

#include "PlainSkipScheme.h"

struct BBMgr_EMP_SDKR2ATraits {
    static constexpr u16 kRangeLine = 367;
    static constexpr const char* kFile = "..\\BBMgr_EMP_SDKR2A";
    static constexpr bool kOwnFrom = false;
};

class BBMgr_EMP_SDKR2A : public PlainSkipScheme<BBMgr_EMP_SDKR2ATraits> {
    BB_SCHEME_DECLARE(BBMgr_EMP_SDKR2A)

public:
    // Base set-up, then the mark pattern, built once (a repeated Initialize
    // keeps it).
    void Initialize() override;
    // The base power-up checks, then each DUT whose list holds block 0
    // (MBBS) or block 1 (IFBS) fails. True when the host answered "stop".
    bool BadBlocksReadNotify() override;
    // 1 once the pattern exists and checks its positions.
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Codes in the pattern, the end code (entry 6) and two unused entries included.
    static const u32 kPatternCodes = 9;

private:
    u16* m_bb_pattern;  // host memory, kPatternCodes codes; null until Initialize
};

#endif
