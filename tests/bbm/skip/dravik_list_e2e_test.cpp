// "Dravik Mode4 style" (0x35) and "Dravik Mode5 style" (0x48) end to end on
// the scheme rig, on each path: the image at each socket's good blocks past
// the list block (or past the offset's blocks), the list block holding the
// socket's list page (written out in the test) in every page, the socket
// whose block 0 is bad failed at power-up, and MODE5's selection of its
// last block for program and erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ListPageTestSupport.h"
#include "support/SchemeRig.h"

namespace dravik_list_e2e_test {

using listpagetest::EightyBad;
using listpagetest::Small320;
using skiptest::DutBadBlocks;

struct ModeRow {
    const char* name;
    u32 id;
};

const ModeRow kModes[] = {{"Mode4", 0x35}, {"Mode5", 0x48}};

class DravikEndToEnd : public ::testing::TestWithParam<ModeRow> {};

INSTANTIATE_TEST_SUITE_P(Modes, DravikEndToEnd, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeRow>& info) { return std::string(info.param.name); });

}  // namespace dravik_list_e2e_test

using namespace dravik_list_e2e_test;

// With "device blocks offset" 3 on this device no list page is written:
// logical block l goes to the (l + 4)-th good block, good blocks 0-3 stay
// as the factory left them; two sets of sockets (none, 1 and 3, block 0
// bad, 7 and 300; exactly 80 bad).
TEST_P(DravikEndToEnd, OffsetLeavesTheFirstGoodBlocksAlone)
{
    const DutBadBlocks sets[] = {{{{}, {1, 3}, {0}, {7, 300}}}, {{EightyBad(), {}, {2, 3, 5}, {}}}};
    for (const DutBadBlocks& bad : sets) {
        const u32 blocks = 4;
        rig::Job job;
        job.scheme = GetParam().id;
        job.settings = {{"device blocks offset", 3}};
        job.image = rig::Image(blocks);
        job.bad = bad;
        const bool block0Bad = !bad[2].empty() && bad[2][0] == 0;
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
            EXPECT_EQ(out.Reports().size(), block0Bad ? 1u : 0u);
            for (int d = 0; d < 4; ++d) {
                if (d == 2 && block0Bad)
                    continue;
                for (u32 l = 0; l < blocks; ++l)
                    want.Holds(d, rig::KthGood(bad[d], l + 4), l);
            }
        });
    }
}

// An offset that leaves no block is refused at Initialize: the scheme's
// error, and nothing is programmed or compared.
TEST_P(DravikEndToEnd, OffsetThatLeavesNoBlockIsRefused)
{
    rig::Job job;
    job.scheme = GetParam().id;
    job.settings = {{"device blocks offset", 4016}};
    job.image = rig::Image(2);
    job.bad = {{{}, {1}, {}, {}}};
    const std::string error = std::string("553 ") + (GetParam().id == 0x35 ? "104 ..\\BBMgr_MODE4" : "161 ..\\BBMgr_MODE5") +
                              ": Invalid setting for \"device blocks offset\" = 4016 (0 to 4015 allowed)";
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.Errors(), std::vector<std::string>{error});
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
    });
}

namespace dravik_list_e2e_test {

// A request on the whole smaller device up to the last block walked. No
// offset: R = 240 and the list block is logical block 240; offset 3: R = 237
// and the last block walked is logical 236.
struct Whole {
    u32 offset;
    u32 walked;  // blocks the program walks (the image's blocks)
    u32 first;   // the request: logical blocks first .. walked - 1
};
const Whole kNoOffset = {0, 241, 236};
const Whole kOffset3 = {3, 237, 232};
const u32 kListBlock = 240;

// The list page of a socket with these bad blocks, in dump order, written
// out: signature, 00, FF FF, count + 1 (MODE4 one byte then 00 00, MODE5
// two bytes low first then 00 00), the entries low byte first, 0xFF to the
// end of the page.
std::vector<u8> ListPage(u32 id, const std::vector<u32>& bad)
{
    std::vector<u8> p(2 * (1024 + 32), 0xFF);
    const std::string text = id == 0x35 ? "NAND128MMODE4" : "NAND002GMODE5";
    std::copy(text.begin(), text.end(), p.begin());
    p[13] = 0x00;
    const size_t n = bad.size() + 1;
    p[16] = static_cast<u8>(n);
    size_t at = 19;
    if (id == 0x35) {
        p[17] = p[18] = 0x00;
    } else {
        p[17] = static_cast<u8>(n >> 8);
        p[18] = p[19] = 0x00;
        at = 20;
    }
    for (u32 b : bad) {
        p[at++] = static_cast<u8>(b);
        p[at++] = static_cast<u8>(b >> 8);
    }
    return p;
}

rig::Job WholeJob(u32 id, const Whole& w, const DutBadBlocks& bad)
{
    rig::Job job;
    job.device = Small320();
    job.scheme = id;
    if (w.offset != 0)
        job.settings = {{"device blocks offset", w.offset}};
    job.image = rig::Image(w.walked);
    job.first = w.first;
    job.count = w.walked - w.first;
    job.bad = bad;
    return job;
}

// What the sockets hold after a program of the request: logical block l at
// the (l + o + 1)-th good block where the device has one; without an offset
// every page of the first good block the socket's list page, and logical
// block 240 (the list block) has no image block of its own.
void ExpectWhole(rig::Expect& want, u32 id, const Whole& w, const DutBadBlocks& bad, u8 failed,
                 bool listBlock = true)
{
    const u32 imageEnd = w.offset == 0 ? kListBlock : w.walked;
    for (int d = 0; d < 4; ++d) {
        if ((failed >> d) & 1)
            continue;
        for (u32 l = w.first; l < imageEnd; ++l) {
            const u32 p = rig::KthGood(bad[d], l + w.offset + 1);
            if (p < 320)
                want.Holds(d, p, l);
        }
        if (w.offset != 0 || !listBlock)
            continue;
        const std::vector<u8> page = ListPage(id, bad[d]);
        for (u32 pg = 0; pg < 64; ++pg)
            want.Page(d, rig::KthGood(bad[d], 0), pg, page);
    }
}

}  // namespace dravik_list_e2e_test

