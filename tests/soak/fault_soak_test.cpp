// Fault soak of the NAND engine: seeded random jobs (factory bad blocks per
// socket, scheme, image size, FPGA and path, one planned device fault, the
// host's answer, a stop request), each run as a host runs it (power-up, ID
// check, an erase now and then, program, verify, power-down with its re-scan
// of the bad blocks) and checked against a reference worked out here: the
// fault reported exactly once with its operation, socket and address; every
// socket without a fault holding exactly the image at the blocks the scheme
// must use; no protocol violation; the right result code.
//
// SOAK_JOBS=n runs n jobs (default: a bounded number for CI); SOAK_SEED=x
// replays the one job with seed x, as a failing job prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "include/ByteOrder.h"
#include "nand/stdnand.h"
#include "sim/SimOse.h"
#include "sim/Programmer.h"

namespace {

const u32 kPages = 64;
const u32 kPageWords = 1056;
const u32 kPageBytes = kPageWords * 2;
const u32 kMarkWord = 1024;

// splitmix64: the job's only source of randomness.
class Rng {
public:
    explicit Rng(u64 seed) : s_(seed) {}
    u64 Next()
    {
        u64 z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    u32 Below(u32 n) { return n == 0 ? 0 : static_cast<u32>(Next() % n); }
    bool Chance(u32 percent) { return Below(100) < percent; }

private:
    u64 s_;
};

enum class Path { Software, StateMachine, Streaming };
enum class FaultKind { None, ProgramFail, ProgramStuck, FlipWithin, FlipBeyond, EraseFail, WrongId, LateMark };

const char* PathName(Path p)
{
    return p == Path::Software ? "software" : p == Path::StateMachine ? "state machine" : "streaming";
}
const char* FaultName(FaultKind k)
{
    switch (k) {
    case FaultKind::None: return "none";
    case FaultKind::ProgramFail: return "program fail";
    case FaultKind::ProgramStuck: return "program stuck busy";
    case FaultKind::FlipWithin: return "bit flips within the allowance";
    case FaultKind::FlipBeyond: return "bit flips beyond the allowance";
    case FaultKind::EraseFail: return "erase fail";
    case FaultKind::WrongId: return "wrong ID word";
    case FaultKind::LateMark: return "a bad-block mark appearing after the first operation";
    }
    return "?";
}

u16 Word(u64 seed, u32 b, u32 p, u32 w)
{
    if (w == kMarkWord)
        return 0xFFFF;
    u64 x = seed ^ (static_cast<u64>(b) << 40) ^ (static_cast<u64>(p) << 20) ^ w;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 29;
    const u16 v = static_cast<u16>(x);
    return v == 0xFFFF ? 0x7FFF : v;
}

// One job, drawn from its seed.
struct Job {
    u64 seed = 0;
    u32 scheme = 0;  // 0 None, else a plain skip scheme (see kSchemes)
    u32 blocks = 1;
    Path path = Path::Software;
    std::array<std::vector<u32>, 4> bad;
    FaultKind fault = FaultKind::None;
    int dut = 0;
    u32 logical = 0;  // block and page of the image the fault hits
    u32 page = 0;
    u32 word = 0;
    u32 flipBits = 0;
    u32 allowance = 0;
    bool goOn = true;
    u32 stopAt = 0;  // SysEvtChk call that asks to stop; 0 never
    bool erase = false;  // the devices are erased before the program
    u32 idIndex = 0;     // WrongId: the ID word that reads wrong
    u32 markBlock = 0;   // LateMark: the physical block that turns bad

