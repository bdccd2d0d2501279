#include "BBMgr_Qualcomm6280EFS.h"

BB_SCHEME_FRAME(BBMgr_Qualcomm6280EFS, 0x38, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS")
BB_SCHEME_DTOR(BBMgr_Qualcomm6280EFS)

namespace {

// Initialize is the 0x9 scheme's: its errors name that file.
const EfsTraits kBBMgr_Qualcomm6280EFSTraits = {
    .file = "..\\BBMgr_QualcommEFS",
    .lineOrder = 129,
    .lineSettings = 130,
    .lineMapMemory = 131,
    .check = EfsTraits::kAllListed,
};

}  // namespace

BBMgr_Qualcomm6280EFS::BBMgr_Qualcomm6280EFS(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_QualcommEFS(BB_SCHEME_CTOR_ARGS, kBBMgr_Qualcomm6280EFSTraits)
{
}
