#include "BBMgr_BriskoMPF.h"

BB_SCHEME_FRAME(BBMgr_BriskoMPF, 0xbe, "Brisko Multiple Partition style", "..\\BBMgr_BriskoMPF")
BB_SCHEME_DTOR(BBMgr_BriskoMPF)

namespace {

const QmpSchemeTraits kBBMgr_BriskoMPFTraits = {
    .file = "..\\BBMgr_BriskoMPF",
    .lineStart = 305,
    .lineEnd = 306,
    .lineLength = 307,
    .lineEndError = 312,
    .lineWidth = 440,
    .lineAssertEnd = 635,
    .lineAssertStart = 636,
    .lineLayout = 313,
    .lineMapMemory = 314,
    .linePatternMemory = 441,
    .lineMarkOffset = 439,
    .pattern = QmpSchemeTraits::kPattern64,
    .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_BriskoMPF::BBMgr_BriskoMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_BriskoMPFTraits) {}
