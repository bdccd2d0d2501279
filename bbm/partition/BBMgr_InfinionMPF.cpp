/*
 * Supplies the constants that turn the shared QMP partition code into this scheme: setting names,
 * error lines and a fixed mark pattern. The class adds no behaviour of its own; its constructor
 * hands the traits to QmpPartitionCore.
 */
#include "BBMgr_InfinionMPF.h"

BB_SCHEME_FRAME(BBMgr_InfinionMPF, 0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF")
BB_SCHEME_DTOR(BBMgr_InfinionMPF)

namespace {

// Positions 0, 52 and 53 on an 8-bit bus; positions 0, 26 and 27 on a 16-bit
// bus, the list ending at entry 28 (29-54 are not written).
const BBMarkLayout kBBMgr_InfinionMPFMark = {
    .codes = 55,
    .bus8 = {.count = 3, .pos = {0, 52, 53}, .end = 0},
    .bus16 = {.count = 3, .pos = {0, 26, 27}, .end = 28},
};

// Setting names are built from the format strings with the partition number, because namesInTables
// is false. The pattern and its line numbers belong together: kPatternFixed makes fixedPattern the
// source of the mark.
const QmpSchemeTraits kBBMgr_InfinionMPFTraits = {
    .file = "..\\BBMgr_InfinionMPF",
    .lineStart = 189,
    .lineEnd = 192,
    .lineLength = 195,
    .lineEndError = 200,
    .lineWidth = 294,
    .lineAssertEnd = 453,
    .lineAssertStart = 454,
    .lineLayout = 201,
    .lineMapMemory = 202,
    .linePatternMemory = 295,
    .lineMarkOffset = 0,
    .startFmt = "IMP Partition %d Start",
    .endFmt = "IMP Partition %d End",
    .lengthFmt = "IMP Partition %d Length",
    .namesInTables = false,
    .pattern = QmpSchemeTraits::kPatternFixed,
    .fixedPattern = &kBBMgr_InfinionMPFMark,
    .markOnLargePagesOnly = true,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_InfinionMPF::BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_InfinionMPFTraits) {}
