#include "PartitionWalker.h"

#include <cstdio>

#include "../BBSchemeFrame.h"
#include "../PartitionLayout.h"
#include "../PartitionSettingNames.h"

const char* const kQmpPartitionStartNames[kPartitionsMax] = BB_PARTITION_SETTING_NAMES("QMP", "Start");
const char* const kQmpPartitionEndNames[kPartitionsMax] = BB_PARTITION_SETTING_NAMES("QMP", "End");
const char* const kQmpPartitionLengthNames[kPartitionsMax] = BB_PARTITION_SETTING_NAMES("QMP", "Length");

namespace {

bool ReadKey(BadBlockMgr& mgr, const char* const* names, const char* fmt, u32 number, u32 i, u32* value, u16 line,
             const char* file)
{
    if (names != nullptr)
        return mgr.SFValueGetPrivate(names[i], value, line, file);
    char name[48];
    std::snprintf(name, sizeof name, fmt, static_cast<int>(number + i));
    return mgr.SFValueGetPrivate(name, value, line, file);
}

}  // namespace

void PartitionLayoutRead(BadBlockMgr& mgr, FlashProgAPI* api, const PartitionLayout& layout, const PartitionKeys& keys,
                         u32 devBlocks)
{
    for (u32 i = 0; i < layout.parts; ++i) {
        u32 start = kPartitionUnused, end = kPartitionUnused, length = 0;
        const u32 n = keys.firstNumber;
        const bool haveStart = ReadKey(mgr, keys.startNames, keys.startFmt, n, i, &start, keys.lineStart, keys.file);
        const bool haveEnd = ReadKey(mgr, keys.endNames, keys.endFmt, n, i, &end, keys.lineEnd, keys.file);
        const bool haveLength =
            ReadKey(mgr, keys.lengthNames, keys.lengthFmt, n, i, &length, keys.lineLength, keys.file);
        const bool present = haveStart && haveEnd && haveLength;
        // A partition with a missing setting (already reported) is unused.
        if (!present) {
            start = kPartitionUnused;
            end = kPartitionUnused;
            length = 0;
        }
        const u32 ppb = keys.pagesPerBlock;
        if (ppb != 0 && present) {
            start /= ppb;
            end /= ppb;
            // 64 bits: a Length near the top of the numbers does not wrap.
            length = static_cast<u32>((static_cast<u64>(length) + ppb - 1) / ppb);
        }
        layout.start[i] = start;
        layout.end[i] = end;
        layout.length[i] = length;
        layout.size[i] = end - start + 1;
        // End -1 in blocks: the QMP family's unused partition, reported by
        // the layout check if it is used.
        if (present && (ppb != 0 || end != 0xFFFFFFFFu) && end >= devBlocks)
            BBSchemeRaise(api, EXC_ALG_ERROR, keys.lineEndError, keys.file,
                          "Partition End Address exceeds device size.");
    }
}

bool PartitionBreaksRules(const PartitionLayout& layout, u32 i, u32 devBlocks, const PartitionLayoutRules& rules)
{
    if (!layout.Used(i))
        return false;
    const u32 start = layout.start[i];
    const u32 end = layout.end[i];
    if (rules.endInDevice && (start > end || end >= devBlocks))
        return true;
    if (rules.lengthInSize &&
        (start > end || static_cast<u64>(layout.length[i]) + rules.reserved > static_cast<u64>(end - start) + 1))
        return true;
    for (u32 j = 0; j < i; ++j) {
        if (!layout.Used(j)) {
            if (!rules.holesAllowed)
                return true;
            continue;
        }
        if (rules.ascending && start <= layout.start[j])
            return true;
        if (rules.disjoint && start <= layout.end[j] && layout.start[j] <= end)
            return true;
    }
    return false;
}

u32 PartitionLayoutFirstBroken(const PartitionLayout& layout, u32 devBlocks, const PartitionLayoutRules& rules)
{
    for (u32 i = 0; i < layout.parts; ++i)
        if (PartitionBreaksRules(layout, i, devBlocks, rules))
            return i;
    return layout.parts;
}

void PartitionRefuseFrom(const PartitionLayout& layout, u32 from)
{
    for (u32 j = from; j < layout.parts; ++j)
        layout.start[j] = kPartitionUnused;
}

