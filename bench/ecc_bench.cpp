// The codes library's speed: each code on a 512-byte sector (or the size of
// its framing) and on a 2048-byte page, in MB/s, beside its bit-serial
// reference from tests/support/EccReference.h timed in the same run. Before
// timing, the library's result is compared with the reference's; a
// difference is an error, not a figure. Counters: MB/s of the library and of
// the reference, and the speed-up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/ecc/Bch.h"
#include "bbm/ecc/Crc.h"
#include "bbm/ecc/Hamming.h"
#include "bbm/ecc/Rs.h"
#include "bbm/reserve/Monahans_BCH.h"
#include "tests/support/EccReference.h"

#if NANDALG_HAVE_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
using Code = std::function<u32(const eccref::Bytes&)>;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Times `code` for at least 50 ms; seconds per call.
double TimeReference(const Code& code, const eccref::Bytes& d)
{
    // The clock is read after every call, so its cost is part of the result; this weighs most on
    // the shortest codes. The body runs before the limit is tested, so calls is at least 1 at the
    // division.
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

// Checks, then times both sides over one buffer. The seed is the size itself, so a 512-byte run
// sees the same data every time. Both codes go through std::function and return a u32, which keeps
// the call overhead alike and lets any code be compared as a single value.
void Beside(benchmark::State& state, std::size_t bytes, const Code& library, const Code& reference)
{
    const eccref::Bytes d = eccref::Seeded(static_cast<std::uint32_t>(bytes), bytes);
    if (library(d) != reference(d)) {
        state.SkipWithError("the library and the reference differ");
        return;
    }
    // The loop is timed with its own clock, and calls counted by hand, so that lib comes out in
    // the same unit as TimeReference's result: seconds per call.
    u64 calls = 0;
    const Clock::time_point t0 = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(library(d));
        ++calls;
    }
    const double lib = SecondsSince(t0) / static_cast<double>(calls);
    const double ref = TimeReference(reference, d);
    state.SetBytesProcessed(static_cast<int64_t>(calls * bytes));
    // Bytes over seconds per call: 512 bytes in 1 microsecond give 512 MB/s.
    state.counters["MB/s"] = static_cast<double>(bytes) / lib / 1e6;
    state.counters["ref_MB/s"] = static_cast<double>(bytes) / ref / 1e6;
    // Both values are times, so the reference goes on top; above 1 the library is the faster.
    state.counters["speed-up"] = ref / lib;
}

// =====================================================================
// CRC and Hamming
// =====================================================================

u32 Len(const eccref::Bytes& d) { return static_cast<u32>(d.size()); }

// The lambdas hold crc and model by reference. That is enough because Beside calls them only
// before it returns.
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
               // The reference covers all but the last four bytes and XORs its CRC with those four
               // read high byte first. For 512 bytes the CRC runs over 508, and trailing bytes 12
               // 34 56 78 are taken as 0x12345678; a buffer that ends in its own CRC gives 0. The
               // size must be at least 4, or n wraps round.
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

// The multiply by 31 makes the fold depend on byte order: code bytes 1, 2 give 33, while 2, 1 give
// 63. Overflow wraps modulo 2^32 alike on both sides.
u32 Sectors(const eccref::Bytes& d, std::size_t sector, const SectorCode& code)
{
    u32 h = 0;
    // Only whole sectors are coded: 2048 bytes at a sector of 512 make four calls, and a shorter
    // tail is left out. A buffer smaller than one sector gives 0.
    for (std::size_t at = 0; at + sector <= d.size(); at += sector)
        for (u8 b : code(d.data() + at))
            h = h * 31 + b;
    return h;
}

// Turns a per-sector code into the whole-buffer code that Beside takes. Library and reference
// share the same walk and fold, so the cost of building a Bytes for each sector falls on both.
void Hamming(benchmark::State& state, std::size_t sector, const SectorCode& library, const SectorCode& reference)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    Beside(state, bytes, [=](const eccref::Bytes& d) { return Sectors(d, sector, library); },
           [=](const eccref::Bytes& d) { return Sectors(d, sector, reference); });
}

