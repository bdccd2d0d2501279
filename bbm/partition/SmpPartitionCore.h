// What the SMP partition schemes have in common ("Skip with Partition style"
// and its variants).
//
// The user describes up to 28 (or 16) partitions with host settings: "SMP
// Partition Number", then per partition N "SMP Partition N Start", "... End"
// and "... Length", as page addresses and a page count. Start and End become
// blocks rounded down, Length the blocks that hold it (rounded up). Inside
// each partition every DUT steps over its own bad blocks (one map per DUT,
// rebuilt at every power-up with the partition walker, PartitionWalker.h),
// and translation is one table lookup; blocks outside every partition have no
// physical block. The engine walks the whole device: the host's program list
// 1 decides which blocks are programmed. Initialize takes the partitions'
// spare blocks (behind their data) out of it, with one commit.
//
// What a scheme states in its SmpSchemeTraits record: its file and lines, how
// many partitions it holds, whether it also deselects every block outside the
// partitions, whether partition 1 is its own (its spare blocks left alone, or
// the block-0 copies of "..\BBMgr_Skip_Partition_OMAP_boot"), whether it hands
// the engine the 64-entry ruled mark pattern (BBMarkPatternBuild.h), and
// whether one block range is mapped in pairs of blocks (V21).
//
// Layouts the schemes refuse
// --------------------------
// More partitions than the scheme holds: an error naming the limit, and no
// partition is used. A missing setting leaves its partition and the later
// ones unused. A used partition with its End at or past the device (already
// reported), Start above End, Length above its size, or below or overlapping
// an earlier partition: from it on every partition is unused (an error names
// it), so no walk runs past a map, no spare range is negative and no
// partition's data lands on another's blocks.
#ifndef BBM_PARTITION_SMPPARTITIONCORE_H
#define BBM_PARTITION_SMPPARTITIONCORE_H

#include "../skip/BBMgr_Skip.h"
#include "PartitionWalker.h"

struct SmpSchemeTraits {
    // --- the scheme's source file, named by all its errors ---
    const char* file;
    u32 parts;  // partitions the scheme holds: 28 or 16

    // --- lines of the scheme's own errors ---
    u16 lineNumber;     // "Missing parameter: %s", "SMP Partition Number"
    u16 lineStart;      // the same, a Start setting
    u16 lineEnd;        // the same, an End setting
    u16 lineLength;     // the same, a Length setting
    u16 lineEndError;   // "Partition End Address exceeds device size."
    u16 lineAssertEnd;  // "assert failed: endPart<m_dev_blocks"
    u16 lineWidth;      // "device data width specified niether 16 nor 8!?" (0: no pattern)
    u16 lineRange;      // "The special Range must have even number of blocks!" (0: no pair range)

    // --- lines of the checks this module adds, one each ---
    u16 lineCount;          // "SMP Partition Number %u is more than the %u partitions this scheme holds."
    u16 lineLayout;         // "Partition %u layout is invalid (Start %d, End %d, Length %d)."
    u16 lineMapMemory;      // "Not Enough Available Memory.", a DUT's map
    u16 linePatternMemory;  // "Not Enough Available Memory.", the pattern (0: no pattern)
    u16 lineMarkOffset;     // "Bad Block Marker Offset %u is outside ..." (0: no pattern)

    // --- block selection and mapping ---
    bool deselectOutside;  // every block outside the used partitions off as well
    // Partition 1 is the scheme's own: the spare-block step leaves it alone,
    // and its logical blocks that its good blocks cannot hold get no
    // physical block (rather than the next partition's first blocks).
    bool partitionOneOwn;
    // Partition 1 holds copies of image block 0: its blocks but the last are
    // selected, the last deselected, and its length is its size - 1.
    bool bootCopies;

    // --- mark pattern: 64 entries, ruled (BBMarkPatternBuild.h) ---
    bool pattern;

    // --- pair range: "SWP: Special Range Start Block" / "... End Block" ---
    bool pairRange;
};

class SmpPartitionCore : public BBMgr_Skip {
public:
    static const u32 kPartsMax = 28;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the DUTs' lists. True when the host answered
    // a "not enough blocks" report with stop.
    bool MapBlocks();
    bool IsPartitionUsed(u32 i) const { return i < m_smp->parts && m_part_start[i] != kPartitionUnused; }

    // For tests and callers that look at the layout.
    u32 PartNum() const { return m_part_num; }
    u32 PartStart(u32 i) const { return m_part_start[i]; }
    u32 PartEnd(u32 i) const { return m_part_end[i]; }
    u32 PartLength(u32 i) const { return m_part_length[i]; }
    u32 PartTail(u32 i) const { return m_part_tail[i]; }
    u32 PartBadCount(u32 dut, u32 i) const { return m_part_bad_cnt[dut][i]; }
    const SmpSchemeTraits& Traits() const { return *m_smp; }

protected:
    SmpPartitionCore(BB_SCHEME_CTOR_PARAMS, const SmpSchemeTraits& traits);
    // The scheme class frees through FreeTables before its destructor line.
    ~SmpPartitionCore() override;

    void TranslateBlock(u32 logical, u32 phys[4]) override;
    // At the end of Initialize.
    virtual void InitializeDone() {}
    // Maps and pattern back to the host; null afterwards.
    void FreeTables();

    void SchemeRaise(u32 code, u16 line, const char* msg) const;

    u32 m_part_start[kPartsMax];
    u32 m_part_end[kPartsMax];
    u32 m_part_length[kPartsMax];
    u32 m_part_size[kPartsMax];
    u32 m_part_bad_cnt[4][kPartsMax];
    u32 m_part_num;
    u16* m_special_bbmark;
    u32 m_part_tail[kPartsMax];
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries
    u32 m_range_start;  // pair range, blocks
    u32 m_range_end;
    const char* m_sf_part_num;
    const char* m_sf_part_length[kPartsMax];
    const char* m_sf_part_start[kPartsMax];
    const char* m_sf_part_end[kPartsMax];

private:
    PartitionLayout Layout();
    void ReadRange();
    void ReadLayout();
    void SelectBlocks();
    bool MapDut(u32 d);

    const SmpSchemeTraits* m_smp;
    bool m_pairs;  // the pair range is in use (even)
};

#endif
