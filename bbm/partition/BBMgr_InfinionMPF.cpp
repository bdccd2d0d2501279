#include "BBMgr_InfinionMPF.h"

BB_SCHEME_FRAME(BBMgr_InfinionMPF, 0x88, "Infinion Multiple Partitions style", "..\\BBMgr_InfinionMPF")
BB_SCHEME_DTOR(BBMgr_InfinionMPF)

namespace {

const QmpSchemeTraits kBBMgr_InfinionMPFTraits = {
    "..\\BBMgr_InfinionMPF", 189, 192, 195, 200, 294, 453, 454,
    "IMP Partition %d Start", "IMP Partition %d End", "IMP Partition %d Length", false,
    QmpSchemeTraits::kPatternInfinion, true, true, true,
    "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_InfinionMPF::BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_InfinionMPFTraits) {}
