#include "BBMgr_Skip_KVR.h"

#include <cstdio>
#include <cstring>

#include "../../include/ByteOrder.h"
#include "../BBMarkPattern.h"
#include "../HostWorkSpace.h"
#include "../ecc/Hamming.h"
#include "BootTableCore.h"

namespace {

// The target's page: four 528-byte sectors of 512 data bytes and 16 spare
// bytes; data offset k >= 512 lies at page byte k + 16.
const u32 kKvrMainBytes = 2048;
const u32 kKvrSpareBytes = 64;
const u32 kSectorBytes = 528;
const u32 kHighShift = 16;

u32 PageByte(u32 k) { return k < 512 ? k : k + kHighShift; }

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_KVR, 0x54, "Skip with KVR", BBMgr_Skip_KVRTraits::kFile)

BBMgr_Skip_KVR::BBMgr_Skip_KVR(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_KVRTraits>(BB_SCHEME_CTOR_ARGS),
      m_page_buf{nullptr, nullptr, nullptr, nullptr},
      m_bb_pattern(nullptr),
      m_refused(true)
{
}

BBMgr_Skip_KVR::~BBMgr_Skip_KVR()
{
    for (u32 d = 0; d < 4; ++d) {
        if (m_page_buf[d] != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(m_page_buf[d]);
        m_page_buf[d] = nullptr;
    }
    if (m_bb_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bb_pattern);
    m_bb_pattern = nullptr;
    BBSchemeDtorLine("BBMgr_Skip_KVR: dtor\n");
}

void BBMgr_Skip_KVR::make_ecc_256word(const u8* data, u8* out) { ecc::make_ecc_256word(data, out); }

void BBMgr_Skip_KVR::Initialize()
{
    BadBlockMgr::Initialize();
    m_refused = false;
    if (m_bb_pattern == nullptr) {
        m_bb_pattern = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
        // Spare bytes 0 and 53 on an 8-bit bus; the list ends at entry 54.
        const BBMarkLayout layout = {
            .codes = kPatternCodes,
            .bus8 = {.count = 2, .pos = {0, 53, 0, 0}, .end = 54},
            .bus16 = {.count = 0, .pos = {0, 0, 0, 0}, .end = 0},
        };
        const BBMarkSettings none = {.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0};
        BBMarkPatternFill(m_bb_pattern, layout, m_dev_word_size, none);
    }
    if (m_dev_word_size != 1) {
        SchemeRaise(EXC_ALG_ERROR, 173, "device data width specified niether 16 nor 8!?");
        m_refused = true;
    }
    if (m_mainarea_sz_bytes != kKvrMainBytes || m_spare_sz_bytes != kKvrSpareBytes) {
        ose::dbg_print("BBM Skip with KVR only support device with 2048 + 64 bytes page size.\n");
        SchemeRaise(EXC_OUT_OF_RANGE, 174, nullptr);
        m_refused = true;
    }
    for (u32 d = 0; d < 4; ++d) {
        if (m_page_buf[d] == nullptr && m_flashapi_p != nullptr)
            m_page_buf[d] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
        if (m_page_buf[d] == nullptr) {
            SchemeRaise(EXC_ALG_ERROR, 184, "Allocation of KVR Failed.");
            m_refused = true;
            return;
        }
    }
}

u32 BBMgr_Skip_KVR::NumBlocksReadGet()
{
    const u32 p = NumBlocksProgGet();
    return p > 4 ? p - 4 : 0;
}

// Counted down from the device's last block: p = N - k, one lower for each
// listed block (from the list's end) at or above it.
u32 BBMgr_Skip_KVR::TopBlock(u32 d, u32 k) const
{
    const u32 count = ListedCount(d);
    if (k == 0 || k > m_dev_blocks)
        return DutBlockMaps::kNoBlock;
    s64 p = static_cast<s64>(m_dev_blocks) - k;
    for (u32 i = count; i > 0; --i) {
        if (static_cast<s64>(m_bad_blk_tbl[d][i - 1].bad_blk) < p)
            break;
        --p;
    }
    return p >= 0 ? static_cast<u32>(p) : DutBlockMaps::kNoBlock;
}

void BBMgr_Skip_KVR::TranslateBlockFrom(u32 logical, u32 phys[4], u32 start)
{
    const u32 P = NumBlocksProgGet();
    if (P < 4 || logical + 4 < P || logical >= P) {
        SkipTranslate(logical, phys, start);
        return;
    }
    for (u32 d = 0; d < 4; ++d)
        phys[d] = TopBlock(d, P - logical);
}

u32 BBMgr_Skip_KVR::MovedUp(u32 d, u32 value) const
{
    const u32 count = ListedCount(d);
    u32 v = value;
    for (u32 i = 0; i < count && m_bad_blk_tbl[d][i].bad_blk <= v && v != 0xFFFFFFFFu; ++i)
        ++v;
    return v;
}

u32 BBMgr_Skip_KVR::MovedDown(u32 d, u32 value) const
{
    u32 v = value;
    for (u32 i = ListedCount(d); i > 0 && m_bad_blk_tbl[d][i - 1].bad_blk >= v && v != 0; --i)
        --v;
    return v;
}

void BBMgr_Skip_KVR::Patch(u8* page, u32 d) const
{
    u8* block = page + PageByte(BootTableCore::kBlockField);
    LeLongPut(block, MovedUp(d, LeLongGet(block)));
    LeLongPut(page + PageByte(BootTableCore::kCountField), m_bad_blk_cnt[d]);
    u32 blocks[BootTableCore::kEntries];
    for (u32 j = 0; j < BootTableCore::kEntries; ++j)
        blocks[j] = LeLongGet(page + PageByte(BootTableCore::EntryBlockField(j)));
    u32 n = 14;
    for (u32 j = 1; j <= 14; ++j) {
        if (blocks[j] <= blocks[j - 1]) {
            n = j;
            break;
        }
    }
    for (u32 j = 0; j < n; ++j)
        LeLongPut(page + PageByte(BootTableCore::EntryBlockField(j)), MovedUp(d, blocks[j]));
    LeLongPut(page + PageByte(BootTableCore::EntryBlockField(15)), MovedDown(d, blocks[15]));
    for (u32 s = 0; s < 4; ++s)
        make_ecc_256word(page + kSectorBytes * s, page + kSectorBytes * s + 518);
}

void BBMgr_Skip_KVR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (m_refused) {
        mode = DATA_MODE_SHARED;
        for (u32 d = 0; d < 4; ++d)
            data[d] = nullptr;
        return;
    }
    const u32 P = NumBlocksProgGet();
    if (page != 0 || P < 4 || block < P - 4 || block >= P)
        return;
    // Each DUT's page from the image's own bytes (not the operation's
    // window, which need not hold them).
    mode = DATA_MODE_PER_DUT;
    const u64 offset = static_cast<u64>(block) * m_pages_per_blk * m_page_sz_bytes;
    for (u32 d = 0; d < 4; ++d) {
        data[d] = nullptr;
        if (!HostImageReadAll(m_flashapi_p, offset, m_page_buf[d], m_page_sz_bytes)) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "The image holds no page 0 of block %u.", static_cast<unsigned>(block));
            SchemeRaise(EXC_ALG_ERROR, 185, msg);
            break;
        }
        Patch(m_page_buf[d], d);
        data[d] = m_page_buf[d];
    }
}

void BBMgr_Skip_KVR::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info)
{
    BadBlockMgr::PageDataGetRead(block, page, data, info);
    if (m_refused)
        data = nullptr;
}
