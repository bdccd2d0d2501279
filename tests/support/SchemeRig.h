// The scheme test rig: a bad-block scheme run end to end as the host runs a
// job (the module loaded on the simulated programmer and handed the host,
// Initialize, power-up, ID check, the operations, power-down, unload), on
// four sockets with their own factory bad blocks, on the software, the
// state-machine and the streaming path; the devices then checked against an
// expectation the test builds itself, page by page (main and spare area),
// with every page the test does not name required to be as the factory left
// it, and the three paths required to leave the same devices and records.
//
// A scheme test is a table of rows and, per row, an expectation of its own.
// A complete row (copy it; scheme_rig_test.cpp runs it as it stands):
//
//   TEST(SkipBadBlocks, EachDutHoldsTheImageAtItsGoodBlocks)
//   {
//       rig::Job job;
//       job.scheme = 0x1;                                   // "Bad block handling type"
//       job.settings = {{"Bad Block Marker Offset", 10}};   // numbers; job.texts for strings
//       job.image = rig::Image(8);                          // image blocks 0-7, each page naming its block
//       job.bad = {{{}, {3, 4, 9}, {7, 4095}, rig::Blocks(4016, 4096)}};  // DUT 0-3 (socket 4-1)
//       job.sessions = {{rig::Program, rig::Verify}};       // after power-up and ID check
//       rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
//           EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
//           EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
//           EXPECT_TRUE(out.Reports().empty());
//           for (int d = 0; d < 4; ++d)
//               for (u32 l = 0; l < 8; ++l)
//                   want.Holds(d, rig::KthGood(job.bad[d], l), l);   // physical block, image block
//       });
//   }
//
// ForEachPath runs the job on each path and calls the check with the
// outcome and an empty expectation; after the check it holds the devices
// against the expectation ("nothing else programmed" included, and no page
// programmed twice but in a bad block), finds no protocol violation and no
// host memory left after an unload, and compares the path with the software path (devices after each program and
// erase and at the end, results, socket-fail reports, raised errors,
// event log, read-backs). A path whose difference is known and being
// mended is named in `job.differs` with the reason; the rig then expects it
// to differ (and fails once it no longer does, so that the mark goes).
//
// Inputs (Job): the scheme and settings, the image (rig::Image, with erased
// blocks, set words and blocks past the file), the window (first, count), per DUT the factory bad
// blocks and their form, marks of other kinds and planned faults, the
// host's answers to socket-fail reports, the active DUTs, the sessions
// (each a fresh load of the module on the same devices: a second one reads
// back what the first wrote), the device (rig::SmallDevice() or another
// shape instead of this device), and a set-up hook for anything else.
// Inputs not set keep the defaults: this device, all four sockets active,
// the host answering "go on" to every report and taking the failed sockets
// out, the window over the whole image, one session of program and verify.
//
// Each stage runs with the host's operation code of its step set
// (CurrentOpGet: 3 for a program, 10 for the verify right after it, ...).
//
// Outputs (Outcome): per stage its result, event-log lines, raised errors,
// socket-fail reports and debug lines (the unload's: the destructors'); the
// devices before the job, after each program and erase and at the end, as
// pages in the byte order of nandprog's dumps with their program counts;
// each DUT's read-back; host memory left after the unload; and, until
// Close, the simulated programmer itself.
#ifndef TESTS_SUPPORT_SCHEMERIG_H
#define TESTS_SUPPORT_SCHEMERIG_H

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "sim/Host.h"
#include "sim/NandDevice.h"
#include "support/DeviceRecords.h"

class QVAlgorithm;
namespace sim {
class Programmer;
}

