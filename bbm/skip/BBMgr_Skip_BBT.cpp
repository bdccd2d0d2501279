#include "BBMgr_Skip_BBT.h"

#include <cstdio>
#include <cstring>

namespace {

const char kBbtFile[] = "..\\BBMgr_Skip_BBT";
const char kBbtPartEndSetting[] = "Special partition end block";
const u16 kBbtLineRange = 357;
// Lines of the checks this module adds.
const u16 kBbtLinePartEnd = 139;
const u16 kBbtLineMemory = 156;

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_BBT, 0xf7, "Skip BBT", kBbtFile)

BBMgr_Skip_BBT::BBMgr_Skip_BBT(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_part_end_blk(0), m_map_tbl{nullptr, nullptr, nullptr, nullptr}, m_map_cnt(0)
{
}

// No line of its own: the base destructors write theirs.
BBMgr_Skip_BBT::~BBMgr_Skip_BBT()
{
    ReleaseTables();
    m_page_buf.Release();
}

void BBMgr_Skip_BBT::SchemeRaise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, kBbtFile, msg);
}

void BBMgr_Skip_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_map_cnt = m_dev_blocks - m_blk_bad_max;

    u32 end = m_dev_blocks;
    if (SettingGet(kBbtPartEndSetting, &end) && (end == 0 || end > m_dev_blocks)) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Special partition end block %u is outside the device (1 to %u).", end,
                      m_dev_blocks);
        SchemeRaise(EXC_ALG_ERROR, kBbtLinePartEnd, msg);
        end = m_dev_blocks;
    }
    m_part_end_blk = static_cast<u16>(end);
    if (m_flashapi_p != nullptr) {
        for (u32 b = end; b < m_dev_blocks; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, NumBlocksProgGet() - 1, true);
        m_flashapi_p->BlockSelectCommit();
    }

    if (!TakeTables())
        SchemeRaise(EXC_ALG_ERROR, kBbtLineMemory, "Not Enough Available Memory.");
}

bool BBMgr_Skip_BBT::TakeTables()
{
    const u64 bytes = (static_cast<u64>(m_map_cnt) + 1) * sizeof(u16);
    if (m_flashapi_p == nullptr || bytes > 0xFFFFFFFFu)
        return false;
    bool got = m_page_buf.Take(m_flashapi_p, m_page_sz_bytes);
    for (u16*& t : m_map_tbl) {
        if (t == nullptr && got)
            t = static_cast<u16*>(m_flashapi_p->MemAlloc(static_cast<u32>(bytes)));
        got = got && t != nullptr;
    }
    if (!got) {
        // All or none: a DUT without a table gets no table block pages.
        ReleaseTables();
        m_page_buf.Release();
        return false;
    }
    for (u16* t : m_map_tbl)
        std::memset(t, 0xFF, static_cast<size_t>(bytes));
    return true;
}

void BBMgr_Skip_BBT::ReleaseTables()
{
    for (u16*& t : m_map_tbl) {
        if (t != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(t);
        t = nullptr;
    }
}

void BBMgr_Skip_BBT::TranslateBlockFrom(u32 logical, u32 phys[4], u32 start)
{
    if (logical == NumBlocksProgGet() - 1) {
        for (u32 d = 0; d < 4; ++d)
            phys[d] = 0;
        return;
    }
    SkipTranslateOwn(logical + 1, phys, start, m_dev_blocks, kBbtLineRange, kBbtFile);
}

bool BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return stop;
}

bool BBMgr_Skip_BBT::mapblock()
{
    if (m_map_tbl[0] == nullptr)
        return true;
    for (u16* t : m_map_tbl)
        t[0] = 0;
    for (u32 i = 0; i < m_map_cnt; ++i) {
        u32 phys[4];
        BlockNumTranslate(i, phys, 0);
        for (u32 d = 0; d < 4; ++d)
            m_map_tbl[d][1 + i] = static_cast<u16>(phys[d]);
    }
    return true;
}

u16 BBMgr_Skip_BBT::MapEntry(u32 d, u32 e) const
{
    if (d > 3 || m_map_tbl[d] == nullptr || e > m_map_cnt)
        return 0xFFFF;
    return m_map_tbl[d][e];
}

void BBMgr_Skip_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    if (block != NumBlocksProgGet() - 1)
        return;
    mode = DATA_MODE_PER_DUT;
    const u32 perPage = m_mainarea_sz_bytes / 2;
    for (u32 d = 0; d < 4; ++d) {
        data[d] = nullptr;
        if (m_map_tbl[d] == nullptr || !m_page_buf.Ready())
            continue;  // no tables: the table block is not written
        m_page_buf.Erase(d);
        const u64 first = static_cast<u64>(page) * perPage;
        for (u64 e = first; e < first + perPage && e <= m_map_cnt; ++e)
            m_page_buf.PutBe16(d, static_cast<u32>(2 * (e - first)), m_map_tbl[d][e]);
        data[d] = m_page_buf[d];
    }
}
