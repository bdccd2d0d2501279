// Streaming (Zephrane) program and verify path of the NAND engine.
#include "StdNandPending.h"
#include "stdnand.h"

u32 StdNand::PV_ZP(ImagePageInfo&, DEV_OP_E)
{
    StdNandNotBuilt("StdNand::PV_ZP");
    return ALG_FAIL;
}

bool StdNand::ZP_Seek(u64, int&, int&, int&, u32&)
{
    StdNandNotBuilt("StdNand::ZP_Seek");
    return false;
}

bool StdNand::CreatePseudoImagePageInfo(ImagePageInfo&, int, int)
{
    StdNandNotBuilt("StdNand::CreatePseudoImagePageInfo");
    return false;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo&) { StdNandNotBuilt("StdNand::DestroyPseudoImagePageInfo"); }