namespace rig {

using testsupport::Path;
extern const std::array<Path, 3> kPaths;

// The steps of a job, in the order the host takes them.
enum Stage { Load, Initialize, PowerUp, IDCheck, Program, Verify, Erase, BlankCheck, Read, PowerDown, Unload };
const char* StageName(Stage s);

// The result of a stage that was not run (the job ended before it).
const u32 kNotRun = 0xFFFFFFFFu;
const u32 kNoBlock = 0xFFFFFFFFu;
const u32 kEveryPage = 0xFFFFFFFFu;

typedef std::array<std::vector<u32>, 4> DutBlocks;  // per DUT (DUT d is socket 4 - d)

// Blocks [from, to).
std::vector<u32> Blocks(u32 from, u32 to);

// References for expectations. The k-th good block (from 0) at or above
// `from` on a device with these bad blocks; counted down from `top`
// instead: the k-th good block at or below it (kNoBlock when none is left).
u32 KthGood(const std::vector<u32>& bad, u32 k, u32 from = 0);
u32 KthGoodDown(const std::vector<u32>& bad, u32 k, u32 top);

// Lines of a record (event log, errors, debug lines) as one text, for a
// search or a failure message.
std::string Joined(const std::vector<std::string>& lines);

// A scheme failing DUTs at power-up reports each one as a READ failure at
// address 0 with data 1: these reports, one per DUT mask in order.
void ExpectPowerUpFailReports(const std::vector<sim::FailReport>& reports, const std::vector<u8>& masks);

// The framework's power-up line of one active DUT's bad blocks:
// "Skt%d bad blocks= <%2d> b, b, ...".
std::string BadBlockLine(int dut, const std::vector<u32>& bad);

// A value a device shows at one word of a page from the factory (ANDed into
// what it reads), as a part with its own kind of mark carries it.
struct Mark {
    u32 block;
    u32 page;
    u32 word;  // in the page: main-area words, then the spare words
    u16 value;
};

// The image: `blocks` blocks whose every page names its block and page in
// words 0 and 1; the other words are a pattern of seed, block, page and
// word (never all ones), so that a block or a page in the wrong place shows.
// Spare words 0-15 stay erased (the places of bad-block marks).
class Image {
public:
    Image() = default;
    explicit Image(u32 blocks, u32 seed = 0) : blocks_(blocks), seed_(seed) {}

    u32 Blocks() const { return blocks_; }
    // A block (or one page) all erased: a free page the engine may skip.
    Image& Erased(u32 block, u32 page = kEveryPage);
    // One word of a page (of every page of the block with kEveryPage).
    Image& Set(u32 block, u32 page, u32 word, u16 value);
    // Blocks [from, to) past the file's end hold image data as well: the
    // host writes them into its image window, which is as big as the device
    // and reads erased elsewhere past the file (the file stays Blocks()
    // long), and the stream reads the same window; so a job's requests reach
    // far into the device with data without an image file that big.
    Image& PastTheFile(u32 from, u32 to);
    const std::vector<std::pair<u32, u32>>& PastTheFile() const { return past_; }
    // Whether image block `block` holds data (in the file or past it).
    bool Holds(u32 block) const;

    static u16 Pattern(u32 seed, u32 block, u32 page, u32 word, const sim::NandGeometry& g);
    // The image file for a device of this geometry: pages of main then spare
    // words, each word high byte first (one byte on an 8-bit bus).
    std::shared_ptr<const std::vector<u8>> File(const sim::NandGeometry& g) const;
    // Image blocks [from, to) in the file's form, written to `at`.
    void Fill(u8* at, u32 from, u32 to, const sim::NandGeometry& g) const;

private:
    struct Word {
        u32 block, page, word;
        u16 value;
    };
    u32 blocks_ = 0;
    u32 seed_ = 0;
    std::vector<std::pair<u32, u32>> past_;
    std::vector<std::pair<u32, u32>> erased_;
    std::vector<Word> words_;
    // The file last made, for the geometry it was made for.
    mutable std::shared_ptr<const std::vector<u8>> file_;
    mutable sim::NandGeometry fileGeometry_;
};

// A smaller device for tests that need whole devices: 256 blocks of this
// device's pages, at most 8 of them bad.
testsupport::DeviceShape SmallDevice();

// One job: what the test puts in.
struct Job {
    // The devices: this device, or (given a shape) devices of that shape
    // with the engine built on device records made for it.
    std::optional<testsupport::DeviceShape> device;
    u32 scheme = 0x1;
    std::map<std::string, u32> settings;
    std::map<std::string, std::string> texts;
    Image image;
    // The window of the operations: logical blocks [first, first + count);
    // count 0 = to the image's end.
    u32 first = 0;
    u32 count = 0;
    DutBlocks bad;                            // factory bad blocks
    sim::FactoryBadForm badForm = sim::FactoryBadForm::MarkWord;
    std::array<std::vector<Mark>, 4> marks;   // other factory marks
    std::array<std::vector<sim::NandFault>, 4> faults;
    bool goOn = true;            // the host's answer to socket-fail reports
    std::vector<bool> answers;   // answers for the first reports, in order
    u8 duts = 0x0F;              // active DUTs, bit d = DUT d
    // Each session loads the module afresh and runs one job on the same
    // devices: Initialize, power-up, ID check, these stages, power-down.
    std::vector<std::vector<Stage>> sessions = {{Program, Verify}};
    // Called once the programmer is set up, before the module is loaded.
    std::function<void(sim::Programmer&)> setUp;
    // Paths known to leave other devices or records than the software path
    // until a mend lands, with the reason.
    std::vector<std::pair<Path, std::string>> differs;

