// Scheme "Skip Bad Blocks": the image is written block by block and each DUT
// simply steps over its own bad blocks, so logical block l goes to the l-th
// good block of that DUT. The image must fit in the blocks left when the
// maximum number of bad blocks is taken away; a larger one is cut.
//
// Base class of most other schemes. What a subclass gets:
//
//   NumBlocksProgGet()   public; min(image blocks, device blocks - maximum
//                        bad blocks). NumBlocksReadGet() returns
//                        NumBlocksProgGet() through the virtual table, so
//                        overriding the program count changes both.
//   TranslateBlock(logical, phys)
//                        protected virtual, behind the public front
//                        BlockNumTranslate(logical, phys): calls the front
//                        BlockNumTranslate(logical, phys, 0), i.e. the
//                        virtual TranslateBlockFrom, so a subclass that
//                        overrides TranslateBlockFrom changes both forms.
//   TranslateBlockFrom(logical, phys, start)
//                        protected virtual, behind the public front
//                        BlockNumTranslate(logical, phys, start): the linear
//                        skip translate from `start` on every DUT's list
//                        (LinearSkipBlock). A result at or past the device end
//                        raises EXC_OUT_OF_RANGE, line 209, "..\BBMgr_Skip",
//                        for every DUT, active or not, and stays in phys[d].
//                        A partition scheme calls
//                        BBMgr_Skip::TranslateBlockFrom(logical, phys, start)
//                        with its partition start for the plain skip; a
//                        subclass whose translation with a start block is a
//                        copy of its own, with its own range error, calls
//                        SkipTranslateOwn(logical, phys, start, end, line,
//                        file) (BadBlockMgr.h) instead.
//
// Everything else is the BadBlockMgr default: PageDataGet serves the image
// page of the logical block unchanged, BadBlocksReadNotify is the base check
// of block 0, the required-good area and the count. The class adds no data
// members. Subclasses raise their own errors with their own file
// (BBSchemeRaise), never with this one's.
#ifndef BBM_SKIP_BBMGR_SKIP_H
#define BBM_SKIP_BBMGR_SKIP_H

#include "PlainSkipScheme.h"

struct BBMgr_SkipTraits {
    static constexpr u16 kRangeLine = 209;
    static constexpr const char* kFile = "..\\BBMgr_Skip";
    static constexpr bool kOwnFrom = true;
};

class BBMgr_Skip : public PlainSkipScheme<BBMgr_SkipTraits> {
    BB_SCHEME_DECLARE(BBMgr_Skip)

private:
    // Helpers of the shared implementation that name this file; not for
    // subclasses, which go through TranslateBlockFrom.
    using PlainSkipScheme<BBMgr_SkipTraits>::SkipTranslate;
    using PlainSkipScheme<BBMgr_SkipTraits>::SchemeRaise;
};

#endif