    std::string Describe() const
    {
        std::ostringstream o;
        o << "seed 0x" << std::hex << seed << std::dec << ": scheme " << scheme << ", " << blocks << " blocks, "
          << PathName(path) << (erase ? ", erased first" : "") << ", fault " << FaultName(fault);
        if (fault != FaultKind::None)
            o << " on DUT " << dut << " at logical block " << logical << " page " << page << " word " << word
              << " (" << flipBits << " bits, allowance " << allowance << ", ID word " << idIndex
              << ", mark block " << markBlock << ")";
        o << ", host answers " << (goOn ? "go on" : "stop") << ", stop at check " << stopAt << "; bad blocks";
        for (int d = 0; d < 4; ++d) {
            o << " DUT" << d << "{";
            for (u32 b : bad[d])
                o << " " << b;
            o << " }";
        }
        return o.str();
    }
};

// Physical block of logical block l on a DUT: itself under "None", the l-th
// good block under plain skipping.
u32 Phys(const Job& j, int d, u32 l)
{
    if (j.scheme == 0)
        return l;
    const std::set<u32> bad(j.bad[d].begin(), j.bad[d].end());
    u32 b = 0;
    for (u32 good = 0;; ++b) {
        if (bad.count(b) != 0)
            continue;
        if (good == l)
            return b;
        ++good;
    }
}

// The schemes drawn: "None" and schemes that skip bad blocks as "Skip Bad
// Blocks" does ("Skip with Specail Bad Block Mark" with its factory mark at
// spare positions 0 and 5).
const u32 kSchemes[] = {0x00, 0x01, 0x01, 0x17, 0xb5, 0x3c};
const u32 kSpecialMarkScheme = 0x3c;

Job Draw(u64 seed)
{
    Rng r(seed);
    Job j;
    j.seed = seed;
    j.scheme = kSchemes[r.Below(sizeof kSchemes / sizeof kSchemes[0])];
    j.blocks = 1 + r.Below(6);
    const u32 pathDraw = r.Below(3);
    j.path = pathDraw == 0 ? Path::Software : pathDraw == 1 ? Path::StateMachine : Path::Streaming;
    // Factory bad blocks: none, spread or clustered; under "None" they lie
    // beyond the image (the scheme writes every block as it is), under
    // skipping anywhere but block 0.
    for (int d = 0; d < 4; ++d) {
        const u32 style = r.Below(3);
        if (style == 0)
            continue;
        const u32 count = 1 + r.Below(style == 1 ? 6 : 12);
        const u32 low = j.scheme == 0 ? j.blocks : 1;
        std::set<u32> s;
        if (style == 1) {
            for (u32 i = 0; i < count; ++i)
                s.insert(low + r.Below(j.blocks + 8));
        } else {
            const u32 at = low + r.Below(j.blocks + 4);
            for (u32 i = 0; i < count; ++i)
                s.insert(at + i);
        }
        j.bad[d].assign(s.begin(), s.end());
    }
    const u32 f = r.Below(17);
    j.fault = f < 3 ? FaultKind::None
            : f < 6 ? FaultKind::ProgramFail
            : f < 7 ? FaultKind::ProgramStuck
            : f < 9 ? FaultKind::FlipWithin
            : f < 11 ? FaultKind::FlipBeyond
            : f < 13 ? FaultKind::EraseFail
            : f < 15 ? FaultKind::WrongId
                     : FaultKind::LateMark;
    j.dut = static_cast<int>(r.Below(4));
    j.logical = r.Below(j.blocks);
    j.page = r.Below(kPages);
    j.word = r.Below(kPageWords);
    if (j.word == kMarkWord)
        j.word = 0;
    j.allowance = r.Below(4);
    j.flipBits = 1 + r.Below(4);
    if (j.fault == FaultKind::FlipWithin) {
        if (j.allowance == 0)
            j.allowance = 1;
        if (j.flipBits > j.allowance)
            j.flipBits = j.allowance;
    }
    if (j.fault == FaultKind::FlipBeyond && j.flipBits <= j.allowance)
        j.flipBits = j.allowance + 1;
    j.goOn = r.Chance(60);
    j.stopAt = r.Chance(15) ? 1 + r.Below(j.blocks + 1) : 0;
    j.erase = j.fault == FaultKind::EraseFail || (j.fault != FaultKind::LateMark && r.Chance(10));
    j.idIndex = r.Below(2);
    // Far above the blocks a job uses, and good on the DUT.
    j.markBlock = 4000 + r.Below(50);
    while (std::find(j.bad[j.dut].begin(), j.bad[j.dut].end(), j.markBlock) != j.bad[j.dut].end())
        ++j.markBlock;
    return j;
}

u16 FlipMask(const Job& j)
{
    u16 m = 0;
    for (u32 i = 0; i < j.flipBits; ++i)
        m = static_cast<u16>(m | (1u << (3 * i + 1)));
    return m;
}

// Runs the job; returns the list of what went wrong (empty: all as the
// reference says).
std::vector<std::string> RunJob(const Job& j)
{
    std::vector<std::string> bad;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
            bad.push_back(what);
    };