    sim::NandGeometry Geometry() const;
    u32 WindowCount() const { return count != 0 ? count : (image.Blocks() > first ? image.Blocks() - first : 0); }
};

// The four devices at one moment, as reads of the chips show them.
class Devices {
public:
    explicit Devices(const sim::NandGeometry& g) : g_(g) {}
    // Page bytes (main then spare) in the order of nandprog's dumps.
    std::vector<u8> Page(int dut, u32 block, u32 page) const;
    std::vector<u16> Words(int dut, u32 row) const;
    // Programs of the row since its last erase (0: erased), and the words
    // whose programmed bits a later one of them programmed again.
    u32 Programs(int dut, u32 row) const;
    u32 Rewritten(int dut, u32 row) const;
    size_t ProgrammedPages(int dut) const { return programs_[dut & 3].size(); }
    // Rows (block x pages per block + page) that are programmed or show a
    // mark.
    std::set<u32> Rows(int dut) const;
    const sim::NandGeometry& Geometry() const { return g_; }

    static Devices Take(sim::Programmer& prog);

private:
    struct Count {
        u32 programs;
        u32 rewritten;
    };
    sim::NandGeometry g_;
    std::array<std::map<u32, Count>, 4> programs_;
    std::array<std::map<u32, std::shared_ptr<const u16[]>>, 4> data_;
    std::array<std::map<u32, std::vector<u16>>, 4> marked_;  // rows with marks, as read
};

// What the test expects of the devices; every page it does not name must be
// as the factory left it (erased, or the factory's marks).
class Expect {
public:
    explicit Expect(const Job& job);
    // Every page of physical block `block` on the DUT holds image block
    // `logical` (main and spare area).
    Expect& Holds(int dut, u32 block, u32 logical);
    // One page holds image page (logical, logicalPage).
    Expect& HoldsPage(int dut, u32 block, u32 page, u32 logical, u32 logicalPage);
    // One page holds these bytes (dump order), e.g. a table page from the
    // test's own encoder.
    Expect& Page(int dut, u32 block, u32 page, std::vector<u8> bytes);
    Expect& Zero(int dut, u32 block, u32 page);
    // A block the engine marks bad in the job (after a planned fault): its
    // pages are not held against anything and may be programmed more than
    // once, as the factory-bad blocks may.
    Expect& NewBad(int dut, u32 block);
    size_t Pages(int dut) const { return rows_[dut & 3].size(); }

private:
    friend class Outcome;
    struct Want {
        const u8* bytes;
        std::shared_ptr<const std::vector<u8>> own;
        std::string what;
    };
    const Job* job_;
    std::shared_ptr<const std::vector<u8>> file_;
    std::array<std::map<u32, Want>, 4> rows_;
    std::map<u32, std::shared_ptr<const std::vector<u8>>> past_;  // image blocks past the file
    std::array<std::set<u32>, 4> newBad_;
};

// What one stage did.
struct StageRun {
    Stage stage;
    int session;
    u32 result;  // ALG_PASS for the stages without a result; kNotRun
    std::vector<std::string> log;
    std::vector<std::string> debug;
    std::vector<sim::RaisedError> errors;
    std::vector<sim::FailReport> reports;
};

// What a job did on one path.
class Outcome {
public:
    Outcome(const Job& job, Path path);
    Outcome(Outcome&&);
    ~Outcome();

    Path path() const { return path_; }
    const Job& job() const { return *job_; }
    const std::vector<StageRun>& Stages() const { return stages_; }
    const StageRun& At(Stage s, int session = 0) const;
    u32 Result(Stage s, int session = 0) const { return At(s, session).result; }
    // Of all stages: event-log lines, raised errors as "code line file: msg"
    // ("code line file" when without a message), socket-fail reports.
    std::vector<std::string> Log() const;
    std::vector<std::string> Errors() const;
    std::vector<sim::FailReport> Reports() const;
    // Debug lines of the stage (the unload: the destructors' lines).
    static std::string ErrorText(const sim::RaisedError& e);

    const Devices& Fresh() const { return fresh_; }
    const Devices& Now() const { return now_; }
    // The devices right after a Program or an Erase stage.
    const Devices& After(Stage s, int session = 0) const;
    // A Read stage's buffer for the DUT (empty when it was not read).
    const std::vector<u8>& ReadBack(int dut, int session = 0) const;
    // Host allocations still live after the session's unload.
    size_t LiveAllocationsAfterUnload(int session = 0) const;
    const std::vector<sim::NandViolation>& Violations(int dut) const { return violations_[dut & 3]; }

    // The simulated programmer, until Close.
    sim::Programmer& programmer() const { return *prog_; }
    void Close();

    // Checks (gtest failures naming the page and word).
    void ExpectDevices(const Expect& want) const { ExpectDevicesIn(now_, want, "at the end"); }
    void ExpectDevicesAfter(Stage s, const Expect& want, int session = 0) const;
    void ExpectNoViolations() const;
    // A clean job: no error raised, no socket-fail report, every stage run
    // and passed.
    void ExpectPassed() const;
    void ExpectReadBack(int dut, const std::vector<u8>& want, int session = 0) const;

private:
    friend Outcome Run(const Job& job, Path path);
    friend void ForEachPath(const Job&, const std::function<void(const Outcome&, Expect&)>&);
    void ExpectDevicesIn(const Devices& now, const Expect& want, const std::string& when) const;
    void RunAll();
    void RunSession(int session);
    void RunStage(Stage s, int session, const std::function<u32()>& fn);
    u32 ReadStage(int session);

    const Job* job_;
    Path path_;
    std::unique_ptr<sim::Programmer> prog_;
    std::unique_ptr<testsupport::DeviceRecords> records_;  // of an engine on another device
    QVAlgorithm* alg_ = nullptr;
    std::vector<StageRun> stages_;
    Devices fresh_, now_;
    std::map<std::pair<int, int>, Devices> after_;
    std::map<std::pair<int, int>, std::vector<u8>> readBack_;
    std::map<int, size_t> live_;
    std::array<std::vector<sim::NandViolation>, 4> violations_;
    size_t reportsSeen_ = 0;
    bool stopped_ = false;
    size_t debugSeen_ = 0;
};

// Runs the job on one path.
Outcome Run(const Job& job, Path path);

// Runs the job on the software, state-machine and streaming paths: per path
// the check, then the devices against its expectation, no protocol
// violation, and the devices, results, reports, errors and event log equal
// to the software path's.
void ForEachPath(const Job& job, const std::function<void(const Outcome&, Expect&)>& check);

// A job the scheme refuses at Initialize: on each path `error` is among the
// raised errors ("code line file: msg"), no block is left on the program
// list, and nothing is programmed (the empty expectation).
void ExpectRefused(const Job& job, const std::string& error);

// A scheme's table of refused settings, one test a row on an image of
// `imageBlocks` blocks (ExpectRefused):
//   const rig::RefusedRow kRefused[] = {
//       {"NoStart", 0x5d, {{"VMP: Tokens Parition MaxBB", 4}}, "553 155 ..\\file: text", 48}, ...};
//   using rig::Refused;  // the suite's name stands unqualified
//   INSTANTIATE_TEST_SUITE_P(Ostra, Refused, ::testing::ValuesIn(kRefused), rig::RefusedName);
struct RefusedRow {
    const char* name;
    u32 scheme;
    std::map<std::string, u32> settings;
    std::string error;
    u32 imageBlocks;
};
class Refused : public ::testing::TestWithParam<RefusedRow> {};
std::string RefusedName(const ::testing::TestParamInfo<RefusedRow>& info);

}  // namespace rig

#endif
