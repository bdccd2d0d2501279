/*
 * Carries out one command line on four simulated NAND sockets: checks the input, locks the device
 * directory, loads or makes the devices, drives the programming module, saves what changed, writes
 * dumps and reports. Runner holds the state of the run, and Step wraps each operation and sorts
 * its outcome by socket, so that later jobs skip sockets that failed or stopped. Masks give socket
 * s bit s - 1, while the module's DUT for it is 4 - s. Signals only set a flag that the host's
 * block check turns into a stop. Recovery must precede loading, and saving must precede the dumps.
 */
#include "Job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <mutex>
#include <thread>

#include "../bbm/BadBlockMgr.h"
#include "../include/FlashAlg64.h"
#include "../nand/stdnand.h"
#include "../sim/FpgaMap.h"
#include "../sim/Programmer.h"
#include "DeviceDir.h"
#include "DeviceFile.h"

namespace nandprog {

namespace {

// The device of every socket: 4096 blocks of 64 pages of 1024 + 32 words.
const u32 kDevBlocks = 4096;
const u32 kPagesPerBlock = 64;
const u32 kPageWords = 1024 + 32;
const u32 kPageBytes = 2 * kPageWords;
const u32 kBlockBytes = kPagesPerBlock * kPageBytes;
// 4096 * 64 * 2112 = 553648128 bytes, the upper limit for an image file.
const u64 kDeviceBytes = static_cast<u64>(kDevBlocks) * kBlockBytes;
const u32 kDemoBlocks = 16;

const char* OpName(u32 op)
{
    switch (op) {
    case AlgorithmTypes::IDCHECK:
        return "IDCheck";
    case AlgorithmTypes::BLANKCHECK:
        return "BlankCheck";
    case AlgorithmTypes::ERASE:
        return "Erase";
    case AlgorithmTypes::PROGRAM:
        return "Program";
    case AlgorithmTypes::VERIFY:
        return "Verify";
    case AlgorithmTypes::READ:
        return "Read";
    case AlgorithmTypes::BADBLOCK:
        return "BadBlock";
    default:
        return "operation";
    }
}

const char* ResultName(u32 r)
{
    switch (r) {
    case ALG_PASS:
        return "ALG_PASS";
    case ALG_STOPPED:
        return "ALG_STOPPED";
    case ALG_FAIL:
        return "ALG_FAIL";
    case ALG_BLANKCHECK_FAIL:
        return "ALG_BLANKCHECK_FAIL";
    case ALG_PROGRAM_FAIL:
        return "ALG_PROGRAM_FAIL";
    case ALG_ERASE_FAIL:
        return "ALG_ERASE_FAIL";
    case ALG_VERIFY_FAIL:
        return "ALG_VERIFY_FAIL";
    case ALG_READ_FAIL:
        return "ALG_READ_FAIL";
    default:
        return "unknown result";
    }
}

// The demo's factory bad blocks, by socket: none; two adjacent ones low
// down and one more; the second and the last block; 80 at the top.
std::vector<u32> DemoBadBlocks(int socket)
{
    switch (socket) {
    case 4:
        return {};
    case 3:
        return {3, 4, 9};
    case 2:
        return {1, 4095};
    // Socket 1 is the case left over: blocks 4096 - 80 = 4016 up to 4095.
    default: {
        std::vector<u32> v;
        for (u32 b = kDevBlocks - 80; b < kDevBlocks; ++b)
            v.push_back(b);
        return v;
    }
    }
}

// The SplitMix64 generator: s moves on by a fixed step and a mixed copy is returned. The sequence
// depends on the starting value alone, which makes seeded bad blocks repeatable.
u64 SplitMix(u64& s)
{
    u64 z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// "3, 4, 9" with runs of three or more as "4016-4095"; "none" when empty.
std::string SocketList(const std::vector<u32>& v)
{
    std::string s;
    for (size_t i = 0; i < v.size();) {
        size_t j = i;
        // Finds the last index of the run starting at i and relies on ascending input. For 3, 4, 9
        // it stops at index 1, too short for a range, so 3 and 4 are written one by one.
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1)
            ++j;
        s += s.empty() ? "" : ", ";
        if (j >= i + 2) {
            s += std::to_string(v[i]) + "-" + std::to_string(v[j]);
            i = j + 1;
        } else {
            s += std::to_string(v[i]);
            ++i;
        }
    }
    return s.empty() ? "none" : s;
}

// The whole file, read in large pieces into memory sized for it up front
// (a pipe or other stream grows it as it goes).
bool ReadFile(const std::string& path, std::vector<u8>& out)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<u64>(st.st_size) <= kDeviceBytes)
        out.reserve(static_cast<size_t>(st.st_size));
    bool ok = true;
    for (;;) {
        // There must be room before each read, since a read of 0 bytes would look like the end of
        // the file. A file that fills its reservation exactly gets another 4 MB here just to see
        // its end.
        if (out.size() == out.capacity())
            out.reserve(out.capacity() + (4u << 20));
        const size_t have = out.size();
        out.resize(out.capacity());
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) {
            out.resize(have);
            continue;
        }
        // Cuts the vector back to the bytes that really came; the filler added for the read must
        // not count as file contents.
        out.resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (out.size() > kDeviceBytes)
            break;  // larger than any device: the caller says so
    }
    // close may set errno itself, and the caller prints errno as the reason for the failure.
    const int e = errno;
    ::close(fd);
    errno = e;
    return ok;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// --- stop requests ---------------------------------------------------------------------

// SIGINT or SIGTERM, once received: the host's stop request, which the
// engine sees at its next SysEvtChk.
volatile std::sig_atomic_t g_stopSignal = 0;

// Storing to a sig_atomic_t is one of the few things a handler may do. The first signal stays
// recorded, so a second one does not change the name shown in the report.
extern "C" void OnStopSignal(int signo)
{
    if (g_stopSignal == 0)
        g_stopSignal = signo;
}

const char* SignalName(int signo) { return signo == SIGINT ? "SIGINT" : signo == SIGTERM ? "SIGTERM" : "a signal"; }

// A test hook: NANDPROG_TEST_SIGNAL=NAME:STEP:N sends the process signal
// NAME (SIGINT or SIGTERM) at the N-th block check of step STEP, or with
// STEP "save" while the devices are saved; the signal takes the path a
// user's Ctrl-C or kill takes.
struct SignalHook {
    int signo = 0;
    std::string step;
    u32 n = 0;
    bool sent = false;
    // "SIGINT:Program:5" gives the signal SIGINT, step "Program" and n = 5. Without a second colon
    // n is 0, so the first check of the step fires. An unknown signal name leaves signo at 0 and
    // the hook idle.
    SignalHook()
    {
        const char* v = std::getenv("NANDPROG_TEST_SIGNAL");
        if (v == nullptr)
            return;
        const std::string t = v;
        const size_t a = t.find(':'), b = t.find(':', a == std::string::npos ? a : a + 1);
        if (a == std::string::npos)
            return;
        const std::string name = t.substr(0, a);
        signo = name == "SIGINT" ? SIGINT : name == "SIGTERM" ? SIGTERM : 0;
        step = t.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        n = b == std::string::npos ? 0 : static_cast<u32>(std::strtoul(t.c_str() + b + 1, nullptr, 10));
    }
    void At(const std::string& where, u32 count)
    {
        // Fires once, at the first count that reaches n. raise returns only after the handler has
        // run, so the block check that called this sees the stop flag in the same pass.
        if (signo != 0 && !sent && where == step && count >= n) {
            sent = true;
            ::raise(signo);
        }
    }
};

// --- progress on a terminal --------------------------------------------------------------