// Builds a reference from a bit layout, one string for each code byte. The capture must be by
// value, since bits is a parameter and the returned function is called long after it is gone.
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
                // Even-numbered and odd-numbered parities go into separate values, and each is
                // then stored low byte first: an even value of 0xABC becomes the bytes BC, 0A.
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
                // The library gets 16 bytes of room, but only bytes 8 to 13 are compared; they
                // line up with the six strings of the reference's layout.
                eccref::Bytes o(16);
                EccGen_WUV6B(p, o.data());
                return eccref::Bytes(o.begin() + 8, o.begin() + 14);
            },
            [](const u8* p) {
                const eccref::Bytes d(p, p + 512);
                // The reference splits the sector into two bit lanes, takes the parities of each
                // on its own, and interleaves them, A from lane 1 and B from lane 0. Swapping the
                // two calls would swap each pair of bits in the code.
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
    // The chunk is 256 bytes, so the 512-byte run computes two codes and the 2048-byte run eight.
    Hamming(state, 256,
            [](const u8* p) {
                u32 out = 0;
                ecc::NAND_m_Ecc1Calculate(p, &out, 256);
                // The library's code is read from the upper half of the word and the reference's
                // from the lower half: out = 0xBBAA0000 and c = 0xBBAA both give AA, BB.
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
    // The sector is the whole buffer, so the 2048-byte run makes one code over 2048 bytes, not
    // four over 512.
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
// Sizes here must be multiples of 528. With 512 no fragment would fit, both sides would return 0
// and agree, and the timed loop would compute no code.
BENCHMARK(BM_mphalnand_ECCCalculate)->Arg(528)->Arg(2112);

// ====================== end of CRC and Hamming =========================

// =====================================================================
// BCH and Reed-Solomon
// =====================================================================
//
// Every BCH and Reed-Solomon code of the module on one sector (the
// framing's own size) and on a page of four sectors, beside the bit-serial
// reference (long division for Reed-Solomon) timed in the same run; the
// library's result is compared with the reference's first. The
// Reed-Solomon encoder also runs beside libfec's encode_rs_int on the same
// symbols (after both agree on seeded messages). Counters: library_MB/s,
// bit_serial_MB/s and speed_up; for libfec library_Msym/s, libfec_Msym/s
// and ratio.

namespace bch_rs_bench {
namespace {

typedef std::chrono::steady_clock Clock;

// One code under test with its reference. The members are plain function pointers, so the lambdas
// in the table cannot capture and keep their set-up in static locals. The sector is writable
// because some codes store their result in it; bytes must therefore cover that area too, or one
// sector's code would run into the next. The code written to out may take at most 64 bytes, the
// room the callers give.
struct CodeRow {
    const char* name;
    u32 bytes;  // message bytes of one sector
    void (*library)(u8* sector, u8* out);
    void (*reference)(u8* sector, u8* out);
};

// Stores two words as eight bytes, low byte first whatever the host's byte order: byte 5 is p[1]
// shifted right by 8. p must hold two words.
void PutLe(u8* o, const u32* p)
{
    for (u32 i = 0; i < 8; ++i)
        o[i] = static_cast<u8>(p[i / 4] >> (8 * (i % 4)));
}

// The framings as one kind of call: `sector` is the framing's input (and,
// for the in-place codes, its output), `out` room for the code.
const CodeRow kRows[] = {
    {"ECC_Skip_MX51_14BYTE", 524, [](u8* s, u8* o) { ecc::ECC_Skip_MX51_14BYTE(s, o); },
     [](u8* s, u8* o) { eccref::Mx51_14Byte(s, o); }},
    {"ECC_Skip_iMX51_8BYTE", 520, [](u8* s, u8* o) { ecc::ECC_Skip_iMX51_8BYTE(s, o); },
     [](u8* s, u8* o) { eccref::Mx51_8Byte(s, o); }},
    {"Ecc_13B_BCH", 515, [](u8* s, u8* o) { ecc::Ecc_13B_BCH(s, o, 515); },
     [](u8* s, u8* o) { eccref::Ecc13B(s, o); }},
    {"bch_compute_checks", 512,
     [](u8* s, u8* o) {
         // The tables are set up once, on the first call. Agree makes that call before the timed
         // loop starts, so the set-up is not in the figure. cp must be declared before ready,
         // whose initializer fills it.
         static codeparams cp;
         static const int ready = initialize_BCH(&cp, nullptr);
         (void)ready;
         bch_compute_checks(&cp, s, o);
     },
     [](u8* s, u8* o) { eccref::Bch108(s, o); }},
    {"BCH_4bits_m13", 512, [](u8* s, u8* o) { BCH_4bits_m13(s, o, 512, 8); },
     [](u8* s, u8* o) { eccref::Bch4m13(s, 512, o); }},
    {"CalBootRomEcc", 2080, [](u8* s, u8* o) { CalBootRomEcc(s, o); }, [](u8* s, u8* o) { eccref::BootRom(s, o); }},
    {"CalculateParity", 528,
     [](u8* s, u8* o) {
         u32 p[2];
         ecc::CalculateParity(s, 528, p);
         PutLe(o, p);
     },
     [](u8* s, u8* o) {
         u32 p[2];
         eccref::CalculateParity(s, 528, p);
         PutLe(o, p);
     }},
    {"make_ecc_512_4bit_v31", 528, [](u8* s, u8*) { ecc::make_ecc_512_4bit_v31(s); },
     [](u8* s, u8*) { eccref::V31(s); }},
    {"enc_reg", 512, [](u8* s, u8* o) { ecc::enc_reg(512, s, o); },
     [](u8* s, u8* o) { eccref::EncReg(s, 512, o); }},
    {"calc_ecc", 519, [](u8* s, u8* o) { calc_ecc(s, o); }, [](u8* s, u8* o) { eccref::Nfc(s, o + 7); }},
    {"RsSectorEncoder::Encode", 512,
     [](u8* s, u8* o) {
         // Constructed on the first call, which Agree makes ahead of the timing.
         static const ecc::RsSectorEncoder enc;
         enc.Encode(s, o);
     },
     [](u8* s, u8* o) { eccref::Rs106(s, o); }},
    {"shm_gen_ecc520", 520,
     [](u8* s, u8* o) {
         // The framed result goes to a scratch buffer and only its bytes 520 to 527 are handed on
         // as the code. The buffer is static and shared between calls, so this row must not run on
         // several threads.
         static u8 framed[528];
         ecc::shm_gen_ecc520(s, framed);
         std::memcpy(o, framed + 520, 8);
     },
     [](u8* s, u8* o) { eccref::K4(s, o); }},
};

// Runs `fn` over the sectors until `seconds` have passed; message bytes per
// second.
double Rate(void (*fn)(u8*, u8*), std::vector<u8>& buf, u32 bytes, u32 sectors, double seconds)
{
    // Every sector overwrites the same out; only the time matters here, as Agree has already
    // compared the results.
    u8 out[64];
    u64 rounds = 0;
    const auto t0 = Clock::now();
    double elapsed = 0;
    do {
        for (u32 s = 0; s < sectors; ++s)
            fn(buf.data() + static_cast<size_t>(s) * bytes, out);
        // These two make the compiler treat out and the buffer as used, so the calls cannot be
        // dropped as dead work.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (elapsed < seconds);
    return static_cast<double>(rounds) * bytes * sectors / elapsed;
}

// Library and reference give the same sector and code bytes.
bool Agree(const CodeRow* row, u32 seed)
{
    // Each side gets its own copy, since either may write into its sector; comparing the copies
    // afterwards checks the in-place codes.
    std::vector<u8> a = eccref::SeededBytes(row->bytes, seed), b = a;
    // Both are zeroed and compared over all 64 bytes, so bytes neither side writes are equal and a
    // code that is longer or at another offset shows up. This is why the calc_ecc row hands its
    // reference o + 7.
    u8 oa[64] = {}, ob[64] = {};
    row->library(a.data(), oa);
    row->reference(b.data(), ob);
    return a == b && std::memcmp(oa, ob, sizeof oa) == 0;
}

void BM_Code(benchmark::State& state, const CodeRow* row, u32 sectors)
{
    // Four different sectors must agree before anything is timed. This also runs the one-time
    // set-up inside the library's lambdas.
    for (u32 seed = 1; seed <= 4; ++seed)
        if (!Agree(row, seed)) {
            state.SkipWithError("the library and the reference differ");
            return;
        }
    // The sectors lie end to end: with 528 bytes each, sector 3 starts at byte 1584.
    std::vector<u8> buf = eccref::SeededBytes(row->bytes * sectors, 7);
    u8 out[64];
    const auto t0 = Clock::now();
    u64 rounds = 0;
    for (auto _ : state) {
        for (u32 s = 0; s < sectors; ++s)
            row->library(buf.data() + static_cast<size_t>(s) * row->bytes, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ++rounds;
    }
    const double libSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double lib = static_cast<double>(rounds) * row->bytes * sectors / libSeconds;
    // The reference runs for at least 0.2 s over the same buffer, as the library left it.
    const double ref = Rate(row->reference, buf, row->bytes, sectors, 0.2);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * row->bytes * sectors);
    state.counters["library_MB/s"] = lib / 1e6;
    state.counters["bit_serial_MB/s"] = ref / 1e6;
    // These are rates, not times, so the library goes on top, the other way round from Beside.
    state.counters["speed_up"] = lib / ref;
}

// --- the Reed-Solomon encoder against libfec, on the same symbols ------------

struct RsRow {
    const char* name;
    // Bits per symbol.
    u32 m;
    // The field polynomial with its top term included: 0x211 is x^9 + x^4 + 1 and 0x409 is x^10 +
    // x^3 + 1.
    u32 poly;
    // Exponent of the generator's first root.
    u32 first;
    // Parity symbols per message.
    u32 r;
    // Message symbols; the code is shortened to this length.
    u32 k;
};

// The order is fixed by LibraryRsRow, which picks its encoder by index and repeats k as a
// constant. A new row needs a case there and a higher count in RegisterAll.
const RsRow kRsRows[] = {
    {"NfcRsEccCode", 9, 0x211, 1, 8, 462},
    {"RsGf10R8", 10, 0x409, 1, 8, 512},
    {"RsGf10R6", 10, 0x409, 0, 6, 520},
};

// The library's parity of k symbols, parity[0] = coefficient of x^(r-1).
template <u32 M, u32 R>
void LibraryRs(const ecc::RsCode<M, R>& code, const unsigned* sym, u32 k, unsigned* parity)
{
    typename ecc::RsCode<M, R>::State s;
    ecc::RsCode<M, R>::Clear(s);
    for (u32 i = 0; i < k; ++i)
        code.Feed(s, sym[i]);
    // Reverses the index so the highest power comes first, as libfec writes it: with R = 8,
    // parity[0] takes coefficient 7 and parity[7] coefficient 0.
    for (u32 i = 0; i < R; ++i)
        parity[i] = ecc::RsCode<M, R>::Coefficient(s, R - 1 - i);
}

void LibraryRsRow(u32 row, const unsigned* sym, unsigned* parity)
{
    // The field and parity count are template arguments, so each encoder has its own type and is
    // chosen by a switch instead of a table.
    switch (row) {
    case 0: LibraryRs(ecc::NfcRsEccCode, sym, 462, parity); break;
    case 1: LibraryRs(ecc::RsGf10R8, sym, 512, parity); break;
    default: LibraryRs(ecc::RsGf10R6, sym, 520, parity); break;
    }
}

std::vector<unsigned> Symbols(const RsRow& r, u32 count, u32 seed)
{
    const std::vector<u8> b = eccref::SeededBytes(2 * count, seed);
    std::vector<unsigned> s(count);
    // Two bytes make a symbol, high byte first, cut to m bits: AB CD gives 0x1CD for m = 9 and
    // 0x3CD for m = 10. The cut is needed because libfec uses symbol values to index its tables.
    for (u32 i = 0; i < count; ++i)
        s[i] = ((b[2 * i] << 8) | b[2 * i + 1]) & ((1u << r.m) - 1);
    return s;
}

void BM_RsAgainstLibfec(benchmark::State& state, u32 row, u32 messages)
{
    const RsRow& r = kRsRows[row];
#if NANDALG_HAVE_LIBFEC
    // The last argument is the padding that shortens the full code of 2^m - 1 symbols: 511 - 8 -
    // 462 = 41 for the first row, 1023 - 8 - 512 = 503 for the second. With it encode_rs_int reads
    // exactly k symbols.
    void* rs = init_rs_int(static_cast<int>(r.m), static_cast<int>(r.poly), static_cast<int>(r.first), 1,
                           static_cast<int>(r.r), static_cast<int>((1u << r.m) - 1 - r.r - r.k));
    if (rs == nullptr) {
        state.SkipWithError("libfec refused the code");
        return;
    }
    // The two encoders must agree before either is timed.
    for (u32 seed = 1; seed <= 8; ++seed) {
        std::vector<unsigned> sym = Symbols(r, r.k, seed);
        unsigned a[16], b[16];
        LibraryRsRow(row, sym.data(), a);
        encode_rs_int(rs, sym.data(), b);
        // Only the first r entries are compared; the rest of the 16 are never written.
        if (std::memcmp(a, b, r.r * sizeof(unsigned)) != 0) {
            free_rs_int(rs);
            state.SkipWithError("libfec parity differs from the library's");
            return;
        }
    }
    std::vector<unsigned> sym = Symbols(r, r.k * messages, 3);
    unsigned parity[16];
    const auto t0 = Clock::now();
    u64 rounds = 0;
    for (auto _ : state) {
        for (u32 m = 0; m < messages; ++m)
            LibraryRsRow(row, sym.data() + static_cast<size_t>(m) * r.k, parity);
        benchmark::DoNotOptimize(parity);
        ++rounds;
    }
    const double libSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // libfec has its own loop of at least 0.2 s over the same symbols, outside the benchmark's
    // loop, so its time does not enter the benchmark's own figure.
    u64 fecRounds = 0;
    const auto t1 = Clock::now();
    double fecSeconds = 0;
    do {
        for (u32 m = 0; m < messages; ++m)
            encode_rs_int(rs, sym.data() + static_cast<size_t>(m) * r.k, parity);
        benchmark::DoNotOptimize(parity);
        ++fecRounds;
        fecSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    } while (fecSeconds < 0.2);
    // Every encode uses this control block, so it is freed only once both loops are done.
    free_rs_int(rs);
    const double symbols = static_cast<double>(r.k) * messages;
    const double lib = rounds * symbols / libSeconds;
    const double fec = fecRounds * symbols / fecSeconds;
    state.counters["library_Msym/s"] = lib / 1e6;
    state.counters["libfec_Msym/s"] = fec / 1e6;
    state.counters["ratio"] = lib / fec;
#else
    (void)r;
    (void)messages;
    for (auto _ : state) {
    }
    // Without libfec the benchmark keeps its name in the list and reports an error in place of a
    // figure.
    state.SkipWithError("libfec not found");
#endif
}

void RegisterAll()
{
    // The loop variable must stay a reference: &row is stored and used when the benchmarks run, so
    // it has to point into the static table, not at a copy.
    for (const CodeRow& row : kRows) {
        const u32 sectors[2] = {1, 4};
        for (u32 n : sectors) {
            // A page is four of the row's own sectors, so for CalBootRomEcc it is 4 x 2080 = 8320
            // bytes.
            std::string name = std::string("BM_Code/") + row.name + (n == 1 ? "/sector" : "/page");
            benchmark::RegisterBenchmark(name.c_str(), BM_Code, &row, n)->MinTime(0.2);
        }
    }
    for (u32 i = 0; i < 3; ++i)
        for (u32 n : {1u, 4u}) {
            std::string name = std::string("BM_RsAgainstLibfec/") + kRsRows[i].name + (n == 1 ? "/sector" : "/page");
            benchmark::RegisterBenchmark(name.c_str(), BM_RsAgainstLibfec, i, n)->MinTime(0.2);
        }
}


// Initializing this constant runs RegisterAll before main starts, so the benchmarks are known when
// BENCHMARK_MAIN runs them. It must stay below kRows and kRsRows, since initialization within a
// file follows the order of definition.
const int kRegistered = (RegisterAll(), 0);

}  // namespace
}  // namespace bch_rs_bench

// ====================== end of BCH and Reed-Solomon ======================

BENCHMARK_MAIN();
