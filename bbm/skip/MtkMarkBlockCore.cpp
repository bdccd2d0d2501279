#include "MtkMarkBlockCore.h"

#include <cstdio>
#include <cstring>

#include "../../frame/LM_Phapi.h"
#include "../../platform/Ose.h"

namespace {

const char kMtkMarkPosSetting[] = "BB: mark position";
const char kMtkFillSetting[] = "Fill00 to Initial BB";
const u32 kMtkMarkPosUsual = 24;
const u32 kMtkNoBlock = 0xFFFFFFFFu;

}  // namespace

const char MtkMarkBlockCore::MARK[MtkMarkBlockCore::kMarkBytes] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

MtkMarkBlockCore::MtkMarkBlockCore(BB_SCHEME_CTOR_PARAMS, const MtkMarkBlockTraits& traits)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_mtk(traits),
      m_mark_blk(kMtkNoBlock),
      m_bSetBBTable(0),
      m_mark_pos(0),
      m_text_page(nullptr),
      m_erased_page(nullptr)
{
}

MtkMarkBlockCore::~MtkMarkBlockCore()
{
    if (m_flashapi_p != nullptr) {
        m_flashapi_p->MemFree(m_text_page);
        m_flashapi_p->MemFree(m_erased_page);
    }
    m_text_page = nullptr;
    m_erased_page = nullptr;
    m_page_buf.Release();
}

u32 MtkMarkBlockCore::NumBlocksProgGet() { return BBMgr_Skip::NumBlocksProgGet() + 1; }

bool MtkMarkBlockCore::MarkPosFits(u32 pos) const
{
    // The zero byte at main + 2 x pos must lie inside the page.
    return static_cast<u64>(pos) * 2 < m_spare_sz_bytes;
}

void MtkMarkBlockCore::Initialize()
{
    BadBlockMgr::Initialize();

    u32 pos = kMarkPosAbsent;
    SettingGet(kMtkMarkPosSetting, &pos);
    if (pos == kMarkPosAbsent)
        pos = m_mtk.markPosDefault;
    if (m_mtk.markBlock && !MarkPosFits(pos)) {
        // The zero byte would lie past the page: the usual position instead.
        char msg[96];
        std::snprintf(msg, sizeof msg, "BB: mark position %u is outside the spare area (0 to %u).", pos,
                      m_spare_sz_bytes / 2 != 0 ? m_spare_sz_bytes / 2 - 1 : 0);
        SchemeRaise(EXC_ALG_ERROR, m_mtk.lineMarkPos, msg);
        pos = kMtkMarkPosUsual;
    }
    m_mark_pos = pos;

    if (m_mtk.markBlock) {
        if (TakeBuffers())
            BuildSharedPages();
        else
            SchemeRaise(EXC_ALG_ERROR, m_mtk.lineMemory, "Not Enough Available Memory.");
        m_mark_blk = NumBlocksProgGet() - 1;
        if (m_flashapi_p != nullptr) {
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, m_mark_blk, true);
            m_flashapi_p->BlockSelectCommit();
        }
    }
    ose::dbg_print(m_mtk.initLine);
}

bool MtkMarkBlockCore::TakeBuffers()
{
    if (m_flashapi_p == nullptr || m_page_sz_bytes == 0)
        return false;
    if (m_text_page == nullptr)
        m_text_page = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    if (m_erased_page == nullptr)
        m_erased_page = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    const bool pages = m_page_buf.Take(m_flashapi_p, m_page_sz_bytes);
    if (pages && m_text_page != nullptr && m_erased_page != nullptr)
        return true;
    // All or none: no DUT gets a mark block page another lacks.
    m_flashapi_p->MemFree(m_text_page);
    m_flashapi_p->MemFree(m_erased_page);
    m_text_page = nullptr;
    m_erased_page = nullptr;
    m_page_buf.Release();
    return false;
}

