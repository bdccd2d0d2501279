// The cost of a per-page code in a full job: program_bench's 4096-block
// image on four sockets, by software on the standard FPGA and through the
// page state machine on the accelerated FPGA, through a scheme of this
// benchmark only that serves every page per DUT (a copy of the image page
// each) and either only copies it or also puts a sector code on every
// 528-byte sector of each copy (512 data bytes and their 16 spare bytes, as
// the NFC layout interleaves them).
//
// Counters: seconds of the Program call, and the ratio to the copy-only job
// of the same path measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bbm/BBSchemeFrame.h"
#include "bbm/ecc/Bch.h"
#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/stdnand.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPages = 64;
const u32 kPageBytes = 1056 * 2;
const u32 kSectors = kPageBytes / 528;
// An id no scheme of the module uses.
const u32 kBenchSchemeId = 0x1E14;

enum class PageCode { CopyOnly, V310, Ecc13B };

const char* CodeName(PageCode c)
{
    switch (c) {
    case PageCode::CopyOnly: return "copy_only";
    case PageCode::V310: return "make_ecc_512_4bit_v31";
    case PageCode::Ecc13B: return "Ecc_13B_BCH";
    }
    return "";
}

PageCode g_code = PageCode::CopyOnly;
u8 g_pages[4][kPageBytes];

// Logical block l on physical block l of every DUT; every page per DUT.
class PageCodeBench : public BadBlockMgr {
public:
    PageCodeBench(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBSchemeNew<PageCodeBench>(p); }

    u32 NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_image_blocks; }
    bool BadBlocksReadNotify() override { return false; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        const u8* src = data[0];
        if (src == nullptr || m_page_sz_bytes != kPageBytes)
            return;
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < 4; ++d) {
            u8* p = g_pages[d];
            std::memcpy(p, src, kPageBytes);
            for (u32 s = 0; s < kSectors; ++s) {
                u8* sector = p + 528 * s;
                if (g_code == PageCode::V310)
                    ecc::make_ecc_512_4bit_v31(sector);
                else if (g_code == PageCode::Ecc13B)
                    ecc::Ecc_13B_BCH(sector, sector + 515, 515);
            }
            data[d] = p;
        }
    }

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        for (int d = 0; d < 4; ++d)
            phys[d] = logical;
    }
};

bool BBQuery_PageCodeBench(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out)
{
    static const BBSchemeInfo info = {"ECC page bench", kBenchSchemeId, "ecc_page_bench", &PageCodeBench::Construct};
    return BBSchemeAnswer(info, q, out);
}

const std::vector<u8>& Image()
{
    static const std::vector<u8> img = [] {
        std::vector<u8> v(static_cast<size_t>(kBlocks) * kPages * kPageBytes);
        u32 x = 0x12345678;
        for (size_t i = 0; i < v.size(); i += 2) {
            x = x * 1664525u + 1013904223u;
            BusWordPut(v.data() + i, static_cast<u16>(x >> 16));
        }
        // The mark word of every page stays erased.
        for (size_t page = 0; page < static_cast<size_t>(kBlocks) * kPages; ++page)
            BusWordPut(v.data() + page * kPageBytes + 2048, 0xFFFF);
        return v;
    }();
    return img;
}

enum class Path { Software, StateMachine };

// Seconds of one full Program job; negative when it failed.
double ProgramJob(Path path, PageCode code)
{
    g_code = code;
    auto prog = std::make_unique<sim::Programmer>();
    if (path == Path::StateMachine)
        prog->fpga().SetVersion(0xF110, 6);
    LM_Phapi::m_flashapi_p = &prog->host();
    theLM_Phapi.Initialize();
    LM_Phapi::m_flashapi_p = nullptr;
    prog->host().SetSetting("Bad block handling type", kBenchSchemeId);
    prog->host().SetImage(Image());
    prog->StartModule();
    StdNand* n = static_cast<StdNand*>(prog->Handshake());
    if (n == nullptr)
        return -1;
    n->Initialize();
    n->PowerUp();
    ImagePageInfo info;
    std::memset(&info, 0, sizeof info);
    u8* beg = const_cast<u8*>(prog->host().Image().data());
    info.beg_data_p = beg;
    info.end_data_p = beg + prog->host().Image().size() - 1;
    info.first_blk = 0;
    info.num_blks = kBlocks;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    const auto t0 = std::chrono::steady_clock::now();
    const u32 result = n->Program(info);
    const auto t1 = std::chrono::steady_clock::now();
    const bool ok = result == ALG_PASS && prog->host().Errors().empty();
    prog->Destroy();
    return ok ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

// The copy-only job of each path, once per run.
double CopyOnlySeconds(Path path)
{
    static std::map<Path, double> seconds;
    auto it = seconds.find(path);
    if (it == seconds.end())
        it = seconds.emplace(path, ProgramJob(path, PageCode::CopyOnly)).first;
    return it->second;
}

void BM_PageCodeJob(benchmark::State& state, Path path, PageCode code)
{
    for (auto _ : state) {
        state.PauseTiming();
        const double base = CopyOnlySeconds(path);
        state.ResumeTiming();
        const double s = ProgramJob(path, code);
        state.PauseTiming();
        if (s < 0 || base < 0) {
            state.SkipWithError("program failed");
            return;
        }
        state.counters["job_seconds"] = s;
        state.counters["copy_only_seconds"] = base;
        state.counters["ratio_to_copy_only"] = s / base;
        state.counters["us_per_page"] = s * 1e6 / (static_cast<double>(kBlocks) * kPages);
        state.ResumeTiming();
    }
}

void RegisterAll()
{
    for (Path path : {Path::Software, Path::StateMachine})
        for (PageCode code : {PageCode::CopyOnly, PageCode::V310, PageCode::Ecc13B}) {
            const std::string name = std::string("BM_PageCodeJob/") +
                                     (path == Path::Software ? "Software/" : "StateMachine/") + CodeName(code);
            benchmark::RegisterBenchmark(name.c_str(), BM_PageCodeJob, path, code)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    // In this program only: the bench scheme after the module's own.
    BadBlockMgr::AddBBScheme(&BBQuery_PageCodeBench);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
