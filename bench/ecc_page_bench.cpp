// The cost of a per-page code in a full job: program_bench's 4096-block
// image on four sockets, by software on the standard FPGA and through the
// page state machine on the accelerated FPGA, through a scheme of this
// benchmark only that serves every page per DUT (a copy of the image page
// each) and either only copies it or also puts a sector code on every
// 528-byte sector of each copy (512 data bytes and their 16 spare bytes, as
// the NFC layout interleaves them): make_ecc_512_4bit_v31 on the sector,
// Ecc_13B_BCH of its first 515 bytes into the last 13, GetECCVal of its 512
// data bytes into the next 4.
//
// Counters: seconds of the Program call (the quickest of BENCH_REPEAT jobs,
// default 2), the ratio to the copy-only job of the same path in the same
// run, the time measured inside the codes per page, and the ratio that
// time gives on top of the copy-only job (less disturbed by other load on
// the machine than two whole jobs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "bbm/BBSchemeFrame.h"
#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Hamming.h"
#include "frame/LM_Phapi.h"
#include "nand/stdnand.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPages = 64;
const u32 kPageBytes = 1056 * 2;
const u32 kSectors = kPageBytes / 528;
// An id no scheme of the module uses.
const u32 kBenchSchemeId = 0x1E14;

enum class PageCode { CopyOnly, V310, Ecc13B, GetEccVal };

const char* CodeName(PageCode c)
{
    switch (c) {
    case PageCode::CopyOnly: return "copy_only";
    case PageCode::V310: return "make_ecc_512_4bit_v31";
    case PageCode::Ecc13B: return "Ecc_13B_BCH";
    case PageCode::GetEccVal: return "GetECCVal";
    }
    return "";
}

PageCode g_code = PageCode::CopyOnly;
u8 g_pages[4][kPageBytes];
double g_codeSeconds = 0;  // time spent in the sector codes during a job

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
            std::memcpy(g_pages[d], src, kPageBytes);
            data[d] = g_pages[d];
        }
        if (g_code == PageCode::CopyOnly)
            return;
        const auto t0 = std::chrono::steady_clock::now();
        for (int d = 0; d < 4; ++d) {
            u8* p = g_pages[d];
            for (u32 s = 0; s < kSectors; ++s) {
                u8* sector = p + 528 * s;
                if (g_code == PageCode::V310)
                    ecc::make_ecc_512_4bit_v31(sector);
                else if (g_code == PageCode::Ecc13B)
                    ecc::Ecc_13B_BCH(sector, sector + 515, 515);
                else if (g_code == PageCode::GetEccVal)
                    ecc::GetECCVal(sector, sector + 512);
            }
        }
        g_codeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    static const std::vector<u8> img = benchimage::Pseudorandom(kBlocks, kPages, kPageBytes, 2048);
    return img;
}

enum class Path { Software, StateMachine };

struct Job {
    double seconds;      // the Program call; negative when it failed
    double codeSeconds;  // of which in the sector codes
};

Job ProgramJob(Path path, PageCode code)
{
    g_code = code;
    g_codeSeconds = 0;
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
        return {-1, 0};
    n->Initialize();
    n->PowerUp();
    ImagePageInfo info = benchimage::MemoryWindow(prog->host().Image(), kBlocks);
    const auto t0 = std::chrono::steady_clock::now();
    const u32 result = n->Program(info);
    const auto t1 = std::chrono::steady_clock::now();
    const bool ok = result == ALG_PASS && prog->host().Errors().empty();
    prog->Destroy();
    return {ok ? std::chrono::duration<double>(t1 - t0).count() : -1, g_codeSeconds};
}

// The quickest of BENCH_REPEAT (default 2) jobs: the machine's other load
// only ever adds time.
Job BestJob(Path path, PageCode code)
{
    const char* v = std::getenv("BENCH_REPEAT");
    const int repeat = v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 2;
    Job best = {-1, 0};
    for (int i = 0; i < repeat; ++i) {
        const Job j = ProgramJob(path, code);
        if (j.seconds < 0)
            return j;
        if (best.seconds < 0 || j.seconds < best.seconds)
            best.seconds = j.seconds;
        if (i == 0 || j.codeSeconds < best.codeSeconds)
            best.codeSeconds = j.codeSeconds;
    }
    return best;
}

// The copy-only job of each path, once per run.
Job CopyOnly(Path path)
{
    static std::map<Path, Job> jobs;
    auto it = jobs.find(path);
    if (it == jobs.end())
        it = jobs.emplace(path, BestJob(path, PageCode::CopyOnly)).first;
    return it->second;
}

void BM_PageCodeJob(benchmark::State& state, Path path, PageCode code)
{
    for (auto _ : state) {
        state.PauseTiming();
        const Job base = CopyOnly(path);
        state.ResumeTiming();
        const Job j = code == PageCode::CopyOnly ? base : BestJob(path, code);
        state.PauseTiming();
        if (j.seconds < 0 || base.seconds < 0) {
            state.SkipWithError("program failed");
            return;
        }
        const double pages = static_cast<double>(kBlocks) * kPages;
        state.counters["job_seconds"] = j.seconds;
        state.counters["copy_only_seconds"] = base.seconds;
        state.counters["ratio_to_copy_only"] = j.seconds / base.seconds;
        state.counters["code_us_per_page"] = j.codeSeconds * 1e6 / pages;
        // The copy-only job plus the time measured inside the codes.
        state.counters["ratio_by_code_time"] = (base.seconds + j.codeSeconds) / base.seconds;
        state.counters["us_per_page"] = j.seconds * 1e6 / pages;
        state.ResumeTiming();
    }
}

void RegisterAll()
{
    for (Path path : {Path::Software, Path::StateMachine})
        for (PageCode code : {PageCode::CopyOnly, PageCode::V310, PageCode::Ecc13B, PageCode::GetEccVal}) {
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
