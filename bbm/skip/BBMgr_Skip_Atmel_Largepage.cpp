// Scheme "Skip with Atmel BBM Largepage": "Skip Bad Blocks" under an id and
// name of its own. It constructs a BBMgr_Skip object, so its range error
// names "..\BBMgr_Skip".
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTER(BBMgr_Skip_Atmel_Largepage, &BBMgr_Skip::Construct, 0xb5, "Skip with Atmel BBM Largepage",
                   "..\\BBMgr_Skip_Atmel_Largepage")
