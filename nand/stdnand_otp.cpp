// One-time-programmable areas and the protection entries of the NAND engine.
#include "../platform/Ose.h"
#include "StdNandPending.h"
#include "stdnand.h"

u32 StdNand::ProgramOTP(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::ProgramOTP");
    return ALG_PROGRAM_FAIL;
}

u32 StdNand::VerifyOTP(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::VerifyOTP");
    return ALG_VERIFY_FAIL;
}

u32 StdNand::ReadOTP(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::ReadOTP");
    return ALG_READ_FAIL;
}

u32 StdNand::BlankCheckOTP()
{
    StdNandNotBuilt("StdNand::BlankCheckOTP");
    return ALG_BLANKCHECK_FAIL;
}

// This engine protects nothing: the entries only leave die 0 selected.
u32 StdNand::Protect()
{
    ose::dbg_print("StdNand::Protect()\n");
    SwitchToDie(0, nullptr);
    return ALG_PASS;
}

u32 StdNand::VerifySecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}

u32 StdNand::ReadSecProt()
{
    SwitchToDie(0, nullptr);
    return 0;
}
