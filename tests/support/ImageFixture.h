// Programming an image end to end: an engine booted on the standard or the
// accelerated FPGA, an image the host holds, the window the host hands the
// engine, devices with factory bad blocks, and the expectations worked out
// from the image alone (which page of which DUT must hold which words).
#ifndef TESTS_SUPPORT_IMAGEFIXTURE_H
#define TESTS_SUPPORT_IMAGEFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "bbm/BadBlockMgr.h"
#include "include/ByteOrder.h"
#include "sim/NandDevice.h"

namespace testsupport {

// Word w of page p of block b of the test images: differs from page to page
// and block to block, and is never 0xFFFF but in the mark word.
inline u16 ImageWord(u32 b, u32 p, u32 w)
{
    if (w == kMarkWord)
        return 0xFFFF;
    u32 x = (b * 0x9E3779B1u) ^ (p * 0x85EBCA77u) ^ (w * 0xC2B2AE3Du);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    const u16 v = static_cast<u16>(x);
    return v == 0xFFFF ? 0x7FFF : v;
}

// A scheme that maps every block to itself (as "None") and can stand in for
// the schemes that hand out pages of their own for single DUTs and that want
// blocks programmed before the image.
class StandInScheme : public BadBlockMgr {
public:
    explicit StandInScheme(FlashProgAPI* api, u32 imageBlocks = 4096)
        : BadBlockMgr(4096, imageBlocks, kPages, 80, 1024, 32, api, 16, 0, 0, 0, 0, 0, 0)
    {
    }
    u32 NumBlocksProgGet() override { return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_image_blocks; }
    bool BadBlocksReadNotify() override { return false; }

    // Pages served per DUT: the DUTs of the mask get their own buffer
    // (image words with the DUT number in the top nibble), the others none.
    void PerDutPage(u32 block, u32 page, u8 dutMask)
    {
        PerDut& e = perDut_[{block, page}];
        for (int d = 0; d < 4; ++d) {
            e.data[d].clear();
            if (!(dutMask & (1u << d)))
                continue;
            e.data[d].resize(kPageBytes);
            for (u32 w = 0; w < kPageWords; ++w)
                BusWordPut(e.data[d].data() + 2 * w, PerDutWord(block, page, w, d));
        }
    }
    static u16 PerDutWord(u32 b, u32 p, u32 w, int d)
    {
        if (w == kMarkWord)
            return 0xFFFF;
        return static_cast<u16>((ImageWord(b, p, w) & 0x0FFF) | (d << 12));
    }
    bool IsPerDut(u32 block, u32 page) const { return perDut_.count({block, page}) != 0; }
    const u8* PerDutData(u32 block, u32 page, int d) const
    {
        auto it = perDut_.find({block, page});
        if (it == perDut_.end() || it->second.data[d].empty())
            return nullptr;
        return it->second.data[d].data();
    }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        ++pageDataCalls;
        auto it = perDut_.find({block, page});
        if (it == perDut_.end()) {
            BadBlockMgr::PageDataGet(block, page, mode, data, info);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < 4; ++d)
            data[d] = it->second.data[d].empty() ? nullptr : it->second.data[d].data();
    }

    int GetNumBlocksPreProg() override
    {
        ++preProgCountCalls;
        return preProgGrows ? preProgCountCalls : static_cast<int>(preProg.size());
    }
    int GetPreProgBlock(u32 index, u32* block) override
    {
        const u32 b = index < preProg.size() ? preProg[index] : 4095;
        for (int d = 0; d < 4; ++d)
            block[d] = b;
        return static_cast<int>(b);
    }

    std::vector<u32> preProg;
    bool preProgGrows = false;  // the count rises by one at every question
    int preProgCountCalls = 0;
    int pageDataCalls = 0;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override
    {
        for (int d = 0; d < 4; ++d)
            phys[d] = logical;
    }

private:
    struct PerDut {
        std::vector<u8> data[4];
    };
    std::map<std::pair<u32, u32>, PerDut> perDut_;
};

class ImageTest : public EngineTest {
protected:
    // Boots the module on the FPGA of the kind and initialises the engine;
    // a failed socket report answered "go on" takes the socket out.
    void BootOn(Path kind)
    {
        kind_ = kind;
        if (kind == Path::StateMachine)
            prog.fpga().SetVersion(0xF110, 6);
        host().SetDropFailedSockets(true);
        n_ = BootAndInit();
        ASSERT_NE(n_, nullptr);
        ASSERT_EQ(A::m_bBBMReady(*n_), 1);
        ASSERT_EQ(A::m_NandAPI_p(*n_)->SpeedUpInstalled(), kind == Path::StateMachine);
    }

