#include "BBMgr_ReadBack.h"

#include <cstdio>

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_ReadBack, 0x8c, "BBM_ReadBack", "..\\BBMgr_ReadBack")

namespace {

const char kFile[] = "..\\BBMgr_ReadBack";

const char kReadBad[] = "BBM RB: Read Bad Blocks";
const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kStyle[] = "BBM RB: BB Mark Style";
const char kLocation[] = "BBM RB: BB Mark Location";

const char kBangs[] = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";  // 58
static_assert(sizeof kBangs == 59, "58 exclamation marks");

// Lines of this scheme's errors.
const u16 kLineLocationBad = 246;
const u16 kLineStyleBad = 247;  // a mark style that is no checking code (1-6)
const u16 kLineNoMemory = 248;  // no host memory for the pattern
const u16 kLineLocationMissed = 251;
const u16 kLineWindow = 381;

}  // namespace

BBMgr_ReadBack::BBMgr_ReadBack(BB_SCHEME_CTOR_PARAMS)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS),
      m_read_bad(0),
      m_move(0),
      m_from(0),
      m_total(0),
      m_default_mark(0),
      m_mark_pattern(nullptr)
{
}

BBMgr_ReadBack::~BBMgr_ReadBack()
{
    BBSchemeDtorLine("BBMgr_ReadBack: dtor\n");
    if (m_mark_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_mark_pattern);
    m_mark_pattern = nullptr;
}

void BBMgr_ReadBack::Initialize()
{
    char line[128];
    LogLine("BBMgr_ReadBack::Initialize()\n");
    std::snprintf(line, sizeof line, "\n%s\n", kBangs);
    LogLine(line);
    LogLine("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    LogLine("If you machine get dead while read or verify, Please ask Tarvecon Algo Engineer\n");
    LogLine("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    LogLine("\nAnd, it's prefered to close the 'partial download' feature\n");
    std::snprintf(line, sizeof line, "%s\n\n", kBangs);
    LogLine(line);

    BadBlockMgr::Initialize();

    m_read_bad = 0;
    m_move = 0;
    m_from = 0;
    m_total = m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
    m_default_mark = 1;
    // A repeated Initialize builds its pattern afresh.
    if (m_mark_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_mark_pattern);
    m_mark_pattern = nullptr;

    ReadSettings();
    ReadMark();
    PostSummary();
}

void BBMgr_ReadBack::ReadSettings()
{
    const u32 N = m_dev_blocks;
    const u32 I = m_image_blocks;
    const u32 walked = m_total;  // min(I, N)
    u32 v = 0;
    if (SettingGet(kReadBad, &v))
        m_read_bad = v != 0 ? 1 : 0;
    if (SettingGet(kMove, &v))
        m_move = v != 0 ? 1 : 0;
    if (SettingGet(kFrom, &v))
        m_from = v < (m_move != 0 ? N : m_total) ? v : 0;
    if (SettingGet(kTotal, &v)) {
        const u64 end = static_cast<u64>(v) + m_from;
        if (m_move != 0) {
            m_total = v != 0 && v <= I && end <= N ? v : N - m_from;
            m_total = m_total < I ? m_total : I;
        } else {
            m_total = v != 0 && end <= m_total ? v : m_total - m_from;
        }
    }
    // The window ends at the device end (moved) or at the last block walked
    // (in place), also when Total is absent.
    const u32 last = m_move != 0 ? N : walked;
    if (m_from > last)
        m_from = 0;
    if (m_total > last - m_from)
        m_total = last - m_from;
}

void BBMgr_ReadBack::ReadMark()
{
    u32 style = 0;
    if (!SettingGet(kStyle, &style))
        return;
    m_default_mark = style == 0 ? 1 : 0;
    if (style == 0)
        return;
    if (style < BBCODE_WORD_ANY || style > BBCODE_BYTE_ALL) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineStyleBad, kFile, "'BBM RB: BB Mark Style' has bad value");
        return;
    }
    u32 loc = 0;
    if (!SettingGet(kLocation, &loc)) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineLocationMissed, kFile, "'BBM RB: BB Mark Location' missed");
        return;
    }
    if (loc >= m_spare_sz) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineLocationBad, kFile,
                      "'BBM RB: BB Mark Location' has bad value");
        return;
    }
    // Positions 0 .. loc-1 ignored, the mark at loc, the end code from loc + 1
    // to m_spare_sz.
    const u32 codes = m_spare_sz + 1;
    u16* pattern = BBMarkPatternNew(m_flashapi_p, codes);
    if (pattern == nullptr) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineNoMemory, kFile, "Not Enough Available Memory.");
        return;
    }
    pattern[loc] = static_cast<u16>(style);
    for (u32 i = loc + 1; i < codes; ++i)
        pattern[i] = BBCODE_END;
    m_mark_pattern = pattern;
    char line[96];
    std::snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(loc),
                  static_cast<unsigned>(style));
    LogLine(line);
}

void BBMgr_ReadBack::PostSummary() const
{
    char line[160];
    const int first = static_cast<int>(m_from);
    const int last = static_cast<int>(m_from + m_total - 1);
    LogLine("\nAccording the default settings and/or the special feature settings, \n");
    LogLine("This BBM will work as below information: \n");
    if (m_read_bad != 0) {
        LogLine("As enabled to read the bad block, Please pay attention to the below settings:\n");
        LogLine("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        LogLine("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    std::snprintf(line, sizeof line,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                  "meaningless\n",
                  first, last);
    LogLine(line);
    if (m_move != 0)
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                      first, last, static_cast<int>(m_total - 1));
    else
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", first,
                      last);
    LogLine(line);
    LogLine("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
            "range!\n");
}

u32 BBMgr_ReadBack::NumBlocksProgGet()
{
    if (m_move != 0)
        return m_total;
    return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
}

bool BBMgr_ReadBack::Listed(u32 d, u32 block) const
{
    const u32 n = ListedCount(d);
    for (u32 i = 0; i < n; ++i)
        if (m_bad_blk_tbl[d][i].bad_blk == block)
            return true;
    return false;
}

void BBMgr_ReadBack::TranslateBlock(u32 logical, u32 phys[4])
{
    const u32 chip = ChipBlock(logical);
    for (u32 d = 0; d < 4; ++d) {
        phys[d] = chip;
        if (m_read_bad == 0 && Listed(d, chip)) {
            phys[d] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", static_cast<int>(d),
                      static_cast<int>(logical));
        }
    }
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info)
{
    data = ImageWindowPage(block, page, info);
    if (data == nullptr) {
        // Past the host's window: never read into it, nor programmed from it.
        BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, kLineWindow, kFile, nullptr);
        return;
    }
    if (m_move == 0) {
        if (block < m_from || block - m_from >= m_total) {
            data = nullptr;
            if (page == 0)
                dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(block));
            return;
        }
    } else if (block >= m_total) {
        data = nullptr;
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(block));
        return;
    }
    if (m_read_bad != 0)
        return;
    // The lists hold chip blocks; a DUT that is not active is not read,
    // programmed or verified, so its bad blocks leave nothing out.
    const u32 chip = ChipBlock(block);
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if ((active & (1u << d)) == 0 || !Listed(d, chip))
            continue;
        data = nullptr;
        if (page == 0)
            dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", static_cast<int>(d),
                      static_cast<int>(block));
        return;
    }
}

void BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_SHARED;
    u8* p = nullptr;
    PageDataGetRead(block, page, p, info);
    for (int d = 0; d < 4; ++d)
        data[d] = p;
}
