#include "BBMgr_MTK_MTD_MP.h"

#include <cstdio>

namespace {

const char kMtkMtdFile[] = "..\\BBMgr_MTK_MTD_MP";

}  // namespace

BB_SCHEME_FRAME(BBMgr_MTK_MTD_MP, 0xd5, "MTK_MTD_MP", kMtkMtdFile)
BB_SCHEME_DTOR(BBMgr_MTK_MTD_MP)

BBMgr_MTK_MTD_MP::BBMgr_MTK_MTD_MP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_layout_ok(false)
{
    for (u32 i = 0; i < kPartitions; ++i) {
        m_phy_start_blk[i] = 0xFFFFFFFFu;
        m_data_start_blk[i] = 0;
        m_data_blocks[i] = 0;
    }
    ose::dbg_print("BBMgr_MTK_MTD_MP: ctor\n");
}

bool BBMgr_MTK_MTD_MP::ReadLayout()
{
    const u64 unit = static_cast<u64>(m_mainarea_sz_bytes) * m_pages_per_blk;
    u64 dataStart = 0;
    bool ok = unit != 0;
    for (u32 i = 0; i < kPartitions; ++i) {
        char name[48];
        u32 start = 0xFFFFFFFFu;
        u32 size = 0;
        std::snprintf(name, sizeof name, "Partition %d Physical Start", static_cast<int>(i));
        const bool used = SettingGet(name, &start) && start != 0xFFFFFFFFu;
        std::snprintf(name, sizeof name, "Partition %d Data Size", static_cast<int>(i));
        const bool sized = SettingGet(name, &size);
        m_phy_start_blk[i] = 0xFFFFFFFFu;
        m_data_blocks[i] = 0;
        m_data_start_blk[i] = static_cast<u32>(dataStart);
        if (!ok)
            continue;
        // Half a block of data would be left out and move every later
        // partition's data start: only whole blocks are taken.
        if ((used && start % unit != 0) || (sized && size % unit != 0)) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Partition %d Physical Start or Data Size is not a whole number of blocks",
                          static_cast<int>(i));
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 300, kMtkMtdFile, msg);
            ok = false;
            continue;
        }
        if (used)
            m_phy_start_blk[i] = static_cast<u32>(start / unit);
        if (sized)
            m_data_blocks[i] = static_cast<u32>(size / unit);
        dataStart += m_data_blocks[i];
    }
    if (!ok)
        return false;
    // Used partitions inside the device and apart from one another.
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u64 end = static_cast<u64>(m_phy_start_blk[i]) + m_data_blocks[i];
        bool broken = end > m_dev_blocks;
        for (u32 j = 0; j < i && !broken; ++j) {
            if (!IsPartitionUsed(j) || m_data_blocks[i] == 0 || m_data_blocks[j] == 0)
                continue;
            const u64 endJ = static_cast<u64>(m_phy_start_blk[j]) + m_data_blocks[j];
            broken = m_phy_start_blk[i] < endJ && m_phy_start_blk[j] < end;
        }
        if (broken) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "Partition %d overlaps another partition or lies past the device",
                          static_cast<int>(i));
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 301, kMtkMtdFile, msg);
            return false;
        }
    }
    return true;
}

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    ose::dbg_print("BBMgr_MTK_MTD_MP::Initialize()\n");
    m_layout_ok = ReadLayout();
    if (m_layout_ok) {
        for (u32 i = 0; i < kPartitions; ++i) {
            if (!IsPartitionUsed(i))
                continue;
            char line[112];
            std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                          static_cast<int>(i), static_cast<int>(m_phy_start_blk[i]),
                          static_cast<int>(m_data_start_blk[i]), static_cast<int>(m_data_blocks[i]));
            LogLine(line);
        }
    }
    if (!m_layout_ok) {
        SelectNoProgramBlock();
    } else if (m_flashapi_p != nullptr) {
        const u32 n = NumBlocksProgGet();
        for (u32 b = 0; b < n; ++b) {
            if (!m_flashapi_p->BlockSelectGet(BLOCK_LIST_PROGRAM, b))
                continue;
            bool in = false;
            for (u32 i = 0; i < kPartitions && !in; ++i)
                in = InData(i, b);
            if (!in)
                m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        }
        m_flashapi_p->BlockSelectCommit();
    }
    LogLine("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    LogLine("Please note FW >= 5.35.00 required!!!!\n");
}

u32 BBMgr_MTK_MTD_MP::NumBlocksProgGet()
{
    if (!m_layout_ok)
        return 0;
    return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
}

u32 BBMgr_MTK_MTD_MP::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK_MTD_MP::TranslateBlock(u32 logical, u32 phys[4])
{
    for (u32 d = 0; d < 4; ++d)
        phys[d] = logical;
    u32 i = 0;
    while (i < kPartitions && !InData(i, logical))
        ++i;
    if (i == kPartitions) {
        char line[80];
        std::snprintf(line, sizeof line, "blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(logical));
        ose::dbg_print(line);
        BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, 253, kMtkMtdFile, nullptr);
        return;
    }
    BlockNumTranslate_Skip(logical - m_data_start_blk[i] + m_phy_start_blk[i], phys, 0);
    for (u32 d = 0; d < 4; ++d) {
        if (phys[d] >= m_dev_blocks) {
            char line[112];
            std::snprintf(line, sizeof line, "blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                          static_cast<int>(logical), static_cast<int>(d), static_cast<int>(phys[d]),
                          static_cast<int>(m_dev_blocks));
            ose::dbg_print(line);
            BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, 268, kMtkMtdFile, nullptr);
            break;
        }
    }
}
