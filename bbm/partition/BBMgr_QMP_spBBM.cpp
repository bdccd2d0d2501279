#include "BBMgr_QMP_spBBM.h"

#include <cstdio>
#include <cstring>

namespace {

// The scheme's own errors name this file; those of the partition set-up it
// inherits name "..\BBMgr_QualcommMPF" (the core's SchemeRaise).
const char kSpBbmFile[] = "..\\BBMgr_QMPwithSpecialBBM";
const char kSpBbmWidthError[] = "DEVICE WIDTH not supported!\n";

}  // namespace

BB_SCHEME_FRAME(BBMgr_QMP_spBBM, 0xdb, "QMP with Special BB Mark", kSpBbmFile)

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS),
      m_BBTable(nullptr),
      m_bbm_page(0),
      m_bbm_pages(2),
      m_bbm_main_loc(0),
      m_bbm_main_bytes(static_cast<u16>(m_dev_word_size))
{
    ose::dbg_print("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM()
{
    BBSchemeDtorLine("BBMgr_QMP_spBBM Destruct()\n");
    if (m_BBTable != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_BBTable);
    m_BBTable = nullptr;
}

void BBMgr_QMP_spBBM::Initialize()
{
    ose::dbg_print("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();

    if (m_BBTable == nullptr && m_flashapi_p != nullptr) {
        m_BBTable = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
        if (m_BBTable == nullptr)
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 250, kSpBbmFile,
                          "Not Enough Available Memory., NULL == m_BBTable\n");
        else
            std::memset(m_BBTable, 0, m_dev_blocks);
    }

    m_bbm_page = 0;
    m_bbm_pages = 2;
    m_bbm_main_loc = 0;
    m_bbm_main_bytes = static_cast<u16>(m_dev_word_size);
    u32 v = 0;
    if (SettingGet("BBM location Page within Block", &v) && v < m_pages_per_blk)
        m_bbm_page = static_cast<u16>(v);
    if (SettingGet("BBM location Pages", &v) && v <= m_pages_per_blk - m_bbm_page)
        m_bbm_pages = static_cast<u16>(v);
    if (SettingGet("BBM location in Main Area", &v) && v < m_mainarea_sz)
        m_bbm_main_loc = static_cast<u16>(v);
    if (SettingGet("BBM bytes in Main Area", &v) &&
        static_cast<u64>(v) <= static_cast<u64>(m_mainarea_sz - m_bbm_main_loc) * m_dev_word_size)
        m_bbm_main_bytes = static_cast<u16>(v);
    // The default run of pages may start on the block's last page: the pages
    // asked for stay inside the block.
    if (m_bbm_pages > m_pages_per_blk - m_bbm_page)
        m_bbm_pages = static_cast<u16>(m_pages_per_blk - m_bbm_page);

    if (m_flashapi_p == nullptr)
        return;
    char line[128];
    m_flashapi_p->EventLogLinePost("If use the BBM specified BBM detection, then:\n");
    std::snprintf(line, sizeof line,
                  "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                  m_bbm_main_loc, m_bbm_main_bytes);
    m_flashapi_p->EventLogLinePost(line);
    std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", m_bbm_page,
                  m_bbm_page + m_bbm_pages - 1);
    m_flashapi_p->EventLogLinePost(line);
    m_flashapi_p->EventLogLinePost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark()
{
    if (m_BBTable != nullptr)
        std::memset(m_BBTable, 0, m_dev_blocks);
    return 1;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int /*block*/) { return m_bbm_pages; }

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int index, int /*block*/, int& page, u16* expected, u16* mask)
{
    page = m_bbm_page + index;
    if (expected == nullptr || mask == nullptr)
        return 1;
    for (u32 i = 0; i < m_page_size; ++i) {
        expected[i] = 0xFFFF;
        mask[i] = 0xFFFF;
    }
    if (m_dev_word_size == 1) {
        for (u32 i = 0; i < m_bbm_main_bytes; ++i)
            mask[m_bbm_main_loc + i] = 0xFF00;
    } else if (m_dev_word_size == 2) {
        for (u32 i = 0; i < m_bbm_main_bytes; i += 2)
            mask[m_bbm_main_loc + i / 2] = i + 1 < m_bbm_main_bytes ? 0x0000 : 0xFF00;
    } else {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 317, kSpBbmFile, kSpBbmWidthError);
    }
    return 1;
}

u32 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int /*index*/, int block, u16* words)
{
    u32 bits = 0;
    if (m_dev_word_size == 1) {
        for (u32 i = 0; words != nullptr && i < m_bbm_main_bytes; ++i)
            bits |= words[m_bbm_main_loc + i];
    } else if (m_dev_word_size == 2) {
        for (u32 i = 0; words != nullptr && i < m_bbm_main_bytes; i += 2)
            bits |= words[m_bbm_main_loc + i / 2];
    } else {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 345, kSpBbmFile, kSpBbmWidthError);
    }
    bits &= 0x0F;
    if (m_BBTable != nullptr && block >= 0 && static_cast<u32>(block) < m_dev_blocks)
        m_BBTable[block] = static_cast<u8>(m_BBTable[block] | bits);
    return bits;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* info)
{
    if (m_BBTable == nullptr || info == nullptr)
        return 0;
    std::memcpy(info, m_BBTable, m_dev_blocks);
    return 1;
}
