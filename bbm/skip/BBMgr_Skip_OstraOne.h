// Scheme "Skip OstraOne": writes the image as "Skip Bad Blocks" does
// (logical block l to the l-th good block of each DUT; range error of its own,
// the translation with a start block is the framework's) and replaces page 15
// of logical block 0 on each DUT with the bad-block list page the target's
// boot code reads. It also fails a DUT that has more than two bad blocks
// among blocks 0-3.
//
// List page of DUT d (bytes in storage order, c = m_bb_list_cnt[d]):
//   0-3          CE FA AD BA (m_magic_head, stored high byte first)
//   4-7          c, u32 little-endian
//   8 ..         the c listed blocks (low 16 bits), u32 little-endian
//   next 4       AF DE FE CA (m_magic_tail, stored high byte first)
//   CRC          calc_crc of the first m_page_size bytes, little-endian, at
//                m_crc_pos: spare bytes 1-4 (byte m_page_size + 1) when
//                m_page_size is 2048, else byte m_page_size rounded down to
//                a multiple of 4
//   rest         0xFF to the end of the whole page (m_page_sz_bytes)
// The positions count one byte per page word of m_page_size and m_spare_sz,
// as they do on an 8-bit bus; on a 16-bit bus they are taken as they stand,
// in the first m_page_size + m_spare_sz bytes of the page (the CRC over
// bytes 0 .. m_page_size - 1 at byte m_page_size), and the rest of the page
// is 0xFF. The page is built afresh whenever block 0 page 15 is programmed
// or verified, from the list that each power-up copies (MapBlocks).
//
// A DUT whose list does not fit in the first m_page_size bytes fails at
// power-up with an event-log line; its page then lists what fits.
#ifndef BBM_SKIP_BBMGR_SKIP_OSTRAONE_H
#define BBM_SKIP_BBMGR_SKIP_OSTRAONE_H

#include "../SchemePages.h"
#include "PlainSkipScheme.h"

struct BBMgr_Skip_OstraOneTraits {
    static constexpr u16 kRangeLine = 342;
    static constexpr const char* kFile = "..\\BBMgr_Skip_OstraOne";
    static constexpr bool kOwnFrom = false;
};

class BBMgr_Skip_OstraOne : public PlainSkipScheme<BBMgr_Skip_OstraOneTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip_OstraOne)

public:
    // The magic words and the buffers (once), then the base set-up.
    void Initialize() override;
    // Block 0 page 15: each DUT's list page; every other page the image's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base checks, then MapBlocks whatever they found; true when the host
    // answered "stop" to any of their reports.
    bool BadBlocksReadNotify() override;
    // Per DUT the early-bad-block rule and the copy of the list; true when
    // the host answered "stop" to one of its reports.
    bool MapBlocks();

    // The list page's CRC (the codes library's): crctab is its table,
    // crc32_init keeps it, calc_crc is the page's check.
    void crc32_init();
    u32 calc_crc(u8* buf, int len);
    static const u32 (&crctab)[256];

    // The page of logical block 0 that holds the list.
    static const u32 kListPage = 15;

private:
    // Entries a list page has room for.
    u32 ListRoom() const;
    void BuildListPage(u32 d);

    u32* m_bb_list[4];       // the listed blocks (low 16 bits); m_dev_blocks / 2 entries, host memory
    u32 m_magic_head;        // 0xCEFAADBA
    u32 m_magic_tail;        // 0xAFDEFECA
    SchemePages m_page_buf;  // the list pages: one whole page per DUT, host memory
    u32 m_bb_list_cnt[4];    // entries in m_bb_list[d]
    // Where the CRC lies in the page. Its own member: the engine takes the
    // factory-mark offset (m_bb_mark_offset, kept 0) at every Initialize.
    u32 m_crc_pos;
};

#endif
