#include "BBMgr_Block0OnlyType.h"

BB_SCHEME_FRAME(BBMgr_Block0OnlyType, 0xd1, "Block 0 Only", "..\\BBMgr_Block0Only")

BBMgr_Block0OnlyType::BBMgr_Block0OnlyType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
}

BBMgr_Block0OnlyType::~BBMgr_Block0OnlyType() { BBSchemeDtorLine("BBMgr_Block0OnlyType: dtor\n"); }

void BBMgr_Block0OnlyType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    if (m_flashapi_p == nullptr)
        return;
    m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, 0, true);
    for (u32 b = 1; b + 1 < m_dev_blocks; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
    m_flashapi_p->BlockSelectCommit();
}

u32 BBMgr_Block0OnlyType::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
