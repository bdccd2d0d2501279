#include "BBMgr_WK_Q500_04.h"

BB_SCHEME_FRAME(BBMgr_WK_Q500_04, 0xb6, "Welkram Q500 0.4", "..\\BBMgr_WK_Q500_04")
BB_SCHEME_DTOR(BBMgr_WK_Q500_04)

namespace {

const QmpOffsetTraits kBBMgr_WK_Q500_04Traits = {
    .file = "..\\BBMgr_WK_Q500_04",
    .lineCount = 201,
    .lineCountZero = 203,
    .lineOffset = 205,
    .lineOffsetBlock = 220,
    .lineStart = 233,
    .lineEnd = 236,
    .lineLength = 239,
    .lineEndError = 244,
    .lineWidth = 321,
    .lineAssertEnd = 512,
    .lineAssertStart = 513,
    .lineCountLarge = 204,
    .lineLayout = 245,
    .lineArrayMemory = 206,
    .lineMapMemory = 246,
    .linePatternMemory = 322,
    .lineMarkPosition = 323,
    .markPositionInBytes = false,
    .firstOneToOne = true,
    .block7Check = true,
};

}  // namespace

BBMgr_WK_Q500_04::BBMgr_WK_Q500_04(BB_SCHEME_CTOR_PARAMS)
    : QmpOffsetPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_WK_Q500_04Traits)
{
}
