// Where a factory bad-block mark lies in a block's spare area, as a list of
// codes, one per spare-area position from the first spare word (one position
// is one bus word: two bytes on a 16-bit bus, one byte on an 8-bit bus). The
// list ends at the first BBCODE_END. A scheme hands such a list to the engine
// through HasSpecialBBmark/GetSpecialBBmark; the engine checks the devices'
// spare areas against it at power-up and the image's spare areas before it
// programs them.
//
// ANY codes (odd): one passing ANY position is enough for the block to be
// good. ALL codes (even): every ALL position must pass.
#ifndef BBM_BBMARKPATTERN_H
#define BBM_BBMARKPATTERN_H

#include "../include/ProgAPI.h"

enum BB_MARK_CODE_E : u16 {
    BBCODE_IGNORE = 0,       // position not checked
    BBCODE_WORD_ANY = 1,     // whole word 0xFFFF
    BBCODE_WORD_ALL = 2,     // whole word 0xFFFF
    BBCODE_LOWBYTE_ANY = 3,  // low-order byte (bits 0-7) 0xFF
    BBCODE_LOWBYTE_ALL = 4,  // low-order byte 0xFF
    BBCODE_BYTE_ANY = 5,     // high-order byte (bits 8-15) 0xFF
    BBCODE_BYTE_ALL = 6,     // high-order byte 0xFF
    BBCODE_END = 15          // end of the list
};

// A pattern of `codes` entries in host memory: every position ignored, the
// last entry the end code. Null when the host has no memory (or codes is 0).
// The owner returns it with FlashProgAPI::MemFree.
inline u16* BBMarkPatternNew(FlashProgAPI* api, u32 codes)
{
    if (api == nullptr || codes == 0 || codes > 0x7FFFFFFFu / sizeof(u16))
        return nullptr;
    u16* pattern = static_cast<u16*>(api->MemAlloc(static_cast<u32>(codes * sizeof(u16))));
    if (pattern == nullptr)
        return nullptr;
    for (u32 i = 0; i + 1 < codes; ++i)
        pattern[i] = BBCODE_IGNORE;
    pattern[codes - 1] = BBCODE_END;
    return pattern;
}

// True when the list has at least one checking code (1-6) before its end.
// A list without one would find no factory mark on any device, so a scheme
// whose list has none does not hand it to the engine, which then looks for
// the plain factory mark instead.
inline bool BBMarkPatternChecks(const u16* pattern, u32 codes)
{
    if (pattern == nullptr)
        return false;
    for (u32 i = 0; i < codes && pattern[i] != BBCODE_END; ++i)
        if (pattern[i] >= BBCODE_WORD_ANY && pattern[i] <= BBCODE_BYTE_ALL)
            return true;
    return false;
}

#endif
