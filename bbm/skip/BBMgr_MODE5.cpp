#include "BBMgr_MODE5.h"

namespace {

const DravikListTraits kBBMgr_MODE5Traits = {
    .file = "..\\BBMgr_MODE5",
    .signature = "NAND002GMODE5",
    .countBytes = 2,
    .firstEntry = 20,
    .listBlockInImage = true,
    .selectLastBlock = true,
    .lineRange = 189,
    .lineNoMemory = 153,
    .lineOffset = 161,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_MODE5, 0x48, "Dravik Mode5 style", kBBMgr_MODE5Traits.file)

BBMgr_MODE5::BBMgr_MODE5(BB_SCHEME_CTOR_PARAMS) : DravikListScheme(BB_SCHEME_CTOR_ARGS, kBBMgr_MODE5Traits) {}

// The list pages go back to the host after this line (DravikListScheme).
BB_SCHEME_DTOR(BBMgr_MODE5)
