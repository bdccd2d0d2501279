#include "BBMgr_Skip_MLC4.h"

BB_SCHEME_FRAME(BBMgr_Skip_MLC4, 0xb0, "Skip bad blocks MLC4", BBMgr_Skip_MLC4Traits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_MLC4)

BBMgr_Skip_MLC4::BBMgr_Skip_MLC4(BB_SCHEME_CTOR_PARAMS) : MlcPageSkipScheme<BBMgr_Skip_MLC4Traits>(BB_SCHEME_CTOR_ARGS) {}
