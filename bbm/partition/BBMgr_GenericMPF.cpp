/*
 * Reads up to 16 partitions from the settings, selects exactly their data blocks for programming
 * and keeps a block map per DUT that steps over bad blocks inside each partition. Initialize reads
 * the layout first, because SelectBlocks checks it and may mark partitions unused, and MapBlocks
 * later walks what is left. BadBlocksReadNotify rebuilds the maps once the bad-block lists are
 * known, and TranslateBlock only looks up the result. The partition arrays are the state shared by
 * all these steps.
 */
#include "BBMgr_GenericMPF.h"

#include "../BBMarkPattern.h"

namespace {

const char kFile[] = "..\\BBMgr_GenericMPF";

// Lines of the errors this scheme raises.
const u16 kLineStart = 176;      // "Missing parameter: %s", the three settings
const u16 kLineEnd = 177;
const u16 kLineLength = 178;
const u16 kLineEndError = 183;   // "Partition End Address exceeds device size."
const u16 kLineLayout = 184;     // a refused partition
const u16 kLineMapMemory = 185;  // "Not Enough Available Memory.", a DUT's map
const u16 kLineStartError = 202;
const u16 kLineLengthError = 204;
const u16 kLineWidth = 249;          // "device data width specified niether 16 nor 8!?"
const u16 kLinePatternMemory = 250;  // "Not Enough Available Memory.", the pattern
const u16 kLineAssertEnd = 410;
const u16 kLineAssertStart = 411;

// Positions 0 and 5 on either bus, the list ending at entry 6 (entries 7 and
// 8 are not used).
const BBMarkLayout kMark = {
    .codes = 9,
    .bus8 = {.count = 2, .pos = {0, 5}, .end = 6},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 6},
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_GenericMPF, 0x74, "Generic Multiple Partition", kFile)

BBMgr_GenericMPF::BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_special_bbmark(nullptr)
{
    // Every partition starts as unused, so IsPartitionUsed answers false until the settings have
    // been read.
    for (u32 i = 0; i < kParts; ++i) {
        m_part_start[i] = kPartitionUnused;
        m_part_end[i] = kPartitionUnused;
        m_part_length[i] = 0;
        m_part_size[i] = 0;
        m_sf_part_length[i] = nullptr;
        m_sf_part_start[i] = nullptr;
        m_sf_part_end[i] = nullptr;
        for (u32 d = 0; d < 4; ++d)
            m_part_bad_cnt[d][i] = 0;
    }
}

BBMgr_GenericMPF::~BBMgr_GenericMPF()
{
    BBSchemeDtorLine("BBMgr_GenericMPF: dtor\n");
    m_blk_map.Release();
    // The mark pattern is host memory and can only be given back while there is a host pointer.
    if (m_special_bbmark != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

// The returned object refers to the member arrays rather than holding its own values, so
// PartitionLayoutRead and PartitionRefuseFrom change the members through it.
PartitionLayout BBMgr_GenericMPF::Layout()
{
    return PartitionLayout{m_part_start, m_part_end, m_part_length, m_part_size, kParts};
}

void BBMgr_GenericMPF::Initialize()
{
    // BadBlockMgr's version is called directly, not the one of the immediate base BBMgr_Qualcomm.
    BadBlockMgr::Initialize();
    for (u32 i = 0; i < kParts; ++i) {
        m_sf_part_start[i] = kQmpPartitionStartNames[i];
        m_sf_part_end[i] = kQmpPartitionEndNames[i];
        m_sf_part_length[i] = kQmpPartitionLengthNames[i];
    }
    const PartitionKeys keys = {
        .file = kFile,
        .lineStart = kLineStart,
        .lineEnd = kLineEnd,
        .lineLength = kLineLength,
        .lineEndError = kLineEndError,
        .startNames = m_sf_part_start,
        .endNames = m_sf_part_end,
        .lengthNames = m_sf_part_length,
        .startFmt = nullptr,
        .endFmt = nullptr,
        .lengthFmt = nullptr,
    };
    PartitionLayoutRead(*this, m_flashapi_p, Layout(), keys, m_dev_blocks);
    SelectBlocks();
    PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, kFile, kLineMapMemory);
    BuildPattern();
}

void BBMgr_GenericMPF::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    // Everything goes off first, so that blocks between partitions and the spare blocks behind
    // each partition's data stay unselected. A partition with Start 10, End 39 and Length 20 later
    // puts back blocks 10 to 29; blocks 30 to 39 remain off as room for skipping bad blocks.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_flashapi_p->BlockSelectSet(1, b, false);

    // Unused partitions may lie between used ones; a used one is mapped from
    // its Start over Start .. End, so it must lie inside the device, hold its
    // data and share no block with another.
    const PartitionLayoutRules rules = {
        .holesAllowed = true,
        .endInDevice = true,
        .lengthInSize = true,
        .ascending = true,
        .disjoint = true,
    };
    const PartitionLayout layout = Layout();
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u32 start = m_part_start[i];
        const u32 length = m_part_length[i];
        // The signed test catches values with the top bit set. Start equal to the device size
        // passes here, but the layout rules below still refuse it, since its End cannot be both
        // inside the device and at or after Start.
        if (static_cast<s32>(start) < 0 || start > m_dev_blocks)
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineStartError, kFile, "Partition Start Address is invalid value.");
        const u32 dataEnd = start + length;
        if (static_cast<s32>(dataEnd) < 0 || dataEnd > m_dev_blocks)
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineLengthError, kFile, "Partition Length is invalid value.");
        // The two range errors above only report; this check is what takes a partition out. It
        // runs before any of the partition's blocks are selected, and the loop ends because all
        // later partitions are refused with it. Partitions accepted earlier keep their selection.
        if (PartitionBreaksRules(layout, i, m_dev_blocks, rules)) {
            PartitionRefusalRaise(m_flashapi_p, kFile, kLineLayout, layout, i);
            PartitionRefuseFrom(layout, i);
            break;
        }
        // The rules keep the data inside the device.
        for (u32 b = start; b < dataEnd; ++b)
            m_flashapi_p->BlockSelectSet(1, b, true);
    }
    // The host applies selection changes at a commit.
    m_flashapi_p->BlockSelectCommit();
}

