#include "BBMgr_Marvell.h"

BB_SCHEME_FRAME(BBMgr_Marvell, 0x69, "Marvell File System", "..\\BBMgr_Marvell")
BB_SCHEME_DTOR(BBMgr_Marvell)

namespace {

// The selection is committed after each partition index as in the other
// QMP schemes: the host applies BlockSelectSet changes only at a commit, and
// without one the blocks of a partition's spare room stay selected and are
// programmed onto the next partition's blocks.
const QmpSchemeTraits kBBMgr_MarvellTraits = {
    "..\\BBMgr_Marvell", 234, 235, 236, 241, 320, 479, 480,
    "QMP Partition %d Start", "QMP Partition %d End", "QMP Partition %d Length", true,
    QmpSchemeTraits::kPatternMarvell, false, true, false,
    "Not enough blocks in partition %d on DUT%d \n",
};

}  // namespace

BBMgr_Marvell::BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : QmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_MarvellTraits) {}