class Progress {
public:
    // The progress goes to stderr, and only when that is a terminal, so redirected output holds no
    // control sequences.
    Progress() : on_(::isatty(2) != 0) {}
    bool On() const { return on_; }
    void Show(const std::string& text, bool force = false)
    {
        if (!on_)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Limits the display to ten updates a second, because block checks can come far faster;
        // force goes past the limit.
        if (!force && shown_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        // Returns to the start of the line and clears it to the end, so a shorter text leaves
        // nothing of a longer one behind.
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
    }
    void Clear()
    {
        if (on_ && shown_)
            std::fprintf(stderr, "\r\033[K");
        shown_ = false;
    }

private:
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Counts in millions of bytes: a full image of 553648128 bytes shows as 554 MB.
std::string Megabytes(u64 done, u64 total)
{
    char t[64];
    std::snprintf(t, sizeof t, "%.0f of %.0f MB", done / 1e6, total / 1e6);
    return t;
}

// One run from the options to the exit code. The options are held by reference and must outlive
// the object; steps, counters and print positions are not reset, so an object serves for one Run.
class Runner {
public:
    explicit Runner(const Options& o) : o_(o) {}
    int Run();

private:
    struct Socket {
        bool used = false;    // its device is loaded (active or dumped)
        bool active = false;  // takes part in the job
        bool failed = false;
        bool stopped = false;
        bool fresh = false;    // made on this run
        bool touched = false;  // a step after Initialize ran on it
        // The host could not write its own output file; the device is not to blame. Step shows it
        // as FILE ERROR and Report ranks it above FAIL.
        bool fileError = false;
        bool wrote = false;    // a Program step ran on it
        u32 blocksWritten = 0;
        // The reason printed behind the verdict. The first one stays, except that a real failure
        // replaces the reason of an earlier stop.
        std::string firstFailure;
        // Parallel to steps_: Step adds a cell to each active socket, also to those it leaves out,
        // and Report prints the cells under the step names.
        std::vector<std::string> cells;  // one per step
        // Saved along with the device. LoadDevices fills it for a new device, DeviceFileLoad for
        // one read from a file.
        DeviceState state;
    };

    int BadInput(const std::string& msg)
    {
        std::fprintf(stderr, "nandprog: %s\n", msg.c_str());
        return EXIT_BAD_INPUT;
    }
    bool CheckInput(std::string& err);
    bool CheckOutputs(std::string& err, int& status);
    bool LoadDevices(std::string& err);
    // Socket 1 is DUT 3 and socket 4 is DUT 0. The same formula leads back, which is why the loops
    // over dutMask use 4 - d for the socket.
    int Dut(int s) const { return 4 - s; }
    unsigned Passing() const;
    void SetActive(unsigned sockets);
    void PrintNew();
    // Runs one step on the sockets still passing; records PASS, FAIL or
    // stopped per socket. `fn` returns the operation's result code; `total`
    // is the number of blocks the step goes over (0: not known).
    void Step(const std::string& name, u32 total, const std::function<u32()>& fn, bool withStopped = false);
    std::string FailureText(const sim::FailReport& f, int socket);
    // The refusals that wait for the module's own view of the job; empty
    // when the job may go on.
    std::string UnreadSettings();
    std::string UnplacedImageData();
    u32 BlocksToPlace();
    u32 SelectedBlocks(u32 list, u32 end);
    bool ImageBlockHoldsData(u32 block) const;
    // The image blocks holding data that the scheme places.
    u32 DataBlocksToPlace();
    // The bytes of an image page; null where the image holds none (it reads
    // erased there).
    const u8* ImagePage(u32 block, u32 page) const
    {
        // image_ is padded to whole blocks, so a page of a block below imageBlocks_ is there in
        // full. Block 2, page 3 is page 131 and starts at byte 131 * 2112 = 276672.
        if (block >= imageBlocks_ || page >= kPagesPerBlock)
            return nullptr;
        return image_.data() + (static_cast<size_t>(block) * kPagesPerBlock + page) * kPageBytes;
    }
    ImagePageInfo Window(u8* data, u64 bytes, u32 blocks, bool stream);
    // The blocks of a program or verify: the whole device unless --blocks
    // narrows them.
    u32 JobBlocks() const;
    // The window of a program or verify over those blocks: the host's image
    // (as big as the device), or the host's own scratch for a request from
    // the stream (which reads erased past the image file, as the image does).
    ImagePageInfo ImageWindow(sim::Host& h, bool stream);
    u32 ReadJob(FlashAlg64& alg);
    void ListSchemes();
    void Report();
    double jobSeconds_ = 0;  // time spent in the engine's operations
    u64 jobPages_ = 0;       // socket pages programmed, compared or read

    const Options& o_;
    std::vector<u8> image_;
    u64 fileBytes_ = 0;  // of the image file (image_ holds whole blocks)
    u32 imageBlocks_ = 0;
    // Indexed by socket number, 1 to 4; element 0 belongs to no socket.
    Socket sk_[5];
    std::vector<std::string> steps_;
    // Points to the Programmer that lives inside Run, so the methods using it work only after Run
    // has set it.
    sim::Programmer* prog_ = nullptr;
    // Null before the handshake, after the module is gone, and when the module is not a StdNand.
    // Its users test for that and fall back to limits that need no scheme.
    StdNand* nand_ = nullptr;
    DeviceDir dir_;
    Progress progress_;
    SignalHook hook_;
    // How many entries of the host's log, error and failure lists PrintNew has printed already.
    size_t logShown_ = 0, errShown_ = 0, failShown_ = 0;
    std::string stepName_;  // the step running, for the progress line
    u32 stepTotal_ = 0;
    // The host's count of block checks when the step began; the progress shows the difference.
    u32 stepChecks0_ = 0;
    int stoppedBy_ = 0;  // the signal that stopped the job
    u32 placed_ = 0;     // image blocks the scheme places
};

// Runs before the directory is opened, so bad input is refused without locking or making anything.
// It also leaves image_, fileBytes_ and imageBlocks_ ready for the rest of the run.
bool Runner::CheckInput(std::string& err)
{
    bool needImage = false;
    for (const std::string& j : o_.jobs)
        needImage |= j == "program" || j == "verify";
    if (o_.jobs.empty() && o_.dumps.empty()) {
        err = "nothing to do: give a job (program, verify, erase, blankcheck, read FILE, schemes)";
        return false;
    }
    for (const auto& s : o_.settings) {
        if (s.first != kSchemeSettingName)
            continue;
        BadBlockMgr::BBQueryFn fn = nullptr;
        // The lookup takes an int, so ids that would turn negative in the cast are refused before
        // it.
        if (s.second > 0x7FFFFFFFu || !BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(s.second), &fn)) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "unknown scheme id 0x%X (%u) for \"%s\" (nandprog schemes lists them)",
                          s.second, s.second, kSchemeSettingName);
            err = msg;
            return false;
        }
    }
    if (!o_.imagePath.empty() && o_.demo) {
        err = "give either --image or --demo, not both";
        return false;
    }
    if (o_.demo) {
        image_ = DemoImage(kDemoBlocks);
    } else if (!o_.imagePath.empty()) {
        if (!FileExists(o_.imagePath)) {
            err = "image '" + o_.imagePath + "' does not exist";
            return false;
        }
        struct stat st;
        // A regular file that is too large is refused by its size alone, without reading half a
        // gigabyte first, and the message can name the exact size.
        if (::stat(o_.imagePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<u64>(st.st_size) > kDeviceBytes) {
            err = "image '" + o_.imagePath + "' is larger than the device (" + std::to_string(st.st_size) +
                  " bytes, at most " + std::to_string(kDeviceBytes) + ": 4096 blocks of 64 pages of 2112 bytes)";
            return false;
        }
        if (!ReadFile(o_.imagePath, image_)) {
            err = "cannot read image '" + o_.imagePath + "': " + std::strerror(errno);
            return false;
        }
        if (image_.empty()) {
            err = "image '" + o_.imagePath + "' is empty";
            return false;
        }
        // Pipes have no size to ask for beforehand, so the bytes that arrived are measured again.
        // ReadFile stops soon after passing the limit, so the full length is not known here.
        if (image_.size() > kDeviceBytes) {
            err = "image '" + o_.imagePath + "' is larger than the device (more than " +
                  std::to_string(kDeviceBytes) + " bytes, at most " + std::to_string(kDeviceBytes) +
                  ": 4096 blocks of 64 pages of 2112 bytes)";
            return false;
        }
    } else if (needImage) {
        err = "program and verify need an image (--image FILE or --demo)";
        return false;
    }
    // Taken before the padding below, because the host is given the file's own length.
    fileBytes_ = image_.size();
    if (!image_.empty()) {
        // Rounds up to whole blocks: 135168 bytes make one block, 135169 make two.
        imageBlocks_ = static_cast<u32>((image_.size() + kBlockBytes - 1) / kBlockBytes);
        // The image's pages here in whole blocks; what the file leaves out is
        // erased (as it reads from the host, whose image is as big as the device).
        image_.resize(static_cast<size_t>(imageBlocks_) * kBlockBytes, 0xFF);
    }
    return true;
}

