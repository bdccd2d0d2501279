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
#include <vector>

#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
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

// A sector code over every sector of the buffer; the codes' bytes folded
// into one value.
typedef std::function<eccref::Bytes(const u8*)> SectorCode;

u32 Sectors(const eccref::Bytes& d, std::size_t sector, const SectorCode& code)
{
    u32 h = 0;
    for (std::size_t at = 0; at + sector <= d.size(); at += sector)
        for (u8 b : code(d.data() + at))
            h = h * 31 + b;
    return h;
}

void Hamming(benchmark::State& state, std::size_t sector, const SectorCode& library, const SectorCode& reference)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    Beside(state, bytes, [=](const eccref::Bytes& d) { return Sectors(d, sector, library); },
           [=](const eccref::Bytes& d) { return Sectors(d, sector, reference); });
}

SectorCode Packed(std::size_t sector, std::vector<std::string> bits)
{
    return [=](const u8* p) { return eccref::PackBytes(bits, eccref::Bytes(p, p + sector)); };
}

void BM_EccGen_S(benchmark::State& state)
{
    Hamming(state, 512,
            [](const u8* p) {
                eccref::Bytes o(3);
                EccGen_S(p, o.data());
                return o;
            },
            Packed(512, {"~LP07 ~LP06 ~LP05 ~LP04 ~LP03 ~LP02 ~LP01 ~LP00",
                         "~LP15 ~LP14 ~LP13 ~LP12 ~LP11 ~LP10 ~LP09 ~LP08",
                         "~CP5 ~CP4 ~CP3 ~CP2 ~CP1 ~CP0 ~LP17 ~LP16"}));
}

void BM_GetECCVal(benchmark::State& state)
{
    Hamming(state, 512,
            [](const u8* p) {
                eccref::Bytes o(4);
                ecc::GetECCVal(p, o.data());
                return o;
            },
            [](const u8* p) {
                const eccref::Parities q = eccref::ParitiesOf(eccref::Bytes(p, p + 512));
                const u32 even = eccref::PackValue("LP16 LP14 LP12 LP10 LP08 LP06 LP04 LP02 LP00 CP4 CP2 CP0", 11, q);
                const u32 odd = eccref::PackValue("LP17 LP15 LP13 LP11 LP09 LP07 LP05 LP03 LP01 CP5 CP3 CP1", 11, q);
                return eccref::Bytes{static_cast<u8>(even), static_cast<u8>(even >> 8), static_cast<u8>(odd),
                                     static_cast<u8>(odd >> 8)};
            });
}

void BM_ECC_Monahans_6BYTE(benchmark::State& state)
{
    Hamming(state, 512,
            [](const u8* p) {
                eccref::Bytes o(6);
                ECC_Monahans_6BYTE(p, o.data(), 1);
                return o;
            },
            [](const u8* p) { return eccref::Monahans6(eccref::Bytes(p, p + 512), true); });
}

void BM_EccGen_WUV6B(benchmark::State& state)
{
    Hamming(state, 512,
            [](const u8* p) {
                eccref::Bytes o(16);
                EccGen_WUV6B(p, o.data());
                return eccref::Bytes(o.begin() + 8, o.begin() + 14);
            },
            [](const u8* p) {
                const eccref::Bytes d(p, p + 512);
                const eccref::Parities a = eccref::ParitiesOf(eccref::BitLane(d, true, 1));
                const eccref::Parities b = eccref::ParitiesOf(eccref::BitLane(d, true, 0));
                return eccref::PackBytes({"A.LP08 B.LP08 A.LP06 B.LP06 A.LP04 B.LP04 A.LP02 B.LP02",
                                          "A.LP00 B.LP00 A.CP4 B.CP4 A.CP2 B.CP2 A.CP0 B.CP0",
                                          "A.LP03 B.LP03 A.LP01 B.LP01 A.CP5 B.CP5 A.CP3 B.CP3",
                                          "A.CP1 B.CP1 A.LP14 B.LP14 A.LP12 B.LP12 A.LP10 B.LP10",
                                          "0 0 0 0 A.LP15 B.LP15 A.LP13 B.LP13",
                                          "A.LP11 B.LP11 A.LP09 B.LP09 A.LP07 B.LP07 A.LP05 B.LP05"},
                                         a, b);
            });
}

void BM_NAND_m_Ecc1Calculate(benchmark::State& state)
{
    Hamming(state, 256,
            [](const u8* p) {
                u32 out = 0;
                ecc::NAND_m_Ecc1Calculate(p, &out, 256);
                return eccref::Bytes{static_cast<u8>(out >> 16), static_cast<u8>(out >> 24)};
            },
            [](const u8* p) {
                const u32 c = eccref::YqChunkCode(eccref::Bytes(p, p + 256));
                return eccref::Bytes{static_cast<u8>(c), static_cast<u8>(c >> 8)};
            });
}

void BM_CalculateECC_SpareArea(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    Hamming(state, bytes,
            [bytes](const u8* p) {
                eccref::Bytes o(4);
                ecc::CalculateECC_SpareArea(o.data(), p, static_cast<u32>(bytes));
                return o;
            },
            [bytes](const u8* p) {
                const u32 v = eccref::HccSpareCode(eccref::Bytes(p, p + bytes));
                return eccref::Bytes{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                                     static_cast<u8>(v >> 24)};
            });
}

// The Icera fragments: 528 bytes, and the four fragments of a 2112-byte page.
void BM_mphalnand_ECCCalculate(benchmark::State& state)
{
    Hamming(state, 528,
            [](const u8* p) {
                const u32 c = ecc::mphalnand_ECCCalculate(p, 528);
                return eccref::Bytes{static_cast<u8>(c), static_cast<u8>(c >> 8)};
            },
            [](const u8* p) {
                const u32 c = eccref::IceraFragmentCode(p, 528);
                return eccref::Bytes{static_cast<u8>(c), static_cast<u8>(c >> 8)};
            });
}

}  // namespace

BENCHMARK(BM_Crc32Bzip2ListPage)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc32Hcc)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc16Qrtm)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc16Mcrf4xx)->Arg(512)->Arg(2048);
BENCHMARK(BM_Crc32IsoHdlc)->Arg(512)->Arg(2048);
BENCHMARK(BM_EccGen_S)->Arg(512)->Arg(2048);
BENCHMARK(BM_GetECCVal)->Arg(512)->Arg(2048);
BENCHMARK(BM_ECC_Monahans_6BYTE)->Arg(512)->Arg(2048);
BENCHMARK(BM_EccGen_WUV6B)->Arg(512)->Arg(2048);
BENCHMARK(BM_NAND_m_Ecc1Calculate)->Arg(512)->Arg(2048);
BENCHMARK(BM_CalculateECC_SpareArea)->Arg(512)->Arg(2048);
BENCHMARK(BM_mphalnand_ECCCalculate)->Arg(528)->Arg(2112);

// ====================== end of CRC and Hamming =========================

BENCHMARK_MAIN();