    auto prog = std::make_unique<sim::Programmer>();
    if (j.path == Path::StateMachine)
        prog->fpga().SetVersion(0xF110, 6);
    else if (j.path == Path::Streaming)
        prog->fpga().SetVersion(0xF112, 2);
    sim::Host& host = prog->host();
    LM_Phapi::m_flashapi_p = &host;
    theLM_Phapi.Initialize();
    LM_Phapi::m_flashapi_p = nullptr;
    StdNand::bDisable_ZP = 0;
    host.SetSetting("Bad block handling type", j.scheme);
    if (j.scheme == kSpecialMarkScheme)
        host.SetSetting("Bad Block Marker Offset", 0);
    host.SetSetting("Error bits allowed in one page", j.allowance);
    host.SetDropFailedSockets(true);
    host.SetFailAnswer(j.goOn);

    std::vector<u8> image(static_cast<size_t>(j.blocks) * kPages * kPageBytes);
    for (u32 b = 0; b < j.blocks; ++b)
        for (u32 p = 0; p < kPages; ++p)
            for (u32 w = 0; w < kPageWords; ++w)
                BusWordPut(image.data() + ((static_cast<size_t>(b) * kPages + p) * kPageWords + w) * 2,
                           Word(j.seed, b, p, w));
    host.SetImage(image);
    if (j.path == Path::Streaming)
        host.SetStreamView(host.Image().data(), host.Image().size());

    // Factory marks: spare word 0 of the block's first two pages (and, for
    // the scheme that looks there too, spare word 5).
    const bool special = j.scheme == kSpecialMarkScheme;
    for (int d = 0; d < 4; ++d)
        for (u32 b : j.bad[d]) {
            prog->nand(d).AddFactoryBadBlock(b);
            if (special)
                for (u32 p = 0; p < 2; ++p)
                    prog->nand(d).AddFactoryMark(b, p, kMarkWord + 5, sim::kFactoryMarkValue);
        }
    const u32 physFault = Phys(j, j.dut, j.logical);
    switch (j.fault) {
    case FaultKind::ProgramFail:
        prog->nand(j.dut).AddFault(sim::NandFault::ProgramFailAt(physFault, j.page));
        break;
    case FaultKind::ProgramStuck:
        prog->nand(j.dut).AddFault(sim::NandFault::StuckBusyAt(sim::NandOp::Program, physFault, j.page));
        break;
    case FaultKind::FlipWithin:
    case FaultKind::FlipBeyond:
        prog->nand(j.dut).AddFault(sim::NandFault::BitFlipAt(physFault, j.page, j.word, FlipMask(j)));
        break;
    case FaultKind::EraseFail:
        prog->nand(j.dut).AddFault(sim::NandFault::EraseFailAt(physFault));
        break;
    case FaultKind::WrongId:  // planned after the power-up, which reads the IDs too
    case FaultKind::LateMark:
        // Visible once the DUT has completed its first program or erase.
        for (u32 w : {kMarkWord, special ? kMarkWord + 5 : kMarkWord})
            prog->nand(j.dut).AddFault(sim::NandFault::LateMarkAt(j.markBlock, 0, w, 0x0000, 1));
        break;
    case FaultKind::None:
        break;
    }

