#include "BBMgr_QualcommMPF_21.h"

BB_SCHEME_FRAME(BBMgr_QualcommMPF_21, 0x73, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21")
BB_SCHEME_DTOR(BBMgr_QualcommMPF_21)

namespace {

const QmpOffsetTraits kBBMgr_QualcommMPF_21Traits = {
    .file = "..\\BBMgr_QualcommMPF_21",
    .lineCount = 210,
    .lineCountZero = 212,
    .lineOffset = 214,
    .lineOffsetBlock = 229,
    .lineStart = 242,
    .lineEnd = 245,
    .lineLength = 248,
    .lineEndError = 253,
    .lineWidth = 392,
    .lineAssertEnd = 591,
    .lineAssertStart = 592,
    .lineCountLarge = 213,
    .lineLayout = 254,
    .lineArrayMemory = 215,
    .lineMapMemory = 255,
    .linePatternMemory = 393,
    .lineMarkPosition = 394,
    .markPositionInBytes = true,
};

}  // namespace

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS)
    : QmpOffsetPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_QualcommMPF_21Traits)
{
}
