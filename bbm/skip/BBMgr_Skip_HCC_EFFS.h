// Scheme "Skip HCC EFFS": writes the image as "Skip Bad Blocks" does
// (translation, counts and range error are BBMgr_Skip's) and replaces the
// last page of logical block 0 on each DUT with the bad-block list page the
// HCC EFFS file system reads. All numbers little-endian:
//   0-3          42 23 1A BB
//   4-7          check value of bytes 8-2047 (ecc::CalculateECC_Page63_CRC32)
//   8-9          count n of listed bad blocks (low 16 bits)
//   10 ..        the n listed blocks (low 16 bits each), in list order
//   rest to 2047 0xFF; 2048-2051 0xFF
//   2052-2055    spare code of bytes 0-2047 (ecc::CalculateECC_SpareArea)
//   2056-2059    53 74 98 78
//   2060 ..      0xFF to the end of the whole page
// The pages are built at every power-up, whatever the base checks found.
// The layout needs 2048 main bytes and a page of at least 2060 bytes; other
// devices are refused at Initialize and get no list page.
#ifndef BBM_SKIP_BBMGR_SKIP_HCC_EFFS_H
#define BBM_SKIP_BBMGR_SKIP_HCC_EFFS_H

#include "../SchemePages.h"
#include "BBMgr_Skip.h"

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
    BB_SCHEME_DECLARE(BBMgr_Skip_HCC_EFFS)

public:
    // Base set-up, the geometry check and the four pages (kept when held).
    void Initialize() override;
    // The last page of logical block 0: each DUT's list page; every other
    // page the base lookup's.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base checks, then the list pages whatever they found; returns what
    // the base returned.
    bool BadBlocksReadNotify() override;

    // The codes of the page (the codes library's).
    static void CalculateECC_Page63_CRC32(u8* dst, u8* src, u32 len);
    static u32 CRC32Helper(u32 crc, u8 byte);
    static void CalculateECC_SpareArea(u8* dst, u8* src, u32 len);

    // Bytes of the page the layout covers, and its main area.
    static const u32 kListMainBytes = 2048;
    static const u32 kListPageBytes = 2060;

private:
    bool Fits() const;
    void BuildListPage(u32 d);

    SchemePages m_page_buf;  // one whole page per DUT, host memory
};

#endif