    void TearDown() override
    {
        if (n_ != nullptr && savedScheme_ != nullptr)
            A::m_bb_mgr_p(*n_) = savedScheme_;
        EngineTest::TearDown();
    }

    // Puts the stand-in scheme in the engine (until the test ends).
    StandInScheme& UseStandIn(u32 imageBlocks = 4096)
    {
        scheme_.emplace(&host(), imageBlocks);
        scheme_->Initialize();
        savedScheme_ = A::m_bb_mgr_p(*n_);
        A::m_bb_mgr_p(*n_) = &*scheme_;
        return *scheme_;
    }

    // Factory bad blocks of each DUT: different on every socket.
    void FactoryBadBlocks(const std::array<std::vector<u32>, 4>& bad)
    {
        bad_ = bad;
        for (int d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                prog.nand(d).AddFactoryBadBlock(b);
    }

    // A power-up: the engine finds the factory bad blocks of every socket
    // and the first program is pending.
    void PowerUpState()
    {
        n_->PowerUp();
        ASSERT_EQ(A::m_PowerUpFlags(*n_) & 1, 1);
        for (int d = 0; d < 4; ++d)
            for (u32 b : bad_[d])
                ASSERT_TRUE(A::m_PrimaryBadBlockInfo_p(*n_)[b] & (1u << d)) << "DUT " << d << " block " << b;
    }

    // The host's image: blocks [0, blocks), page words from ImageWord, the
    // pages in `freePages` all 0xFF.
    void MakeImage(u32 blocks, const std::set<std::pair<u32, u32>>& freePages = {})
    {
        std::vector<u8> img(static_cast<size_t>(blocks) * kBlockBytes);
        for (u32 b = 0; b < blocks; ++b)
            for (u32 p = 0; p < kPages; ++p) {
                u8* page = img.data() + (static_cast<size_t>(b) * kPages + p) * kPageBytes;
                if (freePages.count({b, p}) != 0) {
                    std::memset(page, 0xFF, kPageBytes);
                    continue;
                }
                for (u32 w = 0; w < kPageWords; ++w)
                    BusWordPut(page + 2 * w, ImageWord(b, p, w));
            }
        imageBlocks_ = blocks;
        host().SetImage(std::move(img));
    }

    // The window over the whole image for a request of blocks
    // [first, first + num).
    ImagePageInfo Window(u32 first, u32 num)
    {
        ImagePageInfo info;
        std::memset(&info, 0, sizeof info);
        u8* beg = const_cast<u8*>(host().Image().data());
        info.beg_data_p = beg;
        info.end_data_p = beg + host().Image().size() - 1;
        info.data_offset = 0;
        info.first_blk = first;
        info.num_blks = num;
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = STREAM_POS_NONE;
        return info;
    }

    u32 Program(u32 first, u32 num)
    {
        ImagePageInfo info = Window(first, num);
        return n_->Program(info);
    }

    // Page p of block b on DUT d holds the image page exactly.
    bool HoldsImagePage(int d, u32 b, u32 p)
    {
        const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
        for (u32 w = 0; w < kPageWords; ++w)
            if (cells[w] != ImageWord(b, p, w))
                return false;
        return true;
    }
    bool HoldsPerDutPage(int d, u32 b, u32 p)
    {
        const std::vector<u16> cells = prog.nand(d).PageCells(b, p);
        for (u32 w = 0; w < kPageWords; ++w)
            if (cells[w] != StandInScheme::PerDutWord(b, p, w, d))
                return false;
        return true;
    }

    // DUT d holds the image in blocks [first, first + num), apart from the
    // pages in `except` (which the caller checks).
    void ExpectImage(int d, u32 first, u32 num, const std::set<std::pair<u32, u32>>& except = {})
    {
        for (u32 b = first; b < first + num; ++b)
            for (u32 p = 0; p < kPages; ++p)
                if (except.count({b, p}) == 0) {
                    EXPECT_TRUE(HoldsImagePage(d, b, p)) << "DUT " << d << " block " << b << " page " << p;
                }
    }

    void ExpectNoViolations()
    {
        for (int d = 0; d < 4; ++d)
            EXPECT_TRUE(prog.nand(d).Violations().empty())
                << "DUT " << d << ": " << (prog.nand(d).Violations().empty() ? "" : prog.nand(d).Violations()[0].text);
    }

    StdNand& n() { return *n_; }

    StdNand* n_ = nullptr;
    Path kind_ = Path::Software;
    std::array<std::vector<u32>, 4> bad_;
    u32 imageBlocks_ = 0;
    std::optional<StandInScheme> scheme_;
    BadBlockMgr* savedScheme_ = nullptr;
};

}  // namespace testsupport

#endif
