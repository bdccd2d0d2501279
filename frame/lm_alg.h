// The load module's process and its handshake signals with the host.
#ifndef FRAME_LM_ALG_H
#define FRAME_LM_ALG_H

#include "../platform/Ose.h"
#include "QVAlgorithm.h"

static const ose::SIGSELECT ALG_SIG_PROGAPI = 3;
static const ose::SIGSELECT ALG_SIG_DESTROY = 4;

struct ProgApiPtrSig {
    ose::SIGSELECT sig_no;
    ProgAPI* progapi_p;
};

struct AlgPtrSig {
    ose::SIGSELECT sig_no;
    QVAlgorithm* alg_p;
};

struct AlgDestroySig {
    ose::SIGSELECT sig_no;
};

union SIGNAL {
    ose::SIGSELECT sig_no;
    ProgApiPtrSig progApiPtr;
    AlgPtrSig algPtr;
    AlgDestroySig algDestroy;
};

#if MODULE_TARGET_32BIT
static_assert(sizeof(AlgPtrSig) == 8, "the host expects an 8-byte signal 3");
static_assert(sizeof(AlgDestroySig) == 4, "the host expects a 4-byte signal 4");
#endif

// Builds the device's algorithm object; null when that failed.
QVAlgorithm* AlgoCreate();

// The handshake and service loop; never returns.
void LmAlgInit();

extern "C" void lm_alg_main();

// The load module's configuration and signature blocks.
extern const char lm_configuration[];
extern const unsigned char algo_signature[1052];

#endif
