#include "BBMgr_QualcommMPF.h"

BB_SCHEME_FRAME(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF")
BB_SCHEME_DTOR(BBMgr_QualcommMPF)

namespace {

const QmpSchemeTraits kBBMgr_QualcommMPFTraits = {
    .file = "..\\BBMgr_QualcommMPF",
    .lineStart = 244,
    .lineEnd = 245,
    .lineLength = 246,
    .lineEndError = 251,
    .lineWidth = 377,
    .lineAssertEnd = 572,
    .lineAssertStart = 573,
    .lineLayout = 252,
    .lineMapMemory = 253,
    .linePatternMemory = 378,
    .lineMarkOffset = 376,
    .pattern = QmpSchemeTraits::kPatternSpareBytes,
    .notEnoughFmt = "Not enough blocks in partition %d on SKT %d \n",
};

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_QualcommMPFTraits) {}
