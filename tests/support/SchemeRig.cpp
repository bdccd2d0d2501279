/*
 * Runs one programming job on a simulated programmer once per engine path and checks what is left
 * in the four devices, in the host's logs and in the read-back. RunAll lays out devices, image,
 * settings, sockets and faults, and then RunSession takes an engine from load to unload, with the
 * steps passing through RunStage, which cuts the host's growing lists into one record per step and
 * keeps the shared stop flag. Devices snapshots hold what the cells contained at a given moment,
 * and Expect says which image page belongs in which row. ForEachPath joins these parts: it runs
 * the job, lets the test state its expectation, and compares the later paths with the software
 * run.
 */
#include "SchemeRig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "frame/QVAlgorithm.h"
#include "include/FlashAlg64.h"
#include "include/ProgAPI.h"
#include "nand/stdnand.h"
#include "sim/FpgaMap.h"
#include "sim/Programmer.h"
#include "sim/SimOse.h"

namespace rig {

// Software has to stay first: ForEachPath keeps that run as the reference and dereferences it on
// the paths that follow.
const std::array<Path, 3> kPaths = {Path::Software, Path::StateMachine, Path::Streaming};

namespace {

// The path as the rig's messages name it.
const char* Text(Path p)
{
    switch (p) {
    case Path::Software:
        return "software path";
    case Path::StateMachine:
        return "state-machine path";
    case Path::Streaming:
        return "streaming path";
    }
    return "?";
}

}  // namespace

const char* StageName(Stage s)
{
    // Indexed by the enumerator's value, so the order must follow Stage from Load to Unload.
    // RunStage also hands these strings to HostOpOf to find the operation code, so they are more
    // than message text.
    static const char* const names[] = {"Load",   "Initialize", "PowerUp", "IDCheck",   "Program", "Verify",
                                        "Erase", "BlankCheck", "Read",    "PowerDown", "Unload"};
    return s >= Load && s <= Unload ? names[s] : "?";
}

std::vector<u32> Blocks(u32 from, u32 to)
{
    // The range is half open: Blocks(3, 6) gives 3, 4, 5, and from >= to gives an empty list.
    std::vector<u32> v;
    for (u32 b = from; b < to; ++b)
        v.push_back(b);
    return v;
}

u32 KthGood(const std::vector<u32>& bad, u32 k, u32 from)
{
    // k counts good blocks from zero. With bad blocks 2 and 3, k = 2 and from = 1, block 1 takes k
    // to 1, block 4 takes it to 0 and block 5 is returned. There is no upper limit, so the caller
    // has to keep the result within the device.
    const std::set<u32> badSet(bad.begin(), bad.end());
    for (u32 b = from;; ++b) {
        if (badSet.count(b) != 0)
            continue;
        if (k == 0)
            return b;
        --k;
    }
}

u32 KthGoodDown(const std::vector<u32>& bad, u32 k, u32 top)
{
    // The same count going down, with top itself as the first candidate: bad block 7, k = 1 and
    // top = 8 give block 6.
    const std::set<u32> badSet(bad.begin(), bad.end());
    for (u32 b = top;; --b) {
        if (badSet.count(b) == 0) {
            if (k == 0)
                return b;
            --k;
        }
        // Tested after block 0 has had its turn, so block 0 can still be the answer, and before
        // --b would wrap the unsigned number round.
        if (b == 0)
            return kNoBlock;
    }
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& s : lines)
        all += s;
    return all;
}

void ExpectPowerUpFailReports(const std::vector<sim::FailReport>& reports, const std::vector<u8>& masks)
{
    // A fatal check, because the loop below indexes the reports by the number of masks. It leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(reports.size(), masks.size());
    for (size_t i = 0; i < masks.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(reports[i].dutMask, masks[i]);
        EXPECT_EQ(reports[i].op, AlgorithmTypes::READ);
        EXPECT_EQ(reports[i].address, 0u);
        EXPECT_EQ(reports[i].data, 1u);
    }
}

std::string BadBlockLine(int dut, const std::vector<u32>& bad)
{
    // Sockets are numbered against the DUTs: DUT 0 is socket 4 and DUT 3 is socket 1. The count is
    // padded to two places and the last block keeps its comma, so DUT 0 with blocks 5 and 17 gives
    // "Skt4 bad blocks= < 2> 5, 17,".
    std::string text = "Skt" + std::to_string(4 - dut) + " bad blocks= <";
    text += (bad.size() < 10 ? " " : "") + std::to_string(bad.size()) + ">";
    for (u32 b : bad)
        text += " " + std::to_string(b) + ",";
    return text;
}

// --- the image ----------------------------------------------------------------

Image& Image::Erased(u32 block, u32 page)
{
    erased_.emplace_back(block, page);
    // Drops the cached file so that the next File call builds one with this page erased. Whoever
    // already holds the old file through its shared pointer keeps it unchanged.
    file_.reset();
    return *this;
}

Image& Image::Set(u32 block, u32 page, u32 word, u16 value)
{
    // Fill applies these words after the erased pages and in the order of the calls, so a word can
    // be set inside an erased page, and the last value set for a word wins.
    words_.push_back({block, page, word, value});
    file_.reset();
    return *this;
}

u16 Image::Pattern(u32 seed, u32 block, u32 page, u32 word, const sim::NandGeometry& g)
{
    // The mask doubles as the value of an erased word: every data bit is one.
    const u16 mask = g.DataMask();
    // Words 0 and 1 carry the block and page number, which lets a failure message show which image
    // page landed in a row. They are cut to the bus width: with a mask of 0xFF, block 300 reads as
    // 44.
    if (word == 0)
        return static_cast<u16>(block & mask);
    if (word == 1)
        return static_cast<u16>(page & mask);
    // The first 16 spare words stay as an erased page reads, so the pattern puts no bad-block mark
    // there.
    if (word >= g.mainWords && word < g.mainWords + 16)
        return mask;
    // The products wrap at 32 bits, which is well defined for unsigned numbers, so the same seed,
    // block, page and word give the same value in the file, in the host's window and in an
    // expectation.
    u32 x = (seed * 0x27D4EB2Fu) ^ (block * 0x9E3779B1u) ^ (page * 0x85EBCA77u) ^ (word * 0xC2B2AE3Du);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    const u16 v = static_cast<u16>(x & mask);
    // A hashed word never equals the erased value: 0xFFFF becomes 0x7FFF. A cell that was not
    // programmed therefore cannot pass for one that was.
    return v == mask ? static_cast<u16>(mask >> 1) : v;
}

