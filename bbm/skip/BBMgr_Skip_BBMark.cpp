#include "BBMgr_Skip_BBMark.h"

#include <cstdio>

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_Skip_BBMark, 0x3c, "Skip with Specail Bad Block Mark", BBMgr_Skip_BBMarkTraits::kFile)

namespace {

const char kSkipBBMarkOffsetSetting[] = "Bad Block Marker Offset";
const char kSkipBBMarkMasksSetting[] = "Bad Block Mark Masks";
// Fixed positions of the mark on either bus; the offset setting adds a third.
const BBMarkLayout kSkipBBMarkLayout = {
    .codes = BBMgr_Skip_BBMark::kPatternCodes,
    .bus8 = {.count = 2, .pos = {0, 5}, .end = 0},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 0},
};

}  // namespace

BBMgr_Skip_BBMark::BBMgr_Skip_BBMark(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_BBMarkTraits>(BB_SCHEME_CTOR_ARGS), m_bb_mark_pattern(nullptr)
{
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark()
{
    if (m_bb_mark_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bb_mark_pattern);
    m_bb_mark_pattern = nullptr;
    BBSchemeDtorLine("BBMgr_Skip_BBMark: dtor\n");
}

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_bb_mark_pattern != nullptr)
        return;
    m_bb_mark_pattern = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
    if (m_bb_mark_pattern == nullptr) {
        SchemeRaise(EXC_ALG_ERROR, 148, "Unable to allocate the bad block mark pattern");
        return;
    }

    u32 offset = 0;
    if (!SFValueGetPrivate(kSkipBBMarkOffsetSetting, &offset, 150, BBMgr_Skip_BBMarkTraits::kFile))
        offset = 0;
    u32 masks = 0;
    if (!SettingGet(kSkipBBMarkMasksSetting, &masks))
        masks = 0;

    // Positions 0, 5 and the offset, which must name an entry before the end
    // code, with the compared bits of the masks setting.
    const u32 problems = BBMarkPatternFill(m_bb_mark_pattern, kSkipBBMarkLayout, m_dev_word_size,
                                           BBMarkSettings{.masks = masks,
                                                          .useOffset = true,
                                                          .offset = offset,
                                                          .offsetLimit = kPatternCodes - 1});
    if ((problems & BBMARK_FILL_MASKS) != 0) {
        // Without a checking code no factory mark would be found on the
        // devices: refuse the value.
        char msg[96];
        std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to 2 allowed)", kSkipBBMarkMasksSetting,
                      masks);
        SchemeRaise(EXC_ALG_ERROR, 197, msg);
    }
    if ((problems & BBMARK_FILL_WIDTH) != 0)
        SchemeRaise(EXC_ALG_ERROR, 199, "device data width specified niether 16 nor 8!?");
    if ((problems & BBMARK_FILL_OFFSET) != 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to %u allowed)", kSkipBBMarkOffsetSetting,
                      offset, kPatternCodes - 2);
        SchemeRaise(EXC_ALG_ERROR, 201, msg);
    }
}

int BBMgr_Skip_BBMark::HasSpecialBBmark() { return BBMarkPatternChecks(m_bb_mark_pattern, kPatternCodes) ? 1 : 0; }

u16* BBMgr_Skip_BBMark::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_bb_mark_pattern : nullptr; }