// The files the run will write, checked before anything runs: never one of
// the directory's own files, and each one writable where it is to go.
bool Runner::CheckOutputs(std::string& err, int& status)
{
    std::vector<std::pair<std::string, std::string>> outputs;  // what, path
    for (const DumpRequest& d : o_.dumps)
        outputs.push_back({"dump", d.path});
    bool read = false;
    for (const std::string& j : o_.jobs)
        read |= j == "read";
    if (read) {
        // The suffix ".sktN" appears only when more than one socket was selected. ReadJob derives
        // its names by the same rule from the same options; if the two differed, the files checked
        // here would not be the ones written.
        int count = 0;
        for (int s = 1; s <= 4; ++s)
            count += (o_.sockets >> (s - 1)) & 1;
        for (int s = 1; s <= 4; ++s)
            if ((o_.sockets >> (s - 1)) & 1)
                outputs.push_back({"read", count > 1 ? o_.readPath + ".skt" + std::to_string(s) : o_.readPath});
    }
    for (const auto& out : outputs) {
        const std::string& path = out.second;
        // Comes before the tests of the path and has its own status: naming a device file as
        // output is bad input, not a file error.
        if (dir_.IsOwnFile(path)) {
            err = "refusing to write the " + out.first + " to " + path + ": it is a file of the device directory " +
                  o_.dir + " (a device file would be destroyed)";
            status = EXIT_BAD_INPUT;
            return false;
        }
        struct stat st;
        const size_t slash = path.rfind('/');
        // "out.bin" gives ".", "/out.bin" gives "/" and "a/b/out.bin" gives "a/b".
        const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        std::string why;
        // Only looks and creates nothing. An existing target must be writable itself, a new one
        // needs a writable parent. The strerror calls rely on errno from the stat or access tested
        // just before, so no call may come between.
        if (::stat(parent.c_str(), &st) != 0)
            why = std::string(std::strerror(errno)) + " (" + parent + ")";
        else if (!S_ISDIR(st.st_mode))
            why = parent + " is not a directory";
        else if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            why = "it is a directory";
        else if (::stat(path.c_str(), &st) == 0 ? ::access(path.c_str(), W_OK) != 0 : ::access(parent.c_str(), W_OK) != 0)
            why = std::strerror(errno);
        if (!why.empty()) {
            err = "cannot write the " + out.first + " to " + path + ": " + why;
            status = EXIT_DEVICE_FILE;
            return false;
        }
    }
    return true;
}

// Worked out afresh from the flags at each call. With sockets 1 and 3 active and 3 failed, the
// mask is 1.
unsigned Runner::Passing() const
{
    unsigned m = 0;
    for (int s = 1; s <= 4; ++s)
        if (sk_[s].active && !sk_[s].failed && !sk_[s].stopped)
            m |= 1u << (s - 1);
    return m;
}

// Sets all four sockets, those to be off as well, so nothing remains from an earlier mask.
void Runner::SetActive(unsigned sockets)
{
    for (int s = 1; s <= 4; ++s)
        prog_->host().SocketStateSet((sockets >> (s - 1)) & 1 ? SOCKET_STATE_ON : SOCKET_STATE_OFF,
                                     static_cast<u32>(s));
}

// A failure as the user needs it: where on the socket's device (the image
// block and the physical block it went to), and what was expected and read.
std::string Runner::FailureText(const sim::FailReport& f, int socket)
{
    // A report packs block and page into one number: 0x12003 is block 0x12 = 18, page 3.
    const u32 block = f.address >> 12;
    u32 page = f.address & 0xFFF;
    const sim::NandDevice& dev = prog_->nand(Dut(socket));
    const sim::NandGeometry& g = dev.Geometry();
    char t[256];
    const bool imageOp = f.op == AlgorithmTypes::PROGRAM || f.op == AlgorithmTypes::VERIFY;
    // A page number past the block cannot be looked up, so such a report from Program or Verify is
    // described by its block alone.
    if (!imageOp || page >= g.pagesPerBlock) {
        // Erase and blank check go over the device's own blocks.
        std::string text;
        std::snprintf(t, sizeof t, "socket %d %s at block %u", socket, OpName(f.op), block);
        text = t;
        if (f.op == AlgorithmTypes::BLANKCHECK && block < g.blocks) {
            // The report names only the block, so the device is read back to find the first word
            // that is not erased.
            for (u32 p = 0; p < g.pagesPerBlock; ++p) {
                const std::vector<u16> got = dev.PageReadBack(block, p);
                for (u32 w = 0; w < got.size(); ++w)
                    if (got[w] != g.DataMask()) {
                        std::snprintf(t, sizeof t, " page %u word %u: expected 0x%04X (erased), read 0x%04X", p, w,
                                      g.DataMask(), got[w]);
                        return text + t;
                    }
            }
        } else if (f.op != AlgorithmTypes::BLANKCHECK && page < g.pagesPerBlock) {
            std::snprintf(t, sizeof t, " page %u", page);
            text += t;
        }
        return text;
    }
    // Without a bad-block manager each DUT is taken to use the image block itself. With one, a
    // block may lie elsewhere on each DUT, so the array is indexed by the socket's DUT.
    u32 phys[4] = {block, block, block, block};
    if (nand_ != nullptr && nand_->BBMgrGet() != nullptr)
        nand_->BBMgrGet()->BlockNumTranslate(block, phys);
    const u32 pb = phys[Dut(socket)];
    std::snprintf(t, sizeof t, "socket %d %s at image block %u (physical block %u) page %u", socket, OpName(f.op),
                  block, pb, page);
    std::string text = t;
    // There is no such block to read back, so the text ends with the location.
    if (pb >= g.blocks)
        return text;
    const std::vector<u16> got = dev.PageReadBack(pb, page);
    const u8* want = ImagePage(block, page);
    for (u32 w = 0; w < got.size(); ++w) {
        // Image bytes come high-order first: 0x12, 0x34 means 0x1234 is expected. Past the image
        // the erased value is expected.
        const u16 e = want == nullptr ? g.DataMask() : static_cast<u16>(want[2 * w] << 8 | want[2 * w + 1]);
        if (got[w] != e) {
            std::snprintf(t, sizeof t, " word %u: expected 0x%04X, read 0x%04X", w, e, got[w]);
            return text + t;
        }
    }
    if (f.op == AlgorithmTypes::PROGRAM)
        text += ": the device reported the program as failed";
    return text;
}