Image& Image::PastTheFile(u32 from, u32 to)
{
    // Half-open range; an empty or reversed one is dropped. The cached file stays valid here, as
    // it covers only the blocks below blocks_.
    if (from < to)
        past_.emplace_back(from, to);
    return *this;
}

bool Image::Holds(u32 block) const
{
    if (block < blocks_)
        return true;
    for (const auto& r : past_)
        if (block >= r.first && block < r.second)
            return true;
    return false;
}

void Image::Fill(u8* at, u32 from, u32 to, const sim::NandGeometry& g) const
{
    // Three passes, each overriding the one before: the pattern, then the erased pages, then the
    // single words. The buffer starts at block `from`, not at block 0, and must have room for to -
    // from whole blocks.
    const u32 bytesPerWord = g.busWidth / 8;
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * bytesPerWord;
    auto put = [&](size_t k, u16 v) {
        if (bytesPerWord == 2) {
            // The high byte goes first, so 0x1234 is stored as 12 34. WantWord and Devices::Page
            // use the same order and have to change together with this.
            at[k] = static_cast<u8>(v >> 8);
            at[k + 1] = static_cast<u8>(v);
        } else {
            at[k] = static_cast<u8>(v);
        }
    };
    size_t k = 0;
    for (u32 b = from; b < to; ++b)
        for (u32 p = 0; p < g.pagesPerBlock; ++p)
            for (u32 w = 0; w < g.PageWords(); ++w, k += bytesPerWord)
                put(k, Pattern(seed_, b, p, w, g));
    // Byte offset of a page within the buffer. The cast widens the product beyond 32 bits, and the
    // callers skip blocks below `from` first, since b - from would wrap.
    auto pageAt = [&](u32 b, u32 p) { return (static_cast<size_t>(b - from) * g.pagesPerBlock + p) * pageBytes; };
    for (const auto& e : erased_) {
        if (e.first < from || e.first >= to)
            continue;
        // Going through all the pages serves both a single page and kEveryPage. A page number
        // beyond the block matches none and changes nothing.
        for (u32 p = 0; p < g.pagesPerBlock; ++p)
            if (e.second == kEveryPage || e.second == p)
                std::memset(at + pageAt(e.first, p), 0xFF, pageBytes);
    }
    for (const Word& w : words_) {
        // A word number beyond the page would land in the next page or past the buffer, so such an
        // entry is left out.
        if (w.block < from || w.block >= to || w.word >= g.PageWords())
            continue;
        for (u32 p = 0; p < g.pagesPerBlock; ++p)
            if (w.page == kEveryPage || w.page == p)
                put(pageAt(w.block, p) + static_cast<size_t>(w.word) * bytesPerWord, w.value);
    }
}

std::shared_ptr<const std::vector<u8>> Image::File(const sim::NandGeometry& g) const
{
    const sim::NandGeometry& h = fileGeometry_;
    // The cached file is reused only when the fields that shape its bytes agree. The device's
    // number of blocks is not among them, as the file's length comes from blocks_.
    if (file_ != nullptr && h.pagesPerBlock == g.pagesPerBlock && h.mainWords == g.mainWords &&
        h.spareWords == g.spareWords && h.busWidth == g.busWidth)
        return file_;
    // A new vector is made rather than the old one refilled, because an Expect points straight
    // into the file it was given.
    auto file = std::make_shared<std::vector<u8>>(static_cast<size_t>(blocks_) * g.BlockBytes());
    Fill(file->data(), 0, blocks_, g);
    file_ = file;
    fileGeometry_ = g;
    return file;
}

testsupport::DeviceShape SmallDevice()
{
    testsupport::DeviceShape s;
    s.blocks = 256;
    s.blkBadMax = 8;
    return s;
}

sim::NandGeometry Job::Geometry() const
{
    // Returned by value and, for a job with its own device, worked out from the records at each
    // call. Callers that bind the result to a const reference keep that temporary alive for the
    // reference's scope.
    return device ? testsupport::MakeDeviceRecords(*device).model.geometry : sim::NandConfig::H8KES0UU0MER().geometry;
}

// --- the devices --------------------------------------------------------------

Devices Devices::Take(sim::Programmer& prog)
{
    // The geometry of DUT 0 stands for all four. Rows number the pages through the whole device:
    // with 64 pages in a block, row 130 is block 2 page 2.
    Devices s(prog.nand(0).Geometry());
    for (int d = 0; d < 4; ++d) {
        const sim::NandDevice& dev = prog.nand(d);
        const u32 ppb = dev.Geometry().pagesPerBlock;
        for (u32 row : dev.ProgrammedRows()) {
            // The program count is kept beside the words because programming a page with all ones
            // leaves no trace in its cells. The rewritten words are asked for only when a page was
            // programmed more than once.
            const u32 n = dev.ProgramsSinceErase(row / ppb, row % ppb);
            s.programs_[d].emplace_hint(s.programs_[d].end(), row,
                                        Count{n, n > 1 ? dev.RewrittenWords(row / ppb, row % ppb) : 0});
        }
        // The snapshot takes over the pointers that SharedPages hands out and does not copy the
        // words. It stays a snapshot only as long as a device does not alter such a page in place.
        for (auto& p : dev.SharedPages())
            s.data_[d].emplace_hint(s.data_[d].end(), p.first, std::move(p.second));
        // A row with a mark is stored as it reads at this moment, and Words prefers that view to
        // the plain page data.
        for (u32 row : dev.MarkedRows())
            s.marked_[d].emplace_hint(s.marked_[d].end(), row, dev.PageAsRead(row / ppb, row % ppb));
    }
    return s;
}

std::vector<u16> Devices::Words(int dut, u32 row) const
{
    // The marked view comes first, then the page data, and a row found in neither counts as
    // erased. The DUT number is masked to 0-3 here and in the other lookups, so it cannot index
    // outside the four maps.
    const auto m = marked_[dut & 3].find(row);
    if (m != marked_[dut & 3].end())
        return m->second;
    const auto p = data_[dut & 3].find(row);
    if (p != data_[dut & 3].end())
        return std::vector<u16>(p->second.get(), p->second.get() + g_.PageWords());
    return std::vector<u16>(g_.PageWords(), g_.DataMask());
}

