// One run of "Skip in Partitions with Table" (0xb7) on table settings and bad
// blocks taken from bytes: the harness of skip_partition_table_fuzz.cpp, also
// run as a seeded random test in every build. Byte 0 picks the pages per
// block (bits 0-1: 64, 128, 16, 64), the main area (bit 2: 1024 or 2048
// words) and which of the four "GRBX:" settings the host holds (bits 4-7:
// table start, table blocks, data start, free blocks); then the four values,
// each as PartitionHarnessCheck.h's LayoutValue reads it (read whether the
// setting is held or not); then factory bad blocks, two bytes each (the DUT
// in the top two bits). The image window covers the device's first blocks
// (at most 576 MiB of it); the image reads erased.
//
// The scheme is initialised and powered up as the engine does; then:
// refused settings leave no block selected; otherwise no block before the
// table start is selected, and every DUT not failed gives the selected
// blocks distinct good blocks below the device end, in whole pairs from the
// table start (an even step from it to a block and the block after it),
// gives every block of the table partition one (past it a block may have
// none), and has the bad pair count its list gives. Pages of the eight table blocks (the first two and last
// two of each block, and on 128 pages the pages of group 235 and the first
// page past group 235) come back per DUT as the window's page but for the
// table's fields and the sector seals, or unchanged; each read whole.
#ifndef FUZZ_SKIPPARTITIONTABLEHARNESS_H
#define FUZZ_SKIPPARTITIONTABLEHARNESS_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PartitionHarnessCheck.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/partition/BBMgr_Skip_Partition_Table.h"
#include "frame/LM_Phapi.h"
#include "sim/Host.h"