void PartitionRefusalRaise(FlashProgAPI* api, const char* file, u16 line, const PartitionLayout& layout, u32 i,
                           u32 firstNumber)
{
    if (i >= layout.parts)
        return;
    char msg[kPartitionLayoutMsgBytes];
    PartitionLayoutMessage(msg, sizeof msg, i + firstNumber, layout.start[i], layout.end[i], layout.length[i]);
    BBSchemeRaise(api, EXC_ALG_ERROR, line, file, msg);
}

u32 PartitionBadList::CountIn(u32 first, u32 last) const
{
    u32 n = 0;
    for (u32 k = 0; k < count_; ++k) {
        const u32 b = At(k);
        if (first <= b && b <= last)
            ++n;
    }
    return n;
}

void PartitionWalk(const PartitionBadList& bad, u32 logFirst, u32 logLast, u32 physStart, u32 physLimit, u32* map)
{
    PartitionWalkPairs(bad, logFirst, logLast, physStart, physLimit, 1, 0, map);
}

void PartitionWalkPairs(const PartitionBadList& bad, u32 logFirst, u32 logLast, u32 physStart, u32 physLimit,
                        u32 pairFirst, u32 pairLast, u32* map)
{
    if (map == nullptr || logFirst > logLast)
        return;
    // Merge of the range with the ascending list; 64 bits, so that nothing
    // wraps at the top of the block numbers.
    const u32 count = bad.Count();
    u32 k = 0;
    while (k < count && bad.At(k) < physStart)
        ++k;
    auto place = [&](u64 l, u64 p) { map[l] = p < physLimit ? static_cast<u32>(p) : kPartitionNoBlock; };
    u64 p = physStart;
    for (u64 l = logFirst; l <= logLast;) {
        if (pairFirst <= l && l + 1 <= pairLast && l + 1 <= logLast) {
            // Pass over every pair with a listed block.
            while (k < count && bad.At(k) <= p + 1) {
                while (k < count && bad.At(k) <= p + 1)
                    ++k;
                p += 2;
            }
            place(l, p);
            place(l + 1, p + 1);
            l += 2;
            p += 2;
            continue;
        }
        while (k < count && bad.At(k) <= p) {
            if (bad.At(k) == p)
                ++p;
            ++k;
        }
        place(l, p);
        ++p;
        ++l;
    }
}

bool PartitionShort(const BadBlockMgr& mgr, const char* fmt, u32 index, u32 dut)
{
    char msg[80];
    std::snprintf(msg, sizeof msg, fmt, static_cast<int>(index), static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)));
    return mgr.FailDut(dut, msg, 0, 1);
}

bool PartitionMapDut(const BadBlockMgr& mgr, const PartitionLayout& layout, const PartitionMapText& text, u32 dut,
                     const PartitionBadList& bad, u32* map, u32* badCounts, u32 devBlocks)
{
    for (u32 i = 0; i < layout.parts; ++i)
        badCounts[i] = 0;
    if (map == nullptr)
        return false;
    for (u32 b = 0; b < devBlocks; ++b)
        map[b] = kPartitionNoBlock;

    bool stop = false;
    for (u32 i = 0; i < layout.parts; ++i) {
        if (!layout.Used(i))
            continue;
        const u32 start = layout.start[i];
        const u32 end = layout.end[i];
        badCounts[i] = bad.CountIn(start, end);
        // Answered like the base checks' reports: stop makes the power-up fail.
        if (badCounts[i] > layout.size[i] - layout.length[i] && PartitionShort(mgr, text.notEnoughFmt, i, dut))
            stop = true;
        if (end >= devBlocks) {
            ExcErrorMsg(EXC_ASSERT, text.lineAssertEnd, text.file, "assert failed: endPart<m_dev_blocks");
            continue;
        }
        if (static_cast<s32>(start) < 0) {
            ExcErrorMsg(EXC_ASSERT, text.lineAssertStart, text.file, "assert failed: logBlock>=0");
            continue;
        }
        PartitionWalk(bad, start, end, start, devBlocks, map);
    }
    return stop;
}

void PartitionMapsAllocate(FlashProgAPI* api, DutBlockMaps& maps, u32 devBlocks, const char* file, u16 line)
{
    if (api == nullptr)
        return;
    // A new map has no physical block until the first power-up builds it.
    for (u32 d = 0; d < 4; ++d)
        if (!maps.Take(d, api, devBlocks))
            BBSchemeRaise(api, EXC_ALG_ERROR, line, file, "Not Enough Available Memory.");
}

