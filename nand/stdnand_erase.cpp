// Erase and blank check of the NAND engine.
#include "StdNandPending.h"
#include "stdnand.h"

u32 StdNand::Erase()
{
    StdNandNotBuilt("StdNand::Erase");
    return ALG_FAIL;
}

u32 StdNand::EraseFullDevice()
{
    StdNandNotBuilt("StdNand::EraseFullDevice");
    return ALG_FAIL;
}

u32 StdNand::EraseUsingBBM()
{
    StdNandNotBuilt("StdNand::EraseUsingBBM");
    return ALG_FAIL;
}

u32 StdNand::EraseBlock(u32, u32*, u32*)
{
    StdNandNotBuilt("StdNand::EraseBlock");
    return ALG_ERASE_FAIL;
}

u32 StdNand::BlankCheck()
{
    StdNandNotBuilt("StdNand::BlankCheck");
    return ALG_FAIL;
}

u32 StdNand::BlankCheck_Std()
{
    StdNandNotBuilt("StdNand::BlankCheck_Std");
    return ALG_FAIL;
}

u32 StdNand::BlankCheck_SM()
{
    StdNandNotBuilt("StdNand::BlankCheck_SM");
    return ALG_FAIL;
}