// Prints only what was added since the last call, so it can be called at any point without
// repeating a line. Failure texts read the devices and, through nand_, the block translation, so
// nand_ must be valid or null here.
void Runner::PrintNew()
{
    sim::Host& h = prog_->host();
    progress_.Clear();
    if (o_.verbose) {
        for (const std::string& line : sim::Ose::DebugLines())
            std::printf("debug: %s%s", line.c_str(), (!line.empty() && line.back() == '\n') ? "" : "\n");
    }
    sim::Ose::ClearDebug();
    for (; logShown_ < h.EventLog().size(); ++logShown_) {
        std::string line = h.EventLog()[logShown_];
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::printf("log: %s\n", line.c_str());
    }
    for (; errShown_ < h.Errors().size(); ++errShown_) {
        const sim::RaisedError& e = h.Errors()[errShown_];
        std::printf("error: code %u line %u file %s%s%s\n", e.code, e.line, e.file.c_str(), e.hasMsg ? ": " : "",
                    e.hasMsg ? e.msg.c_str() : "");
    }
    for (; failShown_ < h.FailReports().size(); ++failShown_) {
        const sim::FailReport& f = h.FailReports()[failShown_];
        // Bit d of the mask is DUT d: a mask of 0x8 is bit 3 and names socket 1. One report can
        // yield a line for several sockets.
        for (int d = 0; d < 4; ++d)
            if ((f.dutMask >> d) & 1)
                std::printf("fail: %s\n", FailureText(f, 4 - d).c_str());
    }
    std::fflush(stdout);
}

void Runner::Step(const std::string& name, u32 total, const std::function<u32()>& fn, bool withStopped)
{
    // Uses the previous step's name, so it has to come before this step is pushed.
    prog_->host().SetCurrentOp(sim::HostOpOf(name, steps_.empty() ? std::string() : steps_.back()));
    steps_.push_back(name);
    unsigned before = Passing();
    // Puts sockets that stopped back into the step, which PowerDown asks for.
    if (withStopped)
        for (int s = 1; s <= 4; ++s)
            if (sk_[s].active && sk_[s].stopped)
                before |= 1u << (s - 1);
    // A dash stands for a step the socket did not run. The empty cell is filled in with the
    // outcome at the end.
    for (int s = 1; s <= 4; ++s)
        if (sk_[s].active)
            sk_[s].cells.push_back((before >> (s - 1)) & 1 ? "" : "-");
    // With no socket left the operation is not called, but its column is already in place.
    if (before == 0)
        return;
    // touched later decides whether PowerDown runs and whether a new device is saved. Initialize
    // does not count towards it.
    if (name != "Initialize")
        for (int s = 1; s <= 4; ++s)
            if ((before >> (s - 1)) & 1)
                sk_[s].touched = true;
    SetActive(before);
    sim::Host& h = prog_->host();
    // Remembered so that only reports and errors raised during this step are judged below.
    const size_t fails0 = h.FailReports().size(), errs0 = h.Errors().size();
    stepName_ = name;
    stepTotal_ = total;
    stepChecks0_ = h.SysEvtChecks();
    // The pages of the array operations: each page a socket's device
    // programmed, or read back for a compare or a read.
    const bool arrayOp = name == "Program" || name == "Verify" || name == "BlankCheck" || name == "Read";
    auto pagesNow = [&] {
        u64 n = 0;
        for (int d = 0; d < 4; ++d)
            n += prog_->nand(d).Counters().programs + prog_->nand(d).Counters().pageReads;
        return n;
    };
    const u64 pages0 = pagesNow();
    const auto t0 = std::chrono::steady_clock::now();
    const u32 r = fn();
    jobSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (arrayOp)
        jobPages_ += pagesNow() - pages0;
    // An empty name keeps the block-check callback from showing progress or firing the test hook
    // between steps.
    stepName_.clear();
    PrintNew();
    unsigned reported = 0;
    std::string why[5];
    for (size_t i = fails0; i < h.FailReports().size(); ++i) {
        const sim::FailReport& f = h.FailReports()[i];
        for (int d = 0; d < 4; ++d) {
            const int s = 4 - d;
            // The first report on a socket gives the reason; later ones are printed by PrintNew
            // but do not replace it.
            if (((f.dutMask >> d) & 1) && !((reported >> (s - 1)) & 1)) {
                reported |= 1u << (s - 1);
                why[s] = FailureText(f, s);
                // "socket 1 Program at ..." has its digit at index 7, so the search finds the
                // space at 8 and the text is kept from 9 on, "Program at ...".
                why[s] = why[s].substr(why[s].find(' ', 7) + 1);  // without "socket N "
            }
        }
    }
    const bool errors = h.Errors().size() > errs0;
    // Both conditions are needed: a signal that came too late to stop the operation leaves its
    // pass standing.
    const bool signalled = g_stopSignal != 0 && r == ALG_STOPPED;
    for (int s = 1; s <= 4; ++s) {
        if (!((before >> (s - 1)) & 1))
            continue;
        Socket& k = sk_[s];
        // ReadJob has already recorded the reason and set the flags, so only the cell is missing.
        if (k.fileError) {
            k.cells.back() = "FILE ERROR";
            continue;
        }
        std::string reason;
        bool stopped = false;
        // The order decides the verdict: a failure reported for this very socket outranks a
        // signal, which outranks a stop caused by another socket. A bare result code or a raised
        // error comes last, as neither names a socket.
        if ((reported >> (s - 1)) & 1) {
            reason = why[s];
        } else if (signalled) {
            stopped = true;
            reason = std::string("stopped by ") + SignalName(g_stopSignal) + " during " + name;
        } else if (r != ALG_PASS && reported != 0 && o_.stopOnFail) {
            // Another socket failed and the host answered stop.
            stopped = true;
            std::string failed;
            for (int o = 1; o <= 4; ++o)
                if ((reported >> (o - 1)) & 1)
                    failed += (failed.empty() ? "" : ", ") + std::to_string(o);
            reason = name + " stopped: socket " + failed + " failed and --stop-on-fail answered stop";
        } else if (r != ALG_PASS) {
            reason = name + " returned " + ResultName(r);
        } else if (errors) {
            reason = name + " raised an error";
        }
        k.cells.back() = reason.empty() ? "PASS" : stopped ? "stopped" : "FAIL";
        if (!reason.empty()) {
            (stopped ? k.stopped : k.failed) = true;
            // A socket that had stopped and now really fails, say in PowerDown, shows the failure
            // instead of the stop.
            if (k.firstFailure.empty() || (!stopped && k.stopped))
                k.firstFailure = reason;
        }
    }
}

u32 Runner::SelectedBlocks(u32 list, u32 end)
{
    u32 n = 0;
    for (u32 b = 0; b < end; ++b)
        n += prog_->host().BlockSelectGet(list, b) ? 1 : 0;
    return n;
}

// The blocks the scheme programs: the job's, below its limit and selected.
u32 Runner::BlocksToPlace()
{
    // Serves as the total in the progress line. The scheme may offer fewer blocks than the job
    // covers, since it keeps some back, so the smaller number counts.
    u32 limit = JobBlocks();
    if (nand_ != nullptr && nand_->BBMgrGet() != nullptr)
        limit = std::min(limit, nand_->BBMgrGet()->NumBlocksProgGet());
    return SelectedBlocks(BLOCK_LIST_PROGRAM, limit);
}

// Any byte other than 0xFF counts as data, in the spare area too. A block past the image has null
// pages and so holds none.
bool Runner::ImageBlockHoldsData(u32 block) const
{
    for (u32 pg = 0; pg < kPagesPerBlock; ++pg) {
        const u8* p = ImagePage(block, pg);
        for (u32 i = 0; p != nullptr && i < kPageBytes; ++i)
            if (p[i] != 0xFF)
                return true;
    }
    return false;
}

