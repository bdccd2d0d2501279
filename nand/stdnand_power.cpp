// Power sequences and ID checks of the NAND engine.
#include "StdNandPending.h"
#include "stdnand.h"

void StdNand::PowerUp() { StdNandNotBuilt("StdNand::PowerUp"); }

void StdNand::SetUpPrePowerUp() { StdNandNotBuilt("StdNand::SetUpPrePowerUp"); }

void StdNand::SetUpPostPowerUp() { StdNandNotBuilt("StdNand::SetUpPostPowerUp"); }

void StdNand::PowerDown() { StdNandNotBuilt("StdNand::PowerDown"); }

bool StdNand::IDCheck()
{
    StdNandNotBuilt("StdNand::IDCheck");
    return false;
}

bool StdNand::IDCheckLoop(int)
{
    StdNandNotBuilt("StdNand::IDCheckLoop");
    return false;
}
