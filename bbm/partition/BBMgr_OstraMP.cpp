#include "BBMgr_OstraMP.h"

#include <cstdio>

namespace {

const char kOstraFile[] = "..\\BBMgr_Ostra_MultiPartition";

struct OstraSetting {
    const char* name;
    u16 line;
    const char* missed;
};

const OstraSetting kOstraSettings[4] = {
    {"VMP: BootCode Parition MaxBB", 149, "Missed Special Feature 'VMP: BootCode Parition MaxBB'"},
    {"VMP: Tokens Parition MaxBB", 152, "Missed Special Feature 'VMP: Tokens Parition MaxBB'"},
    {"VMP: Tokens Parition Physical Block starts", 155, "Missed VMP: Tokens Parition Physical Block starts'"},
    {"VMP: OS Image Parition Physical Block starts", 158, "Missed VMP: OS Image Parition Physical Block starts'"},
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_OstraMP, 0x5d, "Ostra MultiPartition", kOstraFile)
BB_SCHEME_DTOR(BBMgr_OstraMP)

BBMgr_OstraMP::BBMgr_OstraMP(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_dwBootCodeMaxBB(0),
      m_dwTokensMaxBB(0),
      m_dwTokensPhyStartBlock(0),
      m_dwOSImagePhyStartBlock(0),
      m_layout_ok(false)
{
    ose::dbg_print("BBMgr_OstraMP: contruct\n");
}

void BBMgr_OstraMP::Initialize()
{
    BadBlockMgr::Initialize();
    m_layout_ok = LayoutAccepted();
    if (!m_layout_ok) {
        SelectNoProgramBlock();
    } else if (m_flashapi_p != nullptr) {
        for (u32 b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        for (u32 b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
            m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
        m_flashapi_p->BlockSelectCommit();
    }
    ose::dbg_print("BBMgr_OstraMP::Initialize ()\n");
    char line[96];
    std::snprintf(line, sizeof line, "BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                  static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                  static_cast<int>(m_dwOSImagePhyStartBlock));
    ose::dbg_print(line);
}

bool BBMgr_OstraMP::LayoutAccepted()
{
    u32* const values[4] = {&m_dwBootCodeMaxBB, &m_dwTokensMaxBB, &m_dwTokensPhyStartBlock, &m_dwOSImagePhyStartBlock};
    bool all = true;
    for (u32 i = 0; i < 4; ++i) {
        *values[i] = 0;
        if (!SettingGet(kOstraSettings[i].name, values[i])) {
            *values[i] = 0;
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kOstraSettings[i].line, kOstraFile, kOstraSettings[i].missed);
            all = false;
        }
    }
    if (!all)
        return false;
    const u32 b = m_dwBootCodeMaxBB;
    const u32 t = m_dwTokensMaxBB;
    const u32 tp = m_dwTokensPhyStartBlock;
    const u32 op = m_dwOSImagePhyStartBlock;
    if (b > tp) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 162, kOstraFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        return false;
    }
    // The OS-image partition must not start below the tokens partition (the
    // difference below would wrap) nor past the device.
    if (op < tp || op > m_dev_blocks) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 166, kOstraFile,
                      "ERROR: m_dwOSImagePhyStartBlock<m_dwTokensPhyStartBlock or past the device");
        return false;
    }
    if (t >= op - tp) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 164, kOstraFile,
                      "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        return false;
    }
    return true;
}

u32 BBMgr_OstraMP::NumBlocksProgGet()
{
    if (!m_layout_ok)
        return 0;
    // 64 bits: a maximum above the device does not wrap to a huge count.
    const u64 room = static_cast<u64>(m_dev_blocks) + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    const u64 fit = room > m_blk_bad_max ? room - m_blk_bad_max : 0;
    return m_image_blocks < fit ? m_image_blocks : static_cast<u32>(fit);
}

u32 BBMgr_OstraMP::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_OstraMP::InReserve(u32 logical) const
{
    const u32 tp = m_dwTokensPhyStartBlock;
    const u32 op = m_dwOSImagePhyStartBlock;
    return (tp - m_dwBootCodeMaxBB <= logical && logical < tp) || (op - m_dwTokensMaxBB <= logical && logical < op);
}

void BBMgr_OstraMP::TranslateBlock(u32 logical, u32 phys[4])
{
    if (m_layout_ok && InReserve(logical)) {
        // The highest block that no DUT lists as bad.
        u32 t = m_dev_blocks - 1;
        for (;;) {
            bool bad = false;
            for (u32 d = 0; d < 4 && !bad; ++d) {
                const u32 n = ListedCount(d);
                for (u32 i = 0; i < n && !bad; ++i)
                    bad = m_bad_blk_tbl[d][i].bad_blk == t;
            }
            if (!bad || t == 0)
                break;
            --t;
        }
        if (NumBlocksProgGet() > t)
            BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 236, kOstraFile,
                          "Too many BadBlocks ERROR: Please use another chip to load!");
        for (u32 d = 0; d < 4; ++d)
            phys[d] = t;
        return;
    }
    const u32 start =
        logical < m_dwTokensPhyStartBlock ? 0 : (logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                                                   : m_dwOSImagePhyStartBlock);
    SkipTranslateOwn(logical, phys, start, m_dev_blocks, 282, kOstraFile);
}

bool BBMgr_OstraMP::BadBlocksReadNotify()
{
    bool stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop || !m_layout_ok)
        return stop;
    for (u32 d = 0; d < 4; ++d) {
        u32 boot = 0;
        u32 tokens = 0;
        const u32 n = ListedCount(d);
        for (u32 i = 0; i < n; ++i) {
            const u32 b = m_bad_blk_tbl[d][i].bad_blk;
            if (b < m_dwTokensPhyStartBlock)
                ++boot;
            else if (b < m_dwOSImagePhyStartBlock)
                ++tokens;
        }
        char line[96];
        if (boot > m_dwBootCodeMaxBB)
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                          static_cast<int>(boot), static_cast<int>(d));
        else if (tokens > m_dwTokensMaxBB)
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                          static_cast<int>(tokens), static_cast<int>(d));
        else
            continue;
        if (FailDut(d, line, 0, 1))
            stop = true;
    }
    return stop;
}