// A pattern that already exists is kept, so a repeated Initialize neither leaks nor refills it. If
// the allocation fails the pointer stays null and HasSpecialBBmark answers 0.
void BBMgr_GenericMPF::BuildPattern()
{
    if (m_special_bbmark != nullptr)
        return;
    m_special_bbmark = BBMarkPatternNew(m_flashapi_p, kMark.codes);
    if (m_special_bbmark == nullptr) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLinePatternMemory, kFile, "Not Enough Available Memory.");
        return;
    }
    const BBMarkSettings none = {.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0};
    if ((BBMarkPatternFill(m_special_bbmark, kMark, m_dev_word_size, none) & BBMARK_FILL_WIDTH) != 0)
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineWidth, kFile, "device data width specified niether 16 nor 8!?");
}

// Logical block numbers are device positions, as each partition is addressed from its Start, so
// the count spans the device; the program list decides which of these blocks are written.
u32 BBMgr_GenericMPF::NumBlocksProgGet() { return m_dev_blocks; }

// The maps are rebuilt only when the base checks do not ask for a stop.
bool BBMgr_GenericMPF::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (!stop)
        stop = MapBlocks();
    return stop;
}

// The page size counts main words, so a page of exactly 512 words still gets the pattern.
int BBMgr_GenericMPF::HasSpecialBBmark() { return m_special_bbmark != nullptr && m_page_size <= 512 ? 1 : 0; }

u16* BBMgr_GenericMPF::GetSpecialBBmark() { return m_special_bbmark; }

void BBMgr_GenericMPF::TranslateBlock(u32 logical, u32 phys[4])
{
    m_blk_map.Lookup(logical, phys);
}

// A stop answered for one DUT is remembered, but the remaining DUTs are still mapped, so that none
// of them keeps a map from an earlier set of bad blocks.
bool BBMgr_GenericMPF::MapBlocks()
{
    const PartitionMapText text = {
        .file = kFile,
        .lineAssertEnd = kLineAssertEnd,
        .lineAssertStart = kLineAssertStart,
        .notEnoughFmt = "Not enough blocks in partition %d on DUT%d \n",
    };
    const PartitionLayout layout = Layout();
    bool stop = false;
    for (u32 d = 0; d < 4; ++d)
        if (PartitionMapDut(*this, layout, text, d, PartitionBadList(m_bad_blk_tbl[d], ListedCount(d)), m_blk_map[d],
                            m_part_bad_cnt[d], m_dev_blocks))
            stop = true;
    return stop;
}
