// "BroadCom XOR Remapping" (0x56) end to end on the scheme rig: the QMP
// layout in the numbers of the target's XOR view, each DUT's bad blocks
// stepped over there, and every block turned back into a physical one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QmpTestSupport.h"
#include "bbm/BbmTestSupport.h"
#include "fuzz/Gl700Harness.h"
#include "support/SchemeRig.h"

namespace gl700 {

const u32 kId = 0x56;
const u32 kNone = 0xFFFFFFFFu;

// The target's view on this device's geometry (131072 main bytes a block).
struct View {
    u32 blockBytes;
    u32 offset;
    u32 R(u32 b) const { return ((b * blockBytes ^ 0x1FC00000u) - offset) / blockBytes; }
    u32 P(u32 x) const { return ((x * blockBytes + offset) ^ 0x1FC00000u) / blockBytes; }
};

View ViewOf(u32 blocks, u32 blockBytes)
{
    const u64 total = static_cast<u64>(blocks) * blockBytes;
    return View{blockBytes, total <= 0x8000000u ? 0x18000000u : total <= 0x10000000u ? 0x10000000u : 0u};
}

// Logical l of partition `p` on a DUT with these physical bad blocks: the
// (l - start)-th remapped number at or above start that is not a bad one's,
// back to its physical block.
u32 Reference(const View& v, const std::vector<u32>& bad, const qmptest::Part& p, u32 l)
{
    std::vector<u32> remapped;
    for (u32 b : bad)
        remapped.push_back(v.R(b));
    std::sort(remapped.begin(), remapped.end());
    return v.P(rig::KthGood(remapped, l - p.start, p.start));
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(GL700Broadcom, ViewOfThisDeviceIsXorWith4064)
{
    const View v = ViewOf(4096, 131072);
    EXPECT_EQ(v.offset, 0u);
    for (u32 b : {0u, 31u, 32u, 4064u, 4095u}) {
        EXPECT_EQ(v.R(b), b ^ 4064u);
        EXPECT_EQ(v.P(b), b ^ 4064u);
    }
}

// Partition 1 at 0 .. 99 with 50 blocks of data. DUT 0's bad blocks are the
// view's blocks 0 and 1; DUT 1 has none; DUT 2 and 3 have bad blocks inside
// the partition's view and outside it. Program, verify, then in a second
// session erase and blank check.
TEST(GL700Broadcom, ProgramsTheRemappedBlocksAndErasesThem)
{
    const qmptest::Layout layout = {{0, 99, 50}};
    const View v = ViewOf(4096, 131072);
    rig::Job job;
    job.scheme = kId;
    job.settings = qmptest::LayoutSettings(layout);
    job.image = rig::Image(50);
    job.bad = {{{4064, 4065}, {}, {4080, 4095, 7}, {4075, 4090, 3000}}};
    job.sessions = {{rig::Program, rig::Verify}, {rig::Erase, rig::BlankCheck}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Erase, 1), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::BlankCheck, 1), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Reports().empty());
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(Has(out.At(rig::Initialize).debug, "m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n"));
        EXPECT_TRUE(Has(out.At(rig::Unload, 1).debug, "BBMgr_GL700_Broadcom: dtor\n"));
        // The worked blocks of DUT 0 and DUT 1.
        EXPECT_EQ(Reference(v, job.bad[0], layout[0], 0), 4066u);
        EXPECT_EQ(Reference(v, job.bad[0], layout[0], 29), 4095u);
        EXPECT_EQ(Reference(v, job.bad[0], layout[0], 30), 4032u);
        rig::Expect programmed(job);
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 50; ++l) {
                if (d == 1) {
                    EXPECT_EQ(Reference(v, job.bad[d], layout[0], l), l ^ 4064u);
                }
                programmed.Holds(d, Reference(v, job.bad[d], layout[0], l), l);
            }
        out.ExpectDevicesAfter(rig::Program, programmed);
        // Erased again at the end: the expectation stays empty.
        (void)want;
    });
}

// A small device (256 blocks): the view's offset is 0x18000000 and its
// numbers 0 .. 31 name blocks past the device; those logical blocks get no
// block and nothing is programmed past the device or onto the wrong block.
TEST(GL700Broadcom, SmallDeviceProgramsOnlyBlocksInsideIt)
{
    const qmptest::Layout layout = {{0, 63, 40}};
    rig::Job job;
    job.device = rig::SmallDevice();
    job.scheme = kId;
    job.settings = qmptest::LayoutSettings(layout);
    job.image = rig::Image(40);
    job.bad = {{{}, {}, {}, {}}};
    const View v = ViewOf(256, 131072);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(Has(out.At(rig::Initialize).debug, "m_dev_blocks = 256, m_dwStartOffset = 0x18000000\n"));
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_TRUE(out.Reports().empty());
        for (int d = 0; d < 4; ++d)
            for (u32 l = 0; l < 40; ++l) {
                const u32 phys = v.P(l);
                if (phys < 256)
                    want.Holds(d, phys, l);
            }
    });
}

