// Verify paths and read of the NAND engine.
#include "StdNandPending.h"
#include "stdnand.h"

u32 StdNand::Verify(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Verify");
    return ALG_FAIL;
}

u32 StdNand::Verify_Std(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Verify_Std");
    return ALG_FAIL;
}

u32 StdNand::Verify_SM(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Verify_SM");
    return ALG_FAIL;
}

u32 StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*)
{
    StdNandNotBuilt("StdNand::VerifyBlock_Std");
    return ALG_FAIL;
}

u32 StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*)
{
    StdNandNotBuilt("StdNand::VerifyBlock_SM");
    return ALG_FAIL;
}

u32 StdNand::PageVerifyGang(u32, u32, u8*, u32)
{
    StdNandNotBuilt("StdNand::PageVerifyGang");
    return ALG_VERIFY_FAIL;
}

u32 StdNand::PageVerifySet(u32, u32, u8**, u32)
{
    StdNandNotBuilt("StdNand::PageVerifySet");
    return ALG_VERIFY_FAIL;
}

u16 StdNand::ProcessVerifyBitFail(u32, u32, u16 mask, int*)
{
    StdNandNotBuilt("StdNand::ProcessVerifyBitFail");
    return mask;
}

u32 StdNand::Read(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Read");
    return ALG_FAIL;
}