u32 Devices::Programs(int dut, u32 row) const
{
    const auto it = programs_[dut & 3].find(row);
    return it == programs_[dut & 3].end() ? 0 : it->second.programs;
}

u32 Devices::Rewritten(int dut, u32 row) const
{
    const auto it = programs_[dut & 3].find(row);
    return it == programs_[dut & 3].end() ? 0 : it->second.rewritten;
}

std::vector<u8> Devices::Page(int dut, u32 block, u32 page) const
{
    // Gives the bytes in the order of the image file, so a page can be compared with file data
    // directly: two bytes per word on a 16-bit bus, otherwise one.
    const std::vector<u16> w = Words(dut, block * g_.pagesPerBlock + page);
    std::vector<u8> out;
    out.reserve(w.size() * 2);
    for (u16 v : w) {
        if (g_.busWidth == 16)
            out.push_back(static_cast<u8>(v >> 8));
        out.push_back(static_cast<u8>(v));
    }
    return out;
}

std::set<u32> Devices::Rows(int dut) const
{
    // The union of programmed, stored and marked rows. A page that was only marked has no program
    // count, and a check over the programmed rows alone would miss it.
    std::set<u32> rows;
    for (const auto& p : programs_[dut & 3])
        rows.insert(rows.end(), p.first);
    for (const auto& p : data_[dut & 3])
        rows.insert(p.first);
    for (const auto& m : marked_[dut & 3])
        rows.insert(m.first);
    return rows;
}

// --- the expectation ------------------------------------------------------------

Expect::Expect(const Job& job) : job_(&job), file_(job.image.File(job.Geometry())) {}

Expect& Expect::HoldsPage(int dut, u32 block, u32 page, u32 logical, u32 logicalPage)
{
    const sim::NandGeometry& g = job_->Geometry();
    // `logical` is a block of the image and `block` the place in the device. Numbers outside the
    // image would make the pointers below run past the file, so they are reported and the row gets
    // no expectation.
    if (!job_->image.Holds(logical) || logicalPage >= g.pagesPerBlock || page >= g.pagesPerBlock) {
        ADD_FAILURE() << "expectation names image block " << logical << " page " << logicalPage
                      << ", outside the image of " << job_->image.Blocks() << " blocks";
        return *this;
    }
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
    Want w;
    // Points into the shared file without copying, and `own` keeps that file alive. With 64 pages
    // of 2112 bytes, logical block 2 page 3 starts at (2 * 64 + 3) * 2112 = 276672.
    if (logical < job_->image.Blocks()) {
        w.bytes = file_->data() + (static_cast<size_t>(logical) * g.pagesPerBlock + logicalPage) * pageBytes;
        w.own = file_;
    } else {
        // A block past the file: made once, as the host's window holds it.
        std::shared_ptr<const std::vector<u8>>& block = past_[logical];
        // The reference is to the map's own slot, so the block built here is found again by the
        // later pages of the same logical block.
        if (block == nullptr) {
            auto made = std::make_shared<std::vector<u8>>(g.BlockBytes());
            job_->image.Fill(made->data(), logical, logical + 1, g);
            block = made;
        }
        w.bytes = block->data() + static_cast<size_t>(logicalPage) * pageBytes;
        w.own = block;
    }
    w.what = "image block " + std::to_string(logical) + " page " + std::to_string(logicalPage);
    // A later expectation for the same row replaces the earlier one, so a test can call Holds for
    // a block and then override single pages.
    rows_[dut & 3][block * g.pagesPerBlock + page] = std::move(w);
    return *this;
}

Expect& Expect::Holds(int dut, u32 block, u32 logical)
{
    for (u32 p = 0; p < job_->Geometry().pagesPerBlock; ++p)
        HoldsPage(dut, block, p, logical, p);
    return *this;
}

Expect& Expect::Page(int dut, u32 block, u32 page, std::vector<u8> bytes)
{
    const sim::NandGeometry& g = job_->Geometry();
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
    // A page of the wrong length is reported and then cut or filled up to size, since the
    // comparison reads a whole page from the pointer.
    if (bytes.size() != pageBytes) {
        ADD_FAILURE() << "expected page of " << bytes.size() << " bytes; a page has " << pageBytes;
        bytes.resize(pageBytes, 0xFF);
    }
    auto own = std::make_shared<const std::vector<u8>>(std::move(bytes));
    Want w;
    w.bytes = own->data();
    w.own = own;
    w.what = "the page the test built";
    rows_[dut & 3][block * g.pagesPerBlock + page] = std::move(w);
    return *this;
}

Expect& Expect::NewBad(int dut, u32 block)
{
    // Frees the block from the checks on rows the test did not name. Rows of the block that do
    // have an expectation are still compared.
    newBad_[dut & 3].insert(block);
    return *this;
}

Expect& Expect::Zero(int dut, u32 block, u32 page)
{
    const sim::NandGeometry& g = job_->Geometry();
    // Page stores the bytes under its general label, and the next line replaces that label, so it
    // needs the entry to exist already.
    Page(dut, block, page, std::vector<u8>(static_cast<size_t>(g.PageWords()) * (g.busWidth / 8), 0x00));
    rows_[dut & 3][block * g.pagesPerBlock + page].what = "all zero";
    return *this;
}

// --- one job on one path ----------------------------------------------------------

namespace {

std::string Hex(u32 v, int digits)
{
    // `digits` is a minimum width: Hex(0x2A, 4) gives 0x002A. The longest 32-bit value takes 11
    // characters with prefix and terminator, provided no more digits than the buffer holds are
    // asked for.
    char s[16];
    std::snprintf(s, sizeof s, "0x%0*X", digits, v);
    return s;
}

std::string Where(const sim::NandGeometry& g, int dut, u32 row)
{
    return "DUT " + std::to_string(dut) + " (socket " + std::to_string(4 - dut) + ") block " +
           std::to_string(row / g.pagesPerBlock) + " page " + std::to_string(row % g.pagesPerBlock);
}

// Words of an expected page in dump order.
u16 WantWord(const sim::NandGeometry& g, const u8* bytes, u32 w)
{
    return g.busWidth == 16 ? static_cast<u16>(bytes[2 * w] << 8 | bytes[2 * w + 1]) : bytes[w];
}

// The module's statics as after loading it.
void AsAfterLoading(sim::Programmer& prog)
{
    // These are statics shared by all jobs in the test process, so buffers left by an earlier job
    // would otherwise show up in this one. The loop ends only when the count reaches zero.
    while (AlignedBufCount() > 0)
        LM_Phapi::AlignedBufFree(nullptr);
    // The host is registered just for the Initialize call and taken out again below.
    LM_Phapi::m_flashapi_p = &prog.host();
    theLM_Phapi.Initialize();
    // The handshake registers the host.
    LM_Phapi::m_flashapi_p = nullptr;
    // A static flag outlives the engine that set it; without the reset, one session's value would
    // decide the path of the next.
    StdNand::bDisable_ZP = 0;
}

}  // namespace

