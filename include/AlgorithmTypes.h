// Enumerations, operation results and error codes shared by every algorithm.
#ifndef INCLUDE_ALGORITHMTYPES_H
#define INCLUDE_ALGORITHMTYPES_H

#include "Types.h"

// Supplies constants only, with no state or methods: the class scopes its enums, while the results
// and error codes after it are unscoped u32 enumerators, visible wherever the header is included.
class AlgorithmTypes {
public:
    // The values have gaps (no 4, none from 8 to 21), so they don't form a dense index.
    enum DEV_OP_E {
        IDCHECK = 0,
        BLANKCHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BADBLOCK = 7,
        NO_OP = 22
    };

    enum ALGO_TYPE_E {
        ALGO_TYPE_BASIC = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_VDTOR_A = 3,
        ALGO_TYPE_VDTOR_B = 4,
        ALGO_TYPE_STDNAND = 5,
        ALGO_TYPE_PAGING_HEAP = 6,
        ALGO_TYPE_PAGING_B = 8,
        ALGO_TYPE_PAGING_C = 9
    };
    // Bit 31 lies above every ALGO_TYPE_E value, so combining loses nothing: 0x80000000 | 5 is
    // 0x80000005, and clearing the bit gives 5 back.
    static const u32 ALGO_TYPE_POOL_FLAG = 0x80000000u;

    enum PROG_API_TYPE_E { PROG_API_BASIC = 1, PROG_API_FLASH = 2 };

    enum ALG_SUPPORT_QUERY_E { ALG_SUPPORT_IMAGE_PAGING = 0, ALG_SUPPORT_HW_STREAM = 2 };

    // Oscillator frequency code (FPGA register 21 bits 16-23).
    enum OSC_FREQ_E { OSC_FREQ_DEFAULT = 0 };
};

// Operation results.
enum : u32 {
    ALG_PASS = 0,
    ALG_STOPPED = 1,
    ALG_FAIL = 2,
    ALG_BLANKCHECK_FAIL = 3,
    ALG_PROGRAM_FAIL = 6,
    ALG_ERASE_FAIL = 10,
    ALG_VERIFY_FAIL = 11,
    ALG_READ_FAIL = 12
};

// Error codes raised to the host.
enum : u32 {
    EXC_POOL_EXHAUSTED = 31,
    EXC_ASSERT = 32,
    EXC_NOT_SUPPORTED = 33,
    EXC_BOARD_TYPE = 37,
    EXC_PARAM_RANGE = 39,
    EXC_OUT_OF_RANGE = 40,
    EXC_IMAGE_TOO_LARGE = 41,
    EXC_WORKSPACE = 545,
    EXC_ALG_USAGE = 552,
    // SkipPartitionTableHarness.h compares against the literal 553, so renumbering breaks its
    // refusal check.
    EXC_ALG_ERROR = 553,
    EXC_STREAM_SEEK = 689
};

#endif
