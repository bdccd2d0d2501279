// End-to-end rig for the engine's verify, read, erase and blank check: the
// simulated programmer with the standard FPGA (software path) or the
// accelerated FPGA (state machine), four sockets with their own factory bad
// blocks, a skip scheme for tests, and an image of a few blocks.
#ifndef TESTS_SUPPORT_VERIFYFIXTURE_H
#define TESTS_SUPPORT_VERIFYFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "bbm/BadBlockMgr.h"
#include "include/ByteOrder.h"
#include "sim/NandDevice.h"

namespace testsupport {

// The image word at (block, page, word): distinct across the image, never
// all ones.
inline u16 VerifyImageWord(u32 block, u32 page, u32 word)
{
    return static_cast<u16>(((block * 131 + page * 7 + word * 3) ^ (word << 5)) & 0x7FFF);
}

// A skip scheme for tests: logical block l of DUT d is the l-th good block of
// DUT d (the initial bad blocks the engine reported at power-up), with knobs
// for the per-block hints the engine asks for.
class TestSkipScheme : public BadBlockMgr {
public:
    TestSkipScheme(FlashProgAPI* api, u32 blocks)
        : BadBlockMgr(4096, 4096, 64, 80, 1024, 32, api, 16, 0, 0, 0, 0, 0, 0), progBlocks(blocks)
    {
    }
    u32 NumBlocksProgGet() override { return progBlocks; }
    u32 NumBlocksReadGet() override { return readBlocks != 0 ? readBlocks : progBlocks; }
    int ErrorBitsAllowedPerSector(int) override { return perSector; }
    int TotallyErrorBitsAllowedInBlock(int) override { return perBlock; }
    int BBMDisturbBlankCheck() override { return blankDuts.empty() ? 0 : 1; }
    int NeedBBMStyleErase() override { return bbmErase; }

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override
    {
        const auto blank = blankDuts.find(block);
        if (blank != blankDuts.end()) {
            // The blank-check restriction: the whole window of the block is
            // looked at (it must really be there), the DUTs of the mask get
            // a pointer.
            windowBytes = static_cast<u32>(info.end_data_p - info.beg_data_p + 1);
            u32 sum = 0;
            for (u32 i = 0; i < windowBytes; ++i)
                sum += info.beg_data_p[i];
            windowSum = sum;
            mode = DATA_MODE_PER_DUT;
            for (int d = 0; d < 4; ++d)
                data[d] = ((blank->second >> d) & 1) ? info.beg_data_p : nullptr;
            return;
        }
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        const auto per = perDutPages.find({block, page});
        if (per == perDutPages.end() || data[0] == nullptr)
            return;
        // The same image page, handed out per DUT from buffers of our own.
        mode = DATA_MODE_PER_DUT;
        for (int d = 0; d < 4; ++d) {
            buffers[d].assign(data[0], data[0] + kPageBytes);
            data[d] = ((per->second >> d) & 1) ? buffers[d].data() : nullptr;
        }
    }

    u32 progBlocks;
    u32 readBlocks = 0;
    int perSector = -1;
    int perBlock = -1;
    int bbmErase = 0;
    std::map<u32, u8> blankDuts;                      // block -> DUTs that must be blank
    std::map<std::pair<u32, u32>, u8> perDutPages;    // (block, page) -> DUTs with data
    u32 windowBytes = 0;
    u32 windowSum = 0;
    std::array<std::vector<u8>, 4> buffers;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override { BlockNumTranslate_Skip(logical, phys, 0); }
};

class VerifyRig : public EngineTest {
protected:
    void StartEngine(Path path, u32 imageBlocks, const std::array<std::set<u32>, 4>& bad, bool noneScheme = false)
    {
        path_ = path;
        bad_ = bad;
        imageBlocks_ = imageBlocks;
        if (path == Path::StateMachine)
            prog.fpga().SetVersion(0xF110, 6);
        for (int d = 0; d < 4; ++d)
            for (u32 b : bad[d])
                prog.nand(d).AddFactoryBadBlock(b);
        host().SetDropFailedSockets(true);
        n_ = BootAndInit();
        ASSERT_NE(n_, nullptr);
        DEVPARMS* p = A::m_devparms_p(*n_);
        saved_ = {p->Flags1, p->Flags2, p->Flags3};
        if (!noneScheme) {
            scheme_.emplace(&host(), imageBlocks);
            scheme_->Initialize();
            savedScheme_ = A::m_bb_mgr_p(*n_);
            A::m_bb_mgr_p(*n_) = &*scheme_;
        }
        n_->PowerUp();
        A::m_BBHandlingType(*n_) = noneScheme ? 0 : 1;
        if (imageBlocks <= 64)
            BuildImage(imageBlocks);
        host().ClearRecords();
    }