// Keeps a pointer to the job, not a copy, so the job must outlive the outcome.
Outcome::Outcome(const Job& job, Path path)
    : job_(&job), path_(path), fresh_(job.Geometry()), now_(job.Geometry())
{
}

Outcome::Outcome(Outcome&&) = default;
Outcome::~Outcome() = default;

// Frees the simulated programmer. Stages, snapshots, read-backs and violations are held apart from
// it and stay usable, but programmer() must not be used afterwards.
void Outcome::Close() { prog_.reset(); }

const StageRun& Outcome::At(Stage s, int session) const
{
    for (const StageRun& r : stages_)
        if (r.stage == s && r.session == session)
            return r;
    // The placeholder is static so that a reference can be returned; session -1 and kNotRun mark
    // it. A stage that ran twice in a session gives its first run.
    static const StageRun none{Unload, -1, kNotRun, {}, {}, {}, {}};
    ADD_FAILURE() << "the job had no stage " << StageName(s) << " in session " << session;
    return none;
}

std::vector<std::string> Outcome::Log() const
{
    std::vector<std::string> out;
    for (const StageRun& r : stages_)
        out.insert(out.end(), r.log.begin(), r.log.end());
    return out;
}

std::string Outcome::ErrorText(const sim::RaisedError& e)
{
    return std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.file + (e.hasMsg ? ": " + e.msg : "");
}

std::vector<std::string> Outcome::Errors() const
{
    std::vector<std::string> out;
    for (const StageRun& r : stages_)
        for (const sim::RaisedError& e : r.errors)
            out.push_back(ErrorText(e));
    return out;
}

std::vector<sim::FailReport> Outcome::Reports() const
{
    std::vector<sim::FailReport> out;
    for (const StageRun& r : stages_)
        out.insert(out.end(), r.reports.begin(), r.reports.end());
    return out;
}

const Devices& Outcome::After(Stage s, int session) const
{
    const auto it = after_.find({s, session});
    // RunSession takes snapshots after Program and Erase only. For another stage the test fails,
    // and the final state is returned so that the caller still has a valid reference.
    if (it == after_.end()) {
        ADD_FAILURE() << "no snapshot after " << StageName(s) << " in session " << session;
        return now_;
    }
    return it->second;
}

const std::vector<u8>& Outcome::ReadBack(int dut, int session) const
{
    // A missing read-back gives an empty vector and no failure, so two paths that both read
    // nothing compare as equal.
    static const std::vector<u8> none;
    const auto it = readBack_.find({dut, session});
    return it == readBack_.end() ? none : it->second;
}

size_t Outcome::LiveAllocationsAfterUnload(int session) const
{
    // A session that never reached its unload also gives 0; RunSession has by then reported the
    // missing engine.
    const auto it = live_.find(session);
    return it == live_.end() ? 0 : it->second;
}

void Outcome::RunStage(Stage s, int session, const std::function<u32()>& fn)
{
    sim::Host& h = prog_->host();
    // The host's lists go on growing through the whole job, so the sizes before the step mark
    // where its own entries begin.
    const size_t log0 = h.EventLog().size(), err0 = h.Errors().size(), rep0 = h.FailReports().size();
    // A step skipped after a stop is still recorded, as not run. The paths can then be compared
    // stage by stage, and one that stops earlier shows up.
    StageRun r{s, session, kNotRun, {}, {}, {}, {}};
    if (!stopped_) {
        // The operation code of the step, as the host sets it (a verify
        // right after a program is that job's verify).
        const bool follows = !stages_.empty() && stages_.back().session == session;
        h.SetCurrentOp(sim::HostOpOf(StageName(s), follows ? StageName(stages_.back().stage) : ""));
        r.result = fn();
        r.log.assign(h.EventLog().begin() + static_cast<long>(log0), h.EventLog().end());
        r.errors.assign(h.Errors().begin() + static_cast<long>(err0), h.Errors().end());
        r.reports.assign(h.FailReports().begin() + static_cast<long>(rep0), h.FailReports().end());
        const std::vector<std::string> debug = sim::Ose::DebugLines();
        // Counted from the end of the previous step rather than the start of this one, so a line
        // that another process writes between two steps goes to the later step and is not lost.
        if (debug.size() > debugSeen_)
            r.debug.assign(debug.begin() + static_cast<long>(debugSeen_), debug.end());
        debugSeen_ = debug.size();
        // A report answered "stop" ends the job; so does a failed step.
        for (size_t i = 0; i < r.reports.size(); ++i, ++reportsSeen_) {
            // Works out again which answer the host gave. The counter runs on over the sessions:
            // with answers {true, false} and goOn true, the second report of the job stops its
            // session and the third goes on.
            const bool goOn = reportsSeen_ < job_->answers.size() ? job_->answers[reportsSeen_] : job_->goOn;
            stopped_ = stopped_ || !goOn;
        }
        // The steps that follow are skipped until RunSession clears the flag.
        if (r.result != ALG_PASS)
            stopped_ = true;
    }
    stages_.push_back(std::move(r));
}