u32 Runner::DataBlocksToPlace()
{
    // Goes over the image's blocks and leaves out the erased ones, so that Report can set the
    // number beside the blocks each device took.
    u32 limit = imageBlocks_;
    if (nand_ != nullptr && nand_->BBMgrGet() != nullptr)
        limit = std::min(limit, nand_->BBMgrGet()->NumBlocksProgGet());
    u32 n = 0;
    for (u32 b = 0; b < limit; ++b)
        n += prog_->host().BlockSelectGet(BLOCK_LIST_PROGRAM, b) && ImageBlockHoldsData(b) ? 1 : 0;
    return n;
}

std::string Runner::UnplacedImageData()
{
    // Without a manager there is no limit to compare with, and the job goes on.
    if (nand_ == nullptr || nand_->BBMgrGet() == nullptr)
        return "";
    const u32 limit = nand_->BBMgrGet()->NumBlocksProgGet();
    std::vector<u32> lost;
    for (u32 b = 0; b < imageBlocks_; ++b) {
        // Erased blocks may lie outside the scheme's reach without loss, so only those with data
        // are collected. With a limit of 4000, data in image block 4010 ends the run with a
        // refusal.
        if (b < limit && prog_->host().BlockSelectGet(BLOCK_LIST_PROGRAM, b))
            continue;
        if (ImageBlockHoldsData(b))
            lost.push_back(b);
    }
    if (lost.empty())
        return "";
    u32 id = 0;
    prog_->host().SpecialFeatureGet(kSchemeSettingName, &id);
    BadBlockMgr::BBQueryFn fn = nullptr;
    const char* scheme = nullptr;
    // The name serves the message only; a failed lookup must not hide the refusal itself.
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &fn) || !BadBlockMgr::BBSchemeGetName(fn, &scheme))
        scheme = "?";
    char t[200];
    std::snprintf(t, sizeof t, "the image holds data in %zu blocks that scheme 0x%X (%s) does not program: ",
                  lost.size(), id, scheme);
    return std::string(t) + "image blocks " + SocketList(lost) + " (it programs at most " + std::to_string(limit) +
           " blocks, those the host selects); they would be lost, so nothing was programmed";
}

std::string Runner::UnreadSettings()
{
    // Compares the options with the names the host was asked for, so it makes sense only after
    // Initialize. A name asked for as the other kind gets a message about quotes rather than about
    // spelling.
    const sim::Host& h = prog_->host();
    for (const auto& s : o_.settings) {
        if (h.SettingsAsked().count(s.first) != 0)
            continue;
        if (h.TextSettingsAsked().count(s.first) != 0)
            return "setting \"" + s.first + "\" is text: give its value in double quotes";
        return "setting \"" + s.first + "\" is not one this job reads (misspelt?); nothing was changed";
    }
    for (const auto& s : o_.textSettings) {
        if (h.TextSettingsAsked().count(s.first) != 0)
            continue;
        if (h.SettingsAsked().count(s.first) != 0)
            return "setting \"" + s.first + "\" is a number: \"" + s.second + "\" was given as text (in quotes)";
        return "setting \"" + s.first + "\" is not one this job reads (misspelt?); nothing was changed";
    }
    return "";
}

ImagePageInfo Runner::Window(u8* data, u64 bytes, u32 blocks, bool stream)
{
    ImagePageInfo info{};
    info.beg_data_p = data;
    // The end pointer is inclusive: a window of 135168 bytes ends at data + 135167. bytes must
    // therefore not be 0.
    info.end_data_p = data + bytes - 1;
    info.data_offset = 0;
    info.data_offset_hi = 0;
    info.first_blk = 0;
    info.num_blks = blocks;
    info.kind = stream ? IMAGE_KIND_STREAM : IMAGE_KIND_MEMORY;
    info.stream_pos = stream ? 0 : STREAM_POS_NONE;
    return info;
}

// The image's own block count goes first, then an explicit number; 0 stands for no number given
// and means the whole device.
u32 Runner::JobBlocks() const
{
    if (o_.jobImageBlocks)
        return imageBlocks_;
    return o_.jobBlocks != 0 ? o_.jobBlocks : kDevBlocks;
}

ImagePageInfo Runner::ImageWindow(sim::Host& h, bool stream)
{
    if (!stream)
        return h.MemoryWindow(0, JobBlocks());
    // The scratch covers the job's blocks, not the image's. A job of 2 blocks asks the host for
    // 270336 bytes.
    const u64 bytes = static_cast<u64>(JobBlocks()) * kBlockBytes;
    return Window(h.StreamWindow(bytes), bytes, JobBlocks(), true);
}

u32 Runner::ReadJob(FlashAlg64& alg)
{
    // The engine reads one socket at a time through the single-socket port.
    const unsigned all = Passing();
    // Reads as many blocks as the image has, else as many as the scheme can read. At least one is
    // kept so that the buffer and its window are not empty.
    u32 blocks = imageBlocks_;
    if (blocks == 0 && nand_ != nullptr && nand_->BBMgrGet() != nullptr)
        blocks = nand_->BBMgrGet()->NumBlocksReadGet();
    if (blocks == 0)
        blocks = 1;
    // Counts the sockets selected, not those still passing, so the names agree with the ones
    // CheckOutputs tested even when a socket has dropped out.
    int count = 0;
    for (int s = 1; s <= 4; ++s)
        count += (o_.sockets >> (s - 1)) & 1;
    u32 worst = ALG_PASS;
    for (int s = 1; s <= 4; ++s) {
        if (!((all >> (s - 1)) & 1))
            continue;
        SetActive(1u << (s - 1));
        // The single-socket port reads the DUT that the DUT-control
        // register names in bits 8-9.
        sim::Fpga& fpga = prog_->fpga();
        // Only bits 8 and 9 change. Socket 2 is DUT 2, so they become 0x200.
        fpga.SetReg(6, (fpga.Reg(6) & ~0x300u) | (static_cast<u32>(Dut(s)) << 8));
        // Filled with the erased value, so anything the engine does not deliver reads as erased in
        // the file.
        std::vector<u8> buf(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
        ImagePageInfo info = Window(buf.data(), buf.size(), blocks, false);
        const u32 r = alg.Read(info);
        // A failed read writes no file. The loop goes on with the next socket unless the operation
        // was stopped, which ends it for the rest too.
        if (r != ALG_PASS) {
            worst = r;
            if (r == ALG_STOPPED)
                break;
            continue;
        }
        const std::string path = count > 1 ? o_.readPath + ".skt" + std::to_string(s) : o_.readPath;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f != nullptr && std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
        // Kept at once, since fclose may set errno itself.
        const int e = errno;
        if (f != nullptr)
            ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            // The host's own file, not the device: a file error.
            Socket& k = sk_[s];
            // The result code is left alone, so the other sockets still pass. failed takes this
            // one out of the following jobs and makes the run end with an error.
            k.fileError = true;
            k.failed = true;
            k.firstFailure = "file error: cannot write " + path + ": " + std::strerror(ok ? errno : e);
            std::fprintf(stderr, "nandprog: socket %d: %s\n", s, k.firstFailure.c_str());
        } else {
            std::printf("nandprog: socket %d read %u blocks to %s\n", s, blocks, path.c_str());
        }
    }
    SetActive(all);
    return worst;
}

void Runner::ListSchemes()
{
    std::printf("Registered bad-block schemes:\n");
    // Tries each id up to 0xFFF and prints those that have both a callback and a name. No device
    // or module is needed.
    for (int id = 0; id <= 0xFFF; ++id) {
        BadBlockMgr::BBQueryFn fn = nullptr;
        const char* name = nullptr;
        if (BadBlockMgr::GetBBSchemeCallBack(id, &fn) && BadBlockMgr::BBSchemeGetName(fn, &name))
            std::printf("  0x%-4X %s\n", static_cast<unsigned>(id), name);
    }
}

