#include "BBMgr_Skip_Kestrune.h"

BB_SCHEME_FRAME(BBMgr_Skip_Kestrune, 0x58, "Skip_Kestrune", BBMgr_Skip_KestruneTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_Kestrune)

BBMgr_Skip_Kestrune::BBMgr_Skip_Kestrune(BB_SCHEME_CTOR_PARAMS)
    : RequiredGoodSkipScheme<BBMgr_Skip_KestruneTraits>(BB_SCHEME_CTOR_ARGS)
{
}