u32 Outcome::ReadStage(int session)
{
    sim::Programmer& prog = *prog_;
    sim::Host& h = prog.host();
    const sim::NandGeometry& g = job_->Geometry();
    const size_t blockBytes = static_cast<size_t>(g.pagesPerBlock) * g.PageWords() * (g.busWidth / 8);
    // Taken before the loop below switches the sockets one by one: it picks the DUTs to read and
    // is also what the sockets are put back to at the end.
    const u16 active = prog.fpga().ActiveDutMask();
    // Holds the last failing result, not the gravest one. A failed DUT does not keep the others
    // from being read.
    u32 worst = ALG_PASS;
    FlashAlg64& alg = *static_cast<FlashAlg64*>(alg_);
    for (int d = 0; d < 4; ++d) {
        if (!((active >> d) & 1))
            continue;
        // One socket on: the host reads it through the single-socket port.
        for (u32 s = 1; s <= 4; ++s)
            h.SocketStateSet(s == static_cast<u32>(4 - d) ? SOCKET_STATE_ON : SOCKET_STATE_OFF, s);
        std::vector<u8>& buf = readBack_[{d, session}];
        // Filled with 0x00, so bytes the engine does not deliver cannot pass for erased 0xFF.
        buf.assign(job_->WindowCount() * blockBytes, 0x00);
        ImagePageInfo info{};
        info.beg_data_p = buf.data();
        info.end_data_p = buf.data() + buf.size() - 1;
        info.data_offset = static_cast<u32>(job_->first * blockBytes);
        info.data_offset_hi = static_cast<u32>(static_cast<u64>(job_->first) * blockBytes >> 32);
        info.first_blk = job_->first;
        info.num_blks = job_->WindowCount();
        // The read fills a plain memory buffer on the streaming path too, unlike Program and
        // Verify, which get a stream window there.
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
        const u32 r = alg.Read(info);
        if (r != ALG_PASS)
            worst = r;
    }
    // Socket s carries DUT 4 - s. Without this the later stages would work on the last DUT read
    // and no other.
    for (u32 s = 1; s <= 4; ++s)
        h.SocketStateSet((active >> (4 - s)) & 1 ? SOCKET_STATE_ON : SOCKET_STATE_OFF, s);
    return worst;
}

void Outcome::RunSession(int session)
{
    sim::Programmer& prog = *prog_;
    sim::Host& h = prog.host();
    const sim::NandGeometry& g = job_->Geometry();
    const u64 blockBytes = static_cast<u64>(g.pagesPerBlock) * g.PageWords() * (g.busWidth / 8);
    stopped_ = false;
    // A further session loads the module afresh on the same programmer, so its devices still hold
    // what the session before left. The debug count goes back to zero with the cleared list;
    // otherwise RunStage would take the first new lines for old ones.
    if (session > 0) {
        prog.StopModule();
        sim::Ose::ClearDebug();
        debugSeen_ = 0;
    }
    AsAfterLoading(prog);
    alg_ = nullptr;
    RunStage(Load, session, [&] {
        if (job_->device) {
            // The engine on records made for the shape, built as the
            // module's device definition builds its own.
            records_.reset(new testsupport::DeviceRecords(testsupport::MakeDeviceRecords(*job_->device)));
            // The engine is handed pointers into records_, which is a member so that it outlives
            // this lambda and lasts until the engine is destroyed.
            StdNand* n = StdNand::CreateObj(&records_->parms, nullptr, nullptr, &records_->nand, nullptr, nullptr, 0,
                                            0, 0, 0, 0, false);
            // No handshake takes place on this branch, so the host is given to the engine here.
            if (n != nullptr)
                n->ProgApiPtrSet(&h);
            alg_ = n;
        } else {
            prog.StartModule();
            alg_ = prog.Handshake();
        }
        return alg_ != nullptr ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_FAIL);
    });
    // Leaves before any other stage is recorded, the unload included.
    if (alg_ == nullptr) {
        ADD_FAILURE() << Text(path_) << ": no engine was loaded";
        return;
    }
    FlashAlg64& alg = *static_cast<FlashAlg64*>(alg_);
    const bool stream = path_ == Path::Streaming;
    // Called anew for each Program and Verify, so a stage starts with its own window whatever the
    // one before did to its copy.
    auto window = [&]() {
        ImagePageInfo info{};
        const u64 offset = job_->first * blockBytes;
        const u64 bytes = job_->WindowCount() * blockBytes;
        if (offset + bytes > h.ImageSpan())
            ADD_FAILURE() << "the window (blocks " << job_->first << " + " << job_->WindowCount()
                          << ") reaches past the image";
        if (stream) {
            // Rewinds the stream; without it a verify would start where the program had stopped
            // reading.
            h.SetStreamReadPos(0);
            info.beg_data_p = h.StreamWindow(bytes);
            // The stream window is addressed from its own start and the offset travels in
            // stream_pos. In the memory case the offset is already part of the pointer.
            info.stream_pos = offset;
        } else {
            info.beg_data_p = h.ImageWindow() + offset;
            info.stream_pos = STREAM_POS_NONE;
        }
        info.end_data_p = info.beg_data_p + bytes - 1;
        // The byte offset is split into two 32-bit halves. With blocks of 135168 bytes, block
        // 40000 starts at 5406720000, which is 1 in the high half and 1111752704 in the low one.
        info.data_offset = static_cast<u32>(offset);
        info.data_offset_hi = static_cast<u32>(offset >> 32);
        info.first_blk = job_->first;
        info.num_blks = job_->WindowCount();
        info.kind = stream ? IMAGE_KIND_STREAM : IMAGE_KIND_MEMORY;
        return info;
    };

    RunStage(Initialize, session, [&] {
        alg.Initialize();
        return static_cast<u32>(ALG_PASS);
    });
    // PowerUp has no result and is recorded as passed, yet a socket-fail report answered "stop"
    // during it still keeps the following stages from running.
    RunStage(PowerUp, session, [&] {
        alg.PowerUp();
        return static_cast<u32>(ALG_PASS);
    });
    RunStage(IDCheck, session, [&] { return alg.IDCheck() ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_FAIL); });
    for (Stage s : job_->sessions[static_cast<size_t>(session)]) {
        switch (s) {
        case Program:
            RunStage(s, session, [&] {
                ImagePageInfo info = window();
                return alg.Program(info);
            });
            break;
        case Verify:
            RunStage(s, session, [&] {
                ImagePageInfo info = window();
                return alg.Verify(info);
            });
            break;
        case Erase:
            RunStage(s, session, [&] { return alg.Erase(); });
            break;
        case BlankCheck:
            RunStage(s, session, [&] { return alg.BlankCheck(); });
            break;
        case Read:
            RunStage(s, session, [&] { return ReadStage(session); });
            break;
        default:
            // Such a stage is reported and leaves no record, so asking for it with At fails as
            // well.
            ADD_FAILURE() << "a session's stages are Program, Verify, Erase, BlankCheck and Read, not "
                          << StageName(s);
            break;
        }
        // Taken even when a stop skipped the stage, so After finds a snapshot on both paths being
        // compared. emplace keeps the first one when a stage occurs twice in a session.
        if (s == Program || s == Erase)
            after_.emplace(std::make_pair(static_cast<int>(s), session), Devices::Take(prog));
    }
    // The host powers the devices down and unloads the module whatever
    // happened before.
    stopped_ = false;
    RunStage(PowerDown, session, [&] {
        alg.PowerDown();
        return static_cast<u32>(ALG_PASS);
    });
    // A stop answer to a power-down report does not keep the module loaded.
    stopped_ = false;
    RunStage(Unload, session, [&] {
        bool answered = true;
        // Each engine goes the way it came: one made by CreateObj is destroyed directly, one from
        // the handshake through the programmer, which can also report that no answer came.
        if (job_->device)
            QVAlgorithm::AlgorithmDestruct(alg_);
        else
            answered = prog.Destroy();
        alg_ = nullptr;
        // Counted after the engine is gone, since its own memory would otherwise be included.
        // ForEachPath demands 0 here.
        live_[session] = h.LiveAllocations();
        return answered ? static_cast<u32>(ALG_PASS) : static_cast<u32>(ALG_FAIL);
    });
}

