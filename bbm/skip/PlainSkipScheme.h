// What "Skip Bad Blocks" and the schemes that write the image exactly as it
// does have in common: on each DUT logical block l goes to the l-th good
// block, and the image must fit in the device minus the maximum number of
// bad blocks. The schemes differ only in the line and file of their range
// error and in whether the translation with a start block is their own; a
// small traits record states those, and PlainSkipScheme<Traits> is the rest.
//
//   struct Traits {
//       static constexpr u16 kRangeLine = ...;     // line of the range error
//       static constexpr const char* kFile = ...;  // file the scheme's errors name
//       static constexpr bool kOwnFrom = ...;      // see below
//   };
//
// kOwnFrom true: the three-argument translation is the scheme's own (range
// error with the traits' line for every DUT, active or not) and the
// two-argument one calls it, through the virtual table, with start 0.
// kOwnFrom false: only the two-argument translation is the scheme's own; the
// three-argument one stays the framework's BlockNumTranslate_Skip.
#ifndef BBM_SKIP_PLAINSKIPSCHEME_H
#define BBM_SKIP_PLAINSKIPSCHEME_H

#include "../BBSchemeFrame.h"

template <class Traits>
class PlainSkipScheme : public BadBlockMgr {
public:
    // min(image blocks, device blocks - maximum bad blocks), unsigned: an
    // image larger than that is cut.
    u32 NumBlocksProgGet() override
    {
        const u32 usable = m_dev_blocks - m_blk_bad_max;
        return m_image_blocks < usable ? m_image_blocks : usable;
    }
    // Through the virtual table: a subclass's program count is also its read count.
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

protected:
    explicit PlainSkipScheme(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}

    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        if constexpr (Traits::kOwnFrom)
            BlockNumTranslate(logical, phys, 0);
        else
            SkipTranslate(logical, phys, 0);
    }

    void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start) override
    {
        if constexpr (Traits::kOwnFrom)
            SkipTranslate(logical, phys, start);
        else
            BadBlockMgr::TranslateBlockFrom(logical, phys, start);
    }

    // The linear skip translate of every DUT on its own list (SkipTranslateDuts).
    // A block at or past the device end raises EXC_OUT_OF_RANGE with the
    // traits' line and file, on every DUT whether active or not, and stays in
    // phys[d] (0xFFFFFFFF if it does not even fit in 32 bits).
    void SkipTranslate(u32 logical, u32 phys[4], u32 start)
    {
        this->SkipTranslateOwn(logical, phys, start, this->m_dev_blocks, Traits::kRangeLine, Traits::kFile);
    }

    // Raises an error naming the traits' file (BBSchemeRaise).
    void SchemeRaise(u32 code, u16 line, const char* msg) const
    {
        BBSchemeRaise(m_flashapi_p, code, line, Traits::kFile, msg);
    }
};

#endif
