// The mark-pattern builder the schemes share: each row a layout, a bus, what
// the settings add, and the pattern and problems written out in full.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/BBMarkPattern.h"

namespace {

// Layouts as the schemes state them.
const BBMarkLayout kZeroAndFive32 = {
    .codes = 32,
    .bus8 = {.count = 2, .pos = {0, 5}, .end = 0},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 0},
};
const BBMarkLayout kNineEndingAtSix = {
    .codes = 9,
    .bus8 = {.count = 2, .pos = {0, 5}, .end = 6},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 6},
};
const BBMarkLayout kPerBus55 = {
    .codes = 55,
    .bus8 = {.count = 3, .pos = {0, 52, 53}, .end = 0},
    .bus16 = {.count = 3, .pos = {0, 26, 27}, .end = 28},
};
const BBMarkLayout kByteFiveOnly = {
    .codes = 64,
    .bus8 = {.count = 1, .pos = {5}, .end = 0},
    .bus16 = {.count = 0, .pos = {}, .end = 0},
};

BBMarkSettings NoOffset(u32 masks = 0) { return {.masks = masks, .useOffset = false, .offset = 0, .offsetLimit = 0}; }
BBMarkSettings Offset(u32 offset, u32 limit, u32 masks = 0)
{
    return {.masks = masks, .useOffset = true, .offset = offset, .offsetLimit = limit};
}

struct FillRow {
    const char* what;
    const BBMarkLayout* layout;
    u32 wordSize;
    BBMarkSettings settings;
    std::map<u32, u16> codes;  // entries other than 0, the last entry included
    u32 problems;
};

const u16 I = BBCODE_IGNORE, W = BBCODE_WORD_ANY, L = BBCODE_LOWBYTE_ANY, H = BBCODE_BYTE_ANY, E = BBCODE_END;

const std::vector<FillRow>& Rows()
{
    static const std::vector<FillRow> rows = {
        {"16-bit, whole word, offset 10", &kZeroAndFive32, 2, Offset(10, 31), {{0, W}, {5, W}, {10, W}, {31, E}}, 0},
        {"16-bit, low byte", &kZeroAndFive32, 2, Offset(10, 31, 1), {{0, L}, {5, L}, {10, L}, {31, E}}, 0},
        {"16-bit, high byte", &kZeroAndFive32, 2, Offset(10, 31, 2), {{0, H}, {5, H}, {10, H}, {31, E}}, 0},
        {"8-bit ignores the masks", &kZeroAndFive32, 1, Offset(3, 31, 7), {{0, L}, {3, L}, {5, L}, {31, E}}, 0},
        {"16-bit, unknown masks", &kZeroAndFive32, 2, Offset(10, 31, 3), {{31, E}}, BBMARK_FILL_MASKS},
        {"other width", &kZeroAndFive32, 4, Offset(10, 31), {{31, E}}, BBMARK_FILL_WIDTH},
        {"other width, offset too", &kZeroAndFive32, 4, Offset(31, 31), {{31, E}},
         BBMARK_FILL_WIDTH | BBMARK_FILL_OFFSET},
        {"offset on the end code", &kZeroAndFive32, 2, Offset(31, 40), {{0, W}, {5, W}, {31, E}}, BBMARK_FILL_OFFSET},
        {"offset at the caller's limit", &kZeroAndFive32, 2, Offset(8, 8), {{0, W}, {5, W}, {31, E}},
         BBMARK_FILL_OFFSET},
        {"offset below the caller's limit", &kZeroAndFive32, 2, Offset(7, 8), {{0, W}, {5, W}, {7, W}, {31, E}}, 0},
        {"offset on a fixed position", &kZeroAndFive32, 2, Offset(5, 31, 2), {{0, H}, {5, H}, {31, E}}, 0},
        {"early end, 16-bit", &kNineEndingAtSix, 2, NoOffset(), {{0, W}, {5, W}, {6, E}, {8, E}}, 0},
        {"early end, 8-bit", &kNineEndingAtSix, 1, NoOffset(), {{0, L}, {5, L}, {6, E}, {8, E}}, 0},
        {"early end, other width", &kNineEndingAtSix, 4, NoOffset(), {{8, E}}, BBMARK_FILL_WIDTH},
        {"offset past an early end", &kNineEndingAtSix, 2, Offset(6, 8), {{0, W}, {5, W}, {6, E}, {8, E}},
         BBMARK_FILL_OFFSET},
        {"places per bus, 8-bit", &kPerBus55, 1, NoOffset(), {{0, L}, {52, L}, {53, L}, {54, E}}, 0},
        {"places per bus, 16-bit", &kPerBus55, 2, NoOffset(), {{0, W}, {26, W}, {27, W}, {28, E}, {54, E}}, 0},
        {"8-bit layout only, 8-bit", &kByteFiveOnly, 1, NoOffset(), {{5, L}, {63, E}}, 0},
        {"8-bit layout only, 16-bit", &kByteFiveOnly, 2, NoOffset(), {{63, E}}, BBMARK_FILL_WIDTH},
    };
    return rows;
}

}  // namespace

TEST(BBMarkPatternFill, EachLayoutBusAndSetting)
{
    for (const FillRow& row : Rows()) {
        SCOPED_TRACE(row.what);
        // As BBMarkPatternNew leaves it: all ignored, the end code last.
        std::vector<u16> pattern(row.layout->codes, I);
        pattern.back() = E;
        const u32 problems = BBMarkPatternFill(pattern.data(), *row.layout, row.wordSize, row.settings);
        EXPECT_EQ(problems, row.problems);
        std::vector<u16> expected(row.layout->codes, I);
        for (const auto& [entry, code] : row.codes)
            expected.at(entry) = code;
        EXPECT_EQ(pattern, expected);
    }
}

TEST(BBMarkPatternFill, NoPatternIsLeftAlone)
{
    EXPECT_EQ(BBMarkPatternFill(nullptr, kZeroAndFive32, 2, Offset(40, 50)), 0u);
}
