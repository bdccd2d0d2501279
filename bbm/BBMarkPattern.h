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
//
// A scheme builds its pattern in two steps: BBMarkPatternNew (all positions
// ignored, the end code last), then BBMarkPatternFill with the scheme's
// BBMarkLayout (where the mark lies on each bus width) and what its settings
// add (the compared bits, one more position). Each step's failure is the
// scheme's to raise, with its own line and text.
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

// Where a scheme puts its mark on one bus width: up to four positions that
// carry the mark code, and the entry that ends the list (0: the pattern's
// last entry, where BBMarkPatternNew put the end code). No positions: the
// scheme knows no mark layout for that bus width.
struct BBMarkPlaces {
    u32 count;   // positions in `pos`, 0 to 4
    u32 pos[4];  // spare-area positions of the mark
    u32 end;     // entry of the end code; 0 = the pattern's last entry
};

// A scheme's mark layout: the pattern's length and its places on an 8-bit and
// on a 16-bit bus. Other bus widths have none.
struct BBMarkLayout {
    u32 codes;  // entries, the end code included (as given to BBMarkPatternNew)
    BBMarkPlaces bus8;
    BBMarkPlaces bus16;
};

// What a scheme's settings add to its layout.
struct BBMarkSettings {
    // Compared bits on a 16-bit bus ("Bad Block Mark Masks"): 0 the whole
    // word, 1 the low-order byte, 2 the high-order byte. Not used on an 8-bit
    // bus, where the mark is a byte.
    u32 masks;
    bool useOffset;   // the mark also at position `offset` ("Bad Block Marker Offset")
    u32 offset;
    u32 offsetLimit;  // positions the offset may name lie below this (and before the end code)
};

// What BBMarkPatternFill could not do (bits; 0 = all done).
enum BB_MARK_FILL_E : u32 {
    BBMARK_FILL_WIDTH = 1,   // the layout has no places for this bus width: no position set
    BBMARK_FILL_MASKS = 2,   // a masks value other than 0-2 on a 16-bit bus: no position set
    BBMARK_FILL_OFFSET = 4   // the offset at or past its limit or the end code: not set
};

// Fills a pattern that BBMarkPatternNew made with `layout.codes` entries: the
// code of the bus (8-bit: BBCODE_LOWBYTE_ANY; 16-bit: BBCODE_WORD_ANY,
// BBCODE_LOWBYTE_ANY or BBCODE_BYTE_ANY by `settings.masks`) at the layout's
// positions for a bus of `wordSize` bytes and at the offset when asked, and
// the end code where the layout puts it. Nothing is written outside the
// pattern or at or past its end code. Returns BB_MARK_FILL_E bits; the
// scheme raises its own errors for them, with its own lines and texts, and
// the pattern keeps what could be set (all positions ignored when there is no
// code). The offset is checked even when there is no code.
inline u32 BBMarkPatternFill(u16* pattern, const BBMarkLayout& layout, u32 wordSize, const BBMarkSettings& settings)
{
    if (pattern == nullptr || layout.codes == 0)
        return 0;
    const BBMarkPlaces* places = wordSize == 1 ? &layout.bus8 : wordSize == 2 ? &layout.bus16 : nullptr;
    if (places != nullptr && places->count == 0)
        places = nullptr;
    const u32 last = layout.codes - 1;
    const u32 endEntry = places != nullptr && places->end != 0 && places->end < last ? places->end : last;

    u32 problems = 0;
    u16 code = BBCODE_IGNORE;
    if (places == nullptr) {
        problems |= BBMARK_FILL_WIDTH;
    } else if (wordSize == 1) {
        code = BBCODE_LOWBYTE_ANY;
    } else {
        switch (settings.masks) {
        case 0:
            code = BBCODE_WORD_ANY;
            break;
        case 1:
            code = BBCODE_LOWBYTE_ANY;
            break;
        case 2:
            code = BBCODE_BYTE_ANY;
            break;
        default:
            problems |= BBMARK_FILL_MASKS;
            break;
        }
    }
    if (code != BBCODE_IGNORE) {
        for (u32 i = 0; i < places->count && i < 4; ++i)
            if (places->pos[i] < endEntry)
                pattern[places->pos[i]] = code;
    }
    if (settings.useOffset) {
        const u32 limit = settings.offsetLimit < endEntry ? settings.offsetLimit : endEntry;
        if (settings.offset >= limit)
            problems |= BBMARK_FILL_OFFSET;
        else if (code != BBCODE_IGNORE)
            pattern[settings.offset] = code;
    }
    if (places != nullptr && endEntry != last)
        pattern[endEntry] = BBCODE_END;
    return problems;
}

#endif
