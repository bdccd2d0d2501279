// What the MLC page-exclusion schemes have in common: they write the image as
// "Skip Bad Blocks" does (PlainSkipScheme, with a three-argument translation
// and a range error of their own) and leave a fixed set of pages of logical
// block 0 unprogrammed: PageDataGet answers them with no data, so on each
// DUT those pages of its first good block stay erased. Verify compares
// nothing there; a read stores every page, the excluded ones included
// (PageDataGetRead is the framework's).
//
// Traits: PlainSkipScheme's (kRangeLine, kFile, kOwnFrom) and kExcluded, the
// scheme's MlcExcludedPages. Pages at or past the block's page count never
// match (126 and 127 on a device of 64 pages per block).
#ifndef BBM_SKIP_MLCPAGESKIPSCHEME_H
#define BBM_SKIP_MLCPAGESKIPSCHEME_H

#include "PlainSkipScheme.h"

struct MlcExcludedPages {
    const u32* pages;
    u32 count;
};

template <u32 N>
constexpr MlcExcludedPages MlcPages(const u32 (&pages)[N])
{
    return {.pages = pages, .count = N};
}

// Logical block 0, pages 2-5, 126, 127 ("Skip Bad Blocks for MLC").
inline constexpr u32 kMlcPages[] = {2, 3, 4, 5, 126, 127};
// Logical block 0, pages 4-9, 126, 127 (MLC2, MLC4, MLC5).
inline constexpr u32 kMlc2Pages[] = {4, 5, 6, 7, 8, 9, 126, 127};

template <class Traits>
class MlcPageSkipScheme : public PlainSkipScheme<Traits> {
public:
    // The base page lookup (its range errors first), shared mode, then no
    // data for the excluded pages of logical block 0.
    void PageDataGet(u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                     ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        mode = BadBlockMgr::DATA_MODE_SHARED;
        if (block != 0)
            return;
        const MlcExcludedPages& x = Traits::kExcluded;
        for (u32 i = 0; i < x.count; ++i)
            if (x.pages[i] == page)
                for (int d = 0; d < 4; ++d)
                    data[d] = nullptr;
    }

protected:
    explicit MlcPageSkipScheme(BB_SCHEME_CTOR_PARAMS) : PlainSkipScheme<Traits>(BB_SCHEME_CTOR_ARGS) {}
};

#endif
