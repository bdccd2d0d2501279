// What the partition schemes share: a layout of up to 16 partitions read from
// host settings, the check of the rules a scheme's mapping relies on, and the
// per-DUT walk that gives a partition's logical blocks the DUT's good blocks.
//
// A scheme keeps its own member arrays (start, end, length, size, the bad
// counts, one map per DUT) in the order its class states them; the functions
// here work on a view of them, PartitionLayout. A partition is unused when its
// start is kPartitionUnused. A map entry kPartitionNoBlock means that the
// logical block has no physical block.
//
// In a scheme (the QMP core and the generic multiple-partition scheme do
// exactly this):
//
//   Initialize:
//     PartitionLayoutRead(*this, m_flashapi_p, layout, keys, m_dev_blocks);  // settings, End check
//     u32 i = PartitionLayoutFirstBroken(layout, m_dev_blocks, rules);
//     if (i < layout.parts) { PartitionRefusalRaise(...); PartitionRefuseFrom(layout, i); }
//     ... the scheme's own block selection ...
//     PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, file, line);
//   power-up (BadBlocksReadNotify, after the base checks), per DUT d:
//     stop |= PartitionMapDut(*this, layout, text, d, PartitionBadList(m_bad_blk_tbl[d], ListedCount(d)),
//                             m_blk_map[d], m_part_bad_cnt[d], m_dev_blocks);
//   translation:
//     m_blk_map.Lookup(logical, phys);
//
// Schemes with another mapping call the pieces: PartitionBadList (a DUT's
// list, or one a scheme built itself, e.g. in remapped numbers),
// PartitionWalk (logical range, physical start, physical limit) and
// PartitionShort (the "not enough blocks" line and the DUT's failure).
#ifndef BBM_PARTITION_PARTITIONWALKER_H
#define BBM_PARTITION_PARTITIONWALKER_H

#include "../BadBlockMgr.h"
#include "../DutBlockMaps.h"

const u32 kPartitionUnused = 0xFFFFFFFFu;
const u32 kPartitionNoBlock = 0xFFFFFFFFu;
const u32 kPartitionsMax = 16;

// The QMP family's setting names ("QMP Partition 1 Start" .. "QMP Partition 16
// Start", and the same with End and Length), one literal each.
extern const char* const kQmpPartitionStartNames[kPartitionsMax];
extern const char* const kQmpPartitionEndNames[kPartitionsMax];
extern const char* const kQmpPartitionLengthNames[kPartitionsMax];

// A view of a scheme's partition arrays (`parts` entries each; at most 16 where
// the names come from the tables above).
struct PartitionLayout {
    u32* start;   // kPartitionUnused: not used
    u32* end;     // inclusive
    u32* length;  // blocks of image data from the start
    u32* size;    // end - start + 1
    u32 parts;

    bool Used(u32 i) const { return i < parts && start[i] != kPartitionUnused; }
};

// How a scheme names and reports its three settings per partition.
struct PartitionKeys {
    const char* file;  // the file the errors name
    u16 lineStart;     // "Missing parameter: %s", a Start setting
    u16 lineEnd;       // the same, an End setting
    u16 lineLength;    // the same, a Length setting
    u16 lineEndError;  // "Partition End Address exceeds device size."
    // Per partition the names, or null: the names are the formats below with
    // the partition number 1..16.
    const char* const* startNames;
    const char* const* endNames;
    const char* const* lengthNames;
    const char* startFmt;
    const char* endFmt;
    const char* lengthFmt;
    // The number the formats give partition 0 (the next ones count up).
    u32 firstNumber = 1;
    // 0: the values are blocks. Else they are page addresses and counts in
    // pages of this many per block: Start and End become their blocks
    // (rounded down), Length the blocks that hold it (rounded up).
    u32 pagesPerBlock = 0;
};

// Reads Start, End and Length of every partition in order, each a mandatory
// setting (SFValueGetPrivate: a missing one is raised and leaves its partition
// unused), converts pages to blocks when the keys say so, sets size = End -
// Start + 1, and raises lineEndError for an End at or past the device (in
// blocks, End -1 excepted) and goes on.
void PartitionLayoutRead(BadBlockMgr& mgr, FlashProgAPI* api, const PartitionLayout& layout, const PartitionKeys& keys,
                         u32 devBlocks);

// The rules a scheme's mapping relies on, each one switched on or off.
struct PartitionLayoutRules {
    bool holesAllowed;  // a used partition may come after an unused one
    bool endInDevice;   // Start <= End < device blocks (End -1 is past it)
    bool lengthInSize;  // Length <= End - Start + 1
    bool ascending;     // Start above every earlier used partition's Start
    bool disjoint;      // Start .. End shares no block with an earlier used partition's
    // With lengthInSize: blocks at the partition's start that hold no data of
    // it (an image offset), so that Length + reserved <= End - Start + 1.
    u32 reserved = 0;
};

