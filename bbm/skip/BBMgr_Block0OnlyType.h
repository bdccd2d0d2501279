// Scheme "Block 0 Only": "Skip Bad Blocks" with the host's program selection
// narrowed, in Initialize, to logical block 0 (blocks 1 to N - 2 taken out of
// list 1; the last block keeps the selection the host gave it, and the erase
// list is left alone), so a program writes each DUT's first good block only.
// No blocks are held back for bad blocks in its counts.
#ifndef BBM_SKIP_BBMGR_BLOCK0ONLYTYPE_H
#define BBM_SKIP_BBMGR_BLOCK0ONLYTYPE_H

#include "BBMgr_Skip.h"

class BBMgr_Block0OnlyType : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Block0OnlyType)

public:
    void Initialize() override;
    // min(image blocks, device blocks).
    u32 NumBlocksProgGet() override;
};

#endif
