// Marks the engine operations whose bodies are not built yet: each writes
// one debug line and reports failure, so that nothing passes by accident.
#ifndef NAND_STDNANDPENDING_H
#define NAND_STDNANDPENDING_H

#include "../frame/LM_Phapi.h"

inline void StdNandNotBuilt(const char* name) { dbgprintf("%s: not built yet\n", name); }

#endif
