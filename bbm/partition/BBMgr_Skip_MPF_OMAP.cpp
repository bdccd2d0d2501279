#include "BBMgr_Skip_MPF_OMAP.h"

BB_SCHEME_FRAME(BBMgr_Skip_MPF_OMAP, 0xd9, "Qualcomm Multiple Partition style", "..\\BBMgr_Skip_MPF_OMAP")
BB_SCHEME_DTOR(BBMgr_Skip_MPF_OMAP)

namespace {

const QmpSchemeTraits kBBMgr_Skip_MPF_OMAPTraits = {
    "..\\BBMgr_Skip_MPF_OMAP", 308, 309, 310, 315, 450, 696, 697,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", true,
    QmpSchemeTraits::kPatternByMainArea, true, true, false,
    "Not enough blocks in partition %d on SKT %d \n",
};

}  // namespace

BBMgr_Skip_MPF_OMAP::BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_Skip_MPF_OMAPTraits) {}
