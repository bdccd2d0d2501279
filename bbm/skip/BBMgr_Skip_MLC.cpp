#include "BBMgr_Skip_MLC.h"

BB_SCHEME_FRAME(BBMgr_Skip_MLC, 0x62, "Skip Bad Blocks for MLC", BBMgr_Skip_MLCTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_MLC)

BBMgr_Skip_MLC::BBMgr_Skip_MLC(BB_SCHEME_CTOR_PARAMS) : MlcPageSkipScheme<BBMgr_Skip_MLCTraits>(BB_SCHEME_CTOR_ARGS) {}
