// The table page of "Multiple Partition Uboot" (0xb8) as the tests build it
// from a DUT's list on a 2048 + 64-byte page: two bits per block over the
// main area (00 bad), the record at the start of the spare area, the NFC
// Reed-Solomon parity of the test's reference per sector, the interleave
// into four sectors of 512 main and 16 spare bytes.
#ifndef TESTS_BBM_PARTITION_MPFUBOOTTESTSUPPORT_H
#define TESTS_BBM_PARTITION_MPFUBOOTTESTSUPPORT_H

#include <cstring>
#include <vector>

#include "include/Types.h"
#include "support/EccReference.h"

namespace mpfuboot {

const u32 kPageBytes = 2112;

// main: the "Bbt0" page of the last block, else the "1tbB" mirror.
inline std::vector<u8> TablePage(const std::vector<u32>& bad, bool main)
{
    std::vector<u8> flat(kPageBytes, 0xFF);
    const u8 sig[2][4] = {{'1', 't', 'b', 'B'}, {'B', 'b', 't', '0'}};
    std::memcpy(&flat[2048], sig[main ? 1 : 0], 4);
    flat[2052] = 0x01;
    for (u32 b : bad)
        if (b / 4 < 2048)
            flat[b / 4] = static_cast<u8>(flat[b / 4] & ~(3u << (2 * (b % 4))));
    for (u32 s = 0; s < 4; ++s) {
        u8 in[519];
        std::memcpy(in, &flat[512 * s], 512);
        std::memcpy(in + 512, &flat[2048 + 16 * s], 7);
        eccref::Nfc(in, &flat[2048 + 16 * s + 7]);
    }
    std::vector<u8> page;
    for (u32 s = 0; s < 4; ++s) {
        page.insert(page.end(), flat.begin() + 512 * s, flat.begin() + 512 * (s + 1));
        page.insert(page.end(), flat.begin() + 2048 + 16 * s, flat.begin() + 2048 + 16 * (s + 1));
    }
    return page;
}

}  // namespace mpfuboot

#endif