// A DUT with more bad blocks in a partition's view than its spare room:
// the line and the DUT's failure at power-up, the others programmed. An End
// at the device size: the error at Initialize, that partition refused and
// nothing of it programmed.
TEST(GL700Broadcom, TooManyBadBlocksAndEndPastTheDevice)
{
    const View v = ViewOf(4096, 131072);
    {
        const qmptest::Layout layout = {{0, 9, 8}};
        rig::Job job;
        job.scheme = kId;
        job.settings = qmptest::LayoutSettings(layout);
        job.image = rig::Image(8);
        job.bad = {{{4064}, {}, {4064, 4065, 4066}, {5}}};
        job.sessions = {{rig::Program, rig::Verify}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            ASSERT_EQ(out.Reports().size(), 1u);
            EXPECT_EQ(out.Reports()[0].dutMask, 0x4u);
            EXPECT_EQ(out.Reports()[0].op, AlgorithmTypes::READ);
            EXPECT_TRUE(Has(out.At(rig::PowerUp).log, "Not enough blocks in partition 0 on DUT2 \n"));
            EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
            EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
            for (int d : {0, 1, 3})
                for (u32 l = 0; l < 8; ++l)
                    want.Holds(d, Reference(v, job.bad[d], layout[0], l), l);
        });
    }
    {
        const qmptest::Layout layout = {{0, 9, 8}, {10, 4096, 100}};
        rig::Job job;
        job.scheme = kId;
        job.settings = qmptest::LayoutSettings(layout);
        job.image = rig::Image(20);
        job.sessions = {{rig::Program}};
        rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
            bool raised = false;
            for (const sim::RaisedError& e : out.At(rig::Initialize).errors)
                raised = raised || rig::Outcome::ErrorText(e) ==
                                       "553 234 ..\\BBMgr_GL700_Broadcom: Partition End Address exceeds device size.";
            EXPECT_TRUE(raised);
            for (int d = 0; d < 4; ++d)
                for (u32 l = 0; l < 8; ++l)
                    want.Holds(d, l ^ 4064u, l);
        });
    }
}

class GL700BroadcomHost : public bbmtest::HostTest {};

// The fuzz harness on seeded random inputs: small layout values mostly, so
// that partitions are often used and valid, extreme ones mixed in.
TEST_F(GL700BroadcomHost, FuzzHarnessOnSeededInputs)
{
    std::mt19937 rng(56);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> bytes(48 * 5 + 2 * (rng() % 120));
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < 48 * 5; i += 5)
            if (rng() % 2 == 0)
                bytes[i] = static_cast<uint8_t>(rng() % 7 == 0 ? rng() % 6 : 6 + rng() % 100);
        const std::string fault = gl700_harness::Run(host(), bytes.data(), bytes.size());
        ASSERT_TRUE(fault.empty()) << "run " << run << ": " << fault;
    }
}

// A layout with no partition in use (every Start left at -1 or refused from
// partition 1 on): the host's selection stands and no block has a place, so
// none is programmed; the harness takes that as kept.
TEST_F(GL700BroadcomHost, FuzzHarnessNoPartitionInUse)
{
    std::vector<uint8_t> bytes;
    for (int n = 0; n < 16; ++n)
        bytes.insert(bytes.end(), {5, 5, n < 2 ? uint8_t{0} : uint8_t{5}});  // Start -1, End -1, Length 0 or -1
    bytes.insert(bytes.end(), {0x00, 0x02, 0x40, 0x09});                  // bad 2 on DUT 0, 9 on DUT 1
    EXPECT_EQ(gl700_harness::Run(host(), bytes.data(), bytes.size()), "");
    for (u32 b : {0u, 100u, 4095u})
        EXPECT_TRUE(host().BlockSelectGet(1, b)) << "block " << b;
}

// The host out of memory at each allocation of Initialize in turn: the
// error, no null access, and no DUT given a block where the scheme has no
// list or map for it.
TEST_F(GL700BroadcomHost, OutOfMemoryServesNothing)
{
    for (u32 from = 1; from <= 8; ++from) {
        SCOPED_TRACE("allocations fail from " + std::to_string(from));
        host().ClearRecords();
        for (const auto& s : qmptest::LayoutSettings({{0, 99, 50}}))
            host().SetSetting(s.first, s.second);
        host().SetSetting("Bad block handling type", kId);
        BadBlockMgr::BB_SCHEME_PARAMS p = bbmtest::DeviceParams(&host());
        host().FailMemAllocFrom(from);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr == nullptr)
            continue;
        mgr->Initialize();
        // Physical 4064 (the view's block 0) bad on every DUT.
        PowerUp(mgr, {{{4064}, {4064}, {4064}, {4064}}});
        bool raised = false;
        for (const sim::RaisedError& e : host().Errors())
            raised = raised || rig::Outcome::ErrorText(e) == "553 236 ..\\BBMgr_GL700_Broadcom: Not Enough Available Memory.";
        u32 noPlace = 0;
        for (u32 l = 0; l < 50; ++l) {
            u32 phys[4] = {0, 0, 0, 0};
            mgr->BlockNumTranslate(l, phys);
            for (u32 d = 0; d < 4; ++d) {
                if (phys[d] != kNone)
                    EXPECT_EQ(phys[d], (l + 1) ^ 4064u) << "DUT " << d << " block " << l;
                else
                    ++noPlace;
            }
        }
        if (!raised) {
            EXPECT_EQ(noPlace, 0u) << "a block without a place and no error";
        }
        host().FailMemAllocFrom(0);
        mgr->DeleteObj();
    }
}

}  // namespace gl700