namespace skip_partition_table_harness {

using partition_harness::kBlocks;
const u32 kId = 0xb7;
const u32 kNone = 0xFFFFFFFFu;
const u32 kBadMax = 80;
const u64 kWindowBytes = 576ull << 20;

struct Shape {
    u32 pagesPerBlock;
    u32 mainWords;
    u32 spareWords;
    u32 PageBytes() const { return (mainWords + spareWords) * 2; }
};

// Whether byte `at` of a table page (page `page`, group `g`) may differ from
// the image's: a field the table writes or a seal byte.
inline bool MayChange(const Shape& s, u32 page, u32 g, u32 spare, u32 at)
{
    const u32 main = s.mainWords * 2;
    if (at >= main)
        return (at - main) % 16 >= 3;
    auto in = [at](u32 from, u32 bytes) { return at >= from && at < from + bytes; };
    if (page % 2 != 0)
        return in(16, 32);
    return in(12, 96) || in(1208, 32) || in(1804, 4) || in(3284, 8) || (g == 235 && in(2256, 4 + 4 * spare));
}

// Empty when the run kept every rule, else what went wrong.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size)
{
    partition_harness::InputBytes in(data, size);
    const u32 shapeByte = in.Next();
    static const u32 kPages[4] = {64, 128, 16, 64};
    const Shape s{kPages[shapeByte & 3], (shapeByte & 4) != 0 ? 2048u : 1024u, (shapeByte & 4) != 0 ? 64u : 32u};
    static const char* const kNames[4] = {"GRBX:Table Partition Start Block", "GRBX:Table Partition Block Number",
                                          "GRBX:Data Partition Start Block", "GRBX:Free Block Numer"};
    const u32 defaults[4] = {64, 3776, 112, 208};
    u32 values[4];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", kId);
    for (u32 i = 0; i < 4; ++i) {
        const u32 v = partition_harness::LayoutValue(in, 1);
        h.ClearSetting(kNames[i]);
        values[i] = defaults[i];
        if ((shapeByte >> (4 + i) & 1) != 0) {
            h.SetSetting(kNames[i], v);
            values[i] = v;
        }
    }
    const u32 ts = values[0], tl = values[1], fr = values[3];
    const std::map<u32, u16> masks = partition_harness::BadMasks(in);

    const u64 blockBytes = static_cast<u64>(s.pagesPerBlock) * s.PageBytes();
    const u32 imageBlocks = static_cast<u32>(std::min<u64>(kBlocks, kWindowBytes / blockBytes));
    h.SetImageSpan(imageBlocks * blockBytes);

    const int pool = AlignedBufCount();
    const size_t live = h.LiveAllocations();
    BadBlockMgr::BB_SCHEME_PARAMS p = fuzzsupport::SchemeParams(&h, kBlocks, kBadMax);
    p.image_blocks = imageBlocks;
    p.pages_per_blk = s.pagesPerBlock;
    p.page_size = s.mainWords;
    p.spare_sz = s.spareWords;
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
    if (mgr == nullptr)
        return "no scheme";
    fuzzsupport::InitializeAndPowerUp(mgr, masks, kBlocks);
    const BBMgr_Skip_Partition_Table* table = dynamic_cast<const BBMgr_Skip_Partition_Table*>(mgr);
    if (table == nullptr) {
        delete mgr;
        return "not the table scheme";
    }

    std::string fault;
    char what[128];
    // Refused settings raise the scheme's error, and only they do (the host
    // has memory enough here).
    const bool refused = table->Refused();
    bool raised = false;
    for (const sim::RaisedError& e : h.Errors())
        raised = raised || (e.code == 553 && e.line == 120 && e.file == "..\\BBMgr_Skip_Partition_Table");
    if (raised != refused)
        fault = refused ? "refused without the error" : "the error without a refusal";
    const u32 count = mgr->NumBlocksProgGet();
    if (fault.empty() && count > kBlocks)
        fault = "block count";
    for (u32 b = 0; fault.empty() && b < kBlocks; ++b)
        if (h.BlockSelectGet(1, b) && (refused || b < ts)) {
            std::snprintf(what, sizeof what, "block %u selected (table start %u%s)", b, ts,
                          refused ? ", refused" : "");
            fault = what;
        }
    // Past the table partition a block may find no place: those blocks are
    // the room for the bad pairs before the free blocks.
    if (fault.empty() && !refused)
        fault = fuzzsupport::SelectedBlocksFault(h, mgr, masks, kBlocks, count,
                                                 [ts, tl](u32 l) { return l >= ts + tl; });

    u8 failed = 0;
    for (const sim::FailReport& r : h.FailReports())
        failed |= r.dutMask;
    u32 spare[4] = {0, 0, 0, 0};
    for (u32 d = 0; fault.empty() && !refused && d < 4; ++d) {
        std::vector<u32> bad;
        for (const auto& m : masks)
            if ((m.second >> d & 1) != 0)
                bad.push_back(m.first);
        std::vector<u32> map(kBlocks);
        for (u32 l = 0; l < kBlocks; ++l) {
            u32 phys[4] = {0, 0, 0, 0};
            mgr->BlockNumTranslate(l, phys);
            map[l] = phys[d];
        }
        for (u32 l = kBlocks - fr; l < kBlocks && map[l] != kNone; l += 2)
            ++spare[d];
        if ((failed >> d & 1) != 0 || bad.size() > kBadMax)
            continue;
        // Whole pairs, an even step from the table start.
        for (u32 l = ts; fault.empty() && l + 1 < kBlocks; l += 2) {
            if (map[l] == kNone && map[l + 1] == kNone)
                continue;
            // A pair from an odd start may end in the device's last block.
            const bool lastHalf = map[l] == kBlocks - 1 && map[l + 1] == kNone;
            if (map[l] == kNone || (map[l + 1] != map[l] + 1 && !lastHalf) || map[l] < ts || (map[l] - ts) % 2 != 0) {
                std::snprintf(what, sizeof what, "DUT %u: blocks %u, %u at %u, %u: not a pair", d, l, l + 1, map[l],
                              map[l + 1]);
                fault = what;
            }
        }
        for (u32 l = ts; fault.empty() && l < ts + tl; ++l)
            if (map[l] == kNone) {
                std::snprintf(what, sizeof what, "DUT %u: table partition block %u without a place, not failed", d,
                              l);
                fault = what;
            }
        // Each listed block at or above the table start counts its pair, an
        // even block and the odd one after it once.
        u32 pairs = 0;
        for (size_t i = 0; i < bad.size(); ++i) {
            if (bad[i] < ts)
                continue;
            pairs += 2;
            if (bad[i] % 2 == 0 && i + 1 < bad.size() && bad[i + 1] == bad[i] + 1)
                ++i;
        }
        if (table->BadPairCount(d) != pairs || table->GoodCount(d) != kBlocks - ts - pairs) {
            std::snprintf(what, sizeof what, "DUT %u: counts %u, %u, the list gives %u, %u", d,
                          table->BadPairCount(d), table->GoodCount(d), pairs, kBlocks - ts - pairs);
            fault = what;
        }
    }

    // Table pages.
    ImagePageInfo window = h.MemoryWindow(0, imageBlocks);
    const u32 pageBytes = s.PageBytes();
    for (u32 k = 0; fault.empty() && !refused && k < 8 && ts + k < kBlocks; ++k) {
        std::vector<u32> pages = {0, 1, s.pagesPerBlock - 2, s.pagesPerBlock - 1};
        if (s.pagesPerBlock == 128)
            pages.insert(pages.end(), {86, 87, 88});
        for (u32 pg : pages) {
            const u32 g = (k / 2) * (s.pagesPerBlock / 2) + pg / 2;
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
            u8* out[4] = {nullptr, nullptr, nullptr, nullptr};
            mgr->PageDataGet(ts + k, pg, mode, out, window);
            const u64 at = (static_cast<u64>(ts + k) * s.pagesPerBlock + pg) * pageBytes;
            const bool inWindow = ts + k < imageBlocks;
            const u8* src = inWindow ? window.beg_data_p + at : nullptr;
            const bool passed = k >= 6 && g >= 236;
            for (u32 d = 0; fault.empty() && d < 4; ++d) {
                const u8* got = mode == BadBlockMgr::DATA_MODE_PER_DUT ? out[d] : out[0];
                if (got == nullptr) {
                    if (inWindow) {
                        std::snprintf(what, sizeof what, "table block %u page %u: no data for DUT %u", ts + k, pg, d);
                        fault = what;
                    }
                    continue;
                }
                if (!inWindow) {
                    std::snprintf(what, sizeof what, "table block %u page %u past the window: data", ts + k, pg);
                    fault = what;
                    continue;
                }
                for (u32 i = 0; i < pageBytes; ++i)
                    if (got[i] != src[i] && (passed || !MayChange(s, pg, g, spare[d], i))) {
                        std::snprintf(what, sizeof what, "table block %u page %u DUT %u: byte %u changed", ts + k,
                                      pg, d, i);
                        fault = what;
                        break;
                    }
            }
        }
    }
    delete mgr;
    if (fault.empty() && (AlignedBufCount() != pool || h.LiveAllocations() != live))
        fault = "memory kept";
    return fault;
}

}  // namespace skip_partition_table_harness

#endif
