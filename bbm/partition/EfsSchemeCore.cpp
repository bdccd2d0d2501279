#include "EfsSchemeCore.h"

#include <cstdio>

#include "../BBSchemeFrame.h"
#include "PartitionWalker.h"

namespace {

bool Listed(const PartitionBadList& bad, u32 block)
{
    for (u32 k = 0; k < bad.Count(); ++k)
        if (bad.At(k) == block)
            return true;
    return false;
}

// Listed blocks at or below `last`.
u32 ListedUpTo(const PartitionBadList& bad, u32 last)
{
    u32 n = 0;
    for (u32 k = 0; k < bad.Count(); ++k)
        if (bad.At(k) <= last)
            ++n;
    return n;
}

// The k-th (from 0) block at or after `from` that is not listed.
u64 GoodBlock(const PartitionBadList& bad, u32 k, u32 from)
{
    u64 p = static_cast<u64>(from) + k;
    for (u32 i = 0; i < bad.Count(); ++i) {
        const u32 b = bad.At(i);
        if (b < from)
            continue;
        if (b > p)
            break;
        ++p;
    }
    return p;
}

}  // namespace

EfsSchemeCore::EfsSchemeCore(BB_SCHEME_CTOR_PARAMS, const EfsTraits& traits)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_image_fs_start(1023),
      m_dev_fs_start(1023),
      m_fs_padding(123),
      m_code_part_size(900),
      m_sf_dev_fs_start("EFS: Device Start block"),
      m_sf_image_fs_start("EFS: Image Start block"),
      m_sf_code_part_size("EFS: Boot/Code Partition Size"),
      m_traits(&traits),
      m_valid(false)
{
}

EfsSchemeCore::~EfsSchemeCore()
{
    // The scheme class has written its debug line already.
    m_blk_map.Release();
}

void EfsSchemeCore::SchemeRaise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_traits->file, msg);
}

void EfsSchemeCore::Initialize()
{
    BadBlockMgr::Initialize();
    SettingGet(m_sf_dev_fs_start, &m_dev_fs_start);
    SettingGet(m_sf_image_fs_start, &m_image_fs_start);
    SettingGet(m_sf_code_part_size, &m_code_part_size);
    m_valid = CheckSettings();
    PartitionMapsAllocate(m_flashapi_p, m_blk_map, m_dev_blocks, m_traits->file, m_traits->lineMapMemory);
    SelectBlocks();
}

bool EfsSchemeCore::CheckSettings()
{
    if (m_image_fs_start > m_dev_fs_start) {
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineOrder, "Device FS start is less than the Image FS start.");
        return false;
    }
    // A code partition above the device FS start would land on file-system
    // blocks, the padding wrapping round; the file system needs its first
    // device block and an image block before it.
    if (m_image_fs_start == 0 || m_dev_fs_start >= m_dev_blocks || m_code_part_size > m_dev_fs_start) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "EFS settings are invalid (Code Partition Size %u, Image Start %u, Device Start %u, %u blocks).",
                      m_code_part_size, m_image_fs_start, m_dev_fs_start, m_dev_blocks);
        SchemeRaise(EXC_ALG_ERROR, m_traits->lineSettings, msg);
        return false;
    }
    m_fs_padding = m_dev_fs_start - m_code_part_size;
    return true;
}

void EfsSchemeCore::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    // The gap holds no data to program; after a refused setting nothing does.
    const u32 from = m_valid ? m_code_part_size : 0;
    const u32 to = m_valid ? m_image_fs_start : m_dev_blocks;
    for (u32 b = from; b < to; ++b)
        m_flashapi_p->BlockSelectSet(1, b, false);
    // The host applies selection changes at a commit.
    m_flashapi_p->BlockSelectCommit();
}

