// nandprog as a user runs it: jobs, device files and their persistence.
#include "NandprogRun.h"

using namespace nandprog_test;

TEST_F(NandprogProcess, ListsTheSchemesWithoutTouchingADevice)
{
    const ToolRun r = Nandprog({"schemes"});
    EXPECT_EQ(r.status, 0) << r.err;
    const char* lines[] = {
        "  0x0    None\n",
        "  0x1    Skip Bad Blocks\n",
        "  0x17   Pelorin Navigation Skip\n",
        "  0x3C   Skip with Specail Bad Block Mark\n",
        "  0x96   Veldrast Navigation large blocks\n",
        "  0xB5   Skip with Atmel BBM Largepage\n",
        "  0xC0   Skip With Monahans ECC\n",
        "  0xFB   Skip BCH24-EC\n",
    };
    for (const char* l : lines)
        EXPECT_TRUE(Has(r.out, l)) << l << r.out;
    EXPECT_TRUE(Snapshot(dev_).empty());
}

// Each bad input: its message, exit status 2, and every device file as it was.
TEST_F(NandprogProcess, BadInputIsRefusedAndLeavesTheDeviceFilesUnchanged)
{
    Spit(work_ + "/one.bin", Image(1));
    Nandprog({"--bad", "3:3,4", "--bad", "2:7", "-i", work_ + "/one.bin", "verify"});
    const std::map<std::string, std::string> before = Snapshot(dev_);
    ASSERT_EQ(DeviceFiles(dev_), 4u);

    Spit(work_ + "/image.bin", Image(2));
    Spit(work_ + "/settings.txt", "# settings\nVerify After Programming = 1\nVerify Level\n");
    const std::string big = work_ + "/big.bin";
    {
        std::ofstream(big).close();
        ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(4096 * kBlockBytes + 1)), 0);
    }
    const struct {
        std::vector<std::string> args;
        std::string message;
    } rows[] = {
        {{"-s", "Verify Level", "-i", work_ + "/image.bin", "program"}, "unknown setting syntax 'Verify Level'"},
        {{"-s", "Verify Level=high", "-i", work_ + "/image.bin", "program"},
         "setting \"Verify Level\": value 'high' is not a number (decimal or 0x-hex)"},
        // Numbers are numbers: not text, not past 32 bits.
        {{"-s", "Bad block handling type=\"0x1A\"", "-i", work_ + "/image.bin", "program"},
         "setting \"Bad block handling type\" is a number: give \"0x1A\" without the quotes"},
        {{"-s", "Verify After Programming=4294967296", "erase"},
         "value '4294967296' is out of range (more than 32 bits)"},
        {{"-s", "Verify After Programming=0x100000000", "erase"}, "is out of range (more than 32 bits)"},
        // Settings nothing in the job reads, or given in the wrong kind.
        {{"-s", "Verfy After Programming=1", "-i", work_ + "/image.bin", "program"},
         "setting \"Verfy After Programming\" is not one this job reads (misspelt?); nothing was changed"},
        {{"-s", "Skip Free Pages=\"1\"", "-i", work_ + "/image.bin", "program"},
         "setting \"Skip Free Pages\" is a number: \"1\" was given as text"},
        {{"-f", work_, "erase"}, "settings file '" + work_ + "' is not a regular file"},
        {{"--dump", "1:" + work_ + "/d.bin:5:0"}, "bad block count '0' in dump request (1 to 4091 from block 5)"},
        {{"--fault", "1:wrong-id:99:3", "erase"}, "ID word 99 is out of range (0 to 1)"},
        {{"--fault", "1:wrong-id:0:0xAD", "erase"}, "ID word 0 is 173 already"},
        {{"--fault", "1:bit-flip:7:0:3:0", "erase"}, "bit mask 0 flips no bit"},
        {{"--fault", "1:late-mark:7:0:1024:0xFFFF:1", "erase"}, "value 65535 marks no bit"},
        {{"--fault", "1:erase-fail:x", "erase"}, "'x' is not a number"},
        {{"-s", "=3", "erase"}, "unknown setting syntax '=3'"},
        {{"-f", work_ + "/settings.txt", "-i", work_ + "/image.bin", "program"}, "settings.txt line 3: unknown setting syntax"},
        {{"-f", work_ + "/nosettings.txt", "erase"}, "cannot read settings file '" + work_ + "/nosettings.txt': No such file"},
        {{"program"}, "program and verify need an image"},
        {{"-i", work_ + "/missing.bin", "program"}, "image '" + work_ + "/missing.bin' does not exist"},
        {{"-i", work_, "verify"}, "cannot read image"},
        {{"-i", big, "program"}, "is larger than the device"},
        {{"-s", "Bad block handling type=0x2", "-i", work_ + "/image.bin", "program"}, "unknown scheme id 0x2 (2)"},
        {{"-s", "Bad block handling type=999", "erase"}, "unknown scheme id 0x3E7"},
        {{"--sockets", "1,5", "erase"}, "bad socket number '5'"},
        {{"--sockets", "0", "erase"}, "bad socket number '0'"},
        {{"--bad", "9:3", "erase"}, "bad socket number '9'"},
        {{"--blocks", "0", "erase"}, "bad block count '0' for --blocks (1 to 4096, or image)"},
        {{"--blocks", "4097", "erase"}, "bad block count '4097' for --blocks"},
        {{"--bad", "2:zero:3", "erase"}, "unknown factory bad-block form 'zero' for socket 2 (word, pages or block)"},
        {{"--dump", "x:out.bin"}, "bad socket number 'x'"},
        {{"--fault", "2:melt:3", "erase"}, "bad fault '2:melt:3'"},
        // Faults at places the device does not have would never happen.
        {{"--fault", "2:program-fail:4096", "erase"}, "bad fault '2:program-fail:4096': block 4096 is out of range"},
        {{"--fault", "2:stuck-busy:read:7:64", "erase"}, "page 64 is out of range (0 to 63)"},
        {{"--fault", "2:bit-flip:7:0:1056:1", "erase"}, "word 1056 is out of range (0 to 1055)"},
        {{"--fault", "2:late-mark:7:0:1024:0x10000:1", "erase"}, "value 65536 is out of range"},
        {{"--fpga", "quantum", "erase"}, "unknown FPGA kind"},
        {{"frobnicate"}, "unknown argument 'frobnicate'"},
        {{}, "nothing to do"},
    };
    for (const auto& row : rows) {
        const ToolRun r = Nandprog(row.args);
        EXPECT_EQ(r.status, 2) << row.message << "\n" << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "nandprog: ") && Has(r.err, row.message)) << row.message << "\n" << r.err;
        EXPECT_TRUE(Snapshot(dev_) == before) << row.message;
    }
}

