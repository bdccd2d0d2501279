// Shared set-up of the bad-block framework tests: a simulated programmer
// whose host is registered with the services layer, and the geometry of the
// programmer's NAND device.
#ifndef TESTS_BBM_BBMTESTSUPPORT_H
#define TESTS_BBM_BBMTESTSUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"

namespace bbmtest {

// 4096 blocks of 64 pages, 1024 + 32 words on a 16-bit bus, 80 bad blocks.
inline BadBlockMgr::BB_SCHEME_PARAMS DeviceParams(FlashProgAPI* api, u32 imageBlocks = 4096)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = 4096;
    p.image_blocks = imageBlocks;
    p.pages_per_blk = 64;
    p.blk_bad_max = 80;
    p.page_size = 1024;
    p.spare_sz = 32;
    p.flashapi_p = api;
    p.dev_word_bits = 16;
    return p;
}

// All the debug output so far as one text.
inline std::string DebugText()
{
    std::string all;
    for (const std::string& s : sim::Ose::DebugLines())
        all += s;
    return all;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LM_Phapi::LMRegisterAPI(&host());
        ASSERT_TRUE(host().Errors().empty());
        host().ClearRecords();
        sim::Ose::ClearDebug();
        poolAtStart_ = AlignedBufCount();
    }
    void TearDown() override { EXPECT_EQ(AlignedBufCount(), poolAtStart_) << "pool elements left behind"; }

    sim::Host& host() { return prog_.host(); }

    // Power-up as the engine reports it to a scheme: each bad block once,
    // ascending, with the mask of its DUTs; then the notifications. Returns
    // what BadBlocksReadNotify returned.
    bool PowerUp(BadBlockMgr* mgr, const std::array<std::vector<u32>, 4>& bad, u32 blocks = 4096)
    {
        ReportAll(mgr, bad);
        std::vector<u8> info(blocks, 0);
        for (u32 d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                if (b < blocks)
                    info[b] = static_cast<u8>(info[b] | (1u << d));
        mgr->ReportBackBadBlock(info.data());
        mgr->PostBadBlockInfo();
        return mgr->BadBlocksReadNotify();
    }
    // Only the reports, without the checks that follow them.
    void ReportAll(BadBlockMgr* mgr, const std::array<std::vector<u32>, 4>& bad)
    {
        std::map<u32, u16> masks;
        for (u32 d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                masks[b] = static_cast<u16>(masks[b] | (1u << d));
        mgr->NewDevicesNotify();
        for (const auto& m : masks)
            mgr->ReportBadBlock(m.second, m.first);
    }
    sim::Fpga& fpga() { return prog_.fpga(); }

    // Scheme `id` made with these settings on this device (an image of
    // `imageBlocks` blocks) and initialized; nullptr when it is not built.
    BadBlockMgr* Initialized(u32 id, const std::map<std::string, u32>& settings, u32 imageBlocks = 4096)
    {
        host().SetSetting("Bad block handling type", id);
        for (const auto& s : settings)
            host().SetSetting(s.first, s.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = DeviceParams(&host(), imageBlocks);
        BadBlockMgr* mgr = BadBlockMgr::Construct(&p, nullptr);
        if (mgr != nullptr)
            mgr->Initialize();
        return mgr;
    }
    // Blocks [0, blocks) of the program list the host has selected (on), or
    // has not (off), after the commits.
    std::set<u32> Selected(u32 blocks = 4096, bool on = true)
    {
        std::set<u32> out;
        for (u32 b = 0; b < blocks; ++b)
            if (host().BlockSelectGet(BLOCK_LIST_PROGRAM, b) == on)
                out.insert(b);
        return out;
    }
    // Active DUT mask as the FPGA's DUT-control register holds it.
    void SetActiveDuts(u16 mask) { fpga().SetReg(6, static_cast<u32>(mask) << 12); }

    // The errors raised so far as (code, line, file, message) texts.
    std::vector<std::string> ErrorTexts()
    {
        std::vector<std::string> out;
        for (const sim::RaisedError& e : prog_.host().Errors())
            out.push_back(std::to_string(e.code) + " " + std::to_string(e.line) + " " + e.file + " " +
                          (e.hasMsg ? e.msg : "<null>"));
        return out;
    }

    sim::Programmer prog_;
    int poolAtStart_ = 0;
};

}  // namespace bbmtest

#endif
