#include "BBMarkPatternBuild.h"

#include <cstdio>

#include "BBSchemeFrame.h"

BBMarkLayout BBMarkRuledLayout(u32 codes, u32 mainBytes)
{
    if (codes < 7)
        codes = 7;
    const BBMarkPlaces places = mainBytes == 512 ? BBMarkPlaces{.count = 2, .pos = {0, 5}, .end = 0}
                                                 : BBMarkPlaces{.count = 1, .pos = {0}, .end = 0};
    return BBMarkLayout{.codes = codes, .bus8 = places, .bus16 = places};
}

u16* BBMarkPatternBuild(FlashProgAPI* api, const BBMarkLayout& layout, u32 wordSize, bool readSettings,
                        u32 spareWords, const BBMarkBuildText& text)
{
    u16* pattern = BBMarkPatternNew(api, layout.codes);
    if (pattern == nullptr) {
        BBSchemeRaise(api, EXC_ALG_ERROR, text.linePatternMemory, text.file, "Not Enough Available Memory.");
        return nullptr;
    }
    BBMarkSettings settings{.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0};
    if (readSettings) {
        u32 valid = 0, offset = 0, masks = 0;
        api->SpecialFeatureGet("Special BB Mark Valid", &valid);
        api->SpecialFeatureGet("Bad Block Marker Offset", &offset);
        api->SpecialFeatureGet("Bad Block Mark Masks", &masks);
        // The offset and the masks count only when the offset is valid; a
        // masks value other than 1 or 2 keeps the whole word. A position is
        // one bus word of the spare area: an offset past it would make the
        // engine read past the page's spare area.
        settings = BBMarkSettings{.masks = valid != 0 && (masks == 1 || masks == 2) ? masks : 0,
                                  .useOffset = valid != 0,
                                  .offset = offset,
                                  .offsetLimit = spareWords};
    }
    const u32 problems = BBMarkPatternFill(pattern, layout, wordSize, settings);
    if ((problems & BBMARK_FILL_WIDTH) != 0) {
        BBSchemeRaise(api, EXC_ALG_ERROR, text.lineWidth, text.file, "device data width specified niether 16 nor 8!?");
        return pattern;
    }
    if ((problems & BBMARK_FILL_OFFSET) != 0) {
        const u32 codes = layout.codes;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad Block Marker Offset %u is outside the spare area (0 to %u).",
                      settings.offset, (spareWords < codes - 1 ? spareWords : codes - 1) - 1);
        BBSchemeRaise(api, EXC_ALG_ERROR, text.lineMarkOffset, text.file, msg);
    }
    return pattern;
}