// A device file cut short (as by a crash without the atomic replace) is
// refused, never read as a blank device, and left as it is.
TEST_F(NandprogProcess, DamagedDeviceFileIsRefused)
{
    Nandprog({"--dump", "3:" + work_ + "/d.bin:0:1"});
    const std::string path = dev_ + "/socket3.nanddev";
    std::string data = Slurp(path);
    ASSERT_GT(data.size(), 12u);
    for (const std::string& damaged : {data.substr(0, data.size() - 3), data.substr(0, 20) + "x" + data.substr(21)}) {
        Spit(path, damaged);
        const std::map<std::string, std::string> before = Snapshot(dev_);
        const ToolRun r = Nandprog({"erase"});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(Has(r.err, "device file " + path + " is damaged")) << r.err;
        EXPECT_TRUE(Snapshot(dev_) == before);
    }
}

// Devices are made on first use with their factory bad blocks, and keep them.
TEST_F(NandprogProcess, DevicesPersistWithTheirFactoryBadBlocks)
{
    Spit(work_ + "/one.bin", Image(1));
    ToolRun r = Nandprog({"--sockets", "3,4", "--bad", "3:3,4,9", "-i", work_ + "/one.bin", "verify"});
    EXPECT_TRUE(Has(r.out, "socket 3: new blank device, factory bad blocks 3, 4, 9\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "socket 4: new blank device, factory bad blocks none\n")) << r.out;
    const std::map<std::string, std::string> files = Snapshot(dev_);
    ASSERT_EQ(DeviceFiles(dev_), 2u);
    EXPECT_EQ(files.count("socket3.nanddev"), 1u);
    EXPECT_EQ(files.count("socket4.nanddev"), 1u);

    r = Nandprog({"--sockets", "3", "--bad", "3:1", "-i", work_ + "/one.bin", "verify"});
    EXPECT_TRUE(Has(r.out, "socket 3: the device exists already")) << r.out;
    EXPECT_TRUE(Has(r.out, "socket 3: factory 3, 4, 9;")) << r.out;
    // The engine finds them too.
    EXPECT_TRUE(Has(r.out, "log: Skt3 bad blocks= < 3> 3, 4, 9,\n")) << r.out;

    // A seed draws the same blocks on every run.
    ToolRun a = Nandprog({"--dir", dev_ + "/a", "--sockets", "1", "--bad-seed", "7", "--dump", "1:" + work_ + "/d.bin:0:1"});
    ToolRun b = Nandprog({"--dir", dev_ + "/b", "--sockets", "1", "--bad-seed", "7", "--dump", "1:" + work_ + "/d.bin:0:1"});
    EXPECT_EQ(Snapshot(dev_ + "/a"), Snapshot(dev_ + "/b"));
    const std::string line = "socket 1: new blank device, factory bad blocks ";
    ASSERT_TRUE(Has(a.out, line)) << a.out;
}

// Program, verify and read through device files on four sockets; a second
// run finds the devices as the first left them.
TEST_F(NandprogProcess, ProgramVerifyReadRoundTrip)
{
    const u32 blocks = 12;
    const std::string image = Image(blocks);
    Spit(work_ + "/image.bin", image);
    ToolRun r = Nandprog({"-v", "-i", work_ + "/image.bin", "--bad", "3:3,4,9", "--bad", "2:1,4095", "--bad", "4:",
                      "--bad", "1:2,3,4,5,6,7,8", "-s", "Bad block handling type=0x1", "program", "verify", "read",
                      work_ + "/back.bin"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Blocks written by Program (of 12 image blocks with data the scheme places):\n  socket 1: 12\n"
                           "  socket 2: 12\n  socket 3: 12\n  socket 4: 12\n"))
        << r.out;
    for (int s = 1; s <= 4; ++s)
        EXPECT_TRUE(Slurp(work_ + "/back.bin.skt" + std::to_string(s)) == image) << "socket " << s;
    EXPECT_TRUE(Has(r.out, "  1       PASS"));
    for (const auto& f : Snapshot(dev_))
        EXPECT_EQ(f.first.find(".tmp."), std::string::npos) << f.first;

    // Again, from the files: verify alone passes, and a dump shows logical
    // block 3 at block 5 of socket 3 (3 and 4 bad).
    r = Nandprog({"-i", work_ + "/image.bin", "verify", "--dump", "3:" + work_ + "/dump.bin:5:1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Slurp(work_ + "/dump.bin") == image.substr(3 * kBlockBytes, kBlockBytes));

    // A changed image no longer verifies.
    std::string other = image;
    other[7 * kBlockBytes + 100] ^= 0x01;
    Spit(work_ + "/other.bin", other);
    r = Nandprog({"-i", work_ + "/other.bin", "--sockets", "4", "verify"});
    EXPECT_EQ(r.status, 1) << r.out;
    // The failure names both blocks, the word, and the values expected and
    // read (the image's word, and the one the device holds).
    const u16 read = static_cast<u16>(static_cast<u8>(image[7 * kBlockBytes + 100]) << 8 |
                                      static_cast<u8>(image[7 * kBlockBytes + 101]));
    char line[160];
    std::snprintf(line, sizeof line,
                  "fail: socket 4 Verify at image block 7 (physical block 7) page 0 word 50: expected 0x%04X, read "
                  "0x%04X\n",
                  read ^ 0x0100, read);
    EXPECT_TRUE(Has(r.out, line)) << line << r.out;
    EXPECT_TRUE(Has(r.out, "  4       PASS        PASS        PASS        FAIL        -           FAIL: Verify at image "
                           "block 7 (physical block 7) page 0 word 50"))
        << r.out;
}

// An image with data in blocks the scheme does not program is refused before
// anything is programmed, naming how many blocks would be lost; with those
// blocks erased the job runs, and each socket says how many blocks it took.
TEST_F(NandprogProcess, RefusesImageDataTheSchemeCannotPlace)
{
    Spit(work_ + "/image.bin", Image(24));
    ASSERT_EQ(Nandprog({"--sockets", "3,4", "--bad", "3:2", "--dump", "3:" + work_ + "/d.bin:0:1"}).status, 0);
    const auto before = Snapshot(dev_);
    ToolRun r = Nandprog({"-i", work_ + "/image.bin", "--sockets", "3,4", "-s", "BB: max allowed=4076", "program",
                          "verify"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nandprog: the image holds data in 4 blocks that scheme 0x1 (Skip Bad Blocks) does not "
                           "program: image blocks 20-23 (it programs at most 20 blocks"))
        << r.err;
    EXPECT_FALSE(Has(r.out, "Program")) << r.out;
    EXPECT_EQ(Snapshot(dev_), before);

    // The same blocks erased: nothing is lost.
    std::string image = Image(24);
    std::fill(image.begin() + 20 * kBlockBytes, image.end(), '\xFF');
    Spit(work_ + "/image.bin", image);
    // Block 6 erased too: the devices keep it erased, and it counts on
    // neither side.
    std::fill(image.begin() + 6 * kBlockBytes, image.begin() + 7 * kBlockBytes, '\xFF');
    Spit(work_ + "/image.bin", image);
    r = Nandprog({"-i", work_ + "/image.bin", "--sockets", "3,4", "-s", "BB: max allowed=4076", "program", "verify"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Blocks written by Program (of 19 image blocks with data the scheme places):\n  socket 3: 19\n"
                           "  socket 4: 19\n"))
        << r.out;
}

// The job ends with its time and pages per second: 2 blocks programmed and
// verified on one socket are 2 x 64 page programs and 2 x 64 page reads.
TEST_F(NandprogProcess, EndsWithTheJobTimeAndPagesPerSecond)
{
    Spit(work_ + "/image.bin", Image(2));
    const ToolRun r = Nandprog({"-i", work_ + "/image.bin", "--sockets", "4", "program", "verify"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const size_t at = r.out.find("Job time: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    double seconds = -1;
    unsigned long long pages = 0;
    double rate = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "Job time: %lf s, %llu pages, %lf pages per second", &seconds, &pages, &rate), 3)
        << line;
    EXPECT_EQ(pages, 256u);
    EXPECT_GT(seconds, 0.0);
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(r.out.compare(r.out.size() - line.size() - 1, line.size() + 1, line + "\n"), 0) << "not the last line";
}

// Without --blocks the job covers the device: the engine is handed every
// block, and an image that ends 10 bytes into its second block is
// programmed with erased words after its end, on as far as the scheme
// writes (6 blocks: a budget of 4090 bad blocks); the device file holds only
// the pages with data. --blocks narrows the job.
TEST_F(NandprogProcess, TheJobCoversTheDeviceAndReadsErasedPastTheImage)
{
    const std::string image = Image(2).substr(0, kBlockBytes + 10);
    Spit(work_ + "/image.bin", image);
    RunSpec req;
    req.imageBlocks = false;
    req.args = {"-v", "-i", work_ + "/image.bin", "--sockets", "4", "-s", "BB: max allowed=4090",
                 "program", "verify", "--dump", "4:" + work_ + "/d.bin:0:7"};
    ToolRun r = Run(req);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "debug: StdNand::Program() blk 0 to 4095\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "debug: StdNand::Verify() blk 0 to 4095\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Job time: ") && Has(r.out, "s, " + std::to_string(2 * 6 * 64) + " pages,")) << r.out;
    std::string want = image;
    want.resize(7 * kBlockBytes, '\xFF');
    EXPECT_TRUE(Slurp(work_ + "/d.bin") == want);
    // 65 pages with data (each with its row number), and the file's frame.
    const size_t file = Slurp(dev_ + "/socket4.nanddev").size();
    EXPECT_GE(file, 65 * kPageBytes);
    EXPECT_LT(file, 66 * (kPageBytes + 4));

    // Narrowed: three blocks, or the image's two.
    const struct {
        const char* blocks;
        const char* line;
        u32 pages;
    } narrowed[] = {{"3", "debug: StdNand::Verify() blk 0 to 2\n", 3 * 64},
                    {"image", "debug: StdNand::Verify() blk 0 to 1\n", 2 * 64}};
    for (const auto& n : narrowed) {
        req.args = {"-v", "-i", work_ + "/image.bin", "--sockets", "4", "--blocks", n.blocks, "verify"};
        r = Run(req);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, n.line)) << r.out;
        EXPECT_TRUE(Has(r.out, "s, " + std::to_string(n.pages) + " pages,")) << r.out;
    }
}

TEST_F(NandprogProcess, RawDumpOfABlankDeviceIsErasedWithFactoryMarks)
{
    const ToolRun r = Nandprog({"--sockets", "2", "--bad", "2:1", "--dump", "2:" + work_ + "/d.bin:0:2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string d = Slurp(work_ + "/d.bin");
    ASSERT_EQ(d.size(), 2 * kBlockBytes);
    // Block 0 erased; block 1 carries the factory mark (spare word 0 = 0x0000)
    // in its mark pages.
    EXPECT_EQ(d.substr(0, kBlockBytes), std::string(kBlockBytes, '\xFF'));
    EXPECT_EQ(d.substr(kBlockBytes + 2048, 2), std::string(2, '\0'));
    EXPECT_EQ(d.substr(kBlockBytes + 2048 + 2, 62), std::string(62, '\xFF'));
}

// Factory bad blocks in each form real parts show: the dump of the block
// reads as the form says, the engine finds it, and the device file keeps it.
TEST_F(NandprogProcess, FactoryBadBlocksInEachForm)
{
    const struct {
        int socket;
        std::string bad;
        std::string said;
        char form;  // w: the mark word, p: the mark pages zero, b: the block zero
    } rows[] = {
        {1, "1:7", "factory bad blocks 7\n", 'w'},
        {2, "2:word:7", "factory bad blocks 7\n", 'w'},
        {3, "3:pages:7", "factory bad blocks 7 (mark pages all zero)\n", 'p'},
        {4, "4:block:7", "factory bad blocks 7 (whole block zero)\n", 'b'},
    };
    std::vector<std::string> args = {"erase"};
    for (const auto& row : rows) {
        const std::string s = std::to_string(row.socket);
        args.insert(args.end(), {"--bad", row.bad, "--dump", s + ":" + work_ + "/d" + s + ".bin:6:2"});
    }
    for (int run = 0; run < 2; ++run) {
        const ToolRun r = Nandprog(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const auto& row : rows) {
            const std::string s = std::to_string(row.socket);
            if (run == 0) {
                EXPECT_TRUE(Has(r.out, "socket " + s + ": new blank device, " + row.said)) << r.out;
            }
            EXPECT_TRUE(Has(r.out, "log: Skt" + s + " bad blocks= < 1> 7,\n")) << r.out;
            // Block 6 erased; block 7 by its form, page by page.
            const std::string d = Slurp(work_ + "/d" + s + ".bin");
            ASSERT_EQ(d.size(), 2 * kBlockBytes);
            EXPECT_EQ(d.substr(0, kBlockBytes), std::string(kBlockBytes, '\xFF')) << row.bad;
            for (u32 p = 0; p < kPages; ++p) {
                std::string want(kPageBytes, '\xFF');
                if (row.form == 'b' || (row.form == 'p' && p < 2))
                    want.assign(kPageBytes, '\0');
                else if (row.form == 'w' && p < 2)
                    want[2048] = want[2049] = '\0';
                EXPECT_TRUE(d.substr(kBlockBytes + p * kPageBytes, kPageBytes) == want) << row.bad << " page " << p;
            }
        }
    }
}

// Image files that end inside a block (one byte; a block and a half): the
// stream reads erased past the file as the software path's image does, so
// both leave the same device files, and a later power-up finds no bad block
// 0 and verifies again.
TEST_F(NandprogProcess, StreamingAnImageThatEndsInsideABlock)
{
    ASSERT_EQ(mkdir(dev_.c_str(), 0755), 0);
    const std::string halfAndOne = Image(2).substr(0, kBlockBytes + kBlockBytes / 2);
    for (const std::string& image : {std::string(1, '\x12'), halfAndOne}) {
        SCOPED_TRACE(image.size());
        Spit(work_ + "/image.bin", image);
        const std::string tag = std::to_string(image.size());
        const std::vector<std::string> job = {"-i", work_ + "/image.bin", "-s", "Bad block handling type=0x1",
                                              "program", "verify"};
        std::vector<std::string> streamed = {"--dir", dev_ + "/stream" + tag, "--fpga", "streaming"};
        streamed.insert(streamed.end(), job.begin(), job.end());
        std::vector<std::string> software = {"--dir", dev_ + "/soft" + tag, "--fpga", "standard"};
        software.insert(software.end(), job.begin(), job.end());
        ToolRun r = Nandprog(streamed);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(Has(r.out, "error:")) << r.out;
        EXPECT_FALSE(Has(r.out, "fail:")) << r.out;
        r = Nandprog(software);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Snapshot(dev_ + "/stream" + tag), Snapshot(dev_ + "/soft" + tag));
        r = Nandprog({"--dir", dev_ + "/stream" + tag, "--fpga", "streaming", "-i", work_ + "/image.bin", "verify"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_FALSE(Has(r.out, "Block 0 is bad")) << r.out;
    }
}

// The host's operation code follows the steps: 3 while programming, 10 in
// the verify that follows, 5 in a verify of its own. Seen through what acts
// on it: schemes 0x99 and 0x8b leave an all-0xFF page unprogrammed only in a program,
// and the state machine's verify is skipped after a program that compared
// every page ("Verify After Programming").
TEST_F(NandprogProcess, TheHostsOperationCodeFollowsTheSteps)
{
    std::string image = Image(2);
    image.replace(kPageBytes, kPageBytes, std::string(kPageBytes, '\xFF'));  // block 0 page 1 erased
    Spit(work_ + "/image.bin", image);
    std::string mlc = "Bad block handling type=0x99\nQMP Partition 1 Start=0\nQMP Partition 1 End=9\n"
                      "QMP Partition 1 Length=2\n";
    for (int p = 2; p <= 16; ++p) {
        const std::string n = "QMP Partition " + std::to_string(p);
        mlc += n + " Start=0xFFFFFFFF\n" + n + " End=0xFFFFFFFF\n" + n + " Length=0\n";
    }
    Spit(work_ + "/mlc.txt", mlc);
    const std::string skipPage = "debug: Page Skip on Blk = 0, Page = 1\n";
    const std::string skipVerify = "debug: Verify After Programming - Skip separate Verify\n";
    const struct {
        std::vector<std::string> args;
        std::string line;
        size_t times;
    } rows[] = {
        {{"--dir", dev_ + "/mlc", "-f", work_ + "/mlc.txt", "program", "verify"}, skipPage, 1},
        {{"--dir", dev_ + "/mlc", "-f", work_ + "/mlc.txt", "verify"}, skipPage, 0},
        {{"--dir", dev_ + "/mlc3", "-s", "Bad block handling type=0x8b", "--blocks", "image", "program", "verify"},
         skipPage, 1},
        {{"--dir", dev_ + "/mlc3", "-s", "Bad block handling type=0x8b", "--blocks", "image", "verify"}, skipPage, 0},
        {{"--dir", dev_ + "/sm", "--fpga", "accelerated", "-s", "Verify After Programming=1", "program", "verify"},
         skipVerify, 1},
        {{"--dir", dev_ + "/sm", "--fpga", "accelerated", "-s", "Verify After Programming=1", "verify"}, skipVerify, 0},
        {{"--dir", dev_ + "/sm", "--fpga", "accelerated", "-s", "Verify After Programming=1", "erase", "program",
          "erase", "verify"},
         skipVerify, 0},
    };
    ASSERT_EQ(mkdir(dev_.c_str(), 0755), 0);
    for (const auto& row : rows) {
        std::vector<std::string> args = {"-v", "--sockets", "4", "-i", work_ + "/image.bin"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ToolRun r = Nandprog(args);
        size_t n = 0;
        for (size_t at = r.out.find(row.line); at != std::string::npos; at = r.out.find(row.line, at + 1))
            ++n;
        EXPECT_EQ(n, row.times) << row.args.back() << "\n" << r.out;
        const bool erasedLast = row.args.back() == "verify" && row.args[row.args.size() - 2] == "erase";
        EXPECT_EQ(r.status, erasedLast ? 1 : 0) << r.out << r.err;
    }
}

// The streaming FPGA: program and verify of an image through the stream
// leave device files byte-identical to a software-path run of the same job;
// a later run verifies from the stream and finds a changed word.
TEST_F(NandprogProcess, StreamingProgramMatchesTheSoftwarePath)
{
    const u32 blocks = 6;
    const std::string image = Image(blocks);
    Spit(work_ + "/image.bin", image);
    const std::vector<std::string> job = {"-i", work_ + "/image.bin", "--bad", "3:1,3", "--bad", "2:4",
                                          "--bad", "1:2", "-s", "Bad block handling type=0x1", "program", "verify"};
    ASSERT_EQ(mkdir(dev_.c_str(), 0755), 0);
    std::vector<std::string> streamed = {"--dir", dev_ + "/stream", "-v", "--fpga", "streaming"};
    streamed.insert(streamed.end(), job.begin(), job.end());
    std::vector<std::string> software = {"--dir", dev_ + "/soft", "--fpga", "standard"};
    software.insert(software.end(), job.begin(), job.end());

    ToolRun r = Nandprog(streamed);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Both operations went through the stream.
    EXPECT_TRUE(Has(r.out, "debug: StdNand::Program_ZP() blk 0 to 5\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "debug: StdNand::Verify _ZP() blk 0 to 5\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "Blocks written by Program (of 6 image blocks with data the scheme places):\n  socket 1: 6\n"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "fail:")) << r.out;
    r = Nandprog(software);
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    const auto a = Snapshot(dev_ + "/stream");
    const auto b = Snapshot(dev_ + "/soft");
    ASSERT_EQ(DeviceFiles(dev_ + "/stream"), 4u);
    ASSERT_EQ(DeviceFiles(dev_ + "/soft"), 4u);
    for (const auto& f : a) {
        ASSERT_EQ(b.count(f.first), 1u) << f.first;
        EXPECT_TRUE(f.second == b.at(f.first)) << f.first;
    }
    // The devices hold the image: logical block 2 at block 4 of socket 3.
    r = Nandprog({"--dir", dev_ + "/stream", "--dump", "3:" + work_ + "/dump.bin:4:1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Slurp(work_ + "/dump.bin") == image.substr(2 * kBlockBytes, kBlockBytes));

    // A new power-up: verify alone streams again and passes; a changed word
    // fails socket 4 at its block and page.
    r = Nandprog({"--dir", dev_ + "/stream", "--fpga", "streaming", "-i", work_ + "/image.bin", "verify"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string other = image;
    other[5 * kBlockBytes + 9 * kPageBytes + 40] ^= 0x10;
    Spit(work_ + "/other.bin", other);
    r = Nandprog({"--dir", dev_ + "/stream", "--fpga", "streaming", "--sockets", "4", "-i", work_ + "/other.bin",
                  "verify"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, "fail: socket 4 Verify at image block 5 (physical block 5) page 9 word 20:")) << r.out;
    EXPECT_EQ(Snapshot(dev_ + "/stream"), a);
}

// Device files of the first version (FNV-1a byte by byte as checksum) are
// read as before; a run that changes the device writes the current version.
TEST_F(NandprogProcess, ReadsFirstVersionDeviceFiles)
{
    // A device with factory bad block 9 and one programmed page: block 2
    // page 5, words counting up.
    std::string f = "NANDDEV1";
    auto put32 = [&f](u32 v) {
        for (int i = 24; i >= 0; i -= 8)
            f += static_cast<char>((v >> i) & 0xFF);
    };
    for (u32 v : {4096u, 64u, 1024u, 32u, 16u, 1u, 9u, 1u, 2u * 64 + 5})
        put32(v);
    std::string page;
    for (u32 i = 0; i < kPageWords; ++i) {
        page += static_cast<char>(i >> 8);
        page += static_cast<char>(i & 0xFF);
    }
    f += page;
    u32 h = 2166136261u;
    for (unsigned char c : f)
        h = (h ^ c) * 16777619u;
    put32(h);
    f += "END.";
    ASSERT_EQ(mkdir(dev_.c_str(), 0755), 0);
    Spit(dev_ + "/socket1.nanddev", f);
    ToolRun r = Nandprog({"--sockets", "1", "--dump", "1:" + work_ + "/d.bin:2:1"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Slurp(work_ + "/d.bin").substr(5 * kPageBytes, kPageBytes) == page);
    EXPECT_EQ(Slurp(dev_ + "/socket1.nanddev"), f) << "a dump changes nothing";
    r = Nandprog({"--sockets", "1", "blankcheck"});
    EXPECT_TRUE(Has(r.out, "factory 9;")) << r.out;
    r = Nandprog({"--sockets", "1", "erase"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Slurp(dev_ + "/socket1.nanddev").substr(0, 8), "NANDDEV2");
}

// The required-good-range and private-area schemes take only pages with 64 spare words: on
// this device (32) Initialize raises the scheme's own line, the host fails
// the job there, and nothing is programmed.
TEST_F(NandprogProcess, ASchemeThatRefusesThisDeviceFailsTheJobAtInitialize)
{
    Spit(work_ + "/image.bin", Image(2));
    const struct {
        const char* id;
        const char* error;
        std::vector<std::string> settings;
    } rows[] = {
        {"0x58",
         "error: code 553 line 166 file ..\\BBMgr_Skip_Kestrune: Only Large page devices supportted by this BBM now\n",
         {"Required good block area: Start block=0", "Required good block area: Number of blocks=4"}},
        {"0x5e",
         "error: code 553 line 168 file ..\\BBMgr_Skip_RGB: Only Large page devices supportted by this BBM now\n",
         {"Required good block area: Start block=0", "Required good block area: Number of blocks=4"}},
        {"0x6b",
         "error: code 553 line 144 file ..\\BBMgr_Skip_PrivateArea: Only Large page devices supportted by this BBM "
         "now\n",
         {"Blocks of Private Area=33"}},
    };
    for (const auto& row : rows) {
        std::system(("rm -rf '" + dev_ + "'").c_str());
        std::vector<std::string> args = {"-i", work_ + "/image.bin", "--sockets", "4", "-s",
                                         std::string("Bad block handling type=") + row.id};
        for (const std::string& s : row.settings) {
            args.push_back("-s");
            args.push_back(s);
        }
        for (const char* a : {"program", "verify", "--dump"})
            args.push_back(a);
        args.push_back("4:" + work_ + "/dump.bin:0:2");
        const ToolRun r = Nandprog(args);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(Has(r.out, row.error)) << r.out;
        EXPECT_TRUE(Has(r.out, "FAIL: Initialize raised an error")) << r.out;
        EXPECT_FALSE(Has(r.out, "Blocks written")) << r.out;
        EXPECT_TRUE(Slurp(work_ + "/dump.bin") == std::string(2 * kBlockBytes, '\xFF')) << row.id;
    }
}
