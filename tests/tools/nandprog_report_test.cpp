// nandprog says exactly what happened: per-socket figures, stopped sockets
// as stopped, progress on a terminal only, and a help text that tells the
// layouts.
#include <regex>

#include "NandprogRun.h"

using namespace nandprog_test;

// Under a partition scheme each socket reports the blocks its device took:
// the partitions' blocks, not the image's.
TEST_F(NandprogProcess, BlocksWrittenPerSocketUnderAPartitionScheme)
{
    // Two partitions of 5 blocks in 8; the blocks past each partition's
    // length are erased in the image.
    std::string image = Image(16);
    for (u32 b : {5u, 6u, 7u, 13u, 14u, 15u})
        std::fill(image.begin() + b * kBlockBytes, image.begin() + (b + 1) * kBlockBytes, '\xFF');
    Spit(work_ + "/image.bin", image);
    std::vector<std::string> args = {"-s", "Bad block handling type=0x1a"};
    for (int n = 1; n <= 16; ++n) {
        const char* v[3] = {"0xFFFFFFFF", "0xFFFFFFFF", "0"};
        if (n == 1)
            v[0] = "0", v[1] = "7", v[2] = "5";
        if (n == 2)
            v[0] = "8", v[1] = "15", v[2] = "5";
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        for (const char* k : {"Start", "End", "Length"}) {
            args.push_back("-s");
            args.push_back(p + k + "=" + v[k[0] == 'S' ? 0 : k[0] == 'E' ? 1 : 2]);
        }
    }
    std::vector<std::string> job = args;
    job.insert(job.end(), {"--bad", "3:2", "--fault", "3:program-fail:4", "-i", work_ + "/image.bin", "program"});
    const ToolRun r = Nandprog(job);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Socket 3 (block 2 bad) took image blocks 0, 1 and 2 (on 0, 1 and 3),
    // then failed at image block 3 on block 4.
    EXPECT_TRUE(Has(r.out, "Blocks written by Program (of 10 image blocks with data the scheme places):\n  socket 1: 10\n"
                           "  socket 2: 10\n  socket 3: 3\n  socket 4: 10\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "fail: socket 3 Program at image block 3 (physical block 4) page 0 word 0: expected "
                           "0x0003, read 0xFFFF\n"))
        << r.out;
}

// --stop-on-fail: the failing socket fails, the others are shown as stopped.
TEST_F(NandprogProcess, StopOnFailShowsTheOtherSocketsAsStopped)
{
    Spit(work_ + "/image.bin", Image(6));
    const ToolRun r =
        Nandprog({"--stop-on-fail", "--fault", "2:program-fail:3", "-i", work_ + "/image.bin", "program", "verify"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "  2       PASS        PASS        PASS        FAIL        -           -           FAIL: "
                           "Program at image block 3 (physical block 3) page 0"))
        << r.out;
    for (const char* s : {"1", "3", "4"})
        EXPECT_TRUE(Has(r.out, std::string("  ") + s +
                                   "       PASS        PASS        PASS        stopped     -           PASS        "
                                   "STOPPED: Program stopped: socket 2 failed and --stop-on-fail answered stop\n"))
            << s << r.out;
}

// Progress shows per step, blocks done of blocks to do, and the load and the
// save, only when standard error is a terminal.
TEST_F(NandprogProcess, ProgressOnlyOnATerminal)
{
    Spit(work_ + "/image.bin", Image(40));
    RunSpec req;
    req.args = {"-i", work_ + "/image.bin", "program", "verify"};
    req.terminal = true;
    ToolRun r = Run(req);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Program: [0-9]+ of 40 blocks"))) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Verify: [0-9]+ of 40 blocks"))) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Saving devices: [0-9]+ of [0-9]+ MB"))) << r.err;
    req.args = {"-i", work_ + "/image.bin", "verify"};
    r = Run(req);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("Loading devices: [0-9]+ of [0-9]+ MB"))) << r.err;
    // Not on a file.
    req.terminal = false;
    r = Run(req);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Has(r.out, " blocks\r")) << r.out;
}

// The help text tells the layouts; no arguments at all print the usage.
TEST_F(NandprogProcess, HelpTellsTheLayoutsAndNoArgumentsPrintTheUsage)
{
    ToolRun r = Nandprog({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"each\npage 2048 bytes of main area then 64 bytes of spare area",
                             "each word high-order byte first", "They are not raw dumps",
                             "use --dump S:FILE (no job needed)",
                             "Its spare words must leave the\nfactory bad-block mark erased (0xFFFF)",
                             "4 stopped by\nSIGINT or SIGTERM"})
        EXPECT_TRUE(Has(r.out, part)) << part;
    RunSpec bare;
    bare.withDir = false;
    r = Run(bare);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("usage: nandprog [options] job...\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
}
