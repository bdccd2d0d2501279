// Programs a full 4096-block image on four sockets, by software on the
// standard FPGA, through the page state machine on the accelerated FPGA and
// from the mass-storage stream on the streaming FPGA, and reports the bus
// accesses per page and the pages per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "BenchImage.h"
#include "frame/LM_Phapi.h"
#include "nand/stdnand.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPages = 64;
const u32 kPageBytes = 1056 * 2;

enum class Path { Software, StateMachine, Stream };

void ProgramImage(benchmark::State& state, Path path)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto prog = std::make_unique<sim::Programmer>();
        if (path == Path::StateMachine)
            prog->fpga().SetVersion(0xF110, 6);
        else if (path == Path::Stream)
            prog->fpga().SetVersion(0xF112, 2);
        LM_Phapi::m_flashapi_p = &prog->host();
        theLM_Phapi.Initialize();
        LM_Phapi::m_flashapi_p = nullptr;
        prog->host().SetSetting("Bad block handling type", 0);
        prog->host().SetImage(benchimage::Pseudorandom(kBlocks, kPages, kPageBytes, 2048));
        if (path == Path::Stream)
            prog->host().SetStreamData(prog->host().Image());
        prog->StartModule();
        StdNand* n = static_cast<StdNand*>(prog->Handshake());
        if (n == nullptr) {
            state.SkipWithError("module did not answer");
            return;
        }
        n->Initialize();
        n->PowerUp();
        ImagePageInfo info = benchimage::MemoryWindow(prog->host().Image(), kBlocks);
        if (path == Path::Stream)
            info.kind = IMAGE_KIND_STREAM;
        prog->fpga().ResetCounters();
        state.ResumeTiming();

        const auto t0 = std::chrono::steady_clock::now();
        const u32 result = n->Program(info);
        const auto t1 = std::chrono::steady_clock::now();

        state.PauseTiming();
        if (result != ALG_PASS)
            state.SkipWithError("program failed");
        const double pages = static_cast<double>(kBlocks) * kPages;
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.counters["bus_accesses_per_page"] = static_cast<double>(prog->fpga().Counters().BusAccesses()) / pages;
        state.counters["pages_per_second"] = pages / seconds;
        // Page data the controller moved itself (none when streamed).
        state.counters["copy_words_per_page"] = static_cast<double>(prog->fpga().Counters().copyWords) / pages;
        prog->Destroy();
        prog.reset();
        state.ResumeTiming();
    }
}

void BM_ProgramFullImageSoftware(benchmark::State& state) { ProgramImage(state, Path::Software); }
void BM_ProgramFullImageStateMachine(benchmark::State& state) { ProgramImage(state, Path::StateMachine); }
void BM_ProgramFullImageStream(benchmark::State& state) { ProgramImage(state, Path::Stream); }

BENCHMARK(BM_ProgramFullImageSoftware)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramFullImageStateMachine)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ProgramFullImageStream)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
