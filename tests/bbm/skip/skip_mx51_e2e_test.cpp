// Scheme 0xb1 "Skip_MX51" end to end on the scheme rig, on the three paths.
// On this device (2112-byte pages) the job is refused at Initialize and
// nothing is programmed. On a device of the target's geometry (8-bit bus,
// 4096 + 224-byte pages) each DUT must hold the image's first blocks at its
// k-th good blocks, in its four highest good blocks the image's last four
// blocks with pages 0 .. 3 replaced by its own copy of the table (40, 52,
// 56, 60, 68 and the entries rewritten, the BCH code of sectors 0 and 1 of
// page 0 from the bit-serial reference), and in page 0 of the list block its
// "BADT" page (count, list, BCH code), the image's page on a DUT without bad
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/skip/BootTableTestSupport.h"
#include "sim/Programmer.h"
#include "support/SchemeRig.h"

namespace {

using boottest::Entry;
const boottest::Layout& L = boottest::kMx51;
const char kFile[] = "..\\BBMgr_Skip_MX51";

testsupport::DeviceShape Mx51Device()
{
    testsupport::DeviceShape s;
    s.blocks = 128;
    s.pagesPerBlock = 16;
    s.mainWords = 4096;
    s.spareWords = 224;
    s.busWidth = 8;
    s.blkBadMax = 8;
    return s;
}

void Bch(u8* at, u32 from)
{
    u8 code[16];
    eccref::Mx51_14Byte(at + from, code);
    std::memcpy(at + from + 524, code, 14);
}

std::vector<u8> CopyRef(std::vector<u8> t, const std::vector<u32>& bad, u32 N, u32 M)
{
    t = boottest::FieldsRef(t, L, bad, N, M);
    boottest::Put32(t, L, 40, 0xCB000002u);
    boottest::Put32(t, L, 56, 1);
    boottest::Put32(t, L, 60, 1);
    Bch(t.data(), 0);
    Bch(t.data(), 538);
    return t;
}

std::vector<u8> ImagePage(const rig::Job& job, u32 block, u32 page)
{
    const sim::NandGeometry g = job.Geometry();
    const std::vector<u8>& file = *job.image.File(g);
    const size_t at = (static_cast<size_t>(block) * g.pagesPerBlock + page) * L.pageBytes;
    return std::vector<u8>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + L.pageBytes));
}

std::vector<u8> ListRef(std::vector<u8> page, const std::vector<u32>& bad)
{
    if (bad.empty())
        return page;
    auto put = [&](u32 at, u32 v) {
        for (int i = 0; i < 4; ++i)
            page[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(4, static_cast<u32>(bad.size()));
    for (size_t i = 0; i < bad.size() && 8 + 4 * i < 524; ++i)
        put(static_cast<u32>(8 + 4 * i), bad[i]);
    Bch(page.data(), 0);
    return page;
}

const u32 kListBlock = 60;
const std::vector<Entry> kEntries = {{1, 7}, {0xFF, 9}, {2, 126}, {3, 50}, {4, kListBlock}};

rig::Job Mx51Job()
{
    rig::Job job;
    job.scheme = 0xb1;
    job.device = Mx51Device();
    job.image = rig::Image(128);
    const sim::NandGeometry g = job.Geometry();
    boottest::IntoImage(job.image, g, 124, boottest::Table(L, kEntries, 77), L);
    const char badt[] = "BADT";
    for (u32 i = 0; i < 4; ++i)
        job.image.Set(kListBlock, 0, i, static_cast<u8>(badt[i]));
    job.bad = {{{}, {3, 60, 127}, {126, 127}, {5, 6, 7, 100, 124}}};
    return job;
}

TEST(Mx51E2E, TargetDeviceTablesAndListPages)
{
    const u32 N = 128, M = 8;
    rig::Job job = Mx51Job();
    const std::vector<u8> table = boottest::Table(L, kEntries, 77);
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        EXPECT_TRUE(out.Errors().empty()) << out.Errors()[0];
        EXPECT_TRUE(out.Reports().empty());
        sim::Host& h = out.programmer().host();
        for (u32 b = 0; b < N; ++b)
            ASSERT_EQ(h.BlockSelectGet(1, b), b < N - M - 3 || b >= N - 4) << "block " << b;
        EXPECT_EQ(h.Commits(), 1u);
        for (int d = 0; d < 4; ++d) {
            const std::vector<u32>& bad = job.bad[d];
            for (u32 l = 0; l < N - M - 3; ++l) {
                const u32 block = rig::KthGood(bad, l);
                if (l != kListBlock) {
                    want.Holds(d, block, l);
                    continue;
                }
                want.Page(d, block, 0, ListRef(ImagePage(job, l, 0), bad));
                for (u32 p = 1; p < 16; ++p)
                    want.HoldsPage(d, block, p, l, p);
            }
            const std::vector<u8> copy = CopyRef(table, bad, N, M);
            for (u32 k = 0; k < 4; ++k) {
                const u32 block = rig::KthGoodDown(bad, k, N - 1);
                for (u32 p = 0; p < 16; ++p) {
                    if (p < 4)
                        want.Page(d, block, p,
                                  std::vector<u8>(copy.begin() + p * L.pageBytes, copy.begin() + (p + 1) * L.pageBytes));
                    else
                        want.HoldsPage(d, block, p, N - 1 - k, p);
                }
            }
        }
    });
}

// A list block without "BADT": each DUT with bad blocks is failed with its
// socket's line, the DUT without gets the image's page.
TEST(Mx51E2E, ListPageWithoutSignatureFailsTheDutsWithBadBlocks)
{
    rig::Job job = Mx51Job();
    job.image.Set(kListBlock, 0, 3, 'X');
    job.sessions = {{rig::Program}};
    for (rig::Path path : rig::kPaths) {
        rig::Outcome out = rig::Run(job, path);
        std::vector<std::string> lines;
        for (const std::string& l : out.Log())
            if (l.find("BBT Signature") != std::string::npos)
                lines.push_back(l);
        EXPECT_EQ(lines, (std::vector<std::string>{"BBT Signature is not correct in SKT3",
                                                   "BBT Signature is not correct in SKT2",
                                                   "BBT Signature is not correct in SKT1"}));
        const std::vector<sim::FailReport> reports = out.Reports();
        ASSERT_EQ(reports.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(reports[i].dutMask, 1u << (i + 1));
            EXPECT_EQ(reports[i].op, AlgorithmTypes::READ);
        }
        EXPECT_EQ(out.Now().Page(0, kListBlock, 0), ImagePage(job, kListBlock, 0));
        EXPECT_EQ(out.Now().Programs(1, rig::KthGood(job.bad[1], kListBlock) * 16), 0u);
    }
}

// This device's 2112-byte pages: refused at Initialize, nothing selected,
// nothing programmed.
TEST(Mx51E2E, ThisDeviceIsRefused)
{
    rig::Job job;
    job.scheme = 0xb1;
    job.image = rig::Image(8);
    job.bad = {{{}, {3}, {}, {}}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect&) {
        EXPECT_EQ(out.At(rig::Initialize).errors.size(), 1u);
        EXPECT_EQ(out.Errors(), std::vector<std::string>{std::string("40 511 ") + kFile});
        for (u32 b = 0; b < 4096; ++b)
            ASSERT_FALSE(out.programmer().host().BlockSelectGet(1, b)) << "block " << b;
    });
}

}  // namespace
