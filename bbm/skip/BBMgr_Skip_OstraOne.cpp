#include "BBMgr_Skip_OstraOne.h"

#include <cstdio>
#include <cstring>

#include "../ecc/Crc.h"

BB_SCHEME_FRAME(BBMgr_Skip_OstraOne, 0x27, "Skip OstraOne", BBMgr_Skip_OstraOneTraits::kFile)

const u32 (&BBMgr_Skip_OstraOne::crctab)[256] = ecc::crctab;

namespace {

const u32 kOstraMagicHead = 0xCEFAADBAu;
const u32 kOstraMagicTail = 0xAFDEFECAu;
// Blocks below this are the early blocks; a DUT may have two of them bad.
const u32 kOstraEarlyBlocks = 4;
const u32 kOstraEarlyBadMax = 2;
// Header, count and trailer words.
const u32 kOstraFrameBytes = 12;

const u16 kOstraLineNoPages = 121;
const u16 kOstraLineNoList = 126;

}  // namespace

BBMgr_Skip_OstraOne::BBMgr_Skip_OstraOne(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_OstraOneTraits>(BB_SCHEME_CTOR_ARGS),
      m_bb_list{nullptr, nullptr, nullptr, nullptr},
      m_magic_head(0),
      m_magic_tail(0),
      m_bb_list_cnt{0, 0, 0, 0},
      m_crc_pos(0)
{
}

BBMgr_Skip_OstraOne::~BBMgr_Skip_OstraOne()
{
    BBSchemeDtorLine("BBMgr_Skip_OstraOne: dtor\n");
    m_page_buf.Release();
    for (u32 d = 0; d < 4; ++d) {
        if (m_bb_list[d] != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(m_bb_list[d]);
        m_bb_list[d] = nullptr;
        m_bb_list_cnt[d] = 0;
    }
}

void BBMgr_Skip_OstraOne::crc32_init() { ecc::crc32_init(); }

u32 BBMgr_Skip_OstraOne::calc_crc(u8* buf, int len) { return ecc::calc_crc(buf, len); }

void BBMgr_Skip_OstraOne::Initialize()
{
    m_magic_head = kOstraMagicHead;
    m_magic_tail = kOstraMagicTail;
    if (!m_page_buf.Take(m_flashapi_p, m_page_sz_bytes))
        SchemeRaise(EXC_ALG_ERROR, kOstraLineNoPages, "Not enough memory for the bad block list pages");
    const u32 listBytes = 2 * m_dev_blocks;
    for (u32 d = 0; d < 4; ++d) {
        m_bb_list_cnt[d] = 0;
        m_page_buf.Erase(d);
        if (m_bb_list[d] == nullptr && m_flashapi_p != nullptr && m_dev_blocks < 0x80000000u) {
            m_bb_list[d] = static_cast<u32*>(m_flashapi_p->MemAlloc(listBytes));
            if (m_bb_list[d] == nullptr)
                SchemeRaise(EXC_ALG_ERROR, kOstraLineNoList, "Not enough memory for the bad block lists");
        }
        if (m_bb_list[d] != nullptr)
            std::memset(m_bb_list[d], 0xFF, listBytes);
    }
    // The CRC's place follows the page size, on any bus width; the
    // factory-mark offset the engine takes stays 0.
    m_crc_pos = m_page_size == 2048 ? m_page_size + 1 : m_page_size & ~3u;
    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_OstraOne::ListRoom() const
{
    // Header, entries and trailer lie in the CRC's range and before the CRC.
    const u32 end = m_crc_pos < m_page_size ? m_crc_pos : m_page_size;
    const u32 inPage = end > kOstraFrameBytes ? (end - kOstraFrameBytes) / 4 : 0;
    const u32 inList = m_dev_blocks / 2;
    return inPage < inList ? inPage : inList;
}

bool BBMgr_Skip_OstraOne::MapBlocks()
{
    bool stop = false;
    const u32 room = ListRoom();
    for (u32 d = 0; d < 4; ++d) {
        const u32 listed = ListedCount(d);
        u32 early = 0;
        for (u32 i = 0; i < listed; ++i) {
            if (m_bad_blk_tbl[d][i].bad_blk >= kOstraEarlyBlocks)
                continue;
            if (++early <= kOstraEarlyBadMax)
                continue;
            // The target's own line: it names the DUT index, not the socket.
            char line[48];
            std::snprintf(line, sizeof line, "Too many early bad blocks on Skt%u", d);
            stop = FailDut(d, line, 0, 1) || stop;
        }

        const u32 c = listed < room ? listed : room;
        m_bb_list_cnt[d] = 0;
        if (m_bb_list[d] != nullptr) {
            for (u32 j = 0; j < c; ++j)
                m_bb_list[d][j] = m_bad_blk_tbl[d][j].bad_blk & 0xFFFFu;
            m_bb_list_cnt[d] = c;
        }
        if (listed <= room)
            continue;
        // The target would take the blocks the page cannot list for good.
        char line[96];
        std::snprintf(line, sizeof line, "Too many bad blocks for the list page on Skt%u: %u listed, room for %u",
                      SocketNumChange(d + 1), listed, room);
        stop = FailDut(d, line, 0, 1) || stop;
    }
    return stop;
}

bool BBMgr_Skip_OstraOne::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    // A "stop" to an early-bad-block report ends the power-up as the base's do.
    const bool mapStop = MapBlocks();
    return stop || mapStop;
}

void BBMgr_Skip_OstraOne::BuildListPage(u32 d)
{
    u8* page = m_page_buf.Erase(d);
    if (page == nullptr)
        return;
    const u32 c = m_bb_list[d] != nullptr ? m_bb_list_cnt[d] : 0;
    m_page_buf.PutBe32(d, 0, m_magic_head);
    m_page_buf.PutLe32(d, 4, c);
    for (u32 j = 0; j < c; ++j)
        m_page_buf.PutLe32(d, 8 + 4 * j, m_bb_list[d][j]);
    m_page_buf.PutBe32(d, 8 + 4 * c, m_magic_tail);
    crc32_init();
    if (m_page_size <= m_page_buf.Bytes() && m_page_size <= 0x7FFFFFFFu)
        m_page_buf.PutLe32(d, m_crc_pos, calc_crc(page, static_cast<int>(m_page_size)));
}

void BBMgr_Skip_OstraOne::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block != 0 || page != kListPage || page >= m_pages_per_blk) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // Built afresh for each program and verify. Without all its buffers (no
    // memory) no DUT gets anything there.
    mode = DATA_MODE_PER_DUT;
    bool ready = m_page_buf.Ready();
    for (u32 d = 0; d < 4; ++d) {
        data[d] = nullptr;
        ready = ready && m_bb_list[d] != nullptr;
    }
    if (!ready)
        return;
    for (u32 d = 0; d < 4; ++d) {
        BuildListPage(d);
        data[d] = m_page_buf[d];
    }
}
