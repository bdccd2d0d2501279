#include "BBMgr_None.h"

namespace {

const char kNoneFile[] = "..\\BBMgr_None";

}  // namespace

BB_SCHEME_FRAME(BBMgr_None, 0x0, "None", kNoneFile)
BB_SCHEME_DTOR(BBMgr_None)

BBMgr_None::BBMgr_None(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    // Devices with 2048-word pages may carry their factory mark at spare
    // word 48 instead of the engine's usual place.
    u32 markOffset = 0;
    if (SettingGet("Bad Block Marker Offset", &markOffset) && markOffset == 1) {
        if (m_page_size == 2048)
            m_bb_mark_offset = 48;
        else
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 108, kNoneFile, "Invalid setting for \"BB Marker Offset\"");
    }
}

void BBMgr_None::TranslateBlock(u32 logical, u32 phys[4])
{
    for (int d = 0; d < 4; ++d)
        phys[d] = logical;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_image_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }
