#include "Job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "../bbm/BadBlockMgr.h"
#include "../include/FlashAlg64.h"
#include "../nand/stdnand.h"
#include "../sim/FpgaMap.h"
#include "../sim/Programmer.h"
#include "DeviceFile.h"

namespace nandprog {

namespace {

// The device of every socket: 4096 blocks of 64 pages of 1024 + 32 words.
const u32 kDevBlocks = 4096;
const u32 kPagesPerBlock = 64;
const u32 kPageWords = 1024 + 32;
const u32 kPageBytes = 2 * kPageWords;
const u32 kBlockBytes = kPagesPerBlock * kPageBytes;
const u64 kDeviceBytes = static_cast<u64>(kDevBlocks) * kBlockBytes;
const u32 kDemoBlocks = 16;
const char kSchemeSetting[] = "Bad block handling type";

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
    default: {
        std::vector<u32> v;
        for (u32 b = kDevBlocks - 80; b < kDevBlocks; ++b)
            v.push_back(b);
        return v;
    }
    }
}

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

bool ReadFile(const std::string& path, std::vector<u8>& out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    u8 buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.insert(out.end(), buf, buf + n);
        if (out.size() > kDeviceBytes) {
            break;  // larger than any device: the caller says so
        }
    }
    ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class Runner {
public:
    explicit Runner(const Options& o) : o_(o) {}
    int Run();

private:
    struct Socket {
        bool used = false;    // its device is loaded (active or dumped)
        bool active = false;  // takes part in the job
        bool failed = false;
        bool fresh = false;  // made on this run
        std::string firstFailure;
        std::vector<std::string> cells;  // one per step
        DeviceState state;
    };

    int BadInput(const std::string& msg)
    {
        std::fprintf(stderr, "nandprog: %s\n", msg.c_str());
        return EXIT_BAD_INPUT;
    }
    bool CheckInput(std::string& err);
    std::string DevicePath(int s) const { return o_.dir + "/socket" + std::to_string(s) + ".nanddev"; }
    int Dut(int s) const { return 4 - s; }
    unsigned Passing() const;
    void SetActive(unsigned sockets);
    void PrintNew();
    // Runs one step on the sockets still passing; records PASS or FAIL per
    // socket. `fn` returns the operation's result code.
    void Step(const std::string& name, const std::function<u32()>& fn);
    ImagePageInfo Window(u8* data, u64 bytes, u32 blocks, bool stream);
    u32 ReadJob(FlashAlg64& alg);
    void BlocksWritten(StdNand* nand);
    void ListSchemes();
    void Report();
    double jobSeconds_ = 0;  // time spent in the engine's operations
    u64 jobPages_ = 0;       // socket pages programmed, compared or read

    const Options& o_;
    std::vector<u8> image_;
    u32 imageBlocks_ = 0;
    Socket sk_[5];
    std::vector<std::string> steps_;
    sim::Programmer* prog_ = nullptr;
    size_t logShown_ = 0, errShown_ = 0, failShown_ = 0;
    const char* progressOp_ = nullptr;
};

bool Runner::CheckInput(std::string& err)
{
    bool needImage = false, needDevices = false;
    for (const std::string& j : o_.jobs) {
        needImage |= j == "program" || j == "verify";
        needDevices |= j != "schemes";
    }
    if (o_.jobs.empty() && o_.dumps.empty()) {
        err = "nothing to do: give a job (program, verify, erase, blankcheck, read FILE, schemes)";
        return false;
    }
    (void)needDevices;
    for (const auto& s : o_.settings) {
        if (s.first != kSchemeSetting)
            continue;
        BadBlockMgr::BBQueryFn fn = nullptr;
        if (s.second > 0x7FFFFFFFu || !BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(s.second), &fn)) {
            char msg[160];
            std::snprintf(msg, sizeof msg, "unknown scheme id 0x%X (%u) for \"%s\" (nandprog schemes lists them)",
                          s.second, s.second, kSchemeSetting);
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
    if (!image_.empty()) {
        imageBlocks_ = static_cast<u32>((image_.size() + kBlockBytes - 1) / kBlockBytes);
        // The host's window covers whole blocks; what the file leaves out is erased.
        image_.resize(static_cast<size_t>(imageBlocks_) * kBlockBytes, 0xFF);
    }
    return true;
}

unsigned Runner::Passing() const
{
    unsigned m = 0;
    for (int s = 1; s <= 4; ++s)
        if (sk_[s].active && !sk_[s].failed)
            m |= 1u << (s - 1);
    return m;
}

void Runner::SetActive(unsigned sockets)
{
    for (int s = 1; s <= 4; ++s)
        prog_->host().SocketStateSet((sockets >> (s - 1)) & 1 ? SOCKET_STATE_ON : SOCKET_STATE_OFF,
                                     static_cast<u32>(s));
}

void Runner::PrintNew()
{
    sim::Host& h = prog_->host();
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
        for (int d = 0; d < 4; ++d)
            if ((f.dutMask >> d) & 1)
                std::printf("fail: socket %d %s at block %u page %u (address 0x%08X, data 0x%04X)\n", 4 - d,
                            OpName(f.op), f.address >> 12, f.address & 0xFFF, f.address, f.data);
    }
    std::fflush(stdout);
}

void Runner::Step(const std::string& name, const std::function<u32()>& fn)
{
    steps_.push_back(name);
    const unsigned before = Passing();
    for (int s = 1; s <= 4; ++s)
        if (sk_[s].active)
            sk_[s].cells.push_back((before >> (s - 1)) & 1 ? "" : "-");
    if (before == 0)
        return;
    SetActive(before);
    sim::Host& h = prog_->host();
    const size_t fails0 = h.FailReports().size(), errs0 = h.Errors().size();
    progressOp_ = name.c_str();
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
    progressOp_ = nullptr;
    if (isatty(2))
        std::fprintf(stderr, "\r\033[K");
    PrintNew();
    unsigned reported = 0;
    std::string why[5];
    for (size_t i = fails0; i < h.FailReports().size(); ++i) {
        const sim::FailReport& f = h.FailReports()[i];
        for (int d = 0; d < 4; ++d) {
            const int s = 4 - d;
            if (((f.dutMask >> d) & 1) && !((reported >> (s - 1)) & 1)) {
                reported |= 1u << (s - 1);
                char text[96];
                std::snprintf(text, sizeof text, "%s failed at block %u page %u", OpName(f.op), f.address >> 12,
                              f.address & 0xFFF);
                why[s] = text;
            }
        }
    }
    const bool errors = h.Errors().size() > errs0;
    for (int s = 1; s <= 4; ++s) {
        if (!((before >> (s - 1)) & 1))
            continue;
        Socket& k = sk_[s];
        std::string reason;
        if ((reported >> (s - 1)) & 1)
            reason = why[s];
        else if (r != ALG_PASS)
            reason = name + " returned " + ResultName(r);
        else if (errors)
            reason = name + " raised an error";
        k.cells.back() = reason.empty() ? "PASS" : "FAIL";
        if (!reason.empty()) {
            k.failed = true;
            if (k.firstFailure.empty())
                k.firstFailure = reason;
        }
    }
}

ImagePageInfo Runner::Window(u8* data, u64 bytes, u32 blocks, bool stream)
{
    ImagePageInfo info{};
    info.beg_data_p = data;
    info.end_data_p = data + bytes - 1;
    info.data_offset = 0;
    info.data_offset_hi = 0;
    info.first_blk = 0;
    info.num_blks = blocks;
    info.kind = stream ? IMAGE_KIND_STREAM : IMAGE_KIND_MEMORY;
    info.stream_pos = stream ? 0 : STREAM_POS_NONE;
    return info;
}

u32 Runner::ReadJob(FlashAlg64& alg)
{
    // The engine reads one socket at a time through the single-socket port.
    const unsigned all = Passing();
    StdNand* nand = dynamic_cast<StdNand*>(static_cast<QVAlgorithm*>(&alg));
    u32 blocks = imageBlocks_;
    if (blocks == 0 && nand != nullptr && nand->BBMgrGet() != nullptr)
        blocks = nand->BBMgrGet()->NumBlocksReadGet();
    if (blocks == 0)
        blocks = 1;
    int count = 0;
    for (int s = 1; s <= 4; ++s)
        count += (all >> (s - 1)) & 1;
    u32 worst = ALG_PASS;
    for (int s = 1; s <= 4; ++s) {
        if (!((all >> (s - 1)) & 1))
            continue;
        SetActive(1u << (s - 1));
        // The single-socket port reads the DUT that the DUT-control
        // register names in bits 8-9.
        sim::Fpga& fpga = prog_->fpga();
        fpga.SetReg(6, (fpga.Reg(6) & ~0x300u) | (static_cast<u32>(Dut(s)) << 8));
        std::vector<u8> buf(static_cast<size_t>(blocks) * kBlockBytes, 0xFF);
        ImagePageInfo info = Window(buf.data(), buf.size(), blocks, false);
        const u32 r = alg.Read(info);
        if (r != ALG_PASS) {
            worst = r;
            continue;
        }
        const std::string path = count > 1 ? o_.readPath + ".skt" + std::to_string(s) : o_.readPath;
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(buf.data(), 1, buf.size(), f) == buf.size();
        if (f != nullptr && std::fclose(f) != 0) {
            worst = ALG_READ_FAIL;
            continue;
        }
        if (!ok) {
            std::fprintf(stderr, "nandprog: cannot write %s\n", path.c_str());
            worst = ALG_READ_FAIL;
        } else {
            std::printf("nandprog: socket %d read %u blocks to %s\n", s, blocks, path.c_str());
        }
    }
    SetActive(all);
    return worst;
}

void Runner::BlocksWritten(StdNand* nand)
{
    if (nand == nullptr || nand->BBMgrGet() == nullptr)
        return;
    const u32 limit = nand->BBMgrGet()->NumBlocksProgGet();
    const u32 written = std::min(imageBlocks_, limit);
    char line[160];
    if (written < imageBlocks_)
        std::snprintf(line, sizeof line,
                      "Blocks written: %u of %u image blocks (the scheme programs at most %u blocks)", written,
                      imageBlocks_, limit);
    else
        std::snprintf(line, sizeof line, "Blocks written: %u of %u image blocks", written, imageBlocks_);
    prog_->host().EventLogLinePost(line);
}

void Runner::ListSchemes()
{
    std::printf("Registered bad-block schemes:\n");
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
            if (factory.count(b) != 0)
                continue;
            for (u32 p : c.factoryMarkPages)
                if (dev.Cell(b, p, c.geometry.mainWords + c.factoryMarkSpareWord) != 0xFFFF) {
                    marked.push_back(b);
                    break;
                }
        }
        std::printf("  socket %d: factory %s; marked since %s\n", s, SocketList(sk_[s].state.factoryBad).c_str(),
                    SocketList(marked).c_str());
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
        std::printf("  %s%s%s\n", sk_[s].failed ? "FAIL" : "PASS", sk_[s].failed ? ": " : "",
                    sk_[s].firstFailure.c_str());
    }
    std::printf("Job time: %.3f s, %llu pages, %.0f pages per second\n", jobSeconds_,
                static_cast<unsigned long long>(jobPages_), jobSeconds_ > 0 ? jobPages_ / jobSeconds_ : 0.0);
}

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
    if (!deviceJobs && o_.dumps.empty())
        return EXIT_PASS;

    sim::Programmer prog;
    prog_ = &prog;

    // The devices: loaded whole and checked before anything runs, so that a
    // bad file stops the run with every file unchanged.
    unsigned dumped = 0;
    for (const DumpRequest& d : o_.dumps)
        dumped |= 1u << (d.socket - 1);
    for (int s = 1; s <= 4; ++s) {
        Socket& k = sk_[s];
        k.active = deviceJobs && ((o_.sockets >> (s - 1)) & 1);
        k.used = k.active || ((dumped >> (s - 1)) & 1);
        if (!k.used)
            continue;
        sim::NandDevice& dev = prog.nand(Dut(s));
        const std::string path = DevicePath(s);
        if (FileExists(path)) {
            if (!DeviceFileLoad(path, dev, k.state, err)) {
                std::fprintf(stderr, "nandprog: %s\n", err.c_str());
                return EXIT_DEVICE_FILE;
            }
            if (o_.factoryBad.count(s) != 0)
                std::printf("nandprog: socket %d: the device exists already; its factory bad blocks stay\n", s);
            continue;
        }
        k.fresh = true;
        if (o_.factoryBad.count(s) != 0)
            k.state.factoryBad = o_.factoryBad.at(s);
        else if (o_.haveSeed)
            k.state.factoryBad = SeededBadBlocks(o_.seed, s);
        else if (o_.demo)
            k.state.factoryBad = DemoBadBlocks(s);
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
    for (const PlannedFault& f : o_.faults)
        prog.nand(Dut(f.socket)).AddFault(f.fault);

    int status = EXIT_PASS;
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
        h.SetSetting(kSchemeSetting, 0x1);
        for (const auto& s : o_.settings)
            h.SetSetting(s.first, s.second);
        for (const auto& s : o_.textSettings)
            h.SetStringSetting(s.first, s.second);
        h.SetImage(image_);
        // The streaming FPGA's loader reads the image file itself (the demo
        // image, which has no file, from memory).
        if (o_.fpga == FpgaKind::Streaming && (o_.imagePath.empty() || !h.SetStreamFile(o_.imagePath)))
            h.SetStreamData(image_);
        h.SetFailAnswer(!o_.stopOnFail);
        h.SetDropFailedSockets(true);
        const bool tty = isatty(2) != 0;
        h.onSysEvtChk = [this, tty](u32 n) {
            if (tty && progressOp_ != nullptr && (n & 15) == 0)
                std::fprintf(stderr, "\r%s: %u blocks ", progressOp_, n);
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
        StdNand* nand = dynamic_cast<StdNand*>(qa);
        Step("Initialize", [&] {
            alg.Initialize();
            return static_cast<u32>(ALG_PASS);
        });
        Step("PowerUp", [&] {
            alg.PowerUp();
            return static_cast<u32>(ALG_PASS);
        });
        Step("IDCheck", [&] { return alg.IDCheck() ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_FAIL); });
        const bool stream = o_.fpga == FpgaKind::Streaming;
        for (const std::string& j : o_.jobs) {
            if (j == "program") {
                Step("Program", [&] {
                    h.SetStreamReadPos(0);
                    ImagePageInfo info = Window(stream ? h.StreamWindow(image_.size()) : image_.data(), image_.size(), imageBlocks_, stream);
                    const u32 r = alg.Program(info);
                    if (r == ALG_PASS)
                        BlocksWritten(nand);
                    return r;
                });
            } else if (j == "verify") {
                Step("Verify", [&] {
                    h.SetStreamReadPos(0);
                    ImagePageInfo info = Window(stream ? h.StreamWindow(image_.size()) : image_.data(), image_.size(), imageBlocks_, stream);
                    return alg.Verify(info);
                });
            } else if (j == "erase") {
                Step("Erase", [&] { return alg.Erase(); });
            } else if (j == "blankcheck") {
                Step("BlankCheck", [&] { return alg.BlankCheck(); });
            } else if (j == "read") {
                Step("Read", [&] { return ReadJob(alg); });
            }
        }
        Step("PowerDown", [&] {
            alg.PowerDown();
            return static_cast<u32>(ALG_PASS);
        });
        h.onSysEvtChk = nullptr;
        const bool destroyed = prog.Destroy();
        PrintNew();
        if (!destroyed)
            std::fprintf(stderr, "nandprog: the module did not answer the destroy request\n");
        for (int s = 1; s <= 4; ++s)
            if (sk_[s].active && sk_[s].failed)
                status = EXIT_SOCKET_FAIL;
        if (!destroyed)
            status = EXIT_SOCKET_FAIL;
    }

    // The devices back to their files, each replaced whole.
    if (::mkdir(o_.dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "nandprog: cannot make directory %s: %s\n", o_.dir.c_str(), std::strerror(errno));
        return EXIT_DEVICE_FILE;
    }
    for (int s = 1; s <= 4; ++s) {
        if (!sk_[s].used || (!sk_[s].active && !sk_[s].fresh))
            continue;
        if (!DeviceFileSave(DevicePath(s), prog.nand(Dut(s)), sk_[s].state, err)) {
            std::fprintf(stderr, "nandprog: %s\n", err.c_str());
            return EXIT_DEVICE_FILE;
        }
    }
    for (const DumpRequest& d : o_.dumps) {
        if (!RawDumpWrite(d.path, prog.nand(Dut(d.socket)), sk_[d.socket].state, d.first, d.count, err)) {
            std::fprintf(stderr, "nandprog: %s\n", err.c_str());
            return EXIT_DEVICE_FILE;
        }
        std::printf("nandprog: socket %d blocks %u to %u dumped to %s\n", d.socket, d.first, d.first + d.count - 1,
                    d.path.c_str());
    }
    if (deviceJobs)
        Report();
    return status;
}

}  // namespace

std::vector<u8> DemoImage(u32 blocks)
{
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
    u64 s = seed ^ (0x5EEDull * static_cast<u64>(socket));
    const u32 n = static_cast<u32>(SplitMix(s) % 25);
    std::set<u32> blocks;
    while (blocks.size() < n)
        blocks.insert(1 + static_cast<u32>(SplitMix(s) % (kDevBlocks - 1)));
    return std::vector<u32>(blocks.begin(), blocks.end());
}

int RunJob(const Options& o)
{
    Runner r(o);
    return r.Run();
}

}  // namespace nandprog
