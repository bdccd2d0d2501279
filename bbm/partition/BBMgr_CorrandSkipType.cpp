#include "BBMgr_CorrandSkipType.h"

#include <cstdio>

namespace {

const char kCorrandFile[] = "..\\BBMgr_CorrandSkipType";
const char kLengthName[] = "Corrand FileSystem Partition Length";
const char kNotEnough[] = "Not enough blocks in partition %d on skt %d \n";

// The boot partition: blocks 0-7 holding image blocks 0-3.
const u32 kBootBlocks = 8;
const u32 kBootData = 4;
// Below this many spare blocks the file-system partition's budget is its
// spare count.
const u32 kFewSpare = 20;

// Lines of the checks this scheme adds.
const u16 kLineLength = 110;
const u16 kLineMapMemory = 111;

}  // namespace

BB_SCHEME_FRAME(BBMgr_CorrandSkipType, 0xcb, "Mixed style Multiple Partition", kCorrandFile)

BBMgr_CorrandSkipType::BBMgr_CorrandSkipType(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_part_start{0, 0},
      m_part_end{0, 0},
      m_part_length{0, 0},
      m_part_max_bad{0, 0},
      m_part_bad_cnt{},
      m_layout_ok(false)
{
    dbgprintf("BBMgr_CorrandSkipType: construct\n");
}

BBMgr_CorrandSkipType::~BBMgr_CorrandSkipType()
{
    m_blk_map.Release();
    BBSchemeDtorLine("BBMgr_CorrandSkipType: dtor\n");
}

void BBMgr_CorrandSkipType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    m_layout_ok = SetLayout();
    if (!m_layout_ok) {
        SelectNoProgramBlock();
    } else {
        if (m_flashapi_p != nullptr) {
            const u32 dataEnd = kBootData + m_part_length[1];  // first block past the data
            for (u32 b = 0; b < m_dev_blocks; ++b)
                m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, b < dataEnd);
            m_flashapi_p->BlockSelectCommit();
        }
        PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, kCorrandFile, kLineMapMemory);
    }
    if (m_dev_word_size == 2)
        LogLine("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
                "under 16bit mode.\n");
}

bool BBMgr_CorrandSkipType::SetLayout()
{
    // 64 bits: a maximum near the device size gives no wrapped default.
    const s64 fsBlocks = static_cast<s64>(m_dev_blocks) - kBootBlocks;
    const s64 byDefault = fsBlocks - static_cast<s64>(m_blk_bad_max);
    u32 setting = 0;
    const bool given = SettingGet(kLengthName, &setting);
    const s64 length = given ? static_cast<s64>(setting) : byDefault;

    for (u32 d = 0; d < 4; ++d)
        m_part_bad_cnt[d][0] = m_part_bad_cnt[d][1] = 0;
    m_part_start[0] = 0;
    m_part_end[0] = kBootBlocks - 1;
    m_part_length[0] = kBootData;
    m_part_max_bad[0] = kBootBlocks - kBootData;
    m_part_start[1] = kBootBlocks;
    m_part_end[1] = m_dev_blocks - 1;
    m_part_length[1] = 0;
    m_part_max_bad[1] = 0;
    if (length < 0 || length > fsBlocks) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "%s %lld does not fit the %lld blocks from block 8 to the device end.",
                      kLengthName, static_cast<long long>(length), static_cast<long long>(fsBlocks < 0 ? 0 : fsBlocks));
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineLength, kCorrandFile, msg);
        return false;
    }
    m_part_length[1] = static_cast<u32>(length);
    const u32 spare = static_cast<u32>(fsBlocks - length);
    // More bad blocks than spare blocks would push the last data past the
    // device end: the budget never exceeds the spare count.
    m_part_max_bad[1] = spare < kFewSpare || spare < m_blk_bad_max ? spare : m_blk_bad_max;
    return true;
}

u32 BBMgr_CorrandSkipType::NumBlocksProgGet()
{
    if (!m_layout_ok)
        return 0;
    return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
}

bool BBMgr_CorrandSkipType::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop || !m_layout_ok)
        return stop;
    for (u32 d = 0; d < 4; ++d)
        if (MapDut(d))
            stop = true;
    return stop;
}

bool BBMgr_CorrandSkipType::MapDut(u32 d)
{
    m_blk_map.Clear(d);
    // d & 3: the DUT's list (d is below 4).
    const PartitionBadList bad(m_bad_blk_tbl[d & 3], ListedCount(d));
    bool stop = false;
    for (u32 i = 0; i < 2; ++i) {
        m_part_bad_cnt[d][i] = bad.CountIn(m_part_start[i], m_part_end[i]);
        // The host's stop ends the power-up; the mapping goes on either way.
        if (m_part_bad_cnt[d][i] > m_part_max_bad[i] && PartitionShort(*this, kNotEnough, i, d))
            stop = true;
        // The file-system partition's logical blocks start 4 below its first
        // block; its walk overwrites the boot walk's entries 4-7.
        const u32 logFirst = i == 0 ? m_part_start[i] : m_part_start[i] - kBootData;
        PartitionWalk(bad, logFirst, m_part_end[i], m_part_start[i], m_dev_blocks, m_blk_map[d]);
    }
    return stop;
}

void BBMgr_CorrandSkipType::TranslateBlock(u32 logical, u32 phys[4]) { m_blk_map.Lookup(logical, phys); }