// Whether used partition i breaks a rule, against the used partitions before it.
bool PartitionBreaksRules(const PartitionLayout& layout, u32 i, u32 devBlocks, const PartitionLayoutRules& rules);
// The first used partition that breaks a rule; layout.parts when none does.
u32 PartitionLayoutFirstBroken(const PartitionLayout& layout, u32 devBlocks, const PartitionLayoutRules& rules);
// Partition `from` and every later one become unused.
void PartitionRefuseFrom(const PartitionLayout& layout, u32 from);
// Raises EXC_ALG_ERROR "Partition %u layout is invalid (Start %d, End %d,
// Length %d)." for partition i (named by its number, i + firstNumber).
void PartitionRefusalRaise(FlashProgAPI* api, const char* file, u16 line, const PartitionLayout& layout, u32 i,
                           u32 firstNumber = 1);

// One DUT's bad blocks in ascending order: the DUT's list, or block numbers a
// scheme put in order itself.
class PartitionBadList {
public:
    PartitionBadList(const BadBlockMgr::BadBlkTable* table, u32 count) : table_(table), blocks_(nullptr), count_(count)
    {
        if (table == nullptr)
            count_ = 0;
    }
    PartitionBadList(const u32* blocks, u32 count) : table_(nullptr), blocks_(blocks), count_(count)
    {
        if (blocks == nullptr)
            count_ = 0;
    }
    u32 Count() const { return count_; }
    u32 At(u32 k) const { return table_ != nullptr ? table_[k].bad_blk : blocks_[k]; }
    // Listed blocks b with first <= b <= last.
    u32 CountIn(u32 first, u32 last) const;

private:
    const BadBlockMgr::BadBlkTable* table_;
    const u32* blocks_;
    u32 count_;
};

// Gives logical blocks logFirst .. logLast, in order, the good blocks from
// physStart upwards: the k-th logical block the k-th block at or after
// physStart that is not listed. A block at or past physLimit is no block
// (kPartitionNoBlock). Writes map[logFirst .. logLast] and nothing else; the
// caller keeps logLast below the map's length. Nothing when logFirst > logLast.
void PartitionWalk(const PartitionBadList& bad, u32 logFirst, u32 logLast, u32 physStart, u32 physLimit, u32* map);
// The same walk, with logical blocks pairFirst .. pairLast taken in pairs:
// logical l and l + 1 get the next two adjacent blocks p and p + 1 of which
// neither is listed (a pair with a listed block is passed over whole), counted
// from wherever the walk stands, not aligned. A pair only while l + 1 lies in
// the pair range and at or below logLast; a logical block of the range left
// over takes a single step. No pairs when pairFirst > pairLast.
void PartitionWalkPairs(const PartitionBadList& bad, u32 logFirst, u32 logLast, u32 physStart, u32 physLimit,
                        u32 pairFirst, u32 pairLast, u32* map);

// A partition that cannot hold its data on DUT d: the event-log line `fmt`
// filled with the partition index (from 0) and the socket number (4 - d), then
// the DUT's failure (READ, address 0, data 1). True when the host answered stop.
bool PartitionShort(const BadBlockMgr& mgr, const char* fmt, u32 index, u32 dut);

// What the per-DUT mapping of a scheme names.
struct PartitionMapText {
    const char* file;     // of the two assertions
    u16 lineAssertEnd;    // "assert failed: endPart<m_dev_blocks"
    u16 lineAssertStart;  // "assert failed: logBlock>=0"
    const char* notEnoughFmt;
};

// Rebuilds DUT d's map over the layout: every entry kPartitionNoBlock and the
// bad counts 0; then per used partition in order: its listed bad blocks inside
// Start .. End into badCounts[i]; when they exceed End - Start + 1 - Length,
// PartitionShort; an End at or past the device and a negative Start each
// raise their assertion and leave the partition unmapped; else the walk of
// Start .. End from Start (limit: the device). Without a map only the counts
// are cleared. True when the host answered a report with stop.
bool PartitionMapDut(const BadBlockMgr& mgr, const PartitionLayout& layout, const PartitionMapText& text, u32 dut,
                     const PartitionBadList& bad, u32* map, u32* badCounts, u32 devBlocks);

// Takes a map of devBlocks entries for each DUT without one (all no-block
// when new); a map the host has no memory for raises EXC_ALG_ERROR "Not
// Enough Available Memory." with the file and line given and stays missing.
// The maps go back with maps.Release(); translation is maps.Lookup().
void PartitionMapsAllocate(FlashProgAPI* api, DutBlockMaps& maps, u32 devBlocks, const char* file, u16 line);

#endif