void MtkMarkBlockCore::BuildSharedPages()
{
    std::memset(m_erased_page, 0xFF, m_page_sz_bytes);
    std::memset(m_text_page, 0xFF, m_page_sz_bytes);
    const u32 text = kMarkBytes < m_page_sz_bytes ? kMarkBytes : m_page_sz_bytes;
    std::memcpy(m_text_page, MARK, text);
    if (MarkPosFits(m_mark_pos))
        m_text_page[m_mainarea_sz_bytes + 2 * m_mark_pos] = 0x00;
    if (m_dev_word_bits == 16)
        SwapBuff(m_text_page, (kMarkBytes + 1) < m_page_sz_bytes ? kMarkBytes + 1 : m_page_sz_bytes);
}

void MtkMarkBlockCore::SwapBuff(u8* buf, u32 len)
{
    if (buf == nullptr)
        return;
    for (u32 i = 0; i + 1 < len; i += 2) {
        const u8 a = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = a;
    }
}

bool MtkMarkBlockCore::LastBlockListed(u32 d) const
{
    for (u32 i = 0; i < ListedCount(d); ++i)
        if (m_bad_blk_tbl[d][i].bad_blk == m_dev_blocks - 1)
            return true;
    return false;
}

void MtkMarkBlockCore::TranslateBlockFrom(u32 logical, u32 phys[4], u32 start)
{
    if (!m_mtk.markBlock) {
        SkipTranslateOwn(logical, phys, start, m_dev_blocks, m_mtk.lineRange, m_mtk.file);
        return;
    }
    const u32 last = m_dev_blocks - 1;
    if (logical == m_mark_blk) {
        for (u32 d = 0; d < 4; ++d)
            phys[d] = LastBlockListed(d) ? kMtkNoBlock : last;
        return;
    }
    // Block N - 1 is the mark block's: the linear area ends below it.
    SkipTranslateOwn(logical, phys, start, last, m_mtk.lineRange, m_mtk.file);
}

void MtkMarkBlockCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    if (!m_mtk.markBlock || block != m_mark_blk)
        return;
    const u32 P = m_pages_per_blk;
    if (page == P - 1 && m_bSetBBTable == 0)
        return;  // the image's page until the lists are known
    mode = DATA_MODE_PER_DUT;
    const bool ready = m_page_buf.Ready() && m_text_page != nullptr && m_erased_page != nullptr;
    for (u32 d = 0; d < 4; ++d) {
        if (!ready) {
            data[d] = nullptr;  // no buffers: the mark block is not written
        } else if (page == P - 1) {
            u8* list = m_page_buf[d];
            std::memset(list, 0x00, m_page_sz_bytes);
            for (u32 i = 0; i < ListedCount(d); ++i)
                m_page_buf.PutBe32(d, 4 * i, m_bad_blk_tbl[d][i].bad_blk);
            data[d] = list;
        } else if (page == 0 || page == 1 || page == P - 4 || page == P - 2) {
            data[d] = m_text_page;
        } else {
            data[d] = m_erased_page;
        }
    }
}

bool MtkMarkBlockCore::BadBlocksReadNotify()
{
    m_bSetBBTable = 0;
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (m_mtk.markBlock) {
        dbgprintf("MARK = %s\n", MARK);
        const u16 active = ActiveDUTMaskGet();
        for (u32 d = 0; d < 4; ++d) {
            if ((active & (1u << d)) == 0 || !LastBlockListed(d))
                continue;
            char line[96];
            std::snprintf(line, sizeof line, "Last block %u is bad on Skt%u: the re-mark block is not written",
                          m_dev_blocks - 1, SocketNumChange(d + 1));
            LogLine(line);
        }
    }
    // Read as the target's writer reads it; it changes nothing here.
    u32 fill = 0;
    SettingGet(kMtkFillSetting, &fill);
    m_bSetBBTable = 1;
    dbgprintf("m_bSetBBTable = %d\n", static_cast<int>(m_bSetBBTable));
    return stop;
}
