#include "BBMgr_QualcommSkipEFS.h"

BB_SCHEME_FRAME(BBMgr_QualcommSkipEFS, 0x2b, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS")
BB_SCHEME_DTOR(BBMgr_QualcommSkipEFS)

namespace {

const EfsTraits kBBMgr_QualcommSkipEFSTraits = {
    .file = "..\\BBMgr_QualcommSkipEFS",
    .lineOrder = 135,
    .lineSettings = 136,
    .lineMapMemory = 137,
    .check = EfsTraits::kPaddingOnly,
    .gapMappedOn = true,
};

}  // namespace

BBMgr_QualcommSkipEFS::BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS)
    : EfsSchemeCore(BB_SCHEME_CTOR_ARGS, kBBMgr_QualcommSkipEFSTraits)
{
}
