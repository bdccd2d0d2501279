#include "BBMgr_Skip.h"

BB_SCHEME_FRAME(BBMgr_Skip, 0x1, "Skip Bad Blocks", BBMgr_SkipTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip)

BBMgr_Skip::BBMgr_Skip(BB_SCHEME_CTOR_PARAMS) : PlainSkipScheme<BBMgr_SkipTraits>(BB_SCHEME_CTOR_ARGS) {}
