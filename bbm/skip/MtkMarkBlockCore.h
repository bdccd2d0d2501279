// What "MTK Android Nand Writer 6516" and "Skip With ReedSolomonECC" have in
// common: the image is written as "Skip Bad Blocks" writes it (logical block
// l at the l-th good block of each DUT, with a range error of their own), and
// each walks one logical block more than the image has room for,
// min(image blocks, device blocks - maximum bad blocks) + 1. Neither computes
// an error-correcting code.
//
// With a mark block (6516) that last logical block is the mark block: it
// goes to the device's last block N - 1 on every DUT, and its pages tell the
// target's NAND driver to re-mark the bad blocks:
//
//   page 0, 1, P-4, P-2   0xFF, the text of MARK (41 bytes with its 0x00) at
//                         bytes 0-40 and 0x00 at byte main + 2 x mark
//                         position; on a 16-bit bus bytes 0-41 exchanged in
//                         pairs (SwapBuff); the same on every DUT
//   page P-1              the DUT's listed bad blocks, u32 high byte first,
//                         from byte 0 in list order, 0x00 to the page's end
//                         (the image's page until the first power-up)
//   every other page      0xFF
//
// The pages come from the scheme's own host buffers, never from the image
// window; all of them are handed to the engine per DUT (the shared ones with
// the same buffer on every DUT), so that the streaming path serves them too.
// The linear area never reaches N - 1: a block that would land there raises
// the range error as past the device end and is not written. A DUT whose
// block N - 1 is listed bad gets no block for the mark block (an event-log
// line at power-up says so), so a factory bad block is never erased or
// written by this scheme.
//
// Without a mark block (ReedSolomon) the last logical block is translated as
// all others; nothing is selected, no page is built, no buffer taken.
#ifndef BBM_SKIP_MTKMARKBLOCKCORE_H
#define BBM_SKIP_MTKMARKBLOCKCORE_H

#include "../SchemePages.h"
#include "BBMgr_Skip.h"

struct MtkMarkBlockTraits {
    const char* file;       // source file the errors name
    u16 lineRange;          // a translated block at or past the device end (or, with the mark block, N - 1)
    bool markBlock;         // the last logical block is the mark block at N - 1
    u32 markPosDefault;     // "BB: mark position" 0x0FFFFFFF (and absent)
    const char* initLine;   // Initialize's debug line
    bool eraseByScheme;     // NeedBBMStyleErase: the erase walks the logical blocks
    // --- lines of the checks this module adds (mark block only) ---
    u16 lineMarkPos;        // "BB: mark position %u is outside the spare area (0 to %u)."
    u16 lineMemory;         // "Not Enough Available Memory.", the page buffers
};

class MtkMarkBlockCore : public BBMgr_Skip {
public:
    static const u32 kMarkPosAbsent = 0x0FFFFFFFu;
    static const u32 kMarkBytes = 41;
    static const char MARK[kMarkBytes];

    ~MtkMarkBlockCore() override;

    void Initialize() override;
    // min(image blocks, device blocks - maximum bad blocks) + 1.
    u32 NumBlocksProgGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    int NeedBBMStyleErase() override { return m_mtk.eraseByScheme ? 1 : 0; }

    // Exchanges the two bytes of each pair at offsets 0, 2, 4, ... below len.
    void SwapBuff(u8* buf, u32 len);

    u32 MarkBlock() const { return m_mark_blk; }
    u32 MarkPos() const { return m_mark_pos; }
    bool ListPageSet() const { return m_bSetBBTable != 0; }

protected:
    MtkMarkBlockCore(BB_SCHEME_CTOR_PARAMS, const MtkMarkBlockTraits& traits);

    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override;

private:
    void SchemeRaise(u32 code, u16 line, const char* msg) const
    {
        BBSchemeRaise(m_flashapi_p, code, line, m_mtk.file, msg);
    }
    bool MarkPosFits(u32 pos) const;
    bool TakeBuffers();
    void BuildSharedPages();
    bool LastBlockListed(u32 d) const;

    const MtkMarkBlockTraits& m_mtk;
    u32 m_mark_blk;       // logical number of the mark block (set by Initialize)
    u8 m_bSetBBTable;     // page P - 1 is the list page (set at power-up)
    u32 m_mark_pos;       // spare word of the zero byte
    SchemePages m_page_buf;  // the list pages, one per DUT
    u8* m_text_page;      // the text page, the same for every DUT (host memory)
    u8* m_erased_page;    // 0xFF, the same for every DUT (host memory)
};

#endif
