// Whole-device jobs: a full 4096-block image programmed and verified on four
// sockets with their own factory bad blocks under "Skip Bad Blocks", by each
// path (software on the standard FPGA, the page state machine on the
// accelerated FPGA, streaming on the streaming FPGA), and an image of half
// the blocks over the whole device (the host's window reads erased past it). For each job it prints
// the bus accesses per page by kind against the count the engine's page
// sequence prescribes for that path, the pages per second, the job's time
// divided by the time memcpy takes for the same bytes in the same run, and
// the peak memory against the bytes the devices hold.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchImage.h"
#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/stdnand.h"
#include "sim/Programmer.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPages = 64;
const u32 kPageWords = 1056;
const u32 kPageBytes = kPageWords * 2;
const u32 kMarkWord = 1024;
const u32 kBudget = 80;  // bad blocks the device may have; "Skip Bad Blocks" writes 4096 - 80 blocks

// Blocks of the full image: the whole device, or BENCH_BLOCKS=n for a
// short run (under a profiler).
u32 FullImageBlocks()
{
    const char* v = std::getenv("BENCH_BLOCKS");
    const u32 n = v != nullptr && *v != 0 ? static_cast<u32>(std::strtoul(v, nullptr, 0)) : kBlocks;
    return n == 0 || n > kBlocks ? kBlocks : n;
}

// The job covers the device: the scheme writes what the device keeps good,
// or the image's blocks on a streaming job (the stream is the image).
u32 WrittenBlocks(u32 imageBlocks, bool stream)
{
    const u32 good = kBlocks - kBudget;
    return stream && imageBlocks < good ? imageBlocks : good;
}

enum class Path { Software, StateMachine, Streaming };

const char* PathName(Path p)
{
    return p == Path::Software ? "software" : p == Path::StateMachine ? "state machine" : "streaming";
}

// Four sockets, four bad-block patterns: none, spread, clustered, the top 80.
std::vector<u32> BadBlocks(int dut)
{
    std::vector<u32> bad;
    if (dut == 1)
        for (u32 b = 37; b < kBlocks; b += 211)
            bad.push_back(b);
    if (dut == 2)
        for (u32 b = 1500; b < 1540; ++b)
            bad.push_back(b);
    if (dut == 3)
        for (u32 b = kBlocks - kBudget; b < kBlocks; ++b)
            bad.push_back(b);
    return bad;
}

// The mark word of every page stays erased: an image carries no mark.
std::vector<u8> MakeImage(u32 blocks) { return benchimage::Pseudorandom(blocks, kPages, kPageBytes, 2 * kMarkWord); }

// Peak resident memory since the last reset, in bytes.
void PeakReset()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

