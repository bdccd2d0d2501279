#include "BBMgr_Skip_MPF_OMAP.h"

BB_SCHEME_FRAME(BBMgr_Skip_MPF_OMAP, 0xd9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP")
BB_SCHEME_DTOR(BBMgr_Skip_MPF_OMAP)

namespace {

const QmpSchemeTraits kBBMgr_Skip_MPF_OMAPTraits = {
    .file = "..\\BBMgr_Skip_MPF_OMAP",
    .lineStart = 308,
    .lineEnd = 309,
    .lineLength = 310,
    .lineEndError = 315,
    .lineWidth = 450,
    .lineAssertEnd = 696,
    .lineAssertStart = 697,
    .lineLayout = 316,
    .lineMapMemory = 317,
    .linePatternMemory = 451,
    .lineMarkOffset = 449,
    .pattern = QmpSchemeTraits::kPatternByMainArea,
    .notEnoughFmt = "Not enough blocks in partition %d on SKT %d \n",
};

}  // namespace

BBMgr_Skip_MPF_OMAP::BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_Skip_MPF_OMAPTraits) {}
