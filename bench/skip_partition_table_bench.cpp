// The cost of "Skip in Partitions with Table"'s table pages: PageDataGet of
// one page of a table block for the four DUTs (four copies of the page, the
// DUTs' fields and the sector seals, Ecc_13B_BCH each), on this device's
// pages (64 a block, four sectors) and on pages of 4096 main bytes (eight
// sectors, 128 a block); an even page (seals of sectors 0, 2, 3 and 6 where
// the page has them), an odd page (sector 0) and, on 128 pages a block, the
// page of group 235 (every sector). The engine asks for every page of the
// eight table blocks at the program and again at the verify.
//
// BM_TablePage: one page for the four DUTs (the time a call; counter: the
// encodes a call). BM_TableBlocks: every page of the eight table blocks, as
// one program or one verify asks for them (the time a pass; counters: the
// encodes a pass and per second). The speed of one encode alone is
// ecc_bench's BM_Code/Ecc_13B_BCH/sector.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "bbm/BadBlockMgr.h"
#include "fuzz/SchemeRunSupport.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kTableStart = 64;

struct Shape {
    const char* name;
    u32 pagesPerBlock;
    u32 mainWords;
    u32 spareWords;
    u32 tableBlocks;  // "GRBX:Table Partition Block Number" that fits
};
const Shape kShapes[2] = {{"2112_bytes_64_pages", 64, 1024, 32, 3776}, {"4224_bytes_128_pages", 128, 2048, 64, 3600}};

struct PageRow {
    const char* name;
    u32 block;  // table block ts + k
    u32 page;
};

// Sectors sealed on that page.
u32 Seals(const Shape& s, u32 k, u32 page)
{
    const u32 sectors = s.mainWords * 2 / 512;
    if (page % 2 != 0)
        return 1;
    if ((k / 2) * (s.pagesPerBlock / 2) + page / 2 == 235)
        return sectors;
    u32 n = 0;
    for (u32 sec : {0u, 2u, 3u, 6u})
        n += sec < sectors ? 1 : 0;
    return n;
}

// The scheme on this shape, powered up with a bad pair in the table
// partition on two DUTs, and the image window of the table blocks.
struct Rig {
    sim::Programmer prog;
    std::vector<u8> image;
    std::unique_ptr<BadBlockMgr> mgr;
    ImagePageInfo window{};
    u32 pageBytes = 0;

    explicit Rig(const Shape& s)
    {
        sim::Host& h = prog.host();
        LM_Phapi::LMRegisterAPI(&h);
        h.SelectAllBlocks(kBlocks);
        h.SetSetting("Bad block handling type", 0xb7);
        h.SetSetting("GRBX:Table Partition Block Number", s.tableBlocks);
        pageBytes = (s.mainWords + s.spareWords) * 2;
        const u32 imageBlocks = kTableStart + 8;
        image = benchimage::Pseudorandom(imageBlocks, s.pagesPerBlock, pageBytes, s.mainWords * 2);
        BadBlockMgr::BB_SCHEME_PARAMS p = fuzzsupport::SchemeParams(&h, kBlocks, 80);
        p.image_blocks = imageBlocks;
        p.pages_per_blk = s.pagesPerBlock;
        p.page_size = s.mainWords;
        p.spare_sz = s.spareWords;
        mgr.reset(BadBlockMgr::Construct(&p, nullptr));
        if (mgr != nullptr)
            fuzzsupport::InitializeAndPowerUp(mgr.get(), {{65, 0x1}, {300, 0x4}}, kBlocks);
        window = benchimage::MemoryWindow(image, imageBlocks);
    }
    // False when the scheme gave no table page.
    bool Page(u32 k, u32 page)
    {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[4] = {nullptr, nullptr, nullptr, nullptr};
        mgr->PageDataGet(kTableStart + k, page, mode, data, window);
        benchmark::DoNotOptimize(data[3]);
        return data[3] != nullptr && mode == BadBlockMgr::DATA_MODE_PER_DUT;
    }
    bool Failed(benchmark::State& state)
    {
        if (mgr == nullptr || !prog.host().Errors().empty()) {
            state.SkipWithError("the scheme was not set up");
            return true;
        }
        return false;
    }
};

// One table page for the four DUTs.
void BM_TablePage(benchmark::State& state, const Shape* s, u32 k, u32 page)
{
    Rig rig(*s);
    if (rig.Failed(state))
        return;
    for (auto _ : state)
        if (!rig.Page(k, page)) {
            state.SkipWithError("no table page");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4 * rig.pageBytes);
    state.counters["encodes"] = 4.0 * Seals(*s, k, page);
}

// Every page of the eight table blocks for the four DUTs, as one program
// (or one verify) asks for them: the time is that of one pass.
void BM_TableBlocks(benchmark::State& state, const Shape* s)
{
    Rig rig(*s);
    if (rig.Failed(state))
        return;
    u32 encodes = 0;
    for (u32 k = 0; k < 8; ++k)
        for (u32 page = 0; page < s->pagesPerBlock; ++page)
            encodes += (k >= 6 && (k / 2) * (s->pagesPerBlock / 2) + page / 2 >= 236) ? 0 : 4 * Seals(*s, k, page);
    for (auto _ : state)
        for (u32 k = 0; k < 8; ++k)
            for (u32 page = 0; page < s->pagesPerBlock; ++page)
                rig.Page(k, page);
    state.counters["encodes"] = encodes;
    state.counters["encodes_per_s"] =
        benchmark::Counter(static_cast<double>(encodes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void RegisterAll()
{
    for (const Shape& s : kShapes) {
        std::vector<PageRow> rows = {{"even", 1, 4}, {"odd", 1, 5}};
        if (s.pagesPerBlock == 128)
            rows.push_back({"group_235", 6, 86});
        for (const PageRow& r : rows) {
            const std::string name = std::string("BM_TablePage/") + s.name + "/" + r.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_TablePage, &s, r.block, r.page)->MinTime(0.2);
        }
        const std::string name = std::string("BM_TableBlocks/") + s.name;
        benchmark::RegisterBenchmark(name.c_str(), BM_TableBlocks, &s)->MinTime(0.5)->Unit(benchmark::kMillisecond);
    }
}

const int kRegistered = (RegisterAll(), 0);

}  // namespace

BENCHMARK_MAIN();
