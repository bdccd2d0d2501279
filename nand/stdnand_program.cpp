// Program paths of the NAND engine: software and state machine, free pages,
// pre-programmed blocks and the single-DUT page program.
#include "StdNandPending.h"
#include "stdnand.h"

u32 StdNand::Program(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Program");
    return ALG_FAIL;
}

u32 StdNand::Program_Std(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Program_Std");
    return ALG_FAIL;
}

u32 StdNand::Program_SM(ImagePageInfo&)
{
    StdNandNotBuilt("StdNand::Program_SM");
    return ALG_FAIL;
}

u32 StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*)
{
    StdNandNotBuilt("StdNand::ProgramBlock_Std");
    return ALG_FAIL;
}

u32 StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*)
{
    StdNandNotBuilt("StdNand::ProgramBlock_SM");
    return ALG_FAIL;
}

u32 StdNand::GetProgResult(u32, u32*, u32)
{
    StdNandNotBuilt("StdNand::GetProgResult");
    return ALG_PROGRAM_FAIL;
}

u32 StdNand::ProgStatusCheck()
{
    StdNandNotBuilt("StdNand::ProgStatusCheck");
    return ALG_PROGRAM_FAIL;
}

bool StdNand::CheckBlockFreePages(ImagePageInfo&, u32)
{
    StdNandNotBuilt("StdNand::CheckBlockFreePages");
    return true;
}

bool StdNand::SkipPageAsFree(u32, u32)
{
    StdNandNotBuilt("StdNand::SkipPageAsFree");
    return false;
}

bool StdNand::CheckPageFree(u8*, u32, u32, u16)
{
    StdNandNotBuilt("StdNand::CheckPageFree");
    return true;
}

u32 StdNand::PreProgVeriBlocks()
{
    StdNandNotBuilt("StdNand::PreProgVeriBlocks");
    return ALG_FAIL;
}

void StdNand::PreProgVeriBlocksFlagRestore() { StdNandNotBuilt("StdNand::PreProgVeriBlocksFlagRestore"); }

u32 StdNand::PageProgramDut(int, u32, u32*, u32, u8*, u32)
{
    StdNandNotBuilt("StdNand::PageProgramDut");
    return 2;
}

void StdNand::PageProgramGang(u8*, u32) { StdNandNotBuilt("StdNand::PageProgramGang"); }

void StdNand::PageProgramSet(u8**, u32) { StdNandNotBuilt("StdNand::PageProgramSet"); }