void Outcome::RunAll()
{
    prog_ = std::make_unique<sim::Programmer>();
    sim::Programmer& prog = *prog_;
    sim::Host& h = prog.host();
    sim::Ose::ClearDebug();
    if (job_->device) {
        // The devices are replaced before anything else is set up, because the marks and faults
        // further down are put on the devices in place at that time.
        const testsupport::DeviceRecords r = testsupport::MakeDeviceRecords(*job_->device);
        prog.ReplaceNand(r.model);
        h.SelectAllBlocks(r.shape.blocks);
    }
    switch (path_) {
    case Path::Software:
        // The path is not chosen by a call to the engine but by the FPGA version the engine finds,
        // so this has to be set before the first session.
        prog.fpga().SetVersion(sim::FPGA_VERSION_STANDARD, 0);
        break;
    case Path::StateMachine:
        prog.fpga().SetVersion(sim::FPGA_VERSION_ACCEL, 6);
        break;
    case Path::Streaming:
        // Revision 2 and up stream.
        prog.fpga().SetVersion(sim::FPGA_VERSION_STREAM, 2);
        break;
    }
    h.SetSetting("Bad block handling type", job_->scheme);
    for (const auto& s : job_->settings)
        h.SetSetting(s.first, s.second);
    for (const auto& s : job_->texts)
        h.SetStringSetting(s.first, s.second);
    h.SetImage(*job_->image.File(job_->Geometry()));
    if (!job_->image.PastTheFile().empty()) {
        // The blocks past the file go into the host's window (memory only
        // where they lie); the stream reads the same window.
        const sim::NandGeometry g = job_->Geometry();
        u8* w = h.ImageWindow();
        // Only reported at this point; the loop below then skips the ranges and does not write
        // through the null pointer.
        if (w == nullptr)
            ADD_FAILURE() << "the host's image window could not be mapped";
        for (const auto& r : job_->image.PastTheFile()) {
            // The product is widened to 64 bits before the comparison, so a large block number
            // cannot wrap and seem to fit. The message names the last block, one less than the end
            // of the range.
            if (w == nullptr || static_cast<u64>(r.second) * g.BlockBytes() > h.ImageSpan()) {
                ADD_FAILURE() << "image blocks " << r.first << "-" << r.second - 1 << " lie past the device";
                continue;
            }
            job_->image.Fill(w + static_cast<u64>(r.first) * g.BlockBytes(), r.first, r.second, g);
        }
        if (path_ == Path::Streaming && w != nullptr)
            h.SetStreamView(w, h.ImageSpan());
    } else if (path_ == Path::Streaming) {
        // With nothing past the file, the stream reads the image itself; otherwise it must read
        // the host's window, where the extra blocks were put.
        h.SetStreamView(h.Image().data(), h.Image().size());
    }
    // RunStage works out the same answers from goOn and the list to know when to stop, so the two
    // places must agree on the order.
    h.SetFailAnswer(job_->goOn);
    for (bool a : job_->answers)
        h.QueueFailAnswer(a);
    h.SetDropFailedSockets(true);
    for (int d = 0; d < 4; ++d) {
        sim::NandDevice& dev = prog.nand(d);
        for (u32 b : job_->bad[d])
            dev.AddFactoryBadBlock(b, job_->badForm);
        for (const Mark& m : job_->marks[d])
            dev.AddFactoryMark(m.block, m.page, m.word, m.value);
        for (const sim::NandFault& f : job_->faults[d])
            dev.AddFault(f);
    }
    // Bit d of duts stands for DUT d: 0x5 selects DUTs 0 and 2, which are sockets 4 and 2.
    for (u32 s = 1; s <= 4; ++s)
        h.SocketStateSet((job_->duts >> (4 - s)) & 1 ? SOCKET_STATE_ON : SOCKET_STATE_OFF, s);
    // Runs last, so a test can change anything set above. What it does to the devices goes into
    // the fresh snapshot and counts as the factory state.
    if (job_->setUp)
        job_->setUp(prog);
    fresh_ = Devices::Take(prog);
    for (size_t s = 0; s < job_->sessions.size(); ++s)
        RunSession(static_cast<int>(s));
    // The final state and the violations are copied out here because Close later frees the devices
    // they come from.
    now_ = Devices::Take(prog);
    for (int d = 0; d < 4; ++d)
        violations_[d] = prog.nand(d).Violations();
}

Outcome Run(const Job& job, Path path)
{
    Outcome out(job, path);
    out.RunAll();
    return out;
}

// --- checks -----------------------------------------------------------------------

