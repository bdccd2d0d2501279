// Scheme "Skip with Check image ECC": logical block 0 goes to physical block
// 0 on every DUT, even where block 0 is bad (a bad block 0 does not fail
// the DUT), and every other logical block l to the l-th good block as
// "Skip Bad Blocks" puts it, a bad block 0 counted like any other. The erase
// walks the logical blocks, so block 0 is erased too. It computes no
// error-correcting code.
#ifndef BBM_SKIP_BBMGR_SKIP_WITH_CHECK_IMAGE_ECC_H
#define BBM_SKIP_BBMGR_SKIP_WITH_CHECK_IMAGE_ECC_H

#include "BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Skip_with_Check_image_ECC)

public:
    // The base checks of the count and the required-good area, block 0 passed over.
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override { return 1; }

protected:
    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override;
};

#endif
