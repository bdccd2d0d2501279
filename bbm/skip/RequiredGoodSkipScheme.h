// What the required-good-range skip schemes have in common: they write the
// image as "Skip Bad Blocks" does (PlainSkipScheme, with a three-argument
// translation and a range error of their own) but fail a DUT that reports a
// bad block inside a range of blocks that must be good, as the block is
// reported at power-up; such a block is never entered in the DUT's list, so
// the translation does not step over it. They accept only pages with 64
// spare words ("Only Large page devices supportted by this BBM now" at
// Initialize, which then goes on).
//
// The range [m_req_good_start, m_req_good_start + m_req_good_size) is fixed
// or read from the two "Required good block area" settings, as the traits'
// RequiredGoodRange record states. It is apart from the framework's own
// required-good area (read from the same settings, checked against the
// listed blocks at power-up), which never sees a block inside this range.
//
// Every reported block counts in m_bad_blk_found, listed or not, so the
// power-up line shows how many a DUT reported.
#ifndef BBM_SKIP_REQUIREDGOODSKIPSCHEME_H
#define BBM_SKIP_REQUIREDGOODSKIPSCHEME_H

#include "../../frame/LM_Phapi.h"
#include "PlainSkipScheme.h"

struct RequiredGoodRange {
    const char* className;  // names the debug line of a bad block inside the range
    u16 lineSpare;          // "Only Large page devices supportted by this BBM now"
    u16 lineNotInit;        // "not intialized": ReportBadBlock before Initialize
    bool fromSettings;      // the range from the settings, else start/size
    u32 start, size;
    u16 lineStart, lineSize;  // "Missed Special Feature '...'": a setting absent
};

// Traits: PlainSkipScheme's (kRangeLine, kFile, kOwnFrom) and kRange, the
// scheme's RequiredGoodRange.
template <class Traits>
class RequiredGoodSkipScheme : public PlainSkipScheme<Traits> {
    using Base = PlainSkipScheme<Traits>;

public:
    static const u32 kSpareWords = 64;

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        const RequiredGoodRange& r = Traits::kRange;
        if (this->m_spare_sz != kSpareWords)
            this->SchemeRaise(EXC_ALG_ERROR, r.lineSpare, "Only Large page devices supportted by this BBM now");
        if (!r.fromSettings) {
            m_req_good_start = r.start;
            m_req_good_size = r.size;
            return;
        }
        if (!this->SettingGet(BadBlockMgr::m_spec_func_needed_good_blk_start, &m_req_good_start))
            this->SchemeRaise(EXC_ALG_ERROR, r.lineStart,
                              "Missed Special Feature 'Required good block area: Start block'");
        if (!this->SettingGet(BadBlockMgr::m_spec_func_needed_good_blk_size, &m_req_good_size))
            this->SchemeRaise(EXC_ALG_ERROR, r.lineSize,
                              "Missed Special Feature 'Required good block area: Number of blocks'");
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_req_good_start), static_cast<int>(m_req_good_size));
    }

    // Per DUT of the mask: a block inside the range fails the DUT (debug
    // line; READ failure at the block's address + 2048, data 0) and is not
    // listed; any other is listed while the list has room. Nonzero when the
    // host answered a failure with "stop".
    int ReportBadBlock(u16 dutMask, u32 block) override
    {
        const RequiredGoodRange& r = Traits::kRange;
        if (!this->m_initialized) {
            this->SchemeRaise(EXC_ASSERT, r.lineNotInit, "not intialized");
            return 0;
        }
        int result = 0;
        const bool inside =
            block >= m_req_good_start && static_cast<u64>(block) < static_cast<u64>(m_req_good_start) + m_req_good_size;
        for (u32 d = 0; d < 4; ++d) {
            if ((dutMask & (1u << d)) == 0)
                continue;
            if (!inside) {
                BadBlockMgr::ReportBadBlock(static_cast<u16>(1u << d), block);
                continue;
            }
            ++this->m_bad_blk_found[d];
            dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                      r.className, static_cast<int>(block), static_cast<int>(m_req_good_start),
                      static_cast<int>(m_req_good_start + m_req_good_size - 1));
            if (this->FailDut(d, nullptr, block * 4096u + 2048u, 0))
                result = 1;
        }
        return result;
    }

    int HasSpecialBBmark() override { return 0; }

    u32 ReqGoodStart() const { return m_req_good_start; }
    u32 ReqGoodSize() const { return m_req_good_size; }

protected:
    explicit RequiredGoodSkipScheme(BB_SCHEME_CTOR_PARAMS) : Base(BB_SCHEME_CTOR_ARGS) {}

    u32 m_req_good_start = 0;
    u32 m_req_good_size = 0;
};

#endif
