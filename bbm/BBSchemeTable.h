// The schemes built into the module, in registration order.
#ifndef BBM_BBSCHEMETABLE_H
#define BBM_BBSCHEMETABLE_H

#include "BadBlockMgr.h"

// Registers every built-in scheme with BadBlockMgr::AddBBScheme, in table
// order. Run once, by the scheme base class's static initialiser.
void RegisterBuiltInBBSchemes();

#endif
