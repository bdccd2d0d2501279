#include "BBMgr_BriskoMPF.h"

BB_SCHEME_FRAME(BBMgr_BriskoMPF, 0xbe, "Brisko Multiple Partition style", "..\\BBMgr_BriskoMPF")
BB_SCHEME_DTOR(BBMgr_BriskoMPF)

namespace {

const QmpSchemeTraits kBBMgr_BriskoMPFTraits = {
    "..\\BBMgr_BriskoMPF", 305, 306, 307, 312, 440, 635, 636,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", true,
    QmpSchemeTraits::kPattern64, true, true, false,
    "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_BriskoMPF::BBMgr_BriskoMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_BriskoMPFTraits) {}
