// Scheme "Skip with KVR": for targets that read a boot table (KvrBootTable,
// see BootTableCore.h) from 2112-byte pages of four 528-byte sectors on an
// 8-bit bus. With P = min(image blocks, N - M) (N = device blocks, M = the
// maximum of bad blocks), logical blocks below P - 4 go by the linear skip
// from block 0 (a block at or past N: 40, line 297), and logical P - k,
// k = 1 .. 4, to the k-th good block of the DUT counted down from the
// device's last block. Page 0 of each of those four blocks is patched per
// DUT as it is programmed: 52 moved up past the DUT's bad blocks, 68 = its
// count, the ascending first entries moved up likewise, entry 15 moved down,
// and the Hamming code of the 512 data bytes (as 256 16-bit words) at bytes
// 518 .. 520 of each sector. No signature or id is checked. The read count
// is P - 4. The mark pattern checks spare bytes 0 and 53.
//
// The patched pages are made from the image's bytes (FlashProgAPI::
// ImageDataRead), not from the operation's window; a page the image does not
// give is not programmed (553, line 185).
//
// Refused, with an error (then no page is programmed or read): a bus other
// than 8 bits (553, line 173), a page other than 2048 + 64 bytes (40, line
// 174), no memory for the page buffers (553, line 184).
#ifndef BBM_SKIP_BBMGR_SKIP_KVR_H
#define BBM_SKIP_BBMGR_SKIP_KVR_H

#include "../BBMarkPattern.h"
#include "PlainSkipScheme.h"

struct BBMgr_Skip_KVRTraits {
    static constexpr u16 kRangeLine = 297;
    static constexpr const char* kFile = "..\\BBMgr_Skip_KVR";
    static constexpr bool kOwnFrom = true;
};

class BBMgr_Skip_KVR : public PlainSkipScheme<BBMgr_Skip_KVRTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_KVR)

public:
    static const u32 kPatternCodes = 56;

    void Initialize() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;
    // A pattern that checks no position is not handed to the engine.
    int HasSpecialBBmark() override { return BBMarkPatternChecks(m_bb_pattern, kPatternCodes) ? 1 : 0; }
    u16* GetSpecialBBmark() override { return HasSpecialBBmark() != 0 ? m_bb_pattern : nullptr; }

    // The 24-bit code of 256 16-bit words (the 512 data bytes of a sector).
    static void make_ecc_256word(const u8* data, u8* out);

    // DUT d's block `value` moved up past its listed bad blocks, and moved
    // down (entry 15).
    u32 MovedUp(u32 d, u32 value) const;
    u32 MovedDown(u32 d, u32 value) const;
    bool Refused() const { return m_refused; }

protected:
    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override;

private:
    u32 TopBlock(u32 d, u32 k) const;
    void Patch(u8* page, u32 d) const;

    u8* m_page_buf[4];
    u16* m_bb_pattern;
    bool m_refused;
};

#endif
