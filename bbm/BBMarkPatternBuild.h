// Making a scheme's mark pattern (BBMarkPattern.h) in one call, with the
// scheme's own file and lines for what can go wrong, and the ruled layout the
// partition families share: positions 0 and, on a 512-byte main area, 5, and
// what "Special BB Mark Valid", "Bad Block Marker Offset" and "Bad Block Mark
// Masks" add.
#ifndef BBM_BBMARKPATTERNBUILD_H
#define BBM_BBMARKPATTERNBUILD_H

#include "BBMarkPattern.h"

// The file and lines of a scheme's pattern errors.
struct BBMarkBuildText {
    const char* file;
    u16 lineWidth;          // "device data width specified niether 16 nor 8!?"
    u16 linePatternMemory;  // "Not Enough Available Memory.", the pattern
    u16 lineMarkOffset;     // "Bad Block Marker Offset %u is outside the spare area (0 to %u)."
};

// The ruled layout in `codes` entries (at least 7, so that positions 0 and 5
// and the end code fit), on both bus widths.
BBMarkLayout BBMarkRuledLayout(u32 codes, u32 mainBytes);

// A new pattern of the layout, filled for a bus of `wordSize` bytes. With
// `readSettings` the three mark settings are read from the host (each 0 when
// absent): the offset counts only when "Special BB Mark Valid" is nonzero and
// must name a word of the spare area (below spareWords and the end code), the
// masks only then and only as 1 or 2. Errors: no memory (null returned), a bus
// width without places (the pattern stays all ignored), an offset outside the
// spare area (not set). Each is raised with the text's file and line.
u16* BBMarkPatternBuild(FlashProgAPI* api, const BBMarkLayout& layout, u32 wordSize, bool readSettings,
                        u32 spareWords, const BBMarkBuildText& text);

#endif