    void TearDown() override
    {
        if (n_ != nullptr) {
            DEVPARMS* p = A::m_devparms_p(*n_);
            p->Flags1 = saved_[0];
            p->Flags2 = saved_[1];
            p->Flags3 = saved_[2];
            if (savedScheme_ != nullptr)
                A::m_bb_mgr_p(*n_) = savedScheme_;
        }
        EngineTest::TearDown();
    }

    void BuildImage(u32 blocks)
    {
        image_.assign(static_cast<size_t>(blocks) * kBlockBytes, 0);
        for (u32 b = 0; b < blocks; ++b)
            for (u32 p = 0; p < kPages; ++p)
                for (u32 w = 0; w < kPageWords; ++w)
                    BusWordPut(&image_[(static_cast<size_t>(b) * kPages + p) * kPageBytes + 2 * w], VerifyImageWord(b, p, w));
    }

    // The physical block of logical block l on DUT d: the l-th good block.
    u32 PhysOf(int d, u32 l) const
    {
        if (scheme_ == std::nullopt)
            return l;
        u32 b = 0;
        for (u32 good = 0;; ++b) {
            if (bad_[d].count(b) != 0)
                continue;
            if (good == l)
                return b;
            ++good;
        }
    }

    std::vector<u16> ImagePage(u32 block, u32 page) const
    {
        std::vector<u16> words(kPageWords);
        for (u32 w = 0; w < kPageWords; ++w)
            words[w] = VerifyImageWord(block, page, w);
        return words;
    }

    // Puts the image into every device at its physical blocks, as a program
    // would have left it.
    void PlaceImage()
    {
        for (int d = 0; d < 4; ++d)
            for (u32 b = 0; b < imageBlocks_; ++b)
                for (u32 p = 0; p < kPages; ++p)
                    prog.nand(d).Preload(PhysOf(d, b), p, ImagePage(b, p));
    }

    // Reads of page (block, page) on DUT d return `bits` flipped in `word`.
    void Flip(int d, u32 logical, u32 page, u32 word, u16 bits)
    {
        prog.nand(d).AddFault(sim::NandFault::BitFlipAt(PhysOf(d, logical), page, word, bits));
    }

    ImagePageInfo Window(u32 first, u32 count)
    {
        ImagePageInfo info{};
        info.beg_data_p = image_.data() + static_cast<size_t>(first) * kBlockBytes;
        info.end_data_p = info.beg_data_p + static_cast<size_t>(count) * kBlockBytes - 1;
        info.data_offset = first * kBlockBytes;
        info.first_blk = first;
        info.num_blks = count;
        info.kind = IMAGE_KIND_MEMORY;
        info.stream_pos = ~static_cast<u64>(0);
        return info;
    }

    u32 VerifyAll()
    {
        ImagePageInfo info = Window(0, imageBlocks_);
        return n_->Verify(info);
    }

    std::vector<sim::FailReport> Reports(AlgorithmTypes::DEV_OP_E op)
    {
        std::vector<sim::FailReport> out;
        for (const sim::FailReport& r : host().FailReports())
            if (r.op == op)
                out.push_back(r);
        return out;
    }

    size_t ViolationsTotal()
    {
        size_t n = 0;
        for (int d = 0; d < 4; ++d)
            n += prog.nand(d).Violations().size();
        return n;
    }

    size_t LogCount(const std::string& needle)
    {
        size_t n = 0;
        for (const std::string& l : host().EventLog())
            n += l.find(needle) != std::string::npos;
        return n;
    }

    DEVPARMS& Parms() { return *A::m_devparms_p(*n_); }
    StdNand& n() { return *n_; }
    TestSkipScheme& scheme() { return *scheme_; }

    Path path_ = Path::Software;
    StdNand* n_ = nullptr;
    std::optional<TestSkipScheme> scheme_;
    BadBlockMgr* savedScheme_ = nullptr;
    std::array<std::set<u32>, 4> bad_;
    std::array<u32, 3> saved_{};
    u32 imageBlocks_ = 0;
    std::vector<u8> image_;
};

}  // namespace testsupport

#endif
