// The run-time heap the module takes its own buffers from (new with
// std::nothrow), with a switch that makes it refuse for a test. The
// non-throwing forms of new are replaced in every program linked with the
// simulator; until a test sets the switch they behave as the standard
// library's.
#ifndef SIM_RUNTIMEHEAP_H
#define SIM_RUNTIMEHEAP_H

#include "../include/Types.h"

namespace sim {

class RuntimeHeap {
public:
    // The non-throwing allocations (new (std::nothrow) T, T[n]) from the
    // n-th on (1 = the next), `count` of them, return null; n = 0: none.
    static void FailFrom(u32 n, u32 count = 0xFFFFFFFFu);
};

}  // namespace sim

#endif
