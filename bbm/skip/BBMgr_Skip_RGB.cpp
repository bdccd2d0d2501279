/*
 * Binds RequiredGoodSkipScheme's skipping and required-range check to this scheme's traits and
 * name.
 */
#include "BBMgr_Skip_RGB.h"

BB_SCHEME_FRAME(BBMgr_Skip_RGB, 0x5e, "Skip with Required Good Blocks", BBMgr_Skip_RGBTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_RGB)

BBMgr_Skip_RGB::BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS) : RequiredGoodSkipScheme<BBMgr_Skip_RGBTraits>(BB_SCHEME_CTOR_ARGS)
{
}
