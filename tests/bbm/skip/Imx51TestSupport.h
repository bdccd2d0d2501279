// What the tests of scheme 0xc5 "Skip_iMX51_2Kpage" build for themselves:
// its partition settings from block numbers, and the bad-block-table page
// each DUT must get, from the test's own 2-bit table and the bit-serial BCH
// reference (never from the scheme's or the codes library's encoder).
#ifndef TESTS_BBM_SKIP_IMX51TESTSUPPORT_H
#define TESTS_BBM_SKIP_IMX51TESTSUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "include/Types.h"
#include "support/EccReference.h"

namespace imx51test {

const u32 kScheme = 0xc5;
const char kFile[] = "..\\BBMgr_Skip_iMX51_2Kpage";
// Main-area bytes of a block of 64 pages of 2048 bytes.
const u32 kBlockBytes = 64 * 2048;
const u32 kPageBytes = 2112;

// One partition as the user gives it: byte addresses of the main area.
struct Part {
    u32 start;
    u32 end;
    u32 length;
};

// A partition of whole blocks: blocks first .. last, `data` blocks of image.
inline Part Blocks(u32 first, u32 last, u32 data) { return {first * kBlockBytes, (last + 1) * kBlockBytes - 1, data * kBlockBytes}; }

// "SMP Partition Number" = the partitions given (or `number`), and their
// Start, End and Length.
inline std::map<std::string, u32> Settings(const std::vector<Part>& parts, int number = -1)
{
    std::map<std::string, u32> s;
    s["SMP Partition Number"] = number < 0 ? static_cast<u32>(parts.size()) : static_cast<u32>(number);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string prefix = "SMP Partition " + std::to_string(i + 1) + " ";
        s[prefix + "Start"] = parts[i].start;
        s[prefix + "End"] = parts[i].end;
        s[prefix + "Length"] = parts[i].length;
    }
    return s;
}

// The table page of a DUT with these bad blocks: two bits per block (11
// good, 00 bad) in bytes 0 .. 511 for blocks 0 .. 2047, "Bbt0" (main) or
// "1tbB" (mirror) with version 01 FF FF FF, the 8-byte BCH code of bytes
// 0 .. 519, and 0xFF to the page's end.
inline std::vector<u8> TablePage(bool main, const std::vector<u32>& bad, u32 pageBytes = kPageBytes)
{
    std::vector<u8> p(pageBytes, 0xFF);
    for (u32 b : bad)
        if (b < 2048)
            p[b / 4] = static_cast<u8>(p[b / 4] & ~(3u << (2 * (b % 4))));
    const char* sig = main ? "Bbt0" : "1tbB";
    for (int i = 0; i < 4; ++i)
        p[512 + i] = static_cast<u8>(sig[i]);
    p[516] = 0x01;
    eccref::Mx51_8Byte(p.data(), p.data() + 520);
    return p;
}

}  // namespace imx51test

#endif
