#include "BBMgr_MTK6516.h"

namespace {

const MtkMarkBlockTraits kMtk6516 = {
    .file = "..\\BBMgr_MTK_Android_NAND_6516",
    .lineRange = 365,
    .markBlock = true,
    .markPosDefault = 24,
    .initLine = "BBMgr_MTK6516::Initialize\n",
    .eraseByScheme = true,
    .lineMarkPos = 174,
    .lineMemory = 186,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_MTK6516, 0xee, "MTK Android Nand Writer 6516", kMtk6516.file)
BB_SCHEME_DTOR(BBMgr_MTK6516)

BBMgr_MTK6516::BBMgr_MTK6516(BB_SCHEME_CTOR_PARAMS) : MtkMarkBlockCore(BB_SCHEME_CTOR_ARGS, kMtk6516) {}
