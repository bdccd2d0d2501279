// What the QMP partition schemes have in common.
//
// The user describes up to 16 partitions of the device with host settings,
// three per partition (Start, End inclusive, Length of the image data; Start
// -1 = unused). The image is laid out at the same block numbers: logical
// block b is image block b. Inside each partition every DUT steps over its
// own bad blocks (MapBlocks, rebuilt at every power-up into one map per DUT),
// and translation is one table lookup. Blocks that hold no image data (the
// gaps between partitions' data and the tail behind the last one) are taken
// out of the host's program list 1 once, in Initialize. The scheme also hands
// the engine a bad-block mark pattern (BBMarkPattern.h).
//
// The schemes differ only in what a QmpSchemeTraits record states: source
// file and error lines, the setting names, two details of the block
// selection, the pattern they build (a fixed one is in the scheme's own file)
// and the text of the "not enough blocks" message.
// Each scheme class passes its record to this core. Reading the settings,
// the layout check, the per-DUT walk and the maps are the partition walker's
// (PartitionWalker.h), which other partition families share.
//
// Layouts the scheme refuses
// --------------------------
// The mapping relies on used partitions being partitions 1..K, in ascending
// block order, not overlapping, each with Start <= End < device blocks and
// Length <= End - Start + 1. Initialize checks this after reading the
// settings; from the first partition that breaks it on, every partition is
// treated as unused (an error is raised for it, unless its End was already
// reported as past the device), so the block selection deselects everything
// behind the last good partition's data (the whole device when partition 1
// itself is refused) and no walk ever meets a negative gap or runs past a map.
#ifndef BBM_PARTITION_QMPPARTITIONCORE_H
#define BBM_PARTITION_QMPPARTITIONCORE_H

#include "../BBMarkPattern.h"
#include "../DutBlockMaps.h"
#include "BBMgr_Qualcomm.h"
#include "PartitionWalker.h"

// What a QMP scheme states. Each scheme file sets its fields by name; the
// file, every line, the pattern and the message have no default, so each
// record states them all, and the others default to the QMP family's
// choice where one is given.
struct QmpSchemeTraits {
    // --- the scheme's source file, named by all its errors ---
    const char* file;

    // --- lines of the scheme's own errors ---
    u16 lineStart;        // "Missing parameter: %s", a Start setting
    u16 lineEnd;          // the same, an End setting
    u16 lineLength;       // the same, a Length setting
    u16 lineEndError;     // "Partition End Address exceeds device size."
    u16 lineWidth;        // "device data width specified niether 16 nor 8!?"
    u16 lineAssertEnd;    // "assert failed: endPart<m_dev_blocks"
    u16 lineAssertStart;  // "assert failed: logBlock>=0"

    // --- lines of the checks this module adds, one each ---
    u16 lineLayout;         // "Partition %u layout is invalid (Start %d, End %d, Length %d)."
    u16 lineMapMemory;      // "Not Enough Available Memory.", a DUT's map
    u16 linePatternMemory;  // "Not Enough Available Memory.", the mark pattern
    u16 lineMarkOffset;     // "Bad Block Marker Offset %u is outside the spare area (0 to %u)."
                            // (0 with a fixed pattern, which reads no mark setting)

    // --- settings: printf formats with the partition number 1..16 ---
    const char* startFmt = "QMP Partition %d Start";
    const char* endFmt = "QMP Partition %d End";
    const char* lengthFmt = "QMP Partition %d Length";
    // The names are also kept in m_sf_part_* (the QMP family); otherwise those
    // tables stay empty and the names are formatted per read.
    bool namesInTables = true;

    // --- block selection ---
    bool tailAfterPartition16 = true;  // a used partition 16 also deselects the blocks behind its data
    bool commit = true;                // BlockSelectCommit after each partition index

    // --- mark pattern (BBMarkPattern.h) ---
    enum Pattern {
        // The ruled pattern: positions 0 (and 5 on a 512-byte main area) and
        // the optional "Bad Block Marker Offset", with the compared bits of
        // "Bad Block Mark Masks", in one of three lengths:
        kPatternSpareBytes,  // one entry per spare byte
        kPattern64,          // 64 entries whatever the page
        kPatternByMainArea,  // 16, 64 or 224 entries for 512, 2048, 4096 main bytes
        // The scheme's own fixed layout, fixedPattern; no mark setting is read.
        kPatternFixed,
        // No pattern: HasSpecialBBmark 0, no mark setting read.
        kPatternNone
    } pattern;
    const BBMarkLayout* fixedPattern = nullptr;  // kPatternFixed: defined in the scheme's file
    bool markOnLargePagesOnly = false;           // HasSpecialBBmark only when main words > 512

    // --- the "not enough blocks" message: partition index, socket number ---
    const char* notEnoughFmt;
};

class QmpPartitionCore : public BBMgr_Qualcomm {
public:
    static const u32 kParts = kPartitionsMax;

    ~QmpPartitionCore() override;

    void Initialize() override;
    u32 NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the DUTs' lists. True when the host answered
    // a "not enough blocks" report with stop.
    bool MapBlocks();
    bool IsPartitionUsed(u32 i) const { return i < kParts && m_part_start[i] != 0xFFFFFFFFu; }

    // For tests and callers that look at the layout.
    u32 PartStart(u32 i) const { return m_part_start[i]; }
    u32 PartGap(u32 i) const { return m_part_gap[i]; }
    u32 PartBadCount(u32 dut, u32 i) const { return m_part_bad_cnt[dut][i]; }
    const QmpSchemeTraits& Traits() const { return *m_qmp; }

protected:
    QmpPartitionCore(BB_SCHEME_CTOR_PARAMS, const QmpSchemeTraits& traits);

    void TranslateBlock(u32 logical, u32 phys[4]) override;

    // Between reading the layout and the block selection.
    virtual void LayoutReadNotify() {}

    // Raises an error naming the traits' file (BBSchemeRaise).
    void SchemeRaise(u32 code, u16 line, const char* msg) const;

    // The member arrays as the partition walker sees them, and the texts of
    // the per-DUT mapping.
    PartitionLayout Layout();
    PartitionMapText MapText() const;

    u32 m_part_start[kParts];
    u32 m_part_end[kParts];
    u32 m_part_length[kParts];
    u32 m_part_size[kParts];
    u32 m_part_bad_cnt[4][kParts];
    u16* m_special_bbmark;
    u32 m_part_gap[kParts];
    DutBlockMaps m_blk_map;  // one map per DUT, m_dev_blocks entries
    const char* m_sf_part_length[kParts];
    const char* m_sf_part_start[kParts];
    const char* m_sf_part_end[kParts];

private:
    void ReadLayout();
    void CheckLayout();
    void SelectBlocks();
    void DeselectDown(u32 from, u32 count);
    void AllocateMaps();
    void BuildPattern();

    const QmpSchemeTraits* m_qmp;
    bool m_refused_all;  // partition 1 itself refused: the whole device deselected
};

#endif
