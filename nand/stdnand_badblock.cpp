// Initial bad-block discovery, mark pages, marking and filling of bad blocks,
// and the special bad-block marks in image data.
#include "StdNandPending.h"
#include "stdnand.h"

int StdNand::BadBlockMemUpdate(u8*)
{
    StdNandNotBuilt("StdNand::BadBlockMemUpdate");
    return 1;
}

bool StdNand::IsBlockBad(u32, u32)
{
    StdNandNotBuilt("StdNand::IsBlockBad");
    return false;
}

void StdNand::AddNewBadBlocksToTable(u8*) { StdNandNotBuilt("StdNand::AddNewBadBlocksToTable"); }

void StdNand::FillBadBlock() { StdNandNotBuilt("StdNand::FillBadBlock"); }

void StdNand::MarkBadBlock() { StdNandNotBuilt("StdNand::MarkBadBlock"); }

void StdNand::WriteNewBadBlocks() { StdNandNotBuilt("StdNand::WriteNewBadBlocks"); }

void StdNand::SetBadBlockMarks() { StdNandNotBuilt("StdNand::SetBadBlockMarks"); }

u16 StdNand::SpecialBBmarkCompare(u16*)
{
    StdNandNotBuilt("StdNand::SpecialBBmarkCompare");
    return 0;
}

void StdNand::CheckImageBadBlkmark(u32, u8*[4], BadBlockMgr::DATA_MODE_E, u32, u32, u16*)
{
    StdNandNotBuilt("StdNand::CheckImageBadBlkmark");
}

int StdNand::GetBBMarkPages(int)
{
    StdNandNotBuilt("StdNand::GetBBMarkPages");
    return 0;
}

int StdNand::GetRealBBMarkPage(int, int index)
{
    StdNandNotBuilt("StdNand::GetRealBBMarkPage");
    return index;
}
