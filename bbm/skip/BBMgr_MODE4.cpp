#include "BBMgr_MODE4.h"

namespace {

const DravikListTraits kBBMgr_MODE4Traits = {
    .file = "..\\BBMgr_MODE4",
    .signature = "NAND128MMODE4",
    .countBytes = 1,
    .firstEntry = 19,
    .listBlockInImage = false,
    .selectLastBlock = false,
    .lineRange = 132,
    .lineNoMemory = 96,
    .lineOffset = 104,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_MODE4, 0x35, "Dravik Mode4 style", kBBMgr_MODE4Traits.file)

BBMgr_MODE4::BBMgr_MODE4(BB_SCHEME_CTOR_PARAMS) : DravikListScheme(BB_SCHEME_CTOR_ARGS, kBBMgr_MODE4Traits) {}

// The list pages go back to the host after this line (DravikListScheme).
BB_SCHEME_DTOR(BBMgr_MODE4)