void Runner::Report()
{
    std::printf("Bad-block report:\n");
    for (int s = 1; s <= 4; ++s) {
        if (!sk_[s].active)
            continue;
        const sim::NandDevice& dev = prog_->nand(Dut(s));
        const std::set<u32> factory(sk_[s].state.factoryBad.begin(), sk_[s].state.factoryBad.end());
        std::vector<u32> marked;
        const sim::NandConfig& c = dev.Config();
        for (u32 b = 0; b < kDevBlocks; ++b) {
            // Factory bad blocks carry marks as well, and would otherwise be listed a second time
            // as marked since.
            if (factory.count(b) != 0)
                continue;
            // One marked page is enough. The mark's word follows the main area: with 1024 main
            // words, spare word 0 is cell 1024.
            for (u32 p : c.factoryMarkPages)
                if (dev.Cell(b, p, c.geometry.mainWords + c.factoryMarkSpareWord) != 0xFFFF) {
                    marked.push_back(b);
                    break;
                }
        }
        std::printf("  socket %d: factory %s; marked since %s\n", s, SocketList(sk_[s].state.factoryBad).c_str(),
                    SocketList(marked).c_str());
    }
    bool programmed = false;
    for (int s = 1; s <= 4; ++s)
        programmed |= sk_[s].active && sk_[s].wrote;
    if (programmed) {
        std::printf("Blocks written by Program (of %u image blocks with data the scheme places):\n", placed_);
        for (int s = 1; s <= 4; ++s)
            if (sk_[s].active && sk_[s].wrote)
                std::printf("  socket %d: %u\n", s, sk_[s].blocksWritten);
    }
    std::printf("Result:\n  socket");
    for (const std::string& st : steps_)
        std::printf("  %-10s", st.c_str());
    std::printf("  result\n");
    for (int s = 1; s <= 4; ++s) {
        if (!sk_[s].active)
            continue;
        std::printf("  %-6d", s);
        for (const std::string& c : sk_[s].cells)
            std::printf("  %-10s", c.c_str());
        const Socket& k = sk_[s];
        // A socket can have several flags set, so the order ranks them: its own output file, then
        // failure, then stop.
        const char* verdict = k.fileError ? "FILE ERROR" : k.failed ? "FAIL" : k.stopped ? "STOPPED" : "PASS";
        std::printf("  %s%s%s\n", verdict, k.firstFailure.empty() ? "" : ": ", k.firstFailure.c_str());
    }
    std::printf("Job time: %.3f s, %llu pages, %.0f pages per second\n", jobSeconds_,
                static_cast<unsigned long long>(jobPages_), jobSeconds_ > 0 ? jobPages_ / jobSeconds_ : 0.0);
}

