// Shared pieces of the list-page scheme tests: the "Skip OstraOne" list page
// written out with the independent bit-serial CRC, the devices of the
// end-to-end tests, and a scheme fixture that asks a scheme for one page
// through a window over that page's block.
#ifndef TESTS_BBM_SKIP_LISTPAGETESTSUPPORT_H
#define TESTS_BBM_SKIP_LISTPAGETESTSUPPORT_H

#include <vector>

#include "SkipTestSupport.h"
#include "support/EccReference.h"

namespace listpagetest {

// CRC-32/MPEG-2 (polynomial 0x04C11DB7, register all ones, no reflection,
// no final XOR), from the independent bit-serial reference.
inline u32 Mpeg2BitSerial(const u8* d, size_t n) { return eccref::CrcBitSerial(eccref::kMpeg2, d, n); }

// The "Skip OstraOne" list page written out: CE FA AD BA, the count, the
// entries (low 16 bits), AF DE FE CA, 0xFF; at crcAt, least significant byte
// first, the CRC-32/BZIP2 (the MPEG-2 register complemented) of the first
// mainBytes - 4 bytes XORed with the next four read high byte first: the
// MPEG-2 value itself when those are 0xFF.
inline std::vector<u8> OstraListPage(const std::vector<u32>& bad, size_t mainBytes, size_t pageBytes, size_t crcAt)
{
    std::vector<u8> p(pageBytes, 0xFF);
    auto le = [&](size_t at, u32 v) {
        for (int k = 0; k < 4; ++k)
            p[at + k] = static_cast<u8>(v >> (8 * k));
    };
    const u8 head[] = {0xCE, 0xFA, 0xAD, 0xBA};
    const u8 tail[] = {0xAF, 0xDE, 0xFE, 0xCA};
    size_t at = 0;
    for (u8 b : head)
        p[at++] = b;
    le(at, static_cast<u32>(bad.size()));
    at += 4;
    for (u32 b : bad) {
        le(at, b & 0xFFFF);
        at += 4;
    }
    for (u8 b : tail)
        p[at++] = b;
    const size_t n = mainBytes - 4;
    const u32 last = (static_cast<u32>(p[n]) << 24) | (p[n + 1] << 16) | (p[n + 2] << 8) | p[n + 3];
    le(crcAt, ~Mpeg2BitSerial(p.data(), n) ^ last);
    return p;
}

// The DUTs the job's socket-fail reports named.
inline u8 FailedDuts(const rig::Outcome& out)
{
    u8 duts = 0;
    for (const sim::FailReport& f : out.Reports())
        duts |= f.dutMask;
    return duts;
}

// A page of this device: 1024 + 32 words of two bytes.
const size_t kPageBytes = 2 * (1024 + 32);

// A socket with this device's maximum of 80 bad blocks: 4, 6, ... 162.
inline std::vector<u32> EightyBad()
{
    std::vector<u32> v;
    for (u32 i = 0; i < 80; ++i)
        v.push_back(4 + 2 * i);
    return v;
}

// A smaller device, for jobs that reach the top of the blocks a scheme
// walks: 320 blocks of this device's pages with this device's maximum of 80
// bad blocks (N - M = 240).
inline testsupport::DeviceShape Small320()
{
    testsupport::DeviceShape s = rig::SmallDevice();
    s.blocks = 320;
    s.blkBadMax = 80;
    return s;
}

}  // namespace listpagetest

class ListPageSchemeTest : public SkipSchemeTest {
protected:
    struct Served {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
    };
    // What the scheme hands out for (block, page), with a window over image
    // block `block` only (0x5A bytes; pages of pageBytes, 64 a block).
    Served Serve(BadBlockMgr* mgr, u32 block, u32 page, size_t pageBytes = listpagetest::kPageBytes)
    {
        const size_t blockBytes = 64 * pageBytes;
        pageBytes_ = pageBytes;
        window_.assign(blockBytes, 0x5A);
        ImagePageInfo info{};
        info.beg_data_p = window_.data();
        info.end_data_p = window_.data() + window_.size() - 1;
        const u64 offset = static_cast<u64>(block) * blockBytes;
        info.data_offset = static_cast<u32>(offset);
        info.data_offset_hi = static_cast<u32>(offset >> 32);
        info.first_blk = block;
        info.num_blks = 1;
        Served s{BadBlockMgr::DATA_MODE_SHARED, {nullptr, nullptr, nullptr, nullptr}};
        mgr->PageDataGet(block, page, s.mode, s.data, info);
        return s;
    }
    // Page p of the last window, where an image page lookup points.
    u8* WindowPage(u32 page) { return window_.data() + page * pageBytes_; }
    // The bytes of a served page.
    static std::vector<u8> Bytes(const u8* page, size_t pageBytes = listpagetest::kPageBytes)
    {
        return page == nullptr ? std::vector<u8>() : std::vector<u8>(page, page + pageBytes);
    }

    std::vector<u8> window_;
    size_t pageBytes_ = listpagetest::kPageBytes;
};

#endif
