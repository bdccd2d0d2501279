// The codes library's speed: each code on a 512-byte sector (or the size of
// its framing) and on a 2048-byte page, in MB/s, beside its bit-serial
// reference from tests/support/EccReference.h timed in the same run. Before
// timing, the library's result is compared with the reference's; a
// difference is an error, not a figure. Counters: MB/s of the library and of
// the reference, and the speed-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "bbm/ecc/Crc.h"
#include "tests/support/EccReference.h"

namespace {

using Clock = std::chrono::steady_clock;
using Code = std::function<u32(const eccref::Bytes&)>;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Times `code` for at least 50 ms; seconds per call.
double TimeReference(const Code& code, const eccref::Bytes& d)
{
    u64 calls = 0;
    const Clock::time_point t0 = Clock::now();
    double s = 0;
    do {
        benchmark::DoNotOptimize(code(d));
        ++calls;
        s = SecondsSince(t0);
    } while (s < 0.05);
    return s / static_cast<double>(calls);
}

void Beside(benchmark::State& state, std::size_t bytes, const Code& library, const Code& reference)
{
    const eccref::Bytes d = eccref::Seeded(static_cast<std::uint32_t>(bytes), bytes);
    if (library(d) != reference(d)) {
        state.SkipWithError("the library and the reference differ");
        return;
    }
    u64 calls = 0;
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(library(d));
        ++calls;
    }
    const double lib = SecondsSince(t0) / static_cast<double>(calls);
    const double ref = TimeReference(reference, d);
    state.SetBytesProcessed(static_cast<int64_t>(calls * bytes));
    state.counters["MB/s"] = static_cast<double>(bytes) / lib / 1e6;
    state.counters["ref_MB/s"] = static_cast<double>(bytes) / ref / 1e6;
    state.counters["speed-up"] = ref / lib;
}

// =====================================================================
// CRC and Hamming
// =====================================================================

u32 Len(const eccref::Bytes& d) { return static_cast<u32>(d.size()); }

void Crc(benchmark::State& state, const ecc::Crc& crc, const eccref::CrcModel& model)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    Beside(state, bytes, [&crc](const eccref::Bytes& d) { return crc.Compute(d.data(), Len(d)); },
           [&model](const eccref::Bytes& d) { return eccref::CrcBitSerial(model, d); });
}

void BM_Crc32Bzip2ListPage(benchmark::State& state)
{
    Beside(state, static_cast<std::size_t>(state.range(0)),
           [](const eccref::Bytes& d) { return ecc::calc_crc(d.data(), static_cast<int>(d.size())); },
           [](const eccref::Bytes& d) {
               const std::size_t n = d.size() - 4;
               const u32 last = (u32(d[n]) << 24) | (u32(d[n + 1]) << 16) | (u32(d[n + 2]) << 8) | d[n + 3];
               return eccref::CrcBitSerial(eccref::kBzip2, d.data(), n) ^ last;
           });
}
void BM_Crc32Hcc(benchmark::State& state) { Crc(state, ecc::kCrc32Hcc, eccref::kHcc); }
void BM_Crc16Qrtm(benchmark::State& state) { Crc(state, ecc::kCrc16Qrtm, eccref::kQrtm); }
void BM_Crc16Mcrf4xx(benchmark::State& state) { Crc(state, ecc::kCrc16Mcrf4xx, eccref::kMcrf4xx); }
void BM_Crc32IsoHdlc(benchmark::State& state) { Crc(state, ecc::kCrc32IsoHdlc, eccref::kIsoHdlc); }

}  // namespace

BENCHMARK(BM_Crc32Bzip2ListPage)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc32Hcc)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc16Qrtm)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc16Mcrf4xx)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc32IsoHdlc)->Arg(512)->Arg(2048);

// ====================== end of CRC and Hamming =========================

BENCHMARK_MAIN();
