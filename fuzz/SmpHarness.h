// One run of the SMP partition schemes on a layout and bad blocks taken from
// bytes: the harness of smp_fuzz.cpp, also run as a seeded random test in
// every build. Byte 0 picks the scheme (0x42, 0x78, 0x95 or 0xd7), byte 1
// the "SMP Partition Number" (0 .. 31), the next two pairs the V21 range's
// start and end blocks; then 84 values for the Start, End and Length
// settings of partitions 1..28 (page addresses), each a selector byte (0 ..
// 5: 0, the device's last page, its page count, 0x7FFFFFFF, 0x80000000,
// 0xFFFFFFFF; below 128: a page of a block from the next byte; else the next
// four bytes as a word); then factory bad blocks, two bytes each (the DUT in
// the top two bits). The scheme is initialised and powered up as the engine
// does; then every DUT not failed must give the blocks the host left
// selected distinct good blocks below the device end. A selected block
// without one is allowed only where an error was raised, or on 0x78 and
// 0x95, which leave the blocks outside their partitions selected.
#ifndef FUZZ_SMPHARNESS_H
#define FUZZ_SMPHARNESS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace smp_harness {

const u32 kBlocks = 4096;
const u32 kPages = 64;

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto byte = [&]() -> u32 { return at < size ? data[at++] : 0u; };
    static const u32 kIds[4] = {0x42, 0x78, 0x95, 0xd7};
    const u32 id = kIds[byte() % 4];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", id);
    h.SetSetting("SMP Partition Number", byte() % 32);
    u32 rangeStart = byte() << 8;
    rangeStart |= byte();
    u32 rangeEnd = byte() << 8;
    rangeEnd |= byte();
    h.SetSetting("SWP: Special Range Start Block", rangeStart % kBlocks);
    h.SetSetting("SWP: Special Range End Block", rangeEnd % kBlocks);
    static const char* const kinds[3] = {"Start", "End", "Length"};
    static const u32 kSpecial[6] = {0, kBlocks * kPages - 1, kBlocks * kPages, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (u32 n = 0; n < 28; ++n)
        for (u32 k = 0; k < 3; ++k) {
            const u32 sel = byte();
            u32 v;
            if (sel < 6) {
                v = kSpecial[sel];
            } else if (sel < 128) {
                v = byte() * 17u % kBlocks * kPages + sel % kPages;
            } else {
                v = byte() << 24;
                v |= byte() << 16;
                v |= byte() << 8;
                v |= byte();
            }
            h.SetSetting("SMP Partition " + std::to_string(n + 1) + " " + kinds[k], v);
        }
    std::map<u32, u16> masks;
    for (u32 i = 0; i < 512 && at + 1 < size; ++i) {
        const u32 v = byte() << 8 | byte();
        masks[(v & 0x3FFF) % kBlocks] |= static_cast<u16>(1u << (v >> 14));
    }
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = kBlocks;
    p.image_blocks = kBlocks;
    p.pages_per_blk = kPages;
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
    const bool outsideSelected = id == 0x78 || id == 0x95;
    if (mgr->NumBlocksProgGet() != kBlocks)
        fault = "block count";
    if (mgr->HasSpecialBBmark() != 0) {
        const u16* pattern = mgr->GetSpecialBBmark();
        if (pattern == nullptr || pattern[63] != 15)
            fault = "pattern";
    }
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
                if (!raised && !outsideSelected) {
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

}  // namespace smp_harness

#endif
