// nandprog on whole devices: the wall time of a job against the time its
// engine operations take (the "Job time" nandprog prints). The difference
// is nandprog's own work: reading the image, loading and saving the device
// files. Each run starts the nandprog binary as a user would.
//
//   wall_s    the job's wall time
//   engine_s  the engine's time in the operations
//   ratio     wall_s / engine_s (the goal: at most 1.5 for program + verify)
//   MB        the bytes the four devices hold after the job
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const unsigned kImageBlocks = 4016;  // all a Skip Bad Blocks job places
const unsigned kBlockBytes = 64 * 2112;

std::string WorkDir()
{
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/nandprog_bench_XXXXXX";
        dir = mkdtemp(tmpl);
        // A full image: main areas patterned, spare areas erased.
        std::ofstream out(dir + "/image.bin", std::ios::binary);
        std::string block(kBlockBytes, '\xFF');
        for (unsigned b = 0; b < kImageBlocks; ++b) {
            for (unsigned p = 0; p < 64; ++p)
                for (unsigned i = 0; i < 2048; ++i)
                    block[p * 2112 + i] = static_cast<char>(b * 7 + p * 13 + i * 3 + (i >> 8));
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    return dir;
}

// Runs nandprog with `args` on the devices in `devices`; returns the engine
// time it printed and sets `wall`.
double RunJob(const std::string& devices, const std::string& args, double& wall)
{
    const std::string dir = WorkDir();
    const std::string cmd = std::string("'") + NANDPROG_PATH + "' --dir '" + devices + "' -i '" + dir + "/image.bin' " +
                            args + " >'" + dir + "/out' 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::ifstream in(dir + "/out");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string out = ss.str();
    const size_t at = out.find("Job time: ");
    if (rc != 0 || at == std::string::npos)
        return -1;
    return std::strtod(out.c_str() + at + 10, nullptr);
}

double DeviceMegabytes(const std::string& devices)
{
    double bytes = 0;
    for (int s = 1; s <= 4; ++s) {
        struct stat st;
        if (stat((devices + "/socket" + std::to_string(s) + ".nanddev").c_str(), &st) == 0)
            bytes += static_cast<double>(st.st_size);
    }
    return bytes / 1e6;
}

void Report(benchmark::State& state, double wall, double engine, const std::string& devices)
{
    state.SetIterationTime(wall);
    state.counters["wall_s"] = wall;
    state.counters["engine_s"] = engine;
    state.counters["ratio"] = engine > 0 ? wall / engine : 0;
    state.counters["MB"] = DeviceMegabytes(devices);
}

// Program and verify on four new devices: the image read, four devices
// saved.
void BM_ProgramVerifyFourFullDevices(benchmark::State& state)
{
    for (auto _ : state) {
        const std::string devices = WorkDir() + "/devices";
        std::system(("rm -rf '" + devices + "'").c_str());
        double wall = 0;
        const double engine = RunJob(devices, "program verify", wall);
        if (engine < 0) {
            state.SkipWithError("the job failed");
            break;
        }
        Report(state, wall, engine, devices);
    }
}
BENCHMARK(BM_ProgramVerifyFourFullDevices)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Verify of four full devices from their files: four devices loaded,
// nothing saved.
void BM_VerifyFourFullDevices(benchmark::State& state)
{
    const std::string devices = WorkDir() + "/devices";
    double wall = 0;
    struct stat st;
    if (stat((devices + "/socket4.nanddev").c_str(), &st) != 0 && RunJob(devices, "program", wall) < 0) {
        state.SkipWithError("the devices could not be made");
        return;
    }
    for (auto _ : state) {
        const double engine = RunJob(devices, "verify", wall);
        if (engine < 0) {
            state.SkipWithError("the job failed");
            break;
        }
        Report(state, wall, engine, devices);
    }
}
BENCHMARK(BM_VerifyFourFullDevices)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system(("rm -rf '" + WorkDir() + "'").c_str());
    return 0;
}
