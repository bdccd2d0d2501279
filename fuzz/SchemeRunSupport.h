// What the scheme harnesses share: the engine's power-up sequence on a scheme
// with per-DUT bad blocks, and the property every block-mapping scheme keeps
// after it (each DUT not failed gives the logical blocks the host left
// selected distinct good blocks below the device end).
#ifndef FUZZ_SCHEMERUNSUPPORT_H
#define FUZZ_SCHEMERUNSUPPORT_H

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "sim/Host.h"

namespace fuzzsupport {

// Bad blocks by block: bit d of the mask = bad on DUT d.
typedef std::map<u32, u16> BadMasks;

// The scheme's parameters on devices of this device's pages (64 pages of
// 1024 + 32 words on a 16-bit bus), `blocks` blocks and up to `badMax` bad.
inline BadBlockMgr::BB_SCHEME_PARAMS SchemeParams(FlashProgAPI* api, u32 blocks, u32 badMax)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = blocks;
    p.image_blocks = blocks;
    p.pages_per_blk = 64;
    p.blk_bad_max = badMax;
    p.page_size = 1024;
    p.spare_sz = 32;
    p.flashapi_p = api;
    p.dev_word_bits = 16;
    return p;
}

// Initialize and the power-up as the engine runs them: each bad block
// reported once, ascending, with its DUTs, then the notifications.
inline void InitializeAndPowerUp(BadBlockMgr* mgr, const BadMasks& masks, u32 devBlocks)
{
    mgr->GetBadBlockMarkOffset();
    mgr->Initialize();
    mgr->NewImageDataNotify();
    mgr->NewDevicesNotify();
    for (const auto& m : masks)
        mgr->ReportBadBlock(m.second, m.first);
    std::vector<u8> info(devBlocks, 0);
    for (const auto& m : masks)
        info[m.first] = static_cast<u8>(m.second);
    mgr->ReportBackBadBlock(info.data());
    mgr->PostBadBlockInfo();
    mgr->BadBlocksReadNotify();
}

// Empty when every DUT the host was not told to fail gives each logical block
// below `count` that list 1 keeps selected a good block below devBlocks that
// no other such block has; a selected block without one is allowed only
// after an error was raised or where `noPlaceKept(l)` says the scheme keeps
// it so; with `pastWhereRaised`, a block at or past devBlocks is allowed
// where its translation raised an error (the scheme's range error). Else
// what went wrong.
inline std::string SelectedBlocksFault(sim::Host& h, BadBlockMgr* mgr, const BadMasks& masks, u32 devBlocks,
                                       u32 count, const std::function<bool(u32)>& noPlaceKept,
                                       bool pastWhereRaised = false)
{
    u8 failed = 0;
    for (const sim::FailReport& r : h.FailReports())
        failed |= r.dutMask;
    const bool raised = !h.Errors().empty();
    for (u32 d = 0; d < 4; ++d) {
        if ((failed >> d & 1) != 0)
            continue;
        std::set<u32> bad;
        for (const auto& m : masks)
            if ((m.second >> d & 1) != 0)
                bad.insert(m.first);
        std::set<u32> used;
        for (u32 l = 0; l < count; ++l) {
            if (!h.BlockSelectGet(1, l))
                continue;
            u32 phys[4] = {0, 0, 0, 0};
            const size_t errorsBefore = h.Errors().size();
            mgr->BlockNumTranslate(l, phys);
            const bool raisedHere = h.Errors().size() > errorsBefore;
            char what[96];
            if (phys[d] == 0xFFFFFFFFu) {
                if (!raised && !(noPlaceKept && noPlaceKept(l))) {
                    std::snprintf(what, sizeof what, "DUT %u: selected block %u has no place, no error", d, l);
                    return what;
                }
            } else if (phys[d] >= devBlocks && pastWhereRaised && raisedHere) {
                continue;
            } else if (phys[d] >= devBlocks || bad.count(phys[d]) != 0 || !used.insert(phys[d]).second) {
                std::snprintf(what, sizeof what, "DUT %u: selected block %u at block %u (past, bad or taken)", d, l,
                              phys[d]);
                return what;
            }
        }
    }
    return "";
}

}  // namespace fuzzsupport

#endif