void Outcome::ExpectDevicesIn(const Devices& now, const Expect& want, const std::string& when) const
{
    // Two passes for each DUT: first the rows with an expectation are compared word by word, then
    // the rows touched now or at the start are searched for changes nobody asked for.
    const sim::NandGeometry& g = now.Geometry();
    for (int d = 0; d < 4; ++d) {
        // Failures by block: pages that differ and the first of them.
        std::map<u32, std::pair<u32, std::string>> blocks;
        auto fail = [&](u32 row, const std::string& text) {
            // Only the first text of a block is kept and the rest are counted, so a wholly wrong
            // block gives one message and not one for each page.
            auto& b = blocks[row / g.pagesPerBlock];
            if (b.first++ == 0)
                b.second = text;
        };
        // Words 0 and 1 of an image page name its block and page.
        auto named = [&](const std::vector<u16>& w) {
            return " (words 0-1 read " + Hex(w[0], 4) + " " + Hex(w[1], 4) + ")";
        };
        for (const auto& e : want.rows_[d]) {
            const u32 row = e.first;
            const std::vector<u16> is = now.Words(d, row);
            const std::vector<u16> fresh = fresh_.Words(d, row);
            for (u32 w = 0; w < g.PageWords(); ++w) {
                // Programming clears bits of the cells and the marks stay.
                const u16 expect = static_cast<u16>(WantWord(g, e.second.bytes, w) & fresh[w]);
                // The expectation is what programming can leave: 0x1234 over a cell that held
                // 0x00FF must read 0x0034. On a fresh erased page it is the image word itself.
                if (is[w] != expect) {
                    fail(row, Where(g, d, row) + " word " + std::to_string(w) + " is " + Hex(is[w], 4) +
                                  ", expected " + Hex(expect, 4) + " of " + e.second.what + named(is));
                    break;
                }
            }
        }
        const std::set<u32> badBlocks(job_->bad[d].begin(), job_->bad[d].end());
        // The rows of the start are added because an erase can remove a factory mark, and such a
        // row might no longer appear in the present list.
        std::set<u32> rows = now.Rows(d);
        const std::set<u32> freshRows = fresh_.Rows(d);
        rows.insert(freshRows.begin(), freshRows.end());
        for (u32 row : rows) {
            const u32 block = row / g.pagesPerBlock;
            if (want.newBad_[d].count(block) != 0)
                continue;
            // Only a mark or a zero fill of a bad block may program a page
            // twice.
            const u32 programs = now.Programs(d, row);
            // Comes before the test for an expectation, so a page with the right contents still
            // fails when it was programmed twice.
            if (programs > 1 && badBlocks.count(block) == 0)
                fail(row, Where(g, d, row) + " is programmed " + std::to_string(programs) +
                              " times since its erase, " + std::to_string(now.Rewritten(d, row)) +
                              " of its words programmed again");
            if (want.rows_[d].count(row) != 0)
                continue;
            const std::vector<u16> is = now.Words(d, row);
            // The count catches a page programmed with all ones, which its words would not show. A
            // bad block may be programmed, but the next test still requires its words to be those
            // of the start unless the test named the row.
            if (programs > fresh_.Programs(d, row) && badBlocks.count(block) == 0)
                fail(row, Where(g, d, row) + " is programmed, where nothing is expected" + named(is));
            else if (is != fresh_.Words(d, row))
                fail(row, Where(g, d, row) + " is no longer as the factory left it" + named(is));
        }
        size_t shown = 0;
        for (const auto& b : blocks) {
            // At most six blocks are listed for a DUT, followed by the number of the rest.
            if (++shown > 6) {
                ADD_FAILURE() << Text(path_) << ", " << when << ": DUT " << d << ": " << blocks.size() - 6
                              << " more blocks differ";
                break;
            }
            ADD_FAILURE() << Text(path_) << ", " << when << ": " << b.second.second
                          << (b.second.first > 1 ? "; " + std::to_string(b.second.first - 1) + " more pages of the block differ" : "");
        }
    }
}

void Outcome::ExpectDevicesAfter(Stage s, const Expect& want, int session) const
{
    ExpectDevicesIn(After(s, session), want, std::string("after ") + StageName(s));
}

void Outcome::ExpectNoViolations() const
{
    for (int d = 0; d < 4; ++d)
        for (const sim::NandViolation& v : violations_[d]) {
            ADD_FAILURE() << Text(path_) << ": DUT " << d << " protocol violation: " << v.text << " (command "
                          << Hex(v.command, 2) << ")";
            // One violation for each DUT is enough; later ones often follow from the first.
            break;
        }
}

void Outcome::ExpectPassed() const
{
    EXPECT_TRUE(Errors().empty()) << Text(path_) << ": " << Joined(Errors());
    EXPECT_TRUE(Reports().empty()) << Text(path_) << ": " << Reports().size() << " socket-fail reports";
    for (const StageRun& st : stages_)
        EXPECT_EQ(st.result, static_cast<u32>(ALG_PASS))
            << Text(path_) << ": " << StageName(st.stage) << " of session " << st.session;
}

void Outcome::ExpectReadBack(int dut, const std::vector<u8>& want, int session) const
{
    const std::vector<u8>& is = ReadBack(dut, session);
    if (is == want)
        return;
    const sim::NandGeometry& g = job_->Geometry();
    const size_t pageBytes = static_cast<size_t>(g.PageWords()) * (g.busWidth / 8);
    // Ends at the first differing byte, or at the shorter length when one list is the beginning of
    // the other. With 64 pages of 2112 bytes, byte 137300 is the window's second block, page 1,
    // byte 20.
    size_t at = 0;
    while (at < is.size() && at < want.size() && is[at] == want[at])
        ++at;
    ADD_FAILURE() << Text(path_) << ": the read-back of DUT " << dut << " (" << is.size()
                  << " bytes) differs from the expected " << want.size() << " bytes from byte " << at << " (block "
                  << job_->first + at / (pageBytes * g.pagesPerBlock) << " page " << at / pageBytes % g.pagesPerBlock
                  << " byte " << at % pageBytes << ")";
}

// --- the three paths ------------------------------------------------------------------

namespace {

// What one path left, for comparing paths.
struct Record {
    // Everything is kept as text, so one list comparison serves all four and a difference can be
    // printed as it stands.
    std::vector<std::string> stages;  // "Program 0: 0"
    std::vector<std::string> reports;
    std::vector<std::string> errors;
    std::vector<std::string> log;
};

// Turns an outcome into comparable text. The log lines that name the FPGA differ between paths by
// nature and are left out; a line beginning with "Using " is dropped only if it also contains "
// FPGA (0x", so other such lines are still compared.
Record RecordOf(const Outcome& out)
{
    Record r;
    for (const StageRun& s : out.Stages())
        r.stages.push_back(std::string(StageName(s.stage)) + " " + std::to_string(s.session) + ": " +
                           (s.result == kNotRun ? std::string("not run") : std::to_string(s.result)));
    for (const sim::FailReport& f : out.Reports())
        r.reports.push_back("op " + std::to_string(f.op) + " DUTs " + Hex(f.dutMask, 1) + " address " +
                            Hex(f.address, 8) + " data " + Hex(f.data, 4));
    r.errors = out.Errors();
    // The engine logs the FPGA it found: the lines that name the path.
    for (const std::string& line : out.Log())
        if (line.rfind("FPGA version (", 0) != 0 &&
            !(line.rfind("Using ", 0) == 0 && line.find(" FPGA (0x") != std::string::npos))
            r.log.push_back(line);
    return r;
}

// The first difference of two lists, as text; empty when equal.
std::string ListDifference(const char* what, const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a == b)
        return "";
    // Stops at the first unequal entry or at the end of the shorter list, where the missing side
    // is printed as "(none)".
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return std::string(what) + " differ at entry " + std::to_string(i) + ": software \"" +
           (i < a.size() ? a[i] : "(none)") + "\", this path \"" + (i < b.size() ? b[i] : "(none)") + "\"";
}

