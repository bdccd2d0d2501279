#include "BBMgr_QualcommMPF.h"

BB_SCHEME_FRAME(BBMgr_QualcommMPF, 0x1a, "Qualcomm Multiple Partition style", "..\\BBMgr_QualcommMPF")
BB_SCHEME_DTOR(BBMgr_QualcommMPF)

namespace {

const QmpSchemeTraits kBBMgr_QualcommMPFTraits = {
    "..\\BBMgr_QualcommMPF", 244, 245, 246, 251, 377, 572, 573,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", true,
    QmpSchemeTraits::kPatternSpareBytes, true, true, false,
    "Not enough blocks in partition %d on SKT %d \n",
};

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_QualcommMPFTraits) {}