    prog->StartModule();
    StdNand* n = static_cast<StdNand*>(prog->Handshake());
    if (n == nullptr)
        return {"the module did not answer"};
    n->Initialize();
    n->PowerUp();
    check(host.FailReports().empty(), "a socket failed at power-up");
    host.ClearRecords();
    host.StopAfterChecks(0);

    // A socket that failed before the program takes no part in it; the
    // job ends when the host answers stop.
    const bool failsEarly = j.fault == FaultKind::WrongId || j.fault == FaultKind::EraseFail;
    auto checkEarly = [&](AlgorithmTypes::DEV_OP_E op, u32 address) {
        const std::vector<sim::FailReport>& rep = host.FailReports();
        size_t hits = 0;
        for (const sim::FailReport& f : rep)
            hits += f.op == op && f.dutMask == (1u << j.dut) && f.address == address;
        check(hits == 1 && rep.size() == 1, std::string(op == AlgorithmTypes::IDCHECK ? "ID" : "erase") +
                                                " fault reported " + std::to_string(hits) + " times among " +
                                                std::to_string(rep.size()) + " reports");
    };
    auto endEarly = [&]() {
        for (int d = 0; d < 4; ++d)
            check(prog->nand(d).ProgrammedPages() == 0, "DUT " + std::to_string(d) + " programmed after a stop");
        n->PowerDown();
        for (int d = 0; d < 4; ++d)
            for (const sim::NandViolation& v : prog->nand(d).Violations()) {
                check(false, "DUT " + std::to_string(d) + " protocol violation: " + v.text);
                break;
            }
        prog->Destroy();
        return bad;
    };
    if (j.fault == FaultKind::WrongId) {
        // The next read-ID sequence (the ID check's) reads one word wrong.
        const u32 next = static_cast<u32>(prog->nand(j.dut).Counters().readIds) + 1;
        prog->nand(j.dut).AddFault(sim::NandFault::WrongIdWord(j.idIndex, j.idIndex == 0 ? 0x00EC : 0x00DA, next));
    }
    const bool idOk = n->IDCheck();
    if (j.fault == FaultKind::WrongId) {
        check(idOk == j.goOn, std::string("ID check returned ") + (idOk ? "true" : "false"));
        checkEarly(AlgorithmTypes::IDCHECK, 0);
        if (!j.goOn)
            return endEarly();
    } else {
        check(idOk, "ID check failed without a fault");
        check(host.FailReports().empty(), "a socket failed the ID check without a fault");
    }
    host.ClearRecords();
    if (j.erase) {
        const u32 er = n->Erase();
        if (j.fault == FaultKind::EraseFail) {
            const u32 expect = j.goOn ? ALG_PASS : ALG_ERASE_FAIL;
            check(er == expect, "erase returned " + std::to_string(er) + ", expected " + std::to_string(expect));
            checkEarly(AlgorithmTypes::ERASE, physFault << 12);
            if (!j.goOn)
                return endEarly();
        } else {
            check(er == ALG_PASS, "erase returned " + std::to_string(er) + " without a fault");
            check(host.FailReports().empty(), "a socket failed the erase without a fault");
        }
        host.ClearRecords();
    }

    ImagePageInfo info;
    std::memset(&info, 0, sizeof info);
    u8* beg = const_cast<u8*>(host.Image().data());
    info.beg_data_p = beg;
    info.end_data_p = beg + host.Image().size() - 1;
    info.first_blk = 0;
    info.num_blks = j.blocks;
    info.kind = j.path == Path::Streaming ? IMAGE_KIND_STREAM : IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    if (j.path == Path::Streaming) {
        // The host's own window; the stream comes from the image.
        info.beg_data_p = host.StreamWindow(host.Image().size());
        info.end_data_p = info.beg_data_p + host.Image().size() - 1;
    }