// A request up to the last block walked, without an offset (up to the list
// block) and with offset 3 (no list page anywhere): two sets of sockets
// (none, 1 and 3, block 0 bad and failed at power-up, 7 and 300; exactly 80
// bad, 2 3 5, none, the last block bad). The socket with exactly 80 bad
// blocks has 240 good blocks, one too few for the last image block (logical
// 239, or 236 with the offset): "Skip Bad Blocks"' range error for it, and
// the block is not programmed there.
TEST_P(DravikEndToEnd, UpToTheLastBlockWalkedOfAWholeSmallDevice)
{
    const struct {
        DutBadBlocks bad;
        u8 failed;
        std::vector<std::string> errors;
    } sets[] = {
        {{{{}, {1, 3}, {0}, {7, 300}}}, 0x4, {}},
        {{{EightyBad(), {2, 3, 5}, {}, {319}}}, 0x0, {"40 209 ..\\BBMgr_Skip", "40 209 ..\\BBMgr_Skip"}},
    };
    const u32 id = GetParam().id;
    for (const Whole& w : {kNoOffset, kOffset3})
        for (const auto& set : sets) {
            SCOPED_TRACE("offset " + std::to_string(w.offset));
            rig::Job job = WholeJob(id, w, set.bad);
            if (!set.errors.empty())
                job.differs = {{rig::Path::Streaming,
                                "the streaming path's check that the stream can serve the request translates every "
                                "block before the walk translates it again: a range error is raised twice"}};
            rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
                EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
                EXPECT_EQ(out.Errors(), set.errors);
                EXPECT_EQ(listpagetest::FailedDuts(out), set.failed);
                ExpectWhole(want, id, w, set.bad, set.failed);
            });
        }
}

// The host deselects the list block's logical block in both lists before the
// job: MODE5 selects it again and commits, so the list page is written and a
// later erase takes physical block 240 too; MODE4 leaves the host's choice,
// so neither happens.
TEST_P(DravikEndToEnd, Mode5KeepsItsLastBlockSelected)
{
    const u32 id = GetParam().id;
    const DutBadBlocks bad = {{{}, {1, 3}, {}, {7, 300}}};
    rig::Job job = WholeJob(id, kNoOffset, bad);
    job.setUp = [](sim::Programmer& prog) {
        prog.host().SetBlockSelected(1, kListBlock, false);
        prog.host().SetBlockSelected(0, kListBlock, false);
    };
    job.sessions = {{rig::Program, rig::Verify}, {rig::Erase}};
    const bool mode5 = id == 0x48;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Erase, 1), static_cast<u32>(ALG_PASS));
        rig::Expect programmed(job);
        ExpectWhole(programmed, id, kNoOffset, bad, 0, mode5);
        out.ExpectDevicesAfter(rig::Program, programmed);
        // The erase walks physical blocks: what physical block 240 held
        // stays where the host's deselection holds.
        if (!mode5)
            for (int d = 0; d < 4; ++d)
                for (u32 l = kNoOffset.first; l < kListBlock; ++l)
                    if (rig::KthGood(bad[d], l + 1) == kListBlock)
                        want.Holds(d, kListBlock, l);
    });
}
