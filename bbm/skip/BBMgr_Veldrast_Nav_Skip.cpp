#include "BBMgr_Veldrast_Nav_Skip.h"

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_Veldrast_Nav_Skip, 0x96, "Veldrast Navigation large blocks",
                BBMgr_Veldrast_Nav_SkipTraits::kFile)

namespace {

// Spare byte that carries the mark on an 8-bit bus.
const u32 kVeldrastMarkPos = 5;

}  // namespace

BBMgr_Veldrast_Nav_Skip::BBMgr_Veldrast_Nav_Skip(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Veldrast_Nav_SkipTraits>(BB_SCHEME_CTOR_ARGS), m_bb_mark_pattern(nullptr)
{
}

BBMgr_Veldrast_Nav_Skip::~BBMgr_Veldrast_Nav_Skip()
{
    if (m_bb_mark_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bb_mark_pattern);
    m_bb_mark_pattern = nullptr;
    BBSchemeDtorLine("BBMgr_Veldrast_Nav_Skip: dtor\n");
}

void BBMgr_Veldrast_Nav_Skip::Initialize()
{
    if (m_bb_mark_pattern == nullptr) {
        m_bb_mark_pattern = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
        if (m_bb_mark_pattern == nullptr)
            SchemeRaise(EXC_ALG_ERROR, 184, "Unable to allocate the bad block mark pattern");
        else if (m_dev_word_size == 1)
            m_bb_mark_pattern[kVeldrastMarkPos] = BBCODE_LOWBYTE_ANY;
        else
            SchemeRaise(EXC_ALG_ERROR, 186, "device data width specified niether 16 nor 8!?");
    }
    BadBlockMgr::Initialize();
}

int BBMgr_Veldrast_Nav_Skip::HasSpecialBBmark() { return BBMarkPatternChecks(m_bb_mark_pattern, kPatternCodes) ? 1 : 0; }

u16* BBMgr_Veldrast_Nav_Skip::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_bb_mark_pattern : nullptr; }