    // A stop request: the n-th question of the program. The state-machine
    // path asks once before its block loop, both ask once per selected
    // block before it is programmed; a stop at block i leaves blocks
    // [0, i) programmed. The streaming path asks the same way.
    const bool stops = j.stopAt != 0;
    if (stops)
        host.StopAfterChecks(host.SysEvtChecks() + j.stopAt);
    const u32 pr = n->Program(info);
    host.StopAfterChecks(0);

    const u32 extra = j.path == Path::Software ? 0 : 1;
    u32 done = j.blocks;  // blocks the program reaches
    bool stopped = false;
    if (stops) {
        if (j.stopAt <= extra) {
            done = 0;
            stopped = true;
        } else if (j.stopAt - extra <= j.blocks) {
            done = j.stopAt - extra - 1;
            stopped = true;
        }
    }
    const bool programFault = j.fault == FaultKind::ProgramFail || j.fault == FaultKind::ProgramStuck;
    const bool faultReached = programFault && j.logical < done;
    const bool failed = faultReached && !j.goOn;
    const u32 expectProgram = failed ? ALG_PROGRAM_FAIL : stopped ? ALG_STOPPED : ALG_PASS;
    check(pr == expectProgram, "program returned " + std::to_string(pr) + ", expected " + std::to_string(expectProgram));
    std::vector<sim::FailReport> reports = host.FailReports();

    const u32 addr = (j.logical << 12) | j.page;
    if (faultReached) {
        size_t hits = 0;
        for (const sim::FailReport& f : reports)
            hits += f.op == AlgorithmTypes::PROGRAM && f.dutMask == (1u << j.dut) && f.address == addr;
        check(hits == 1 && reports.size() == 1,
              "program fault reported " + std::to_string(hits) + " times among " + std::to_string(reports.size()) +
                  " reports");
    } else {
        check(reports.empty(), std::to_string(reports.size()) + " program failures reported without a fault");
    }

    // Verify what was programmed, when programming passed.
    const bool flip = j.fault == FaultKind::FlipWithin || j.fault == FaultKind::FlipBeyond;
    if (pr == ALG_PASS && expectProgram == ALG_PASS) {
        host.ClearRecords();
        const u32 vr = n->Verify(info);
        const bool flipCounts = j.fault == FaultKind::FlipBeyond;
        const u32 expectVerify = flipCounts && !j.goOn ? ALG_VERIFY_FAIL : ALG_PASS;
        check(vr == expectVerify, "verify returned " + std::to_string(vr) + ", expected " + std::to_string(expectVerify));
        const std::vector<sim::FailReport>& vrep = host.FailReports();
        if (flipCounts) {
            size_t hits = 0;
            for (const sim::FailReport& f : vrep)
                hits += f.op == AlgorithmTypes::VERIFY && f.dutMask == (1u << j.dut) &&
                        (f.address == addr || f.address == addr + j.word);
            check(hits == 1 && vrep.size() == 1, "verify fault reported " + std::to_string(hits) + " times among " +
                                                      std::to_string(vrep.size()) + " reports");
        } else {
            check(vrep.empty(), std::to_string(vrep.size()) + " verify failures reported without a fault");
        }
    }

