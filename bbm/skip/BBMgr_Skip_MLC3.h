// Scheme "Skip bad blocks MLC3": writes the image as "Skip Bad Blocks" does
// and, while the host programs, leaves every page that the image holds as
// all 0xFF (main and spare area) unprogrammed, so that it stays erased
// (BlankPageSkip.h); the verify that follows compares such a page as any
// other. Without host memory for its blank page it skips nothing.
#ifndef BBM_SKIP_BBMGR_SKIP_MLC3_H
#define BBM_SKIP_BBMGR_SKIP_MLC3_H

#include "PlainSkipScheme.h"

struct BBMgr_Skip_MLC3Traits {
    static constexpr u16 kRangeLine = 256;
    static constexpr const char* kFile = "..\\BBMgr_Skip_MLC3";
    static constexpr bool kOwnFrom = true;
    // "Not Enough Available Memory.": no host memory for the blank page.
    static constexpr u16 kMemoryLine = 257;
};

class BBMgr_Skip_MLC3 : public PlainSkipScheme<BBMgr_Skip_MLC3Traits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_MLC3)

public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    u8* m_ff_page;  // one page of 0xFF (host memory); null when the host had none
};

#endif
