#include "BBMgr_Skip_BBMark.h"

#include <cstdio>

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_Skip_BBMark, 0x3c, "Skip with Specail Bad Block Mark", BBMgr_Skip_BBMarkTraits::kFile)

namespace {

const char kSkipBBMarkOffsetSetting[] = "Bad Block Marker Offset";
const char kSkipBBMarkMasksSetting[] = "Bad Block Mark Masks";
// Fixed positions of the mark; the setting adds a third.
const u32 kSkipBBMarkFixedPos[] = {0, 5};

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

    // The compared bits of each position.
    u16 code = BBCODE_IGNORE;
    if (m_dev_word_size == 1) {
        code = BBCODE_LOWBYTE_ANY;
    } else if (m_dev_word_size == 2) {
        switch (masks) {
        case 0:
            code = BBCODE_WORD_ANY;
            break;
        case 1:
            code = BBCODE_LOWBYTE_ANY;
            break;
        case 2:
            code = BBCODE_BYTE_ANY;
            break;
        default: {
            // Without a checking code no factory mark would be found on the
            // devices: refuse the value.
            char msg[96];
            std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to 2 allowed)",
                          kSkipBBMarkMasksSetting, masks);
            SchemeRaise(EXC_ALG_ERROR, 197, msg);
            break;
        }
        }
    } else {
        SchemeRaise(EXC_ALG_ERROR, 199, "device data width specified niether 16 nor 8!?");
    }

    for (u32 pos : kSkipBBMarkFixedPos)
        m_bb_mark_pattern[pos] = code;
    // The last entry is the end code; the offset must name one before it.
    if (offset < kPatternCodes - 1) {
        m_bb_mark_pattern[offset] = code;
    } else {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to %u allowed)", kSkipBBMarkOffsetSetting,
                      offset, kPatternCodes - 2);
        SchemeRaise(EXC_ALG_ERROR, 201, msg);
    }
    m_bb_mark_pattern[kPatternCodes - 1] = BBCODE_END;
}

int BBMgr_Skip_BBMark::HasSpecialBBmark() { return BBMarkPatternChecks(m_bb_mark_pattern, kPatternCodes) ? 1 : 0; }

u16* BBMgr_Skip_BBMark::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_bb_mark_pattern : nullptr; }
