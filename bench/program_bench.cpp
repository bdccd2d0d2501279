// Programs a full 4096-block image on four sockets, by software on the
// standard FPGA, through the page state machine on the accelerated FPGA and
// from the mass-storage stream on the streaming FPGA, and reports the bus
// accesses per page and the pages per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/stdnand.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPages = 64;
const u32 kPageBytes = 1056 * 2;

std::vector<u8> MakeImage()
{
    std::vector<u8> img(static_cast<size_t>(kBlocks) * kPages * kPageBytes);
    u32 x = 0x12345678;
    for (size_t i = 0; i < img.size(); i += 2) {
        x = x * 1664525u + 1013904223u;
        BusWordPut(img.data() + i, static_cast<u16>(x >> 16));
    }
    // The mark word of every page stays erased.
    for (size_t page = 0; page < static_cast<size_t>(kBlocks) * kPages; ++page)
        BusWordPut(img.data() + page * kPageBytes + 2048, 0xFFFF);
    return img;
}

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
        prog->host().SetImage(MakeImage());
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
        ImagePageInfo info;
        std::memset(&info, 0, sizeof info);
        u8* beg = const_cast<u8*>(prog->host().Image().data());
        info.beg_data_p = beg;
        info.end_data_p = beg + prog->host().Image().size() - 1;
        info.first_blk = 0;
        info.num_blks = kBlocks;
        info.kind = path == Path::Stream ? IMAGE_KIND_STREAM : IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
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