void EfsSchemeCore::DutProblem(u32 d, char* msg, u32 size)
{
    msg[0] = '\0';
    const PartitionBadList bad(m_bad_blk_tbl[d], ListedCount(d));
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    switch (m_traits->check) {
    case EfsTraits::kFsStartAndPadding:
        if (Listed(bad, m_dev_fs_start)) {
            std::snprintf(msg, size, "Device FS Start block is bad on DUT %d.", socket);
            return;
        }
        // fall through
    case EfsTraits::kPaddingOnly:
        if (ListedUpTo(bad, m_dev_fs_start) > m_fs_padding) {
            std::snprintf(msg, size,
                          "There are too many bad blocks before the FS start on the device need:%d blocks of padding "
                          "on DUT%d \n",
                          static_cast<int>(m_fs_padding), socket);
            return;
        }
        break;
    case EfsTraits::kAllListed:
        if (bad.Count() > m_fs_padding) {
            std::snprintf(msg, size, "Reserved block array too small, need:%d blocks on DUT%d \n",
                          static_cast<int>(bad.Count()), socket);
            return;
        }
        break;
    }
    // The last file-system block must find a good block on the device.
    const u32 fsFirst = m_code_part_size > m_image_fs_start ? m_code_part_size : m_image_fs_start;
    u32 blocks = NumBlocksProgGet();
    if (blocks > m_dev_blocks)
        blocks = m_dev_blocks;
    if (blocks > fsFirst && GoodBlock(bad, blocks - 1 - fsFirst, m_dev_fs_start) >= m_dev_blocks)
        std::snprintf(msg, size, "The file system does not fit on the device after its bad blocks on DUT%d \n",
                      socket);
}

bool EfsSchemeCore::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    // No map of an earlier set of devices stays.
    for (u32 d = 0; d < 4; ++d)
        m_blk_map.Clear(d);
    if (stop || !m_valid)
        return stop;
    for (u32 d = 0; d < 4; ++d) {
        char msg[160];
        DutProblem(d, msg, sizeof msg);
        if (msg[0] != '\0' && FailDut(d, msg, 0, 1))
            stop = true;
    }
    if (!stop)
        MapBlocks();
    return stop;
}

void EfsSchemeCore::MapBlocks()
{
    if (!m_valid)
        return;
    const u32 code = m_code_part_size;
    const u32 fsFirst = code > m_image_fs_start ? code : m_image_fs_start;
    u32 blocks = NumBlocksProgGet();
    if (blocks > m_dev_blocks)
        blocks = m_dev_blocks;
    for (u32 d = 0; d < 4; ++d) {
        u32* map = m_blk_map[d];
        if (map == nullptr)
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = kPartitionNoBlock;
        const PartitionBadList bad(m_bad_blk_tbl[d], ListedCount(d));
        // Code (and, mapped on, the gap) from block 0, below the file system.
        const u32 onTo = m_traits->gapMappedOn ? fsFirst : code;
        if (onTo > 0)
            PartitionWalk(bad, 0, onTo - 1, 0, m_dev_fs_start, map);
        if (blocks > fsFirst)
            PartitionWalk(bad, fsFirst, blocks - 1, m_dev_fs_start, m_dev_blocks, map);
    }
    if (m_traits->gapMappedOn)
        DeselectGapForErase();
}

// A gap block that found no place below the device FS start on some DUT
// leaves the erase list, unless a DUT holds code at that block number.
void EfsSchemeCore::DeselectGapForErase()
{
    if (m_flashapi_p == nullptr)
        return;
    bool changed = false;
    for (u32 l = m_code_part_size; l < m_image_fs_start; ++l) {
        bool none = false, code = false;
        for (u32 d = 0; d < 4; ++d) {
            const u32* map = m_blk_map[d];
            if (map == nullptr)
                continue;
            none = none || map[l] == kPartitionNoBlock;
            // Code maps ascend: block l holds code when the last code block
            // lies at or above it.
            code = code || (m_code_part_size > 0 && map[m_code_part_size - 1] != kPartitionNoBlock &&
                            map[m_code_part_size - 1] >= l);
        }
        if (none && !code) {
            m_flashapi_p->BlockSelectSet(0, l, false);
            changed = true;
        }
    }
    if (changed)
        m_flashapi_p->BlockSelectCommit();
}

void EfsSchemeCore::TranslateBlock(u32 logical, u32 phys[4])
{
    // A gap block's all-ones entry stays all ones: the gap's last entries,
    // which a fall-back to entry Image Start - 1 would read, are all ones too.
    m_blk_map.Lookup(logical, phys);
}
