// nandprog: the simulated programmer in a user's hands. It runs a job the
// way the host firmware would, on up to four sockets whose devices persist
// in files between runs. `nandprog --help` lists the jobs and options.
#include <cstdio>
#include <string>

#include "Job.h"
#include "Options.h"

int main(int argc, char** argv)
{
    if (argc <= 1) {
        std::fputs(nandprog::kUsage, stderr);
        return nandprog::EXIT_BAD_INPUT;
    }
    nandprog::Options o;
    std::string err;
    if (!nandprog::ParseArgs(argc, argv, o, err)) {
        std::fprintf(stderr, "nandprog: %s\n", err.c_str());
        return nandprog::EXIT_BAD_INPUT;
    }
    if (o.help) {
        std::fputs(nandprog::kUsage, stdout);
        return nandprog::EXIT_PASS;
    }
    return nandprog::RunJob(o);
}
