#include "BBMgr_Marvell.h"

BB_SCHEME_FRAME(BBMgr_Marvell, 0x69, "Marvell File System", "..\\BBMgr_Marvell")
BB_SCHEME_DTOR(BBMgr_Marvell)

namespace {

// Positions 0 and 5 on either bus, the list ending at entry 6 (entries 7
// and 8 are not written).
const BBMarkLayout kBBMgr_MarvellMark = {
    .codes = 9,
    .bus8 = {.count = 2, .pos = {0, 5}, .end = 6},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 6},
};

const QmpSchemeTraits kBBMgr_MarvellTraits = {
    .file = "..\\BBMgr_Marvell",
    .lineStart = 234,
    .lineEnd = 235,
    .lineLength = 236,
    .lineEndError = 241,
    .lineWidth = 320,
    .lineAssertEnd = 479,
    .lineAssertStart = 480,
    .lineLayout = 242,
    .lineMapMemory = 243,
    .linePatternMemory = 321,
    .lineMarkOffset = 0,
    .tailAfterPartition16 = false,
    // The selection is committed after each partition index as in the other
    // QMP schemes: the host applies BlockSelectSet changes only at a commit,
    // and without one the blocks of a partition's spare room stay selected
    // and are programmed onto the next partition's blocks.
    .commit = true,
    .pattern = QmpSchemeTraits::kPatternFixed,
    .fixedPattern = &kBBMgr_MarvellMark,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_Marvell::BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_MarvellTraits) {}
