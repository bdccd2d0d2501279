#include "lm_alg.h"

// Entry of the load module's one process (priority 20, stack 0x1000,
// supervisor mode).
extern "C" void lm_alg_main()
{
    LmAlgInit();
    ose::stop(ose::current_process());
}
