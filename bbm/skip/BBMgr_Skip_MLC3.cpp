#include "BBMgr_Skip_MLC3.h"

#include "../BlankPageSkip.h"

BB_SCHEME_FRAME(BBMgr_Skip_MLC3, 0x8b, "Skip bad blocks MLC3", BBMgr_Skip_MLC3Traits::kFile)

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_MLC3Traits>(BB_SCHEME_CTOR_ARGS),
      m_ff_page(BlankPageNew(m_flashapi_p, m_page_sz_bytes))
{
    if (m_ff_page == nullptr)
        SchemeRaise(EXC_ALG_ERROR, BBMgr_Skip_MLC3Traits::kMemoryLine, "Not Enough Available Memory.");
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    BBSchemeDtorLine("BBMgr_Skip_MLC3: dtor\n");
    BlankPageFree(m_flashapi_p, m_ff_page);
}

void BBMgr_Skip_MLC3::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    BlankPageSkip(m_flashapi_p, m_ff_page, m_page_sz_bytes, block, page, data);
}
