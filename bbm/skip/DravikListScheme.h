// What the two Dravik list-page schemes ("Dravik Mode4 style", "Dravik Mode5
// style") have in common: the image is written with bad blocks skipped and,
// on each DUT, the first good block holds a bad-block list page in every
// page, ahead of the image. The target finds the list by the text at the
// start of the page. A traits record states what differs (the text, the
// width of the count, where the entries start, how the list block is
// counted, MODE5's block selection, the lines and the file); the class
// below is the rest. Both schemes are "Skip Bad Blocks" underneath.
//
// With o = "device blocks offset", N device blocks, M the maximum of bad
// blocks, I image blocks and R = N - o - M:
//   o = 0: the list block is the last logical block the engine walks and
//          goes to each DUT's first good block; logical block l goes to the
//          (l + 1)-th good block (counting from 0).
//   o > 0: no list page; good blocks 0 to o are left alone and logical
//          block l goes to the (l + o + 1)-th good block.
// An offset that leaves no block (o > N - M - 1) is refused at Initialize
// and the scheme then walks no block.
//
// List page (rebuilt for every DUT at each power-up whose base checks pass;
// c = the DUT's listed bad blocks):
//   bytes 0-12   the signature text
//   byte 13      0x00; bytes 14-15 0xFF 0xFF
//   byte 16      c + 1, in `countBytes` bytes little-endian, then 0x00 up to
//                the first entry
//   entries      from `firstEntry`: the listed blocks in list order, u16
//                little-endian (low 16 bits)
//   rest         0xFF to the end of the page, spare area included
// A DUT whose list does not fit (more entries than the page, or a count the
// field cannot hold) fails at power-up with an event-log line; its page then
// holds the entries that fit and their count.
#ifndef BBM_SKIP_DRAVIKLISTSCHEME_H
#define BBM_SKIP_DRAVIKLISTSCHEME_H

#include "../SchemePages.h"
#include "BBMgr_Skip.h"

struct DravikListTraits {
    const char* file;       // the scheme's source file, named by its errors
    const char* signature;  // 13 characters at bytes 0-12
    u32 countBytes;         // width of the count at byte 16: 1 or 2
    u32 firstEntry;         // byte of the first entry
    // How the list block is counted: false, always one block past the
    // image's blocks (MODE4); true, only when the image fills the R blocks,
    // else the image's own last block is the list block (MODE5).
    bool listBlockInImage;
    // Initialize selects the last logical block in both selection lists and
    // commits (MODE5).
    bool selectLastBlock;
    u16 lineRange;     // PageDataGet outside the walked blocks or pages
    u16 lineNoMemory;  // the host gave no memory for the list pages
    u16 lineOffset;    // "device blocks offset" leaves no block
};

class DravikListScheme : public BBMgr_Skip {
public:
    // Base set-up, the list pages (once), the offset; with selectLastBlock
    // the selection of the last logical block.
    void Initialize() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;

    // The setting that holds the offset.
    static const char* const m_spec_func_offset;

protected:
    DravikListScheme(BB_SCHEME_CTOR_PARAMS, const DravikListTraits& traits);
    ~DravikListScheme() override = default;

    void TranslateBlock(u32 logical, u32 phys[4]) override;

    // Entries DUT d's list page has room for.
    u32 ListRoom() const;

private:
    // R = N - o - M, or 0 when the offset leaves no block.
    u32 BlocksLeft() const;
    bool OffsetUsable() const;
    // The list block's logical number when it has one (o = 0 and a block is
    // walked).
    bool IsListBlock(u32 logical);
    // Builds DUT d's list page; true when the DUT fails and the host answers
    // "stop".
    bool BuildListPage(u32 d);
    void Raise(u32 code, u16 line, const char* msg) const;

    const DravikListTraits* m_traits;
    SchemePages m_list_page;  // one whole page per DUT, host memory
    u32 m_dev_blk_offset;     // "device blocks offset"; 0 until Initialize
};

#endif