    // Every socket without a fault holds the image at its blocks (those the
    // program reached), and nothing else; after a failure that stopped the
    // job, the blocks before the failing one.
    const u32 held = failed ? j.logical : done;
    for (int d = 0; d < 4; ++d) {
        if ((programFault && faultReached && d == j.dut) || (flip && d == j.dut))
            continue;  // a flip shows on read-back only
        if (failsEarly && d == j.dut) {
            check(prog->nand(d).ProgrammedPages() == 0, "the DUT that failed early was programmed");
            continue;
        }
        if (!failed)
            check(prog->nand(d).ProgrammedPages() == static_cast<size_t>(held) * kPages,
                  "DUT " + std::to_string(d) + " holds " + std::to_string(prog->nand(d).ProgrammedPages()) +
                      " pages, expected " + std::to_string(held * kPages));
        bool same = true;
        for (u32 l = 0; l < held && same; ++l) {
            const u32 b = Phys(j, d, l);
            for (u32 p = 0; p < kPages && same; ++p)
                for (u32 w = 0; w < kPageWords && same; ++w)
                    same = prog->nand(d).Cell(b, p, w) == Word(j.seed, l, p, w);
        }
        check(same, "DUT " + std::to_string(d) + " differs from the image");
    }
    // Power-down reads the bad-block marks again: a mark that appeared
    // fails its socket (as a read, at address 0) once the DUT has done a
    // program or an erase; nothing else changes.
    host.ClearRecords();
    n->PowerDown();
    const std::vector<sim::FailReport>& down = host.FailReports();
    if (j.fault == FaultKind::LateMark && done > 0) {
        size_t hits = 0;
        for (const sim::FailReport& f : down)
            hits += f.op == AlgorithmTypes::READ && f.dutMask == (1u << j.dut) && f.address == 0;
        check(hits == 1 && down.size() == 1, "the new mark reported " + std::to_string(hits) + " times among " +
                                                 std::to_string(down.size()) + " reports at power-down");
    } else if (j.fault == FaultKind::None || j.fault == FaultKind::LateMark || j.fault == FaultKind::FlipWithin) {
        check(down.empty(), std::to_string(down.size()) + " sockets failed at power-down");
    }

    for (int d = 0; d < 4; ++d)
        for (const sim::NandViolation& v : prog->nand(d).Violations()) {
            check(false, "DUT " + std::to_string(d) + " protocol violation: " + v.text);
            break;
        }

    prog->Destroy();
    return bad;
}

u64 EnvU64(const char* name, u64 fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != 0 ? std::strtoull(v, nullptr, 0) : fallback;
}

#if defined(__powerpc__) || defined(__PPC__)
const u64 kDefaultJobs = 12;  // under qemu
#elif defined(__SANITIZE_ADDRESS__)
const u64 kDefaultJobs = 25;
#else
const u64 kDefaultJobs = 150;
#endif

TEST(FaultSoak, RandomJobsMatchTheReference)
{
    const char* replay = std::getenv("SOAK_SEED");
    std::vector<u64> seeds;
    if (replay != nullptr && *replay != 0) {
        seeds.push_back(std::strtoull(replay, nullptr, 0));
    } else {
        const u64 jobs = EnvU64("SOAK_JOBS", kDefaultJobs);
        const u64 base = EnvU64("SOAK_BASE", 0x5EED0000ull);
        for (u64 i = 0; i < jobs; ++i)
            seeds.push_back(base + i);
    }
    u32 failed = 0;
    std::map<std::string, u32> kinds;
    for (u64 seed : seeds) {
        const Job j = Draw(seed);
        ++kinds[FaultName(j.fault)];
        const std::vector<std::string> problems = RunJob(j);
        if (problems.empty())
            continue;
        ++failed;
        std::string text = j.Describe();
        for (const std::string& p : problems)
            text += "\n    " + p;
        char replayLine[64];
        std::snprintf(replayLine, sizeof replayLine, "\n  replay: SOAK_SEED=0x%llx", static_cast<unsigned long long>(seed));
        ADD_FAILURE() << text << replayLine;
        if (failed >= 10)
            break;
    }
    std::printf("fault soak: %zu jobs, %u failed; faults:", seeds.size(), failed);
    for (const auto& k : kinds)
        std::printf(" %s %u,", k.first.c_str(), k.second);
    std::printf("\n");
}

}  // namespace
