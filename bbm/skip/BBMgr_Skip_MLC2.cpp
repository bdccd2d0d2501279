#include "BBMgr_Skip_MLC2.h"

BB_SCHEME_FRAME(BBMgr_Skip_MLC2, 0x8a, "Skip bad blocks MLC2", BBMgr_Skip_MLC2Traits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_MLC2)

BBMgr_Skip_MLC2::BBMgr_Skip_MLC2(BB_SCHEME_CTOR_PARAMS) : MlcPageSkipScheme<BBMgr_Skip_MLC2Traits>(BB_SCHEME_CTOR_ARGS) {}
