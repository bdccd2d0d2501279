// nandprog: the simulated programmer in a user's hands. Loads the module,
// performs the host handshake, runs the job and destroys the algorithm.
#include <cstdio>
#include <cstring>
#include <string>

#include "../sim/Ose.h"
#include "../sim/Programmer.h"

namespace {

void PrintLines(sim::Programmer& prog)
{
    for (const std::string& line : sim::Ose::DebugLines())
        std::printf("debug: %s%s", line.c_str(), (!line.empty() && line.back() == '\n') ? "" : "\n");
    sim::Ose::ClearDebug();
    for (const std::string& line : prog.host().EventLog())
        std::printf("log: %s\n", line.c_str());
    for (const sim::RaisedError& e : prog.host().Errors())
        std::printf("error %u at %s line %u%s%s\n", e.code, e.file.c_str(), e.line, e.hasMsg ? ": " : "",
                    e.msg.c_str());
    prog.host().ClearRecords();
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: nandprog\n  loads the module on the simulated programmer, hands it the host,\n"
                        "  and destroys it again\n");
            return 0;
        }
        std::fprintf(stderr, "nandprog: unknown argument '%s'\n", argv[i]);
        return 2;
    }
    sim::Programmer prog;
    prog.StartModule();
    QVAlgorithm* alg = prog.Handshake();
    if (alg == nullptr) {
        PrintLines(prog);
        std::fprintf(stderr, "nandprog: the module did not answer the handshake\n");
        return 1;
    }
    alg->Initialize();
    PrintLines(prog);
    const bool destroyed = prog.Destroy();
    PrintLines(prog);
    if (!destroyed) {
        std::fprintf(stderr, "nandprog: the module did not answer the destroy request\n");
        return 1;
    }
    std::printf("module loaded, handed the host and destroyed\n");
    return 0;
}
