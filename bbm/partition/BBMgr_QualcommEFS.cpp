#include "BBMgr_QualcommEFS.h"

BB_SCHEME_FRAME(BBMgr_QualcommEFS, 0x9, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS")
BB_SCHEME_DTOR(BBMgr_QualcommEFS)

namespace {

const EfsTraits kBBMgr_QualcommEFSTraits = {
    .file = "..\\BBMgr_QualcommEFS",
    .lineOrder = 129,
    .lineSettings = 130,
    .lineMapMemory = 131,
    .check = EfsTraits::kFsStartAndPadding,
};

}  // namespace

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS)
    : EfsSchemeCore(BB_SCHEME_CTOR_ARGS, kBBMgr_QualcommEFSTraits)
{
}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS, const EfsTraits& traits)
    : EfsSchemeCore(BB_SCHEME_CTOR_ARGS, traits)
{
}
