// What "Qualcomm Multiple Partition v2.1" and "Welkram Q500 0.4" share.
//
// The user sets the number of partitions ("QMP Max Partitions") and, per
// partition numbered from 0, "QMP Partition %d Start", "End" (inclusive) and
// "Length" (Start -1 = unused). The image begins with a header of whole
// blocks, "QMP Data Offset" bus words long (a page counting its main and spare
// words), that is not programmed: with O the offset in blocks, image block
// Start + O + j holds data block j of a partition, programmed on each DUT at
// the j-th good block from Start. Only the data blocks of the used partitions
// stay in the host's program list 1 (the header and everything else go, with
// one commit), and each DUT gets a map rebuilt at every power-up. The scheme
// hands the engine a 64-entry bad-block mark pattern.
//
// Layouts it refuses (after the errors of the settings): a partition count
// of 0 or above the device's blocks, and an offset that is not a whole
// number of blocks, leave no partition used; a used partition with End past
// the device, Start above End, Length + O above its size, below or
// overlapping an earlier used partition is refused with an error naming it,
// and so is every later one. A data block thus always lies inside its
// partition, and a walk never starts below block 0 or runs past a map.
//
// The schemes differ in what a QmpOffsetTraits record states: the file and
// lines, how the mark position counts on a 16-bit bus, and the Welkram
// target's first partition (mapped one to one, End excluded, a listed block
// left without a place) and its check of block 7.
#ifndef BBM_PARTITION_QMPOFFSETPARTITIONCORE_H
#define BBM_PARTITION_QMPOFFSETPARTITIONCORE_H

#include "BBMgr_Qualcomm.h"
#include "PartitionWalker.h"

struct QmpOffsetTraits {
    const char* file;

    // --- lines of the scheme's own errors ---
    u16 lineCount;        // "Missing parameter: %s", "QMP Max Partitions"
    u16 lineCountZero;    // "Image Error: Number of Partitions set to 0."
    u16 lineOffset;       // "Missing parameter: %s", "QMP Data Offset"
    u16 lineOffsetBlock;  // "This algorithm only supports data beginning at a block offset."
    u16 lineStart;        // "Missing parameter: %s", a Start setting
    u16 lineEnd;          // the same, an End setting
    u16 lineLength;       // the same, a Length setting
    u16 lineEndError;     // "Partition End Address exceeds device size."
    u16 lineWidth;        // "device data width specified niether 16 nor 8!?"
    u16 lineAssertEnd;    // "assert failed: endPart<m_dev_blocks"
    u16 lineAssertStart;  // "assert failed: logBlock>=0"

    // --- lines of the checks this module adds ---
    u16 lineCountLarge;     // "Image Error: Number of Partitions %u is above the %u blocks of the device."
    u16 lineLayout;         // "Partition %u layout is invalid (Start %d, End %d, Length %d)."
    u16 lineArrayMemory;    // "Not Enough Available Memory.", the partition arrays
    u16 lineMapMemory;      // the same, a DUT's map
    u16 linePatternMemory;  // the same, the mark pattern
    u16 lineMarkPosition;   // "BB Mark position %u is outside the spare area (0 to %u)."

    // "BB Mark position" counts bytes, a position of the pattern on a 16-bit
    // bus is a word: the set position is halved there.
    bool markPositionInBytes = true;
    // Partition 0 mapped one to one (l = Start .. End - 1 to l - O, a listed
    // block no place), without the count of its bad blocks.
    bool firstOneToOne = false;
    // After a used partition's count (from partition 1 on): block 7 listed on
    // a DUT fails the DUT with "Block#7 is bad on DUT%d \n".
    bool block7Check = false;
};

class QmpOffsetPartitionCore : public BBMgr_Qualcomm {
public:
    static const u32 kPatternCodes = 64;

    ~QmpOffsetPartitionCore() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the DUTs' lists. True when the host answered
    // a DUT's failure with stop.
    bool MapBlocks();

    // For tests.
    u32 Parts() const { return m_part_num; }
    u32 DataOffsetBlocks() const { return m_data_offset_blks; }
    bool IsPartitionUsed(u32 i) const { return i < m_part_num && m_part_start[i] != kPartitionUnused; }

protected:
    QmpOffsetPartitionCore(BB_SCHEME_CTOR_PARAMS, const QmpOffsetTraits& traits);

    void TranslateBlock(u32 logical, u32 phys[4]) override;

    // Members in the scheme's order; the per-partition arrays (m_part_num
    // entries) share one allocation of the run-time heap.
    u32* m_part_start;
    u32* m_part_end;
    u32* m_part_length;
    u32* m_part_size;
    u32* m_part_bad_cnt[4];
    u16* m_special_bbmark;
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries
    u32 m_part_num;
    u32 m_data_offset;
    u32 m_data_offset_blks;

private:
    void SchemeRaise(u32 code, u16 line, const char* msg) const;
    bool ReadCount();
    bool AllocateArrays();
    void FreeArrays();
    void CheckLayout();
    void SelectBlocks();
    void BuildPattern();
    bool MapDut(u32 d);
    PartitionLayout Layout() const;

    const QmpOffsetTraits* m_traits;
    u32* m_part_mem;
    bool m_offset_ok;  // the offset is a whole number of blocks
};

#endif
