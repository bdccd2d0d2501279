// "Skip HCC EFFS" (0xa6) end to end on the scheme rig, on this device and
// each path: the image at the k-th good block of each DUT, page 63 of its
// first good block that DUT's list page (built here byte by byte with the
// check value's and the spare code's own bit loops), and a second power-up
// building the pages again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/EccReference.h"
#include "support/SchemeRig.h"

namespace skip_hcc_effs_e2e_test {

const u32 kBlocks = 4;
const u32 kPages = 64;
const size_t kPageBytes = 2 * (1024 + 32);

void PutLe32(std::vector<u8>& p, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<u8>(v >> (8 * i));
}

// DUT's list page as the HCC file system reads it.
std::vector<u8> ListPage(const std::vector<u32>& bad)
{
    std::vector<u8> p(kPageBytes, 0xFF);
    const u8 sig[4] = {0x42, 0x23, 0x1A, 0xBB};
    const u8 spareSig[4] = {0x53, 0x74, 0x98, 0x78};
    for (int i = 0; i < 4; ++i) {
        p[i] = sig[i];
        p[2056 + i] = spareSig[i];
    }
    p[8] = static_cast<u8>(bad.size());
    p[9] = static_cast<u8>(bad.size() >> 8);
    for (size_t i = 0; i < bad.size(); ++i) {
        p[10 + 2 * i] = static_cast<u8>(bad[i]);
        p[11 + 2 * i] = static_cast<u8>(bad[i] >> 8);
    }
    PutLe32(p, 4, eccref::HccCheckValue(p.data() + 8, 2040));
    PutLe32(p, 2052, eccref::HccSpareCode(std::vector<u8>(p.begin(), p.begin() + 2048)));
    return p;
}

void WantImageWithListPage(rig::Expect& want, const rig::DutBlocks& bad, u8 failed)
{
    for (int d = 0; d < 4; ++d) {
        if ((failed >> d) & 1)
            continue;
        for (u32 l = 0; l < kBlocks; ++l)
            want.Holds(d, rig::KthGood(bad[d], l), l);
        want.Page(d, rig::KthGood(bad[d], 0), kPages - 1, ListPage(bad[d]));
    }
}

// The worked pages: no bad blocks (check value 7C 8C 68 81, spare code D9 FF
// 26 00) and bad 5 and 300 (bytes 8-13 02 00 05 00 2C 01), as they stand.
TEST(HccListPage, WorkedPagesOfTheTestsOwnBuilder)
{
    const std::vector<u8> empty = ListPage({});
    EXPECT_EQ(std::vector<u8>(empty.begin() + 4, empty.begin() + 10), (std::vector<u8>{0x7C, 0x8C, 0x68, 0x81, 0, 0}));
    EXPECT_EQ(std::vector<u8>(empty.begin() + 2052, empty.begin() + 2056), (std::vector<u8>{0xD9, 0xFF, 0x26, 0x00}));
    const std::vector<u8> two = ListPage({5, 300});
    EXPECT_EQ(std::vector<u8>(two.begin() + 8, two.begin() + 14), (std::vector<u8>{2, 0, 5, 0, 0x2C, 1}));
}

struct DeviceSet {
    const char* name;
    rig::DutBlocks bad;
    u8 failed;  // DUTs the base checks fail
};

std::vector<DeviceSet> Sets()
{
    return {
        {"Mixed", {{{}, {5, 300}, {1, 2, 3}, {4095}}}, 0x0},
        {"BadBlockZero", {{{0, 9}, {}, {7}, {}}}, 0x1},
    };
}

void PrintTo(const DeviceSet& set, std::ostream* os) { *os << set.name; }

class HccEndToEnd : public ::testing::TestWithParam<DeviceSet> {};

INSTANTIATE_TEST_SUITE_P(Sets, HccEndToEnd, ::testing::ValuesIn(Sets()),
                         [](const ::testing::TestParamInfo<DeviceSet>& info) { return std::string(info.param.name); });

// Program and verify: each DUT the power-up leaves holds the image at its
// good blocks and its own list page in page 63 of its first good block;
// page 62 there and every page of logical block 1 are the image's.
TEST_P(HccEndToEnd, ImageOnGoodBlocksAndTheListPageInPage63)
{
    const DeviceSet& set = GetParam();
    rig::Job job;
    job.scheme = 0xa6;
    job.image = rig::Image(kBlocks);
    job.bad = set.bad;
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_EQ(out.Result(rig::Program), static_cast<u32>(ALG_PASS));
        EXPECT_EQ(out.Result(rig::Verify), static_cast<u32>(ALG_PASS));
        u8 failed = 0;
        for (const sim::FailReport& f : out.Reports())
            failed |= f.dutMask;
        EXPECT_EQ(failed, set.failed);
        WantImageWithListPage(want, set.bad, set.failed);
    });
}

// A second session erases and programs again: the pages are built afresh
// at its power-up (the same devices, the same pages).
TEST(HccSecondSession, PagesBuiltAgainAtTheNextPowerUp)
{
    rig::Job job;
    job.scheme = 0xa6;
    job.image = rig::Image(kBlocks);
    job.bad = {{{3}, {}, {1, 6}, {2}}};
    job.sessions = {{rig::Program}, {rig::Erase, rig::Program, rig::Verify}};
    rig::ForEachPath(job, [&](const rig::Outcome& out, rig::Expect& want) {
        EXPECT_TRUE(out.Errors().empty());
        EXPECT_EQ(out.Result(rig::Verify, 1), static_cast<u32>(ALG_PASS));
        WantImageWithListPage(want, job.bad, 0);
    });
}

}  // namespace skip_hcc_effs_e2e_test
