// nandprog never loses work: one job at a time on a directory, device files
// replaced all together or not at all, nothing written by jobs that change
// nothing, every check made before the first step, a stop that ends the job
// in order.
#include <sys/file.h>

#include <chrono>
#include <thread>

#include "NandprogRun.h"

using namespace nandprog_test;

namespace {

// Waits until `path` holds `text` (a run got that far); false after a
// minute.
bool WaitFor(const std::string& path, const std::string& text)
{
    for (int i = 0; i < 6000; ++i) {
        if (Has(Slurp(path), text))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct FileId {
    ino_t ino;
    time_t mtime;
    long mtimeNs;
    bool operator==(const FileId& o) const { return ino == o.ino && mtime == o.mtime && mtimeNs == o.mtimeNs; }
};

FileId IdOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace

// Two jobs on one directory: the second is refused at once and changes
// nothing; the first goes on and passes.
TEST_F(NandprogProcess, ASecondJobOnTheDirectoryIsRefused)
{
    Spit(work_ + "/small.bin", Image(2));
    ASSERT_EQ(Nandprog({"-i", work_ + "/small.bin", "program"}).status, 0);
    const auto before = Snapshot(dev_);

    // The lock held by another process: refused, nothing changed.
    const int fd = open((dev_ + "/nandprog.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    ToolRun r = Nandprog({"erase"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nandprog: device directory " + dev_ + " is in use by another job")) << r.err;
    EXPECT_FALSE(Has(r.out, "Erase")) << r.out;
    EXPECT_EQ(Snapshot(dev_), before);
    close(fd);

    // Two real jobs: a long program, and a verify while it runs.
    Spit(work_ + "/big.bin", Image(LongJobBlocks()));
    RunSpec first;
    first.args = {"--sockets", "1,2", "-i", work_ + "/big.bin", "erase", "program"};
    const pid_t a = Start(first);
    ASSERT_TRUE(WaitFor(OutputOf(a), "log:")) << "the first job never got going";
    r = Nandprog({"-i", work_ + "/small.bin", "verify"});
    const ToolRun ra = Wait(a);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "is in use by another job")) << r.err;
    EXPECT_EQ(ra.status, 0) << ra.out << ra.err;
    // The first job's work is all there.
    r = Nandprog({"--sockets", "1,2", "-i", work_ + "/big.bin", "verify"});
    EXPECT_EQ(r.status, 0) << r.out;
}

// A save cut off at each of its points: the next run finds every device file
// as before the save, or every one as after it, and no temporary file.
TEST_F(NandprogProcess, AnInterruptedSaveIsFinishedOrRolledBack)
{
    const std::string oldImage = Image(3);
    std::string newImage = oldImage;
    for (size_t i = 0; i < newImage.size(); i += kPageBytes)
        newImage[i + 7] = static_cast<char>(newImage[i + 7] ^ 0x5A);
    Spit(work_ + "/old.bin", oldImage);
    Spit(work_ + "/new.bin", newImage);
    const struct {
        const char* point;
        bool saved;  // the next run finds the new devices
    } rows[] = {{"save-files", false}, {"save-record", true}, {"save-rename", true}};
    for (const auto& row : rows) {
        std::system(("rm -rf '" + dev_ + "'").c_str());
        ASSERT_EQ(Nandprog({"-i", work_ + "/old.bin", "program"}).status, 0);
        const auto before = Snapshot(dev_);
        RunSpec kill;
        kill.args = {"-i", work_ + "/new.bin", "erase", "program"};
        kill.env["NANDPROG_TEST_KILL"] = row.point;
        const ToolRun k = Run(kill);
        EXPECT_EQ(k.status, 128 + SIGKILL) << row.point << k.out << k.err;

        ToolRun r = Nandprog({"-i", work_ + "/" + (row.saved ? "new" : "old") + ".bin", "verify"});
        EXPECT_EQ(r.status, 0) << row.point << r.out << r.err;
        EXPECT_TRUE(Has(r.out, row.saved ? "nandprog: finished the interrupted save of an earlier run"
                                         : "left by an interrupted save (its device file is as before it)"))
            << row.point << r.out;
        const std::vector<std::string> clean = {"nandprog.lock", "socket1.nanddev", "socket2.nanddev",
                                                "socket3.nanddev", "socket4.nanddev"};
        EXPECT_EQ(Names(dev_), clean) << row.point;
        if (!row.saved) {
            EXPECT_EQ(Snapshot(dev_), before) << row.point;
        }
    }

    // The temporary file of an older version's save is removed too.
    Spit(dev_ + "/socket2.nanddev.tmp.4242", std::string(1000, 'x'));
    const ToolRun r = Nandprog({"-i", work_ + "/new.bin", "verify"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, "nandprog: removed " + dev_ + "/socket2.nanddev.tmp.4242, left by an interrupted save"))
        << r.out;
    EXPECT_EQ(Names(dev_).size(), 5u);
}

// A save that cannot be written (the disk full: here a file-size limit)
// changes no device file, and the result table is still shown, with the
// failed save said plainly.
TEST_F(NandprogProcess, AFailedSaveChangesNoDeviceFileAndSaysSo)
{
    Spit(work_ + "/small.bin", Image(1));
    ASSERT_EQ(Nandprog({"-i", work_ + "/small.bin", "program"}).status, 0);
    const auto before = Snapshot(dev_);
    Spit(work_ + "/big.bin", Image(20));
    RunSpec full;
    full.args = {"-i", work_ + "/big.bin", "erase", "program", "verify"};
    full.fileSizeLimit = 1 << 20;  // each new file is 2.7 MB
    const ToolRun r = Run(full);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "Result:\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "nandprog: THE DEVICES WERE NOT SAVED: cannot write " + dev_ + "/socket")) << r.out;
    EXPECT_TRUE(Has(r.out, "File too large")) << r.out;
    EXPECT_TRUE(Has(r.err, "nandprog: the devices were not saved: ")) << r.err;
    EXPECT_EQ(Snapshot(dev_), before);
}

// Jobs that change nothing write no device file: they run in a directory
// nobody may write to, show their result, and leave every file as it was.
TEST_F(NandprogProcess, JobsThatChangeNothingWriteNoDeviceFile)
{
    Spit(work_ + "/image.bin", Image(2));
    ASSERT_EQ(Nandprog({"-i", work_ + "/image.bin", "program"}).status, 0);
    const auto before = Snapshot(dev_);
    std::vector<FileId> ids;
    for (int s = 1; s <= 4; ++s)
        ids.push_back(IdOf(dev_ + "/socket" + std::to_string(s) + ".nanddev"));
    ASSERT_EQ(chmod(dev_.c_str(), 0555), 0);
    const std::string out = work_ + "/out";
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    ASSERT_EQ(chmod(out.c_str(), 0777), 0);
    for (int s = 1; s <= 4; ++s)
        chmod((dev_ + "/socket" + std::to_string(s) + ".nanddev").c_str(), 0444);
    const std::vector<std::vector<std::string>> jobs = {
        {"-i", work_ + "/image.bin", "verify"},
        {"--sockets", "2", "blankcheck"},
        {"--sockets", "3", "-i", work_ + "/image.bin", "read", out + "/back.bin"},
        {"--dump", "1:" + out + "/d.bin:0:1"},
    };
    for (const auto& job : jobs) {
        RunSpec req;
        req.args = job;
        req.unprivileged = true;
        const ToolRun r = Run(req);
        const bool blank = job.size() > 2 && job[2] == "blankcheck";
        EXPECT_EQ(r.status, blank ? 1 : 0) << job[0] << r.out << r.err;
        if (job[0] != "--dump") {
            EXPECT_TRUE(Has(r.out, "Result:\n")) << r.out;
        }
        EXPECT_EQ(Snapshot(dev_), before) << job[0];
        for (int s = 1; s <= 4; ++s)
            EXPECT_TRUE(IdOf(dev_ + "/socket" + std::to_string(s) + ".nanddev") == ids[s - 1]) << job[0];
    }
}

// The directory and the output files are checked before the first step; a
// run that fails before a step touched a device leaves no device file.
TEST_F(NandprogProcess, TheDirectoryAndOutputsAreCheckedBeforeAnyStep)
{
    Spit(work_ + "/image.bin", Image(2));
    Spit(work_ + "/plain", "not a directory");
    ToolRun r = Nandprog({"--dir", work_ + "/plain", "-i", work_ + "/image.bin", "program"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nandprog: device directory " + work_ + "/plain is not a directory")) << r.err;
    EXPECT_FALSE(Has(r.out, "Program")) << r.out;
    EXPECT_EQ(Slurp(work_ + "/plain"), "not a directory");

    r = Nandprog({"--dir", work_ + "/no/such", "-i", work_ + "/image.bin", "program"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "cannot make device directory " + work_ + "/no/such")) << r.err;

    r = Nandprog({"--dir", "", "erase"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "option --dir needs a directory")) << r.err;

    // A read to a directory that does not exist: refused before anything ran.
    r = Nandprog({"-i", work_ + "/image.bin", "program", "read", work_ + "/missing/back.bin"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nandprog: cannot write the read to " + work_ + "/missing/back.bin.skt1: No such file"))
        << r.err;
    EXPECT_FALSE(Has(r.out, "Program")) << r.out;
    EXPECT_FALSE(Has(r.out, "new blank device")) << r.out;
    EXPECT_EQ(access(dev_.c_str(), F_OK), -1) << "a device directory was left";

    // Initialize fails (a partition scheme without its layout): no device
    // file, so a later run still makes the devices with their bad blocks.
    r = Nandprog({"-s", "Bad block handling type=0x1a", "-i", work_ + "/image.bin", "program"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "FAIL: Initialize raised an error")) << r.out;
    EXPECT_EQ(DeviceFiles(dev_), 0u);
    r = Nandprog({"--bad", "2:5", "--sockets", "2", "-i", work_ + "/image.bin", "program"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "nandprog: socket 2: new blank device, factory bad blocks 5\n")) << r.out;
}

// A dump or a read never goes onto a file of the device directory, whatever
// the path that names it.
TEST_F(NandprogProcess, ADumpOrReadOntoADeviceFileIsRefused)
{
    Spit(work_ + "/image.bin", Image(1));
    ASSERT_EQ(Nandprog({"-i", work_ + "/image.bin", "program"}).status, 0);
    ASSERT_EQ(link((dev_ + "/socket4.nanddev").c_str(), (work_ + "/alias").c_str()), 0);
    const auto before = Snapshot(dev_);
    const std::vector<std::vector<std::string>> rows = {
        {"--dump", "1:" + dev_ + "/socket1.nanddev:0:1"},
        {"--dump", "1:" + dev_ + "/../devices/socket2.nanddev"},
        {"--dump", "2:" + work_ + "/alias:0:1"},
        {"--dump", "2:" + dev_ + "/nandprog.lock"},
        {"--sockets", "3", "read", dev_ + "/socket3.nanddev"},
        {"--sockets", "4", "read", work_ + "/alias"},
    };
    for (const auto& row : rows) {
        ToolRun r = Nandprog(row);
        EXPECT_EQ(r.status, 2) << row[1] << r.out << r.err;
        EXPECT_TRUE(Has(r.err, "nandprog: refusing to write the ")) << r.err;
        EXPECT_TRUE(Has(r.err, "(a device file would be destroyed)")) << r.err;
        EXPECT_EQ(Snapshot(dev_), before) << row[1];
    }
    EXPECT_EQ(Slurp(work_ + "/alias"), before.at("socket4.nanddev"));
}

// A file error of the host's own (the read's output) is reported as a file
// error with its reason, not as a failing device.
TEST_F(NandprogProcess, AReadFileErrorIsAFileError)
{
    Spit(work_ + "/image.bin", Image(12));
    ASSERT_EQ(Nandprog({"--sockets", "2", "-i", work_ + "/image.bin", "program"}).status, 0);
    RunSpec req;
    req.args = {"--sockets", "2", "-i", work_ + "/image.bin", "read", work_ + "/back.bin"};
    req.fileSizeLimit = 1 << 20;  // the read is 1.6 MB
    const ToolRun r = Run(req);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "nandprog: socket 2: file error: cannot write " + work_ + "/back.bin: File too large"))
        << r.err;
    EXPECT_TRUE(Has(r.out, "FILE ERROR  -           FILE ERROR: file error: cannot write")) << r.out;
    EXPECT_FALSE(Has(r.out, "ALG_READ_FAIL")) << r.out;
}

// SIGINT or SIGTERM is the host's stop: the operation ends, the devices are
// powered down and saved as far as they got, and the table says "stopped".
TEST_F(NandprogProcess, ASignalStopsTheJobInOrder)
{
    const std::string image = Image(12);
    Spit(work_ + "/image.bin", image);
    RunSpec req;
    req.args = {"-i", work_ + "/image.bin", "program", "verify"};
    req.env["NANDPROG_TEST_SIGNAL"] = "SIGINT:Program:5";
    ToolRun r = Run(req);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "  1       PASS        PASS        PASS        stopped     PASS        STOPPED: stopped by "
                           "SIGINT during Program\n"))
        << r.out;
    EXPECT_FALSE(Has(r.out, "Verify ")) << r.out;
    // Saved as far as it got: the first blocks are there, the last are not.
    r = Nandprog({"--dump", "1:" + work_ + "/d.bin:0:12"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string d = Slurp(work_ + "/d.bin");
    EXPECT_TRUE(d.substr(0, 3 * kBlockBytes) == image.substr(0, 3 * kBlockBytes));
    EXPECT_TRUE(d.substr(11 * kBlockBytes) == std::string(kBlockBytes, '\xFF'));

    // During the save the signal waits for the save to end.
    std::system(("rm -rf '" + dev_ + "'").c_str());
    req.env["NANDPROG_TEST_SIGNAL"] = "SIGTERM:save";
    r = Run(req);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Nandprog({"-i", work_ + "/image.bin", "verify"}).status, 0);

    // A real SIGTERM from outside, during a long job.
    std::system(("rm -rf '" + dev_ + "'").c_str());
    Spit(work_ + "/big.bin", Image(LongJobBlocks()));
    RunSpec longJob;
    longJob.args = {"--sockets", "1", "-i", work_ + "/big.bin", "program", "verify"};
    const pid_t pid = Start(longJob);
    ASSERT_TRUE(WaitFor(OutputOf(pid), "log:"));
    kill(pid, SIGTERM);
    r = Wait(pid);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "STOPPED: stopped by SIGTERM ")) << r.out;
    EXPECT_EQ(DeviceFiles(dev_), 1u);
    EXPECT_EQ(Nandprog({"--sockets", "1", "--dump", "1:" + work_ + "/d.bin:0:1"}).status, 0);
}