bool Runner::LoadDevices(std::string& err)
{
    unsigned dumped = 0;
    bool deviceJobs = false;
    for (const std::string& j : o_.jobs)
        deviceJobs |= j != "schemes";
    for (const DumpRequest& d : o_.dumps)
        dumped |= 1u << (d.socket - 1);
    struct Load {
        int socket;
        std::string path;
        u64 size;
        bool ok = false;
        std::string err;
    };
    std::vector<Load> loads;
    for (int s = 1; s <= 4; ++s) {
        Socket& k = sk_[s];
        // A socket that is only dumped is used but not active: its device is loaded, yet no step
        // runs on it and Report leaves it out.
        k.active = deviceJobs && ((o_.sockets >> (s - 1)) & 1);
        k.used = k.active || ((dumped >> (s - 1)) & 1);
        if (!k.used)
            continue;
        const std::string path = dir_.DevicePath(s);
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            // Existing files are only queued here; the threads below read them.
            loads.push_back({s, path, static_cast<u64>(st.st_size), false, ""});
            continue;
        }
        k.fresh = true;
        sim::NandDevice& dev = prog_->nand(Dut(s));
        // Blocks named for the socket go before a seed, and a seed before the demo's set. With
        // none of them the new device has no bad blocks.
        if (o_.factoryBad.count(s) != 0)
            k.state.factoryBad = o_.factoryBad.at(s);
        else if (o_.haveSeed)
            k.state.factoryBad = SeededBadBlocks(o_.seed, s);
        else if (o_.demo)
            k.state.factoryBad = DemoBadBlocks(s);
        // DeviceState keeps the list ascending, and SocketList needs that to find runs. A block
        // named twice is kept once.
        std::sort(k.state.factoryBad.begin(), k.state.factoryBad.end());
        k.state.factoryBad.erase(std::unique(k.state.factoryBad.begin(), k.state.factoryBad.end()),
                                 k.state.factoryBad.end());
        // Their form, when --bad named one other than the mark word.
        const auto form = o_.factoryForm.find(s);
        std::string formText;
        if (form != o_.factoryForm.end() && form->second != sim::FactoryBadForm::MarkWord &&
            !k.state.factoryBad.empty()) {
            for (u32 b : k.state.factoryBad)
                k.state.forms[b] = form->second;
            formText = form->second == sim::FactoryBadForm::MarkPages ? " (mark pages all zero)" : " (whole block zero)";
        }
        for (u32 b : k.state.factoryBad)
            dev.AddFactoryBadBlock(b, k.state.FormOf(b));
        std::printf("nandprog: socket %d: new blank device, factory bad blocks %s%s\n", s,
                    SocketList(k.state.factoryBad).c_str(), formText.c_str());
    }
    // The files side by side, each checked whole before anything runs, so
    // that a bad file stops the run with every file unchanged.
    u64 total = 0;
    for (const Load& l : loads)
        total += l.size;
    std::vector<std::thread> threads;
    std::atomic<int> left(static_cast<int>(loads.size()));
    // Guards done, which the threads write while this thread adds it up. The other data a thread
    // writes belongs to its own socket.
    std::mutex doneLock;
    std::vector<u64> done(loads.size(), 0);
    for (size_t i = 0; i < loads.size(); ++i)
        threads.emplace_back([&, i] {
            // A reference into the vector, so loads must not grow or shrink while the threads run.
            Load& l = loads[i];
            l.ok = DeviceFileLoad(l.path, prog_->nand(Dut(l.socket)), sk_[l.socket].state, l.err, [&](u64 n) {
                std::lock_guard<std::mutex> hold(doneLock);
                done[i] = n;
            });
            --left;
        });
    // Only draws the progress; without a terminal the run goes straight to the joins. It leaves
    // once the last thread has counted itself off.
    while (progress_.On() && !loads.empty()) {
        u64 n = 0;
        {
            std::lock_guard<std::mutex> hold(doneLock);
            for (u64 d : done)
                n += d;
        }
        progress_.Show("Loading devices: " + Megabytes(n, total), true);
        if (left == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Each thread is joined before a result is looked at, also when one load failed, since
    // destroying a running std::thread would end the process.
    for (std::thread& t : threads)
        t.join();
    progress_.Clear();
    for (const Load& l : loads) {
        if (!l.ok) {
            err = l.err;
            return false;
        }
        // An existing device keeps the bad blocks from its file, and the user is told that the
        // option had no effect.
        if (o_.factoryBad.count(l.socket) != 0)
            std::printf("nandprog: socket %d: the device exists already; its factory bad blocks stay\n", l.socket);
    }
    return true;
}

// Goes through the phases in order and picks the exit code. What the job does to the devices stays
// in memory until dir_.Save, so a return before that drops it.
int Runner::Run()
{
    std::string err;
    if (!CheckInput(err))
        return BadInput(err);

    bool deviceJobs = false;
    for (const std::string& j : o_.jobs)
        deviceJobs |= j != "schemes";
    for (const std::string& j : o_.jobs)
        if (j == "schemes")
            ListSchemes();
    // Listing the schemes needs no directory, lock or device, so such a run ends here.
    if (!deviceJobs && o_.dumps.empty())
        return EXIT_PASS;

    // The directory, its lock and the output files, before anything runs.
    bool busy = false;
    if (!dir_.Open(o_.dir, true, err, busy)) {
        std::fprintf(stderr, "nandprog: %s\n", err.c_str());
        return EXIT_DEVICE_FILE;
    }
    int status = EXIT_PASS;
    if (!CheckOutputs(err, status)) {
        std::fprintf(stderr, "nandprog: %s\n", err.c_str());
        return status;
    }
    std::vector<std::string> notes;
    const bool recovered = dir_.Recover(notes, err);
    // Printed before the result is tested, so the user learns what recovery did even when it
    // failed in the end.
    for (const std::string& n : notes)
        std::printf("nandprog: %s\n", n.c_str());
    if (!recovered) {
        std::fprintf(stderr, "nandprog: %s\n", err.c_str());
        return EXIT_DEVICE_FILE;
    }

    sim::Programmer prog;
    prog_ = &prog;
    if (!LoadDevices(err)) {
        std::fprintf(stderr, "nandprog: %s\n", err.c_str());
        return EXIT_DEVICE_FILE;
    }
    for (const PlannedFault& f : o_.faults)
        prog.nand(Dut(f.socket)).AddFault(f.fault);

    // Once this is set, the remaining jobs are skipped and the run returns before anything is
    // saved.
    std::string refused;  // bad input the module's view of the job showed
    if (deviceJobs) {
        sim::Host& h = prog.host();
        switch (o_.fpga) {
        case FpgaKind::Standard:
            prog.fpga().SetVersion(sim::FPGA_VERSION_STANDARD, 0);
            break;
        case FpgaKind::Accelerated:
            prog.fpga().SetVersion(sim::FPGA_VERSION_ACCEL, 6);
            break;
        case FpgaKind::Streaming:
            // Revision 2 and up stream (earlier ones have no usable loader).
            prog.fpga().SetVersion(sim::FPGA_VERSION_STREAM, 2);
            break;
        }
        // The default scheme; set first so that one given in the options comes after it.
        h.SetSetting(kSchemeSettingName, 0x1);
        for (const auto& s : o_.settings)
            h.SetSetting(s.first, s.second);
        for (const auto& s : o_.textSettings)
            h.SetStringSetting(s.first, s.second);
        // The host holds the file's bytes (its image size is the file's).
        h.SetImage(std::vector<u8>(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(fileBytes_)));
        // The streaming FPGA's loader reads the image file itself (the demo
        // image, which has no file, from memory).
        if (o_.fpga == FpgaKind::Streaming && (o_.imagePath.empty() || !h.SetStreamFile(o_.imagePath)))
            h.SetStreamData(image_);
        h.SetFailAnswer(!o_.stopOnFail);
        h.SetDropFailedSockets(true);
        // The host calls this with its running count of block checks. The hook goes before the
        // test of the flag, so a signal it sends acts at this very check. The progress starts from
        // the count at the beginning of the step.
        h.onSysEvtChk = [this, &h](u32 n) {
            if (!stepName_.empty()) {
                const u32 done = n - stepChecks0_;
                hook_.At(stepName_, done);
                if (progress_.On()) {
                    std::string text = stepName_ + ": " + std::to_string(done);
                    if (stepTotal_ != 0 && done <= stepTotal_)
                        text += " of " + std::to_string(stepTotal_);
                    progress_.Show(text + " blocks");
                }
            }
            // A stop request: SysEvtChk answers stop from now on.
            if (g_stopSignal != 0)
                h.StopAfterChecks(1);
        };
        SetActive(Passing());

        prog.StartModule();
        QVAlgorithm* qa = prog.Handshake();
        if (qa == nullptr) {
            PrintNew();
            std::fprintf(stderr, "nandprog: the module did not answer the handshake\n");
            return EXIT_SOCKET_FAIL;
        }
        FlashAlg64& alg = *static_cast<FlashAlg64*>(qa);
        // Null when the module is of another type. The block counts then fall back to the job's or
        // the image's.
        nand_ = dynamic_cast<StdNand*>(qa);
        // Initialize gives no result code, so PASS is returned for it; trouble shows through the
        // errors and failure reports that Step compares. PowerUp and PowerDown work the same way.
        Step("Initialize", 0, [&] {
            alg.Initialize();
            return static_cast<u32>(ALG_PASS);
        });
        // Settings the module did not take: refused before any device is
        // powered.
        refused = UnreadSettings();
        bool programs = false;
        for (const std::string& j : o_.jobs)
            programs |= j == "program";
        const bool stream = o_.fpga == FpgaKind::Streaming;
        if (refused.empty()) {
            Step("PowerUp", kDevBlocks, [&] {
                alg.PowerUp();
                return static_cast<u32>(ALG_PASS);
            });
            Step("IDCheck", 0,
                 [&] { return alg.IDCheck() ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_FAIL); });
            // Only a program job can lose image data, and with no socket passing there is nothing
            // to refuse.
            if (programs && Passing() != 0)
                refused = UnplacedImageData();
        }
        for (const std::string& j : o_.jobs) {
            if (!refused.empty())
                break;
            if (g_stopSignal != 0) {
                // Stopped between operations: the rest is not run.
                for (int s = 1; s <= 4; ++s)
                    if ((Passing() >> (s - 1)) & 1) {
                        sk_[s].stopped = true;
                        sk_[s].firstFailure =
                            std::string("stopped by ") + SignalName(g_stopSignal) + " after " + steps_.back();
                    }
                break;
            }
            if (j == "program") {
                const u32 todo = BlocksToPlace();
                placed_ = DataBlocksToPlace();
                const unsigned before = Passing();
                // Notes which of the 4096 * 64 = 262144 pages of each socket held data before the
                // step, so that old contents are not credited to this run.
                std::vector<std::vector<bool>> had(5);
                for (int s = 1; s <= 4; ++s)
                    if ((before >> (s - 1)) & 1) {
                        had[s].resize(kDevBlocks * kPagesPerBlock);
                        for (u32 row = 0; row < had[s].size(); ++row)
                            had[s][row] = prog.nand(Dut(s)).HoldsData(row / kPagesPerBlock, row % kPagesPerBlock);
                    }
                Step("Program", todo, [&] {
                    // Program and Verify each start over at the beginning of the image, whatever
                    // an earlier operation has read from the stream.
                    h.SetStreamReadPos(0);
                    ImagePageInfo info = ImageWindow(h, stream);
                    return alg.Program(info);
                });
                // What each socket's device took: blocks whose pages came to
                // hold data, other than those marked bad (erased image blocks
                // leave the device as it was, and count on neither side).
                for (int s = 1; s <= 4; ++s) {
                    if (!((before >> (s - 1)) & 1))
                        continue;
                    const sim::NandDevice& dev = prog.nand(Dut(s));
                    const sim::NandConfig& c = dev.Config();
                    const std::set<u32> factory(sk_[s].state.factoryBad.begin(), sk_[s].state.factoryBad.end());
                    u32 n = 0;
                    for (u32 b = 0; b < kDevBlocks; ++b) {
                        bool got = false;
                        // Stops at the first page that is newly filled, since one is enough for
                        // the block. Page 3 of block 2 is flag 131.
                        for (u32 p = 0; p < kPagesPerBlock && !got; ++p)
                            got = !had[s][b * kPagesPerBlock + p] && dev.HoldsData(b, p);
                        // A block given up half way can hold new data too, so factory bad blocks
                        // and those that now carry a mark are not counted.
                        bool bad = factory.count(b) != 0;
                        for (u32 p : c.factoryMarkPages)
                            bad = bad || dev.Cell(b, p, c.geometry.mainWords + c.factoryMarkSpareWord) != 0xFFFF;
                        n += got && !bad ? 1 : 0;
                    }
                    sk_[s].wrote = true;
                    // Added up, because a command line may name program more than once.
                    sk_[s].blocksWritten += n;
                }
            } else if (j == "verify") {
                Step("Verify", BlocksToPlace(), [&] {
                    h.SetStreamReadPos(0);
                    ImagePageInfo info = ImageWindow(h, stream);
                    return alg.Verify(info);
                });
            } else if (j == "erase") {
                // Erase and BlankCheck count the erase list over the whole device, independent of
                // the image and the scheme's limit.
                Step("Erase", SelectedBlocks(BLOCK_LIST_ERASE, kDevBlocks), [&] { return alg.Erase(); });
            } else if (j == "blankcheck") {
                Step("BlankCheck", SelectedBlocks(BLOCK_LIST_ERASE, kDevBlocks), [&] { return alg.BlankCheck(); });
            } else if (j == "read") {
                Step("Read", 0, [&] { return ReadJob(alg); });
            }
        }
        if (g_stopSignal != 0)
            stoppedBy_ = g_stopSignal;
        // The devices are powered down also after a stop.
        h.StopAfterChecks(0);
        // Skipped only when the settings were refused and PowerUp never ran. A refusal after
        // PowerUp has set touched, so those devices are still powered down.
        if (sk_[1].touched || sk_[2].touched || sk_[3].touched || sk_[4].touched || refused.empty()) {
            // Stopped sockets are powered down too.
            Step(
                "PowerDown", 0,
                [&] {
                    alg.PowerDown();
                    return static_cast<u32>(ALG_PASS);
                },
                true);
        }
        h.onSysEvtChk = nullptr;
        // Comes before nand_ is cleared, so that failure texts can still translate the block.
        PrintNew();
        nand_ = nullptr;  // gone with the module
        const bool destroyed = prog.Destroy();
        // Prints what the destroy itself added; with nand_ null it does not reach into the module
        // that is gone.
        PrintNew();
        if (!destroyed)
            std::fprintf(stderr, "nandprog: the module did not answer the destroy request\n");
        for (int s = 1; s <= 4; ++s)
            if (sk_[s].active && sk_[s].failed)
                status = EXIT_SOCKET_FAIL;
        if (!destroyed)
            status = EXIT_SOCKET_FAIL;
    }
    if (!refused.empty()) {
        // Refused: nothing the run did to the devices is kept.
        std::fprintf(stderr, "nandprog: %s\n", refused.c_str());
        return EXIT_BAD_INPUT;
    }

    // The devices the run changed back to their files, all together.
    std::vector<DeviceDir::Item> items;
    for (int s = 1; s <= 4; ++s) {
        const Socket& k = sk_[s];
        if (!k.used)
            continue;
        const sim::NandCounters& c = prog.nand(Dut(s)).Counters();
        bool dumped = false;
        for (const DumpRequest& d : o_.dumps)
            dumped |= d.socket == s;
        // A device that was only read, verified or dumped keeps its file untouched. A new one is
        // saved even when still blank, so that the next run finds the same factory bad blocks.
        const bool changed = c.programs != 0 || c.erases != 0 || (k.fresh && (k.touched || dumped));
        if (changed)
            items.push_back({s, &prog.nand(Dut(s)), &k.state});
    }
    bool saved = true;
    std::string saveErr;
    if (!items.empty()) {
        // A signal from here on only sets the flag and does not interrupt the save. stoppedBy_ is
        // settled already, so it does not alter the exit code either.
        hook_.At("save", 0);
        saved = dir_.Save(items, saveErr,
                          [this](u64 done, u64 total) { progress_.Show("Saving devices: " + Megabytes(done, total)); });
        progress_.Clear();
    }
    bool fileError = false;
    for (int s = 1; s <= 4; ++s)
        fileError |= sk_[s].fileError;
    // Dumps wait for the save, so a dump does not show contents that the device files lack.
    if (saved) {
        for (const DumpRequest& d : o_.dumps) {
            if (!RawDumpWrite(d.path, prog.nand(Dut(d.socket)), sk_[d.socket].state, d.first, d.count, err)) {
                std::fprintf(stderr, "nandprog: %s\n", err.c_str());
                // One dump that cannot be written does not keep the others from being tried.
                fileError = true;
                continue;
            }
            std::printf("nandprog: socket %d blocks %u to %u dumped to %s\n", d.socket, d.first,
                        d.first + d.count - 1, d.path.c_str());
        }
    }
    if (deviceJobs)
        Report();
    if (!saved) {
        std::string names;
        for (const DeviceDir::Item& it : items)
            names += (names.empty() ? "" : ", ") + DeviceDir::DeviceName(it.socket);
        std::printf("nandprog: THE DEVICES WERE NOT SAVED: %s. Every device file in %s is as it was before this "
                    "run (the run changed %s); the result above is not kept.\n",
                    saveErr.c_str(), o_.dir.c_str(), names.c_str());
        std::fprintf(stderr, "nandprog: the devices were not saved: %s\n", saveErr.c_str());
        return EXIT_DEVICE_FILE;
    }
    // Ranking of the exit codes: devices not saved, then file errors, then failed sockets. A stop
    // shows only when none of these applies.
    if (fileError)
        return EXIT_DEVICE_FILE;
    if (status == EXIT_PASS && stoppedBy_ != 0)
        return EXIT_STOPPED;
    return status;
}

}  // namespace

