// Scheme "BroadCom XOR Remapping": the QMP partition scheme for a target
// that sees the flash through an address transformation. A flash byte
// address is XORed with 0x1FC00000 and moved down by a start offset S that
// depends on the device size; the image, the 16 QMP partitions and the block
// selection are all in the block numbers of that view (remapped numbers).
// Each DUT's bad blocks are turned into remapped numbers and sorted, the
// partitions are walked over them there, and every map entry is turned back
// into the physical block at the end. No bad-block mark pattern.
//
// With B the main-area bytes per block and T = B x device blocks:
//   S = 0x18000000 (T <= 0x8000000), 0x10000000 (T <= 0x10000000), else 0;
//   remapped number of physical block b: R(b) = ((b B XOR 0x1FC00000) - S) / B;
//   physical block of remapped number x: P(x) = ((x B + S) XOR 0x1FC00000) / B.
// Partitions starting at or past 0x20000000 / B are left unmapped.
#ifndef BBM_PARTITION_BBMGR_GL700_BROADCOM_H
#define BBM_PARTITION_BBMGR_GL700_BROADCOM_H

#include "QmpPartitionCore.h"

class BBMgr_GL700_Broadcom : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_GL700_Broadcom)

public:
    void Initialize() override;
    bool BadBlocksReadNotify() override;

    u32 StartOffset() const { return m_dwStartOffset; }
    // The remapped numbers of the device's blocks (both 0xFFFFFFFF without a
    // block size).
    u32 Remapped(u32 physical) const;
    u32 Physical(u32 remapped) const;

protected:
    void LayoutReadNotify() override;

private:
    u32 BlockBytes() const;
    u32 ComputeStartOffset() const;
    // DUT d's listed bad blocks as remapped numbers, ascending; their count.
    u32 RemappedBadList(u32 d);

    u32* m_xor_bad[4];  // per DUT: the listed bad blocks, remapped, ascending
    u32 m_xor_bad_cap;  // entries of each
    u32 m_dwStartOffset;
};

#endif
