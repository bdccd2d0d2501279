#include "BBMgr_Veldrast_Nav_Skip.h"

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_Veldrast_Nav_Skip, 0x96, "Veldrast Navigation large blocks",
                BBMgr_Veldrast_Nav_SkipTraits::kFile)

namespace {

// Spare byte 5 carries the mark on an 8-bit bus; no layout is known for a
// 16-bit bus.
const BBMarkLayout kVeldrastMarkLayout = {
    .codes = BBMgr_Veldrast_Nav_Skip::kPatternCodes,
    .bus8 = {.count = 1, .pos = {5}, .end = 0},
    .bus16 = {.count = 0, .pos = {}, .end = 0},
};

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
        else if ((BBMarkPatternFill(m_bb_mark_pattern, kVeldrastMarkLayout, m_dev_word_size,
                                    BBMarkSettings{.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0}) &
                  BBMARK_FILL_WIDTH) != 0)
            SchemeRaise(EXC_ALG_ERROR, 186, "device data width specified niether 16 nor 8!?");
    }
    BadBlockMgr::Initialize();
}

int BBMgr_Veldrast_Nav_Skip::HasSpecialBBmark() { return BBMarkPatternChecks(m_bb_mark_pattern, kPatternCodes) ? 1 : 0; }

u16* BBMgr_Veldrast_Nav_Skip::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_bb_mark_pattern : nullptr; }
