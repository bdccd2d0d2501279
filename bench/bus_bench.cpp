// One page through each of the bus layer's paths on the simulated
// programmer: word by word through the gang port, through the FPGA's page
// state machine, and from the mass-storage stream through the loader and the
// streaming page RAM. Besides the time, each reports the bus accesses the
// controller makes per page, by kind.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/NANDAPI.h"
#include "platform/Board.h"
#include "sim/SimOse.h"
#include "sim/Programmer.h"

namespace {

using platform::BusRead16;
using platform::BusWrite16;

const u32 WORDS = 1056;  // bus words per page, spare area included
const u32 PAGE_BYTES = 2 * WORDS;
const u32 PAGES_PER_BLOCK = 64;
const u32 STREAM_RAM = 0x4800;

PIN_NAME_E Pin(u32 p) { return static_cast<PIN_NAME_E>(p); }

struct Bench {
    sim::Programmer prog;
    NANDHardwareAPI* api = nullptr;
    std::vector<u8> page;

    Bench(u16 version, u8 revision)
    {
        prog.fpga().SetVersion(version, revision);
        LM_Phapi::LMRegisterAPI(&prog.host());
        api = NANDHardwareAPI::CreateObj();
        api->Initialize(&prog.host(), false);
        if (api->SpeedUpInstalled()) {
            const NAND_API_PARMS p = {WORDS, 5, 16, 0, 1, 0};
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
        }
        api->InitPins(Pin(8), Pin(10), Pin(9), Pin(188), Pin(189));
        api->PinSet(Pin(8), PIN_LEVEL_LOW);
        page.resize(PAGE_BYTES);
        for (u32 i = 0; i < WORDS; ++i)
            BusWordPut(&page[2 * i], static_cast<u16>(i * 0x9E37u + 0x1234u));
        sim::Ose::ClearDebug();
    }
    ~Bench()
    {
        api->DeleteObj();
        sim::Ose::ClearDebug();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    void Cmd(u8 c)
    {
        api->SetCLE(true);
        BusWrite16(api->m_pGangDataPort, c);
        api->SetCLE(false);
    }
    void Row(u32 row, bool column)
    {
        for (int c = column ? 0 : 2; c < 5; ++c) {
            const u16 b = c < 2 ? 0 : static_cast<u16>((row >> (8 * (c - 2))) & 0xFF);
            const u16 a[4] = {b, b, b, b};
            api->AddrWriteSet(a);
        }
    }
    void WaitReady()
    {
        BusWrite16(api->m_pCompareDataReg, 0x40);
        BusWrite16(prog.host().CompareMaskRegGet(), static_cast<u16>(~0x40));
        Cmd(0x70);
        while (BusRead16(api->m_pGangDataPort) != 0) {
        }
    }
    void Erase(u32 block)
    {
        Cmd(0x60);
        Row(block * PAGES_PER_BLOCK, false);
        Cmd(0xD0);
        WaitReady();
    }
    static void SmAddress(u32 row, u32 cycles[5])
    {
        cycles[0] = 0;
        cycles[1] = 0;
        for (int c = 0; c < 3; ++c)
            cycles[2 + c] = ((row >> (8 * c)) & 0xFF) * 0x01010101u;
    }
    // The run went as the device expects: no errors, no protocol breach,
    // and page 0 of block 0 holds the page.
    void Check(benchmark::State& state)
    {
        bool ok = prog.host().Errors().empty();
        for (int d = 0; d < 4; ++d) {
            ok = ok && prog.nand(d).Violations().empty();
            const std::vector<u16> cells = prog.nand(d).PageCells(0, 0);
            for (u32 i = 0; ok && i < WORDS; ++i)
                ok = cells.size() == WORDS && cells[i] == BusWordGet(&page[2 * i]);
        }
        if (!ok)
            state.SkipWithError("the page did not arrive as sent");
    }
    // Every page of block 0 programmed with the page, without bus cycles.
    void PreloadBlock()
    {
        std::vector<u16> w(WORDS);
        for (u32 i = 0; i < WORDS; ++i)
            w[i] = BusWordGet(&page[2 * i]);
        for (int d = 0; d < 4; ++d)
            for (u32 p = 0; p < PAGES_PER_BLOCK; ++p)
                prog.nand(d).Preload(0, p, w);
    }
};

// Bus accesses of the timed part of each iteration, by kind.
struct Tally {
    sim::FpgaCounters sum;
    void Add(const sim::FpgaCounters& before, const sim::FpgaCounters& after)
    {
        sum.regReads += after.regReads - before.regReads;
        sum.regWrites += after.regWrites - before.regWrites;
        sum.gangCommands += after.gangCommands - before.gangCommands;
        sum.gangAddresses += after.gangAddresses - before.gangAddresses;
        sum.gangDataWrites += after.gangDataWrites - before.gangDataWrites;
        sum.gangReads += after.gangReads - before.gangReads;
        sum.ramReads += after.ramReads - before.ramReads;
        sum.ramWrites += after.ramWrites - before.ramWrites;
        sum.copyWords += after.copyWords - before.copyWords;
        sum.singleReads += after.singleReads - before.singleReads;
        sum.singleWrites += after.singleWrites - before.singleWrites;
    }
    void Report(benchmark::State& state) const
    {
        const auto avg = benchmark::Counter::kAvgIterations;
        state.counters["bus/page"] = benchmark::Counter(static_cast<double>(sum.BusAccesses()), avg);
        state.counters["gang/page"] = benchmark::Counter(static_cast<double>(sum.GangAccesses()), avg);
        state.counters["reg/page"] =
            benchmark::Counter(static_cast<double>(sum.regReads + sum.regWrites), avg);
        state.counters["ramword/page"] =
            benchmark::Counter(static_cast<double>(sum.ramReads + sum.ramWrites + sum.copyWords), avg);
        state.counters["bytes"] = benchmark::Counter(static_cast<double>(PAGE_BYTES));
    }
};

// Program: 80h, five address cycles, the page word by word, 10h, status.
void BM_GangPortProgram(benchmark::State& state)
{
    Bench b(sim::FPGA_VERSION_STANDARD, 0);
    Tally t;
    u32 p = 0;
    for (auto _ : state) {
        if (p == PAGES_PER_BLOCK) {
            state.PauseTiming();
            b.Erase(0);
            p = 0;
            state.ResumeTiming();
        }
        const sim::FpgaCounters before = b.prog.fpga().Counters();
        b.Cmd(0x80);
        b.Row(p, true);
        b.api->DataWriteBuff16(b.page.data(), WORDS);
        b.Cmd(0x10);
        b.WaitReady();
        t.Add(before, b.prog.fpga().Counters());
        ++p;
    }
    t.Report(state);
    b.Check(state);
}
BENCHMARK(BM_GangPortProgram);

// Verify: 00h, address, 30h, status, 00h, then the page compared word by
// word with per-DUT bit-error counting.
void BM_GangPortVerify(benchmark::State& state)
{
    Bench b(sim::FPGA_VERSION_STANDARD, 0);
    b.PreloadBlock();
    Tally t;
    u32 p = 0;
    u32 firstFail[4];
    for (auto _ : state) {
        const sim::FpgaCounters before = b.prog.fpga().Counters();
        b.Cmd(0x00);
        b.Row(p, true);
        b.Cmd(0x30);
        b.WaitReady();
        b.Cmd(0x00);
        BusWrite16(b.prog.host().CompareMaskRegGet(), 0);
        benchmark::DoNotOptimize(b.api->DataCompareBuff16(b.page.data(), WORDS, 4, firstFail));
        t.Add(before, b.prog.fpga().Counters());
        p = (p + 1) % PAGES_PER_BLOCK;
    }
    t.Report(state);
    b.Check(state);
}
BENCHMARK(BM_GangPortVerify);

// The page into the page RAM, the address registers, start, result.
void BM_StateMachineProgram(benchmark::State& state)
{
    Bench b(sim::FPGA_VERSION_ACCEL, 6);
    b.api->SM_Clear();
    b.api->SM_SetSwitchMask(2, 1);
    Tally t;
    u32 p = 0;
    u32 cycles[5];
    for (auto _ : state) {
        if (p == PAGES_PER_BLOCK) {
            state.PauseTiming();
            b.api->SM_ResetSwitchMask();
            b.Erase(0);
            b.api->SM_SetSwitchMask(2, 1);
            p = 0;
            state.ResumeTiming();
        }
        const sim::FpgaCounters before = b.prog.fpga().Counters();
        const bool second = (p & 1) != 0;
        Bench::SmAddress(p, cycles);
        b.api->SM_SetNandAddr(cycles, second);
        b.api->CopyData2BRAM(b.page.data(), second, PAGE_BYTES);
        b.api->SM_DataWriteBuff8(WORDS, second);
        benchmark::DoNotOptimize(b.api->SM_ProgData_GetResult());
        t.Add(before, b.prog.fpga().Counters());
        ++p;
    }
    t.Report(state);
    b.Check(state);
}
BENCHMARK(BM_StateMachineProgram);

void BM_StateMachineVerify(benchmark::State& state)
{
    Bench b(sim::FPGA_VERSION_ACCEL, 6);
    b.PreloadBlock();
    b.api->SM_Clear();
    b.api->SM_SetSwitchMask(2, 1);
    Tally t;
    u32 p = 0;
    u32 cycles[5];
    for (auto _ : state) {
        const sim::FpgaCounters before = b.prog.fpga().Counters();
        const bool second = (p & 1) != 0;
        Bench::SmAddress(p, cycles);
        b.api->SM_SetNandAddr(cycles, second);
        b.api->CopyData2BRAM(b.page.data(), second, PAGE_BYTES);
        b.api->SM_DataCompareBuff8(WORDS, second, true);
        benchmark::DoNotOptimize(b.api->SM_VerData_GetResult());
        t.Add(before, b.prog.fpga().Counters());
        p = (p + 1) % PAGES_PER_BLOCK;
    }
    t.Report(state);
    b.Check(state);
}
BENCHMARK(BM_StateMachineVerify);

// The stream carries the pages back to back; the loader tops the stream
// page RAM up in whole sectors, the state machine programs from it.
void BM_StreamProgram(benchmark::State& state)
{
    Bench b(sim::FPGA_VERSION_STREAM, 3);
    std::vector<u8> stream;
    for (u32 p = 0; p < PAGES_PER_BLOCK; ++p)
        stream.insert(stream.end(), b.page.begin(), b.page.end());
    b.prog.host().SetStreamData(stream);  // 64 pages are exactly 264 sectors
    b.api->ZP_MassStorageSetAddrWrapMode(true);
    b.api->ZP_MassStorageSetBRAMAddr(0);
    b.api->SM_Clear();
    b.api->SM_SetSwitchMask(2, 0);
    Tally t;
    u32 p = 0;
    u64 loaded = 0;  // bytes of the stream in the page RAM so far
    u64 used = 0;    // bytes of it programmed
    u32 cycles[5];
    for (auto _ : state) {
        if (p == PAGES_PER_BLOCK) {
            state.PauseTiming();
            b.api->SM_ResetSwitchMask();
            b.Erase(0);
            b.api->SM_SetSwitchMask(2, 0);
            b.prog.host().SetStreamReadPos(0);
            p = 0;
            state.ResumeTiming();
        }
        const sim::FpgaCounters before = b.prog.fpga().Counters();
        if (loaded < used + PAGE_BYTES) {
            const u32 sectors = static_cast<u32>((used + PAGE_BYTES - loaded + 511) / 512);
            b.api->SD_MassStorageLoad(static_cast<int>(sectors));
            b.api->SD_MassStorageWaitDone();
            loaded += 512u * sectors;
        }
        Bench::SmAddress(p, cycles);
        b.api->SM_SetNandAddr(cycles, false);
        b.api->ZP_StartOp(AlgorithmTypes::PROGRAM, WORDS, static_cast<u32>(used % STREAM_RAM), false, true, false);
        benchmark::DoNotOptimize(b.api->SM_ProgData_GetResult());
        used += PAGE_BYTES;
        t.Add(before, b.prog.fpga().Counters());
        ++p;
    }
    t.Report(state);
    b.Check(state);
}
BENCHMARK(BM_StreamProgram);

}  // namespace

BENCHMARK_MAIN();
