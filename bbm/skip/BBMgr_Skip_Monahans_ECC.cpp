/*
 * Binds PlainSkipScheme's block skipping to this scheme's traits and name; it adds no behaviour
 * here.
 */
#include "BBMgr_Skip_Monahans_ECC.h"

BB_SCHEME_FRAME(BBMgr_Skip_Monahans_ECC, 0xc0, "Skip With Monahans ECC", BBMgr_Skip_Monahans_ECCTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_Monahans_ECC)

BBMgr_Skip_Monahans_ECC::BBMgr_Skip_Monahans_ECC(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_Monahans_ECCTraits>(BB_SCHEME_CTOR_ARGS)
{
}
