// Scheme "Skip Bad Blocks within PrivateArea": writes the image as "Skip Bad
// Blocks" does, but at most the number of logical blocks the host setting
// "Blocks of Private Area" gives (33 when it is absent), from each DUT's
// first good block up. Pages with 64 spare words only.
#ifndef BBM_SKIP_BBMGR_SKIP_PRA_H
#define BBM_SKIP_BBMGR_SKIP_PRA_H

#include "PlainSkipScheme.h"

struct BBMgr_Skip_PRATraits {
    static constexpr u16 kRangeLine = 270;
    static constexpr const char* kFile = "..\\BBMgr_Skip_PrivateArea";
    static constexpr bool kOwnFrom = true;
};

class BBMgr_Skip_PRA : public PlainSkipScheme<BBMgr_Skip_PRATraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_PRA)

public:
    // The framework's Initialize, then the spare-size check and the
    // setting; each problem is raised and the initialisation goes on.
    void Initialize() override;
    // min(image blocks, private-area blocks).
    u32 NumBlocksProgGet() override;

private:
    u32 m_pra_blocks;
};

#endif
