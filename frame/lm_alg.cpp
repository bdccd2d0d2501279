/*
 * Places two constant data blocks, configuration text and a signature computed at compile time, in
 * named sections, and runs the module's service loop. The loop first trades pointers with the
 * host: it takes the ProgAPI pointer, hands it to the algorithm object, then answers with that
 * object's address. After that it waits for destroy requests and does not return.
 */
#include "lm_alg.h"

#include "LM_Phapi.h"

#define LM_IDENTITY "HYN_H8KES0UU0MER_FBGA168"

// Load-module configuration: a small header (magic, format version, body
// length) and the key list, one "key=value" line each.
#define LM_CONFIG_BODY                                           \
    "OSE_LM_IDENTITY=" LM_IDENTITY "\n"                          \
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n" \
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"    \
    "OSE_LM_POOL_SIZE=0x8000\n"                                  \
    "OSE_LM_SUPERVISOR_MODE=YES\n"                               \
    "OSE_LM_MAIN_NAME=" LM_IDENTITY "\n"                         \
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"                            \
    "OSE_LM_MAIN_PRIORITY=20\n"

__attribute__((section(".lmcon"), used)) const char lm_configuration[] = "LMCONF\0\1" LM_CONFIG_BODY;

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

struct SignatureBlock {
    unsigned char bytes[1052];
};

// Returns the position after the last character and copies no terminator, so chained calls join
// their strings. An index past the block stops compilation, since kSignature is a constant
// expression.
constexpr unsigned Put(SignatureBlock& b, unsigned at, const char* s)
{
    while (*s != '\0')
        b.bytes[at++] = static_cast<unsigned char>(*s++);
    return at;
}

// The signature identifies the build: a 176-bit FNV-style digest of the
// header lines above it.
constexpr SignatureBlock MakeSignature()
{
    SignatureBlock b{};
    Put(b, 0, "Tarvecon Corporation Algorithm");
    // The name fills bytes 0 to 29; bytes 30 to 39 stay zero and are hashed too.
    unsigned at = 40;
    at = Put(b, at, "OS=OSE 4.3.1\n");
    at = Put(b, at, "Compiler=GNU C++ " __VERSION__ "\n");
    at = Put(b, at, "Builddate=" __DATE__ " " __TIME__ "\n");
    at = Put(b, at, "Encryption=1\n");
    // Fixed before the label is added, so neither "Signature=" nor the digits enter the hash.
    const unsigned textEnd = at;
    at = Put(b, at, "Signature=");
    unsigned long long h = 0xcbf29ce484222325ULL;
    // 44 passes of 4 bits give the 176 bits. h carries over between passes, and adding digit
    // varies the input: 'T' (84) counts as 86 in pass 2.
    for (unsigned digit = 0; digit < 44; ++digit) {
        for (unsigned i = 0; i < textEnd; ++i) {
            h ^= b.bytes[i] + digit;
            h *= 0x100000001b3ULL;
        }
        // Takes bits 59 to 62 of h: if h >> 59 is 0x1B, the mask leaves 0xB and 'B' is written.
        b.bytes[at++] = static_cast<unsigned char>(kHexDigits[(h >> 59) & 0xF]);
    }
    b.bytes[at] = 0;
    return b;
}

constexpr SignatureBlock kSignature = MakeSignature();
static_assert(kSignature.bytes[1051] == 0, "signature block overflows its 1052 bytes");

void Reply(union SIGNAL** received, union SIGNAL* reply)
{
    // Sending gives the reply buffer away, so callers must not touch it afterwards. The received
    // signal must still be unfreed here, as its sender is read from it.
    ose::send(&reply, ose::sender(received));
}

}  // namespace

// 512 + 512 + 3 * 8 + 4 = 1052 entries; a new block size needs this list changed as well.
__attribute__((section(".algo_sig"), used)) const unsigned char algo_signature[1052] = {
#define B(i) kSignature.bytes[i]
#define B8(i) B(i), B(i + 1), B(i + 2), B(i + 3), B(i + 4), B(i + 5), B(i + 6), B(i + 7)
#define B64(i) B8(i), B8(i + 8), B8(i + 16), B8(i + 24), B8(i + 32), B8(i + 40), B8(i + 48), B8(i + 56)
#define B512(i) B64(i), B64(i + 64), B64(i + 128), B64(i + 192), B64(i + 256), B64(i + 320), B64(i + 384), B64(i + 448)
    B512(0), B512(512), B8(1024), B8(1032), B8(1040), B(1048), B(1049), B(1050), B(1051)
#undef B512
#undef B64
#undef B8
#undef B
};

void LmAlgInit()
{
    // The first element counts the signal numbers that follow; 0 accepts any signal. A destroy
    // request arriving early therefore stays queued until the loop.
    static const ose::SIGSELECT progApiSel[] = {1, ALG_SIG_PROGAPI};
    static const ose::SIGSELECT anySig[] = {0};

    QVAlgorithm* alg = AlgoCreate();
    if (alg == nullptr) {
        ose::dbg_print("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* sig = ose::receive(progApiSel);
        if (sig->sig_no == ALG_SIG_PROGAPI) {
            ose::dbg_print("LmAlgInit():  Received ptr to ProgAPI\n");
            alg->ProgApiPtrSet(sig->progApiPtr.progapi_p);
            union SIGNAL* reply = ose::alloc(sizeof(AlgPtrSig), ALG_SIG_PROGAPI);
            reply->algPtr.alg_p = alg;
            Reply(&sig, reply);
            ose::dbg_print("LmAlgInit():  Sent ptr to QVAlgorithm.\n");
        } else {
            ose::dbg_print("LmAlgInit():  Received unknown signal.\n");
        }
        ose::free_buf(&sig);
    }

    for (;;) {
        union SIGNAL* sig = ose::receive(anySig);
        if (sig->sig_no == ALG_SIG_DESTROY) {
            // A repeated destroy request skips the destruction but is still answered.
            if (alg != nullptr) {
                QVAlgorithm::AlgorithmDestruct(alg);
                alg = nullptr;
            }
            Reply(&sig, ose::alloc(sizeof(AlgDestroySig), ALG_SIG_DESTROY));
        } else {
            ose::dbg_print("LmAlgInit(): Received unknown signal\n");
        }
        ose::free_buf(&sig);
    }
}
