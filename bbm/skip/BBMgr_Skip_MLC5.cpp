#include "BBMgr_Skip_MLC5.h"

BB_SCHEME_FRAME(BBMgr_Skip_MLC5, 0xba, "Skip bad blocks MLC5", BBMgr_Skip_MLC5Traits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_MLC5)

BBMgr_Skip_MLC5::BBMgr_Skip_MLC5(BB_SCHEME_CTOR_PARAMS) : MlcPageSkipScheme<BBMgr_Skip_MLC5Traits>(BB_SCHEME_CTOR_ARGS) {}