u64 PeakBytes()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<u64>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Time of copying `bytes` with memcpy, in chunks of the image's size, into
// a destination that is already mapped.
double MemcpySeconds(const std::vector<u8>& src, u64 bytes)
{
    std::vector<u8> dst(src.size(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (u64 done = 0; done < bytes; done += src.size()) {
        const size_t n = static_cast<size_t>(bytes - done < src.size() ? bytes - done : src.size());
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    return Seconds(t0, std::chrono::steady_clock::now());
}

// The accesses one page costs, by kind, as the engine's sequence for the
// path prescribes (worked out from the sequence, see PrescribedPage).
struct Kinds {
    double regReads = 0, regWrites = 0, gangCommands = 0, gangAddresses = 0, gangDataWrites = 0, gangReads = 0,
           ramReads = 0, ramWrites = 0, copyWords = 0, smStarts = 0, loaderSectors = 0, other = 0;
};

Kinds Measured(const sim::FpgaCounters& c, double pages)
{
    Kinds k;
    k.regReads = c.regReads / pages;
    k.regWrites = c.regWrites / pages;
    k.gangCommands = c.gangCommands / pages;
    k.gangAddresses = c.gangAddresses / pages;
    k.gangDataWrites = c.gangDataWrites / pages;
    k.gangReads = c.gangReads / pages;
    k.ramReads = c.ramReads / pages;
    k.ramWrites = c.ramWrites / pages;
    k.copyWords = c.copyWords / pages;
    k.smStarts = (c.smPrograms + c.smCompares) / pages;
    k.loaderSectors = c.loaderSectors / pages;
    k.other = (c.singleReads + c.singleWrites) / pages;
    return k;
}

Kinds PrescribedPage(Path path, bool program);

sim::FpgaCounters Minus(const sim::FpgaCounters& a, const sim::FpgaCounters& b)
{
    sim::FpgaCounters d;
    d.regReads = a.regReads - b.regReads;
    d.regWrites = a.regWrites - b.regWrites;
    d.gangCommands = a.gangCommands - b.gangCommands;
    d.gangAddresses = a.gangAddresses - b.gangAddresses;
    d.gangDataWrites = a.gangDataWrites - b.gangDataWrites;
    d.gangReads = a.gangReads - b.gangReads;
    d.singleReads = a.singleReads - b.singleReads;
    d.singleWrites = a.singleWrites - b.singleWrites;
    d.ramReads = a.ramReads - b.ramReads;
    d.ramWrites = a.ramWrites - b.ramWrites;
    d.copiesTo = a.copiesTo - b.copiesTo;
    d.copiesFrom = a.copiesFrom - b.copiesFrom;
    d.copyWords = a.copyWords - b.copyWords;
    d.smPrograms = a.smPrograms - b.smPrograms;
    d.smCompares = a.smCompares - b.smCompares;
    d.loaderSectors = a.loaderSectors - b.loaderSectors;
    d.gangWhileSwitched = a.gangWhileSwitched - b.gangWhileSwitched;
    return d;
}

// The counters at every block of an operation (the engine asks the host
// once per block whether to stop, the state-machine and streaming paths
// once more before their first block): the accesses between the third and
// the last question are whole blocks in the middle of the job, without the
// operation's set-up, its first block (the stream's preload) and its end.
struct Steady {
    std::vector<sim::FpgaCounters> at;
    sim::FpgaCounters blocks;
    double pages = 0;
    void Finish()
    {
        if (at.size() < 4)
            return;
        blocks = Minus(at.back(), at[2]);
        pages = static_cast<double>(at.size() - 3) * kPages;
    }
};

// Kinds whose measured count passes the prescribed one.
int g_beyond = 0;

void PrintKinds(const char* what, const Kinds& m, const Kinds& p)
{
    struct Row {
        const char* name;
        double m, p;
    } rows[] = {{"register reads", m.regReads, p.regReads},       {"register writes", m.regWrites, p.regWrites},
                {"gang commands", m.gangCommands, p.gangCommands}, {"gang addresses", m.gangAddresses, p.gangAddresses},
                {"gang data writes", m.gangDataWrites, p.gangDataWrites}, {"gang reads", m.gangReads, p.gangReads},
                {"page-RAM reads", m.ramReads, p.ramReads},       {"page-RAM writes", m.ramWrites, p.ramWrites},
                {"block-copy words", m.copyWords, p.copyWords},   {"machine starts", m.smStarts, p.smStarts},
                {"loader sectors", m.loaderSectors, p.loaderSectors}, {"single-port", m.other, p.other}};
    std::printf("  %s, per page in the job's middle blocks:  measured  prescribed\n", what);
    for (const Row& r : rows) {
        if (r.m == 0 && r.p == 0)
            continue;
        if (r.p < 0)
            std::printf("    %-18s %12.3f %11s\n", r.name, r.m, "-");
        else
        {
            const bool beyond = r.m > r.p + 0.0005;
            g_beyond += beyond ? 1 : 0;
            std::printf("    %-18s %12.3f %11.3f%s\n", r.name, r.m, r.p, beyond ? "   <-- beyond the sequence" : "");
        }
    }
}

struct JobResult {
    bool ok = false;
    std::string why;
    double seconds = 0;
    double pages = 0;
    sim::FpgaCounters program, verify;
    Steady programSteady, verifySteady;
    u64 peak = 0;
    u64 held = 0;
    size_t violations = 0;
    std::string firstViolation;
};

JobResult RunJob(Path path, std::vector<u8>& image, u32 imageBlocks)
{
    JobResult r;
    auto prog = std::make_unique<sim::Programmer>();
    if (path == Path::StateMachine)
        prog->fpga().SetVersion(sim::FPGA_VERSION_ACCEL, 6);
    else if (path == Path::Streaming)
        prog->fpga().SetVersion(sim::FPGA_VERSION_STREAM, 2);
    LM_Phapi::m_flashapi_p = &prog->host();
    theLM_Phapi.Initialize();
    LM_Phapi::m_flashapi_p = nullptr;
    prog->host().SetSetting("Bad block handling type", 1);
    prog->host().SetImage(std::move(image));
    for (int d = 0; d < 4; ++d)
        for (u32 b : BadBlocks(d))
            prog->nand(d).AddFactoryBadBlock(b);
    prog->StartModule();
    StdNand* n = static_cast<StdNand*>(prog->Handshake());
    if (n == nullptr) {
        r.why = "module did not answer";
        image = prog->host().TakeImage();
        return r;
    }
    n->Initialize();
    n->PowerUp();
    const u32 written = WrittenBlocks(imageBlocks, path == Path::Streaming);
    const u32 dataBlocks = imageBlocks < written ? imageBlocks : written;
    r.pages = static_cast<double>(written) * kPages;

    // The host's window over the whole device.
    ImagePageInfo info = prog->host().MemoryWindow(0, kBlocks);
    u8* beg = info.beg_data_p;
    if (path == Path::Streaming) {
        // The stream range is what the scheme writes; the window is the
        // host's own scratch (the stream comes from the image).
        const size_t bytes = static_cast<size_t>(written) * kPages * kPageBytes;
        info.kind = IMAGE_KIND_STREAM;
        info.num_blks = written;
        info.beg_data_p = prog->host().StreamWindow(bytes);
        info.end_data_p = info.beg_data_p + bytes - 1;
    }

    Steady* steady = &r.programSteady;
    prog->host().onSysEvtChk = [&](u32) { steady->at.push_back(prog->fpga().Counters()); };
    prog->fpga().ResetCounters();
    // What earlier jobs freed goes back to the system first: the peak is
    // this job's.
    malloc_trim(0);
    PeakReset();
    const auto t0 = std::chrono::steady_clock::now();
    if (path == Path::Streaming)
        prog->host().SetStreamView(beg, prog->host().ImageSize());
    u32 result = n->Program(info);
    r.program = prog->fpga().Counters();
    if (std::getenv("BENCH_DEBUG") != nullptr) {
        std::printf("program result %u, fails %zu, cell(0,0,0) %04X image %04X, cell(0,0,1) %04X image %04X\n", result,
                    prog->host().FailReports().size(), prog->nand(0).Cell(0, 0, 0), BusWordGet(beg),
                    prog->nand(0).Cell(0, 0, 1), BusWordGet(beg + 2));
        for (int d = 0; d < 4; ++d)
            std::printf("DUT %d: %zu violations after program%s%s\n", d, prog->nand(d).Violations().size(),
                        prog->nand(d).Violations().empty() ? "" : ", first: ",
                        prog->nand(d).Violations().empty() ? "" : prog->nand(d).Violations()[0].text.c_str());
    }
    prog->fpga().ResetCounters();
    steady = &r.verifySteady;
    if (result == ALG_PASS) {
        result = n->Verify(info);
        if (result != ALG_PASS)
            r.why = "verify failed";
    } else {
        r.why = "program failed";
    }
    r.seconds = Seconds(t0, std::chrono::steady_clock::now());
    r.verify = prog->fpga().Counters();
    r.peak = PeakBytes();
    prog->host().onSysEvtChk = nullptr;
    r.programSteady.Finish();
    r.verifySteady.Finish();

    for (int d = 0; d < 4; ++d) {
        r.held += static_cast<u64>(prog->nand(d).PagesHoldingData()) * kPageBytes;
        r.violations += prog->nand(d).Violations().size();
        if (!prog->nand(d).Violations().empty() && r.firstViolation.empty())
            r.firstViolation = prog->nand(d).Violations()[0].text;
    }
    if (!prog->host().FailReports().empty()) {
        const sim::FailReport& f = prog->host().FailReports()[0];
        char text[96];
        std::snprintf(text, sizeof text, "socket failure reported: op %d mask 0x%X address 0x%X", static_cast<int>(f.op),
                      f.dutMask, f.address);
        r.why = text;
    }
    for (int d = 0; d < 4; ++d)
        if (prog->nand(d).ProgrammedPages() != static_cast<size_t>(r.pages))
            r.why = "devices programmed another number of pages than the scheme writes";
    if (r.held != static_cast<u64>(dataBlocks) * kPages * 4 * kPageBytes)
        r.why = "devices hold another amount than the image's data";
    r.ok = r.why.empty();
    n->PowerDown();
    prog->Destroy();
    image = prog->host().TakeImage();
    return r;
}

// One image at a time (another size replaces it), so that a job's peak
// memory holds no other job's image.
std::vector<u8>& Image(u32 blocks)
{
    static std::vector<u8> image;
    static u32 imageBlocks = 0;
    if (image.empty() || imageBlocks != blocks) {
        std::vector<u8>().swap(image);
        image = MakeImage(blocks);
        imageBlocks = blocks;
    }
    return image;
}

void Job(benchmark::State& state, Path path, u32 imageBlocks)
{
    for (auto _ : state) {
        std::vector<u8>& image = Image(imageBlocks);
        JobResult r = RunJob(path, image, imageBlocks);
        if (!r.ok) {
            state.SkipWithError(r.why.c_str());
            return;
        }
        // The job moves each programmed byte twice (program, verify).
        const u64 jobBytes = static_cast<u64>(r.pages) * 4 * kPageBytes * 2;
        const double copy = MemcpySeconds(image, jobBytes);
        const double pagesDone = r.pages * 2;
        std::printf("\n%s path: %u blocks x %u pages programmed and verified on 4 sockets (image of %u blocks)\n",
                    PathName(path), WrittenBlocks(imageBlocks, path == Path::Streaming), kPages, imageBlocks);
        g_beyond = 0;
        PrintKinds("program", Measured(r.programSteady.blocks, r.programSteady.pages), PrescribedPage(path, true));
        PrintKinds("verify", Measured(r.verifySteady.blocks, r.verifySteady.pages), PrescribedPage(path, false));
        std::printf("  set-up and end of the two operations: %.0f bus accesses (%.4f per page)\n",
                    static_cast<double>(r.program.BusAccesses() - r.programSteady.blocks.BusAccesses() +
                                        r.verify.BusAccesses() - r.verifySteady.blocks.BusAccesses()),
                    static_cast<double>(r.program.BusAccesses() - r.programSteady.blocks.BusAccesses() +
                                        r.verify.BusAccesses() - r.verifySteady.blocks.BusAccesses()) /
                        (2 * r.pages));
        std::printf("  kinds beyond the prescribed sequence: %d%s\n", g_beyond, g_beyond == 0 ? " (none)" : "   <-- excess");
        state.counters["kinds_beyond_sequence"] = g_beyond;
        std::printf("  pages per second       %12.0f  (pages programmed or verified on all 4 sockets)\n", pagesDone / r.seconds);
        std::printf("  job / memcpy           %12.2f  (%.3f s / %.3f s for %.0f MB)\n", r.seconds / copy, r.seconds, copy,
                    jobBytes / 1e6);
        std::printf("  peak memory / held     %12.3f  (%.0f MB / %.0f MB of data the devices hold)\n",
                    static_cast<double>(r.peak) / r.held, r.peak / 1e6, r.held / 1e6);
        if (r.violations != 0)
            std::printf("  protocol violations    %12zu  (first: %s)\n", r.violations, r.firstViolation.c_str());
        state.counters["pages_per_second"] = pagesDone / r.seconds;
        state.counters["job_over_memcpy"] = r.seconds / copy;
        state.counters["peak_over_held"] = static_cast<double>(r.peak) / r.held;
        state.SetIterationTime(r.seconds);
    }
}

void BM_FullDeviceSoftware(benchmark::State& state) { Job(state, Path::Software, FullImageBlocks()); }
void BM_FullDeviceStateMachine(benchmark::State& state) { Job(state, Path::StateMachine, FullImageBlocks()); }
void BM_FullDeviceStreaming(benchmark::State& state) { Job(state, Path::Streaming, FullImageBlocks()); }
// Half the blocks hold image data; the job still covers the device.
void BM_HalfImageSoftware(benchmark::State& state) { Job(state, Path::Software, (kBlocks - kBudget) / 2); }

BENCHMARK(BM_FullDeviceSoftware)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FullDeviceStateMachine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FullDeviceStreaming)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HalfImageSoftware)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// What the engine's sequences prescribe per page, for this device (x16,
// 1056-word pages, five address cycles, device flags 0x01: two-phase reads
// with 30h and no repeated 30h) and the simulated programmer's timing: a
// device is busy for kProgramBusy status reads after 10h and kReadBusy after
// 30h; the page state machine for kMachineBusy reads of SM_CTRL after a
// start; the loader for kLoaderBusy reads of MS_CTRL after a load.
// Counted from nand/stdnand_program.cpp, stdnand_verify.cpp,
// stdnand_stream.cpp, stdnand_prim.cpp and nand/NANDAPI.cpp:
//   CmdWrite          SetCLE on, the command, SetCLE off: Modify32 twice
//                     -> 2 register reads, 2 register writes, 1 gang command
//   AddrWriteSet      4 DUT data registers, read + write of the data select
//                     register, SetALE on/off (Modify32 twice), the gang
//                     address, the data select restored, 4 DUT registers
//                     cleared -> 3 reads, 12 writes, 1 gang address; five
//                     cycles a page: 15 reads, 60 writes, 5 addresses
//   CompareSet        compare data and mask: 2 register writes
//   BusyWait          CompareSet, CmdWrite(70h), gang reads until ready
//   SM_Set/ResetSwitchMask  3 switch-mask writes, ZP_DataInputSel and
//                     ZP_SetBRAM_Mux (a read and a write each): 2 reads, 5 writes
//   SMResult          SM_CTRL read until done (kMachineBusy + 1 reads), for
//                     a compare also SM_COMP_Q: +1 read
//   SMStart           SM_START_ADDR write, Modify32 of SM_CTRL: 1 read, 2 writes
//   SM_SetNandAddr    5 writes to the address registers (page-RAM area)
//   CopyData2BRAM     the page as one block copy: 2112 bytes = 528 words
const double kProgramBusy = 2, kReadBusy = 1, kMachineBusy = 1, kLoaderBusy = 1;
const double kWords = kPageWords, kCopyWords = kPageBytes / 4.0;
const double kSectorsPerPage = kPageBytes / 512.0;

Kinds PrescribedPage(Path path, bool program)
{
    Kinds k;
    if (path == Path::Software && program) {
        // Page n's status is judged before page n + 1 is addressed
        // (GetProgResult: CompareSet, CmdWrite(70h), status reads until
        // ready); then BlkAddSet(80h): BusyWait (ready at its first read),
        // CmdWrite(80h), five address cycles; DataWriteBuff16: one gang
        // write a word; CmdWrite(10h). No accesses per block.
        k.regReads = 2 + 2 + 2 + 15 + 2;
        k.regWrites = (2 + 2) + (2 + 2) + 2 + 60 + 2;
        k.gangCommands = 4;  // 70h, 70h, 80h, 10h
        k.gangAddresses = 5;
        k.gangDataWrites = kWords;
        k.gangReads = (kProgramBusy + 1) + 1;
    } else if (path == Path::Software) {
        // ReadPageSetup: BlkAddSet(00h) (BusyWait ready at once, CmdWrite,
        // five address cycles), CmdWrite(30h), BusyWait until the page is
        // read, CmdWrite(00h); PageVerifyGang: the compare mask, then per
        // word the compare data register and one gang read.
        k.regReads = 2 + 2 + 15 + 2 + 2 + 2;
        k.regWrites = (2 + 2) + 2 + 60 + 2 + (2 + 2) + 2 + 1 + kWords;
        k.gangCommands = 5;  // 70h, 00h, 30h, 70h, 00h
        k.gangAddresses = 5;
        k.gangReads = 1 + (kReadBusy + 1) + kWords;
    } else if (path == Path::StateMachine) {
        // SM_SetNandAddr, CopyData2BRAM, the result of the page before
        // (SMResult; a compare also reads SM_COMP_Q), SMStart. Per block:
        // program SM_ResetSwitchMask, SM_SetSwitchMask, SM_ResetSwitchMask;
        // verify SM_ResetSwitchMask, SM_SetSwitchMask.
        const double blockReads = program ? 6 : 4, blockWrites = program ? 15 : 10;
        k.ramWrites = 5;
        k.copyWords = kCopyWords;
        k.regReads = (kMachineBusy + 1) + (program ? 0 : 1) + 1 + blockReads / kPages;
        k.regWrites = 2 + blockWrites / kPages;
        k.smStarts = 1;
    } else {
        // The loader is topped up once a page, one page ahead
        // (SD_MassStorageWaitDone: kLoaderBusy + 1 reads; SD_MassStorageLoad:
        // a read and a write), the page RAM then holds the page (no further
        // wait); SM_SetNandAddr; the result of the page before (SMResult
        // with SM_COMP_Q); ZP_StartOp: SM_CTRL checked, on a first pass
        // (the program) the stream count twice, SM_START_ADDR,
        // ZP_BRAM_OFFSET, Modify32 of SM_CTRL. Per block: one gang read,
        // SM_SetSwitchMask, the compare mask, SM_ResetSwitchMask; and the
        // block's last page, which is not topped up within the block, waits
        // for the load of the page before (kLoaderBusy + 1 reads), so that
        // the next block's first top-up finds the loader done (1 read, not
        // kLoaderBusy + 1): one read more.
        k.ramWrites = 5;
        k.loaderSectors = kSectorsPerPage;
        k.regReads = (kLoaderBusy + 1) + 1 + (kMachineBusy + 1) + 1 + 1 + 1 + (4.0 + 1.0) / kPages;
        k.regWrites = 1 + (program ? 2 : 0) + 2 + 1 + 11.0 / kPages;
        k.gangReads = 1.0 / kPages;
        k.smStarts = 1;
    }
    return k;
}

}  // namespace

BENCHMARK_MAIN();
