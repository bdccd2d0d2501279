// Scheme 0x54 "Skip with KVR" end to end on the scheme rig, on the three
// paths. On this device (16-bit bus) the job is refused at Initialize and
// nothing is programmed. On a device of the target's geometry (8-bit bus,
// 2048 + 64-byte pages) each DUT must hold the image's blocks below P - 4 at
// its k-th good blocks and the last four at its four highest good blocks,
// page 0 of each of those patched as the test's own reference says (52 and
// the ascending first entries moved up past the DUT's bad blocks, entry 15
// moved down, 68 the count, the codes of the four sectors from the
// bit-by-bit parity reference); bad blocks are those marked at spare bytes 0
// and 53.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/skip/BootTableTestSupport.h"
#include "support/SchemeRig.h"

namespace {

using boottest::Entry;
const boottest::Layout& L = boottest::kKvr;
const char kFile[] = "..\\BBMgr_Skip_KVR";

testsupport::DeviceShape KvrDevice()
{
    testsupport::DeviceShape s;
    s.blocks = 128;
    s.pagesPerBlock = 16;
    s.mainWords = 2048;
    s.spareWords = 64;
    s.busWidth = 8;
    s.blkBadMax = 8;
    return s;
}

u32 UpRef(const std::vector<u32>& bad, u32 v)
{
    for (u32 b : bad) {
        if (b > v)
            break;
        ++v;
    }
    return v;
}

u32 DownRef(const std::vector<u32>& bad, u32 v)
{
    for (auto it = bad.rbegin(); it != bad.rend() && *it >= v; ++it)
        --v;
    return v;
}

// The DUT's page 0 of a top block from the image's: the Part's example
// entries 10, 20, 30, 5, ...: entries 0 .. 2 up, 3 .. 14 kept, 15 down.
std::vector<u8> PatchRef(std::vector<u8> t, const std::vector<u32>& bad)
{
    boottest::Put32(t, L, 52, UpRef(bad, boottest::Get32(t, L, 52)));
    boottest::Put32(t, L, 68, static_cast<u32>(bad.size()));
    for (u32 j = 0; j < 3; ++j)
        boottest::Put32(t, L, boottest::EntryBlock(j), UpRef(bad, boottest::Get32(t, L, boottest::EntryBlock(j))));
    boottest::Put32(t, L, boottest::EntryBlock(15), DownRef(bad, boottest::Get32(t, L, boottest::EntryBlock(15))));
    for (u32 s = 0; s < 4; ++s)
        boottest::SectorCode(t.data() + 528 * s, t.data() + 528 * s + 518);
    return t;
}

std::vector<Entry> Entries()
{
    std::vector<Entry> e = {{1, 10}, {0xFF, 20}, {2, 30}, {3, 5}, {4, 40}, {5, 50}};
    while (e.size() < 15)
        e.push_back({6, 60});
    e.push_back({7, 126});
    return e;
}

TEST(KvrE2E, TargetDevicePatchedTopPages)
{
    const u32 N = 128, P = 120;
    rig::Job job;
    job.scheme = 0x54;
    job.device = KvrDevice();
    job.image = rig::Image(P);
    job.badForm = sim::FactoryBadForm::MarkPages;
    std::vector<std::vector<u8>> tables;
    for (u32 k = 0; k < 4; ++k) {
        tables.push_back(boottest::Table(L, Entries(), 12 + k, 30 + k, k != 2));
        boottest::IntoImage(job.image, job.Geometry(), P - 4 + k, tables.back(), L);
    }
    job.bad = {{{}, {3, 10, 11, 25}, {126, 127}, {5, 6, 7, 120, 125}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        for (int d = 0; d < 4; ++d) {
            const std::vector<u32>& bad = job.bad[d];
            for (u32 l = 0; l < P - 4; ++l)
                want.Holds(d, rig::KthGood(bad, l), l);
            for (u32 k = 0; k < 4; ++k) {
                const u32 logical = P - 1 - k;
                const u32 block = rig::KthGoodDown(bad, k, N - 1);
                want.Page(d, block, 0, PatchRef(tables[logical - (P - 4)], bad));
                for (u32 p = 1; p < 16; ++p)
                    want.HoldsPage(d, block, p, logical, p);
            }
        }
    });
}

// This device's 16-bit bus: refused at Initialize, nothing programmed.
TEST(KvrE2E, ThisDeviceIsRefused)
{
    rig::Job job;
    job.scheme = 0x54;
    job.image = rig::Image(8);
    job.bad = {{{}, {3}, {}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
        EXPECT_EQ(out.Errors(), std::vector<std::string>{std::string("553 173 ") + kFile +
                                                         ": device data width specified niether 16 nor 8!?"});
    });
}

}  // namespace
