#include "DravikListScheme.h"

#include <cstdio>
#include <cstring>

const char* const DravikListScheme::m_spec_func_offset = "device blocks offset";

namespace {

// Bytes of the signature, and where the count lies.
const u32 kDravikSignatureBytes = 13;
const u32 kDravikCountAt = 16;

}  // namespace

DravikListScheme::DravikListScheme(BB_SCHEME_CTOR_PARAMS, const DravikListTraits& traits)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS), m_traits(&traits), m_dev_blk_offset(0)
{
}

void DravikListScheme::Raise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_traits->file, msg);
}

void DravikListScheme::Initialize()
{
    BBMgr_Skip::Initialize();
    if (!m_list_page.Take(m_flashapi_p, m_page_sz_bytes))
        Raise(EXC_ALG_ERROR, m_traits->lineNoMemory, "Not enough memory for the bad block list pages");

    // Optional: without it the list page is written (offset 0).
    u32 offset = 0;
    if (!SettingGet(m_spec_func_offset, &offset))
        offset = 0;
    m_dev_blk_offset = offset;
    if (!OffsetUsable()) {
        // N - o - M would wrap (or be 0): every block would translate past
        // the device. The scheme walks no block instead.
        char msg[112];
        if (m_dev_blocks > m_blk_bad_max)
            std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to %u allowed)", m_spec_func_offset,
                          offset, m_dev_blocks - m_blk_bad_max - 1);
        else
            std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (no block is left)", m_spec_func_offset,
                          offset);
        Raise(EXC_ALG_ERROR, m_traits->lineOffset, msg);
    }

    if (m_traits->selectLastBlock && m_flashapi_p != nullptr) {
        // The last logical block is selected for program (list 1) and erase
        // (list 0) whatever the host chose, and applied at once.
        const u32 blocks = NumBlocksProgGet();
        if (blocks != 0) {
            m_flashapi_p->BlockSelectSet(1, blocks - 1, true);
            m_flashapi_p->BlockSelectSet(0, blocks - 1, true);
            m_flashapi_p->BlockSelectCommit();
        }
    }
}

bool DravikListScheme::OffsetUsable() const
{
    return static_cast<u64>(m_dev_blk_offset) + m_blk_bad_max < m_dev_blocks;
}

u32 DravikListScheme::BlocksLeft() const
{
    return OffsetUsable() ? m_dev_blocks - m_dev_blk_offset - m_blk_bad_max : 0;
}

u32 DravikListScheme::NumBlocksProgGet()
{
    if (!OffsetUsable())
        return 0;
    const u32 r = BlocksLeft();
    const u32 extra = m_dev_blk_offset == 0 ? 1 : 0;
    if (m_image_blocks < r)
        return m_traits->listBlockInImage ? m_image_blocks : m_image_blocks + extra;
    return r + extra;
}

u32 DravikListScheme::NumBlocksReadGet()
{
    const u32 r = BlocksLeft();
    return m_image_blocks < r ? m_image_blocks : r;
}

bool DravikListScheme::IsListBlock(u32 logical)
{
    if (m_dev_blk_offset != 0)
        return false;
    const u32 blocks = NumBlocksProgGet();
    return blocks != 0 && logical == blocks - 1;
}

void DravikListScheme::TranslateBlock(u32 logical, u32 phys[4])
{
    // Both through "Skip Bad Blocks"' own translation from block 0 (its range
    // error names its file).
    if (IsListBlock(logical)) {
        BlockNumTranslate(0, phys, 0);
        return;
    }
    const u64 target = static_cast<u64>(logical) + m_dev_blk_offset + 1;
    BlockNumTranslate(target > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(target), phys, 0);
}

void DravikListScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block > NumBlocksProgGet() || page > m_pages_per_blk) {
        // Nothing is served for a block or page outside the walk.
        Raise(EXC_OUT_OF_RANGE, m_traits->lineRange, nullptr);
        mode = DATA_MODE_SHARED;
        for (int d = 0; d < 4; ++d)
            data[d] = nullptr;
        return;
    }
    if (IsListBlock(block) && page < m_pages_per_blk) {
        // Every page of the list block is the DUT's list page; the image's
        // data for that block is not used. Without list pages (no memory)
        // nothing is programmed there.
        mode = DATA_MODE_PER_DUT;
        for (u32 d = 0; d < 4; ++d)
            data[d] = m_list_page[d];
        return;
    }
    BBMgr_Skip::PageDataGet(block, page, mode, data, info);
}

u32 DravikListScheme::ListRoom() const
{
    const u32 bytes = m_list_page.Bytes();
    const u32 inPage = bytes > m_traits->firstEntry ? (bytes - m_traits->firstEntry) / 2 : 0;
    // The count field holds c + 1.
    const u32 inCount = m_traits->countBytes == 1 ? 0xFFu - 1 : 0xFFFFu - 1;
    return inPage < inCount ? inPage : inCount;
}

bool DravikListScheme::BuildListPage(u32 d)
{
    if (m_list_page.Erase(d) == nullptr)
        return false;
    const u32 listed = ListedCount(d);
    const u32 room = ListRoom();
    const u32 c = listed < room ? listed : room;

    m_list_page.PutBytes(d, 0, m_traits->signature, kDravikSignatureBytes);
    m_list_page.PutByte(d, 13, 0x00);
    if (m_traits->countBytes == 1)
        m_list_page.PutByte(d, kDravikCountAt, static_cast<u8>(c + 1));
    else
        m_list_page.PutLe16(d, kDravikCountAt, static_cast<u16>(c + 1));
    for (u32 at = kDravikCountAt + m_traits->countBytes; at < m_traits->firstEntry; ++at)
        m_list_page.PutByte(d, at, 0x00);
    for (u32 i = 0; i < c; ++i)
        m_list_page.PutLe16(d, m_traits->firstEntry + 2 * i, static_cast<u16>(m_bad_blk_tbl[d][i].bad_blk));

    if (listed <= room)
        return false;
    // The target would take the blocks the page cannot list for good.
    char line[96];
    std::snprintf(line, sizeof line, "Too many bad blocks for the list page on Skt%u: %u listed, room for %u",
                  SocketNumChange(d + 1), listed, room);
    return FailDut(d, line, 0, 1);
}

bool DravikListScheme::BadBlocksReadNotify()
{
    // The pages keep what they held when the host stops at the base checks.
    if (BBMgr_Skip::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (u32 d = 0; d < 4; ++d)
        stop = BuildListPage(d) || stop;
    return stop;
}