// The first page of the devices that differs, as text; empty when equal.
std::string DeviceDifference(const char* when, const Devices& a, const Devices& b)
{
    for (int d = 0; d < 4; ++d) {
        // Rows of both sides are joined so that a page touched on one path only is found. Equal
        // words with different program counts also count as a difference.
        std::set<u32> rows = a.Rows(d);
        const std::set<u32> more = b.Rows(d);
        rows.insert(more.begin(), more.end());
        size_t n = 0;
        std::string first;
        for (u32 row : rows)
            if (a.Programs(d, row) != b.Programs(d, row) || a.Words(d, row) != b.Words(d, row)) {
                if (n++ == 0)
                    first = Where(a.Geometry(), d, row);
            }
        if (n != 0)
            return std::string("devices ") + when + ": " + std::to_string(n) +
                   (n == 1 ? " page differs" : " pages differ") + " from the software path's on DUT " +
                   std::to_string(d) + ", the first " + first;
    }
    return "";
}

std::vector<std::string> Differences(const Outcome& sw, const Record& swr, const Outcome& out)
{
    std::vector<std::string> diffs;
    const Record r = RecordOf(out);
    for (const std::string& s :
         {ListDifference("results", swr.stages, r.stages), ListDifference("socket-fail reports", swr.reports, r.reports),
          ListDifference("raised errors", swr.errors, r.errors), ListDifference("event-log lines", swr.log, r.log),
          DeviceDifference("at the end", sw.Now(), out.Now())})
        if (!s.empty())
            diffs.push_back(s);
    // The end state can agree although the paths differed in between, for instance when a later
    // erase wipes the pages, so the snapshots after each program and erase that ran are compared
    // too.
    for (const StageRun& st : out.Stages())
        if ((st.stage == Program || st.stage == Erase) && st.result != kNotRun) {
            const std::string s = DeviceDifference((std::string("after ") + StageName(st.stage)).c_str(),
                                                   sw.After(st.stage, st.session), out.After(st.stage, st.session));
            if (!s.empty())
                diffs.push_back(s);
        }
    for (int d = 0; d < 4; ++d)
        for (size_t s = 0; s < out.job().sessions.size(); ++s)
            if (sw.ReadBack(d, static_cast<int>(s)) != out.ReadBack(d, static_cast<int>(s)))
                diffs.push_back("the read-back of DUT " + std::to_string(d) + " differs");
    return diffs;
}

}  // namespace

void ForEachPath(const Job& job, const std::function<void(const Outcome&, Expect&)>& check)
{
    std::unique_ptr<Outcome> software;
    Record softwareRecord;
    for (Path path : kPaths) {
        SCOPED_TRACE(Text(path));
        // Set when the job marks this path as one known to differ. Such a path skips the test's
        // own check, but the protocol and memory checks still apply.
        const std::string* known = nullptr;
        for (const auto& d : job.differs)
            if (d.first == path)
                known = &d.second;
        Outcome out = Run(job, path);
        out.ExpectNoViolations();
        for (size_t s = 0; s < job.sessions.size(); ++s)
            EXPECT_EQ(out.LiveAllocationsAfterUnload(static_cast<int>(s)), 0u)
                << Text(path) << ": host memory the module did not give back by its unload (session " << s
                << ")";
        if (known == nullptr) {
            Expect want(job);
            // The check runs while the programmer is still alive, since it may look at the host,
            // and it fills the expectation that the next line applies.
            check(out, want);
            out.ExpectDevices(want);
        }
        // From here only the snapshots and records are needed, so no more than one simulated
        // programmer of this job exists at a time.
        out.Close();
        if (path == Path::Software) {
            softwareRecord = RecordOf(out);
            // The outcome is moved into the reference and the loop goes on at once, as nothing may
            // use `out` after the move.
            software.reset(new Outcome(std::move(out)));
            continue;
        }
        const std::vector<std::string> diffs = Differences(*software, softwareRecord, out);
        if (known != nullptr) {
            // A mark must be earned: a marked path that agrees with the software path fails the
            // test, so the list of exceptions cannot go stale.
            if (diffs.empty())
                ADD_FAILURE() << "the " << Text(path)
                              << " now leaves the same devices and records as the software path: remove its mark ("
                              << *known << ")";
            continue;
        }
        for (const std::string& d : diffs)
            ADD_FAILURE() << "the " << Text(path) << " differs from the software path: " << d;
    }
}

void ExpectRefused(const Job& job, const std::string& error)
{
    // The expectation is left empty on purpose: ForEachPath then accepts no programmed page
    // outside factory bad blocks, which is how the refusal is checked on the devices.
    ForEachPath(job, [&](const Outcome& out, Expect&) {
        const std::vector<std::string> errors = out.Errors();
        EXPECT_NE(std::find(errors.begin(), errors.end(), error), errors.end()) << error << " among " << Joined(errors);
        sim::Host& h = out.programmer().host();
        // The assertion leaves the lambda at the first block still selected, so a full list gives
        // one failure and not one for each block.
        for (u32 b = 0; b < job.Geometry().blocks; ++b)
            ASSERT_FALSE(h.BlockSelectGet(BLOCK_LIST_PROGRAM, b)) << "block " << b << " left on the program list";
    });
}

// The test framework accepts only letters, digits and underscores here, and the names have to be
// unique among the rows.
std::string RefusedName(const ::testing::TestParamInfo<RefusedRow>& info) { return info.param.name; }

TEST_P(Refused, ProgramsNothing)
{
    // Only scheme, settings and image come from the row; devices, sockets and sessions keep the
    // job's defaults.
    Job job;
    job.scheme = GetParam().scheme;
    job.settings = GetParam().settings;
    job.image = Image(GetParam().imageBlocks);
    ExpectRefused(job, GetParam().error);
}

}  // namespace rig
