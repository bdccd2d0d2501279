// One run of the generic multiple-partition schemes on a layout and bad
// blocks taken from bytes: the harness of generic_mpf_fuzz.cpp, also run as a
// seeded random test in every build. Byte 0 picks the scheme (0x74, 0x72 or
// 0x81); then 48 values for the "QMP Partition" settings (start, end and
// length of partitions 1..16), each a selector byte (0 .. 5: 0, device - 1,
// device, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF; 6: the next byte; else the next
// four bytes as a word); then factory bad blocks, two bytes each (the DUT in
// the top two bits). The scheme is initialised and powered up as the engine
// does; then every DUT not failed must give the logical blocks the host left
// selected distinct good blocks below the device end, and a selected block
// without one only where an error was raised.
#ifndef FUZZ_GENERICMPFHARNESS_H
#define FUZZ_GENERICMPFHARNESS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace genericmpf_harness {

const u32 kBlocks = 4096;

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto byte = [&]() -> u32 { return at < size ? data[at++] : 0u; };
    static const u32 kIds[3] = {0x74, 0x72, 0x81};
    const u32 id = kIds[byte() % 3];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", id);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    static const u32 kSpecial[6] = {0, kBlocks - 1, kBlocks, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (u32 n = 0; n < 16; ++n)
        for (u32 k = 0; k < 3; ++k) {
            const u32 sel = byte();
            u32 v;
            if (sel < 6) {
                v = kSpecial[sel];
            } else if (sel < 128) {
                v = byte() * 17u % kBlocks;
            } else {
                v = byte() << 24;
                v |= byte() << 16;
                v |= byte() << 8;
                v |= byte();
            }
            h.SetSetting("QMP Partition " + std::to_string(n + 1) + " " + kinds[k], v);
        }
    std::map<u32, u16> masks;
    for (u32 i = 0; i < 512 && at + 1 < size; ++i) {
        const u32 v = byte() << 8 | byte();
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = kBlocks;
    p.image_blocks = kBlocks;
    p.pages_per_blk = 64;
    p.blk_bad_max = 80;
    p.page_size = 1024;
    p.spare_sz = 32;
    p.flashapi_p = &h;
    p.dev_word_bits = 16;
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr == nullptr)
        return "no scheme";
    mgr->Initialize();
    mgr->NewImageDataNotify();
    mgr->NewDevicesNotify();
    for (const auto& m : masks)
        mgr->ReportBadBlock(m.second, m.first);
    std::vector<u8> info(kBlocks, 0);
    for (const auto& m : masks)
        info[m.first] = static_cast<u8>(m.second);
    mgr->ReportBackBadBlock(info.data());
    mgr->PostBadBlockInfo();
    mgr->BadBlocksReadNotify();

    std::string fault;
    u8 failed = 0;
    for (const sim::FailReport& r : h.FailReports())
        failed |= r.dutMask;
    const bool raised = !h.Errors().empty();
    if (mgr->NumBlocksProgGet() != kBlocks)
        fault = "block count";
    // The engine's own list holds at most blk_bad_max + 1 bad blocks per DUT;
    // a DUT with more fails the base check.
    for (u32 d = 0; d < 4 && fault.empty(); ++d) {
        if ((failed >> d & 1) != 0)
            continue;
        std::set<u32> bad;
        for (const auto& m : masks)
            if ((m.second >> d & 1) != 0)
                bad.insert(m.first);
        std::set<u32> used;
        for (u32 l = 0; l < kBlocks && fault.empty(); ++l) {
            if (!h.BlockSelectGet(1, l))
                continue;
            u32 phys[4] = {0, 0, 0, 0};
            mgr->BlockNumTranslate(l, phys);
            char what[96];
            if (phys[d] == 0xFFFFFFFFu) {
                if (!raised) {
                    std::snprintf(what, sizeof what, "DUT %u: selected block %u has no place, no error", d, l);
                    fault = what;
                }
            } else if (phys[d] >= kBlocks || bad.count(phys[d]) != 0 || !used.insert(phys[d]).second) {
                std::snprintf(what, sizeof what, "DUT %u: selected block %u at block %u (past, bad or taken)", d, l,
                              phys[d]);
                fault = what;
            }
        }
    }
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    return fault;
}

}  // namespace genericmpf_harness

#endif
