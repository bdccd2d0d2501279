// Scheme "BBM_ReadBack", for jobs that read a master device into the image
// ("Load Master", "Read Job"): it reads a window of chip blocks, either into
// the same image blocks or moved to the start of the image, leaves the
// blocks listed as bad unread (unless asked to read them), and can hand the
// engine a bad-block mark of one code at one spare position. It skips
// nothing: chip blocks are read where they are.
//
// Settings (all optional), read once by Initialize:
//   "BBM RB: Read Bad Blocks"       nonzero: listed bad blocks are read too
//   "BBM RB: Move Read Blocks"      nonzero: the window goes to image blocks 0, 1, ...
//   "BBM RB: Read Chip Blocks From" first chip block of the window (0)
//   "BBM RB: Total Read Blocks"     blocks in the window (0: up to the end)
//   "BBM RB: BB Mark Style"         mark code 1-6 (BBMarkPattern.h); 0: none
//   "BBM RB: BB Mark Location"      spare word of that mark (needed with a style)
// Out-of-range From and Total values are replaced, never refused; the
// window never reaches past the device end (nor, in place, past the blocks
// walked), and the summary in the event log shows the window used.
//
// Program and verify see the same window and the same pages left out as the
// read; a page left out is answered with no data. A page outside the host's
// window raises EXC_OUT_OF_RANGE, line 381, and is left out too. Only the
// active DUTs' bad blocks leave a page out: a socket read alone is read
// wherever it is good.
#ifndef BBM_SKIP_BBMGR_READBACK_H
#define BBM_SKIP_BBMGR_READBACK_H

#include "../BBSchemeFrame.h"

class BBMgr_ReadBack : public BadBlockMgr {
    BB_SCHEME_DECLARE(BBMgr_ReadBack)

public:
    void Initialize() override;
    // The window's size with a move, else min(image blocks, device blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    // No power-up check: a master is read whatever its bad blocks.
    bool BadBlocksReadNotify() override { return false; }
    int HasSpecialBBmark() override { return m_mark_pattern != nullptr ? 1 : 0; }
    u16* GetSpecialBBmark() override { return m_mark_pattern; }

protected:
    // The chip block of each DUT; 0 on a DUT that lists it as bad (unless
    // bad blocks are read). No range check: the window lies in the device.
    void TranslateBlock(u32 logical, u32 phys[4]) override;

private:
    // The chip block that logical block `logical` reads.
    u32 ChipBlock(u32 logical) const { return m_move != 0 ? logical + m_from : logical; }
    bool Listed(u32 d, u32 block) const;
    void ReadSettings();
    void ReadMark();
    void PostSummary() const;

    u8 m_read_bad;
    u8 m_move;
    u32 m_from;
    u32 m_total;
    u8 m_default_mark;
    u16* m_mark_pattern;
};

#endif
