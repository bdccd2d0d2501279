#include "BBMgr_Skip_with_Check_image_ECC.h"

namespace {

const char kCheckEccFile[] = "..\\BBMgr_Skip_with_Check_image_ECC";

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_with_Check_image_ECC, 0xfe, "Skip with Check image ECC", kCheckEccFile)
BB_SCHEME_DTOR(BBMgr_Skip_with_Check_image_ECC)

BBMgr_Skip_with_Check_image_ECC::BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
}

void BBMgr_Skip_with_Check_image_ECC::TranslateBlockFrom(u32 logical, u32 phys[4], u32 start)
{
    if (logical == 0) {
        for (u32 d = 0; d < 4; ++d)
            phys[d] = 0;
        return;
    }
    SkipTranslateOwn(logical, phys, start, m_dev_blocks, 336, kCheckEccFile);
}

bool BBMgr_Skip_with_Check_image_ECC::BadBlocksReadNotify() { return PowerUpListChecks(false); }
