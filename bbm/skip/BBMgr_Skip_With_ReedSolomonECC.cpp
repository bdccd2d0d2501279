/*
 * Sets up MtkMarkBlockCore without its mark block, through a constant traits record that the
 * constructor hands over.
 */
#include "BBMgr_Skip_With_ReedSolomonECC.h"

namespace {

// markBlock is off, so the mark's position stays 0. The frame below takes its file name from here
// too, which keeps the two the same.
const MtkMarkBlockTraits kSkipWithReedSolomon = {
    .file = "..\\BBMgr_Skip_With_ReedSolomonECC",
    .lineRange = 354,
    .markBlock = false,
    .markPosDefault = 0,
    .initLine = "BBMgr_Skip_With_Hamming_ECC::Initialize\n",
    .eraseByScheme = false,
    .lineMarkPos = 0,
    .lineMemory = 0,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_With_ReedSolomonECC, 0xf2, "Skip With ReedSolomonECC", kSkipWithReedSolomon.file)

// No line of its own: the base destructors write theirs.
BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC() {}

BBMgr_Skip_With_ReedSolomonECC::BBMgr_Skip_With_ReedSolomonECC(BB_SCHEME_CTOR_PARAMS)
    : MtkMarkBlockCore(BB_SCHEME_CTOR_ARGS, kSkipWithReedSolomon)
{
}