std::vector<u8> DemoImage(u32 blocks)
{
    // The 0xFF filling stays in the 32 spare words, as only the 1024 main words are written below.
    std::vector<u8> img(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
    for (u32 b = 0; b < blocks; ++b) {
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            u8* page = img.data() + (static_cast<size_t>(b) * kPagesPerBlock + p) * kPageBytes;
            // Main area: block, page, then a pattern of both; spare erased.
            for (u32 w = 0; w < 1024; ++w) {
                u16 v;
                if (w == 0)
                    v = static_cast<u16>(b);
                else if (w == 1)
                    v = static_cast<u16>(p);
                else
                    v = static_cast<u16>((b * 0x0101u) ^ (p << 10) ^ (w * 0x9Du));
                page[2 * w] = static_cast<u8>(v >> 8);
                page[2 * w + 1] = static_cast<u8>(v);
            }
        }
    }
    return img;
}

std::vector<u32> SeededBadBlocks(u64 seed, int socket)
{
    // Mixing in the socket number gives each socket its own list from one seed.
    u64 s = seed ^ (0x5EEDull * static_cast<u64>(socket));
    // The remainder makes 0 to 24 bad blocks.
    const u32 n = static_cast<u32>(SplitMix(s) % 25);
    std::set<u32> blocks;
    // A block drawn twice does not enlarge the set, so the loop draws until n different ones are
    // found. 1 + x % 4095 lies in 1 to 4095, so block 0 is never chosen. The set also yields them
    // in ascending order.
    while (blocks.size() < n)
        blocks.insert(1 + static_cast<u32>(SplitMix(s) % (kDevBlocks - 1)));
    return std::vector<u32>(blocks.begin(), blocks.end());
}

int RunJob(const Options& o)
{
    // Ctrl-C and kill: the host's stop request, never an end half way.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted go on after the handler, so a stop is noticed through the
    // flag and not as a failed read or write.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A file that may not grow (a size limit) fails its write instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Writing to a closed pipe then returns an error instead of ending the process, which would
    // otherwise lose a finished job before it is saved.
    std::signal(SIGPIPE, SIG_IGN);
    Runner r(o);
    return r.Run();
}

}  // namespace nandprog
