#include "BBMgr_SkipMPF_MLC.h"

#include "../BlankPageSkip.h"

BB_SCHEME_FRAME(BBMgr_SkipMPF_MLC, 0x99, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC")

namespace {

const QmpSchemeTraits kBBMgr_SkipMPF_MLCTraits = {
    .file = "..\\BBMgr_SkipMPF_MLC",
    .lineStart = 276,
    .lineEnd = 277,
    .lineLength = 278,
    .lineEndError = 283,
    .lineWidth = 411,
    .lineAssertEnd = 606,
    .lineAssertStart = 607,
    .lineLayout = 284,
    .lineMapMemory = 285,
    .linePatternMemory = 412,
    .lineMarkOffset = 410,
    .pattern = QmpSchemeTraits::kPattern64,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_SkipMPF_MLCTraits),
      m_blank_page(BlankPageNew(m_flashapi_p, m_page_sz_bytes))
{
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC()
{
    BBSchemeDtorLine("BBMgr_SkipMPF_MLC: dtor\n");
    BlankPageFree(m_flashapi_p, m_blank_page);
}

void BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    mode = DATA_MODE_SHARED;
    BlankPageSkip(m_flashapi_p, m_blank_page, m_page_sz_bytes, block, page, data);
}
