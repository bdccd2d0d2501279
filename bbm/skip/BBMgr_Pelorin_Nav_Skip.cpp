#include "BBMgr_Pelorin_Nav_Skip.h"

BB_SCHEME_FRAME(BBMgr_Pelorin_Nav_Skip, 0x17, "Pelorin Navigation Skip", BBMgr_Pelorin_Nav_SkipTraits::kFile)
BB_SCHEME_DTOR(BBMgr_Pelorin_Nav_Skip)

BBMgr_Pelorin_Nav_Skip::BBMgr_Pelorin_Nav_Skip(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Pelorin_Nav_SkipTraits>(BB_SCHEME_CTOR_ARGS)
{
}
