/*
 * Gives each DUT its own bad-block list page beside the boot table that BootTableCore serves.
 * Initialize runs the base set-up first, finds the list block in m_entry_blk and keeps the image's
 * page 0 of that block in m_list_image; PageDataGet later has ListPage lay each DUT's bad blocks
 * over a copy of it. m_bbt_ok gates this path: without a list block on the device or an image page
 * for it, the base's page data stands. The buffers come from the host's MemAlloc, outlast a
 * repeated Initialize and go back in the destructor.
 */
#include "BBMgr_Skip_MX51.h"

#include <cstdio>
#include <cstring>

#include "../../include/ByteOrder.h"
#include "../BBMarkPattern.h"
#include "../HostWorkSpace.h"
#include "../ecc/Bch.h"

namespace {

const char kMx51File[] = "..\\BBMgr_Skip_MX51";
const char kMx51MarkOffset[] = "Bad Block Marker Offset";

constexpr BootTableTraits kMx51Traits = {
    .file = kMx51File,
    .tablePages = 4,
    .mainBytes = 4096,
    .spareBytes = 224,
    .highShift = 26,
    .baseFirst = true,
    .geometryDebug = "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n",
    .geometryLine = 511,
    .signatureLine = 486,
    .signatureLog = true,
    .mapsLine = 491,
    .workSpaceLine = 487,
    .imageReadLine = 488,
    .entryLine = 489,
};

// 538-byte sectors: 524 bytes of data and spare, then 14 code bytes.
const u32 kSectorBytes = 538;
// Eight sectors of 524 + 14 bytes take 4304 of the page's 4320 bytes; the last 16 belong to no
// sector.
const u32 kCodedBytes = 524;
const u32 kCodeBytes = 14;
// The list page: "BADT", the count, the list up to byte 524.
const u8 kListSignature[4] = {0x42, 0x41, 0x44, 0x54};
const u32 kListFirst = 8;

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_MX51, 0xb1, "Skip_MX51", kMx51File)

BBMgr_Skip_MX51::BBMgr_Skip_MX51(BB_SCHEME_CTOR_PARAMS)
    : BootTableCore(BB_SCHEME_CTOR_ARGS, kMx51Traits),
      m_bb_pattern(nullptr),
      m_bbt_blk(0),
      m_bbt_ok(false),
      m_page_buf{nullptr, nullptr, nullptr, nullptr},
      m_list_image(nullptr)
{
    char line[64];
    std::snprintf(line, sizeof line, "page pattern: %d + %d\n", static_cast<int>(m_mainarea_sz_bytes),
                  static_cast<int>(m_spare_sz_bytes));
    ose::dbg_print(line);
    u32 offset = 0;
    if (!SettingGet(kMx51MarkOffset, &offset))
        return;
    static const u32 kPlaces[4] = {0, 0, 96, 183};
    static const u16 kLines[4] = {224, 0, 232, 239};
    if (offset != 0 && offset != 2 && offset != 3)
        return;
    if (m_page_size == 4096)
        m_bb_mark_offset = kPlaces[offset];
    else
        Raise(EXC_ALG_ERROR, kLines[offset], "Invalid setting for \"BB Marker Offset\"");
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51()
{
    for (u32 d = 0; d < 4; ++d) {
        if (m_page_buf[d] != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(m_page_buf[d]);
        m_page_buf[d] = nullptr;
    }
    if (m_list_image != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_list_image);
    m_list_image = nullptr;
    if (m_bb_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bb_pattern);
    m_bb_pattern = nullptr;
    ReleaseMaps();
    BBSchemeDtorLine("BBMgr_Skip_MX51: dtor\n");
}

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const u8* src, u8* dst) { ecc::ECC_Skip_MX51_14BYTE(src, dst); }

void BBMgr_Skip_MX51::Initialize()
{
    BootTableCore::Initialize();
    // The list block: the block of the last entry that an entry of block 0
    // follows.
    m_bbt_blk = 0;
    m_bbt_ok = false;
    // For entries 1, 7, 0, 0 the pair at j = 2 gives block 7, and the pair at j = 3 is passed over
    // because its first entry is 0 too. A later match replaces an earlier one. Without m_serving
    // the entries are not looked at and m_bbt_ok stays false.
    if (m_serving) {
        for (u32 j = 1; j < kEntries; ++j)
            if (m_entry_blk[j] == 0 && m_entry_blk[j - 1] != 0)
                m_bbt_blk = m_entry_blk[j - 1];
        m_bbt_ok = m_bbt_blk < m_dev_blocks;
        if (!m_bbt_ok) {
            char msg[112];
            std::snprintf(msg, sizeof msg, "Bad block list block %u is past the device's last block.",
                          static_cast<unsigned>(m_bbt_blk));
            Raise(EXC_ALG_ERROR, 490, msg);
        }
    }
    MakePattern();
    ReadListPage();
    // Only missing buffers are taken, so a repeated Initialize does not lose the ones it holds. A
    // failure here leaves m_bbt_ok alone: a DUT without bad blocks still gets the image's page,
    // one that needs a buffer and has none gets no page.
    for (u32 d = 0; d < 4; ++d) {
        if (m_page_buf[d] == nullptr && m_flashapi_p != nullptr)
            m_page_buf[d] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
        if (m_page_buf[d] == nullptr) {
            Raise(EXC_ALG_ERROR, 672, "No Enough memory allocated\n");
            return;
        }
    }
}

void BBMgr_Skip_MX51::ReadListPage()
{
    if (!m_bbt_ok)
        return;
    if (m_list_image == nullptr && m_flashapi_p != nullptr)
        m_list_image = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    if (m_list_image == nullptr) {
        m_bbt_ok = false;
        Raise(EXC_ALG_ERROR, 672, "No Enough memory allocated\n");
        return;
    }
    // Widened before the multiplication: block 16000 with 64 pages of 4320 bytes starts at byte
    // 4423680000, which 32 bits cannot hold.
    const u64 offset = static_cast<u64>(m_bbt_blk) * m_pages_per_blk * m_page_sz_bytes;
    if (!HostImageReadAll(m_flashapi_p, offset, m_list_image, m_page_sz_bytes)) {
        m_bbt_ok = false;
        char msg[96];
        std::snprintf(msg, sizeof msg, "The image holds no bad block list page at block %u.",
                      static_cast<unsigned>(m_bbt_blk));
        Raise(EXC_ALG_ERROR, 492, msg);
    }
}

void BBMgr_Skip_MX51::MakePattern()
{
    // A pattern from an earlier Initialize is kept as it is; its settings are not read again.
    if (m_bb_pattern != nullptr)
        return;
    m_bb_pattern = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
    if (m_bb_pattern == nullptr)
        return;
    u32 valid = 0, offset = 0;
    SettingGet("Special BB Mark Valid", &valid);
    SettingGet(kMx51MarkOffset, &offset);
    // Position 0, and 5 on small pages (512 bytes, 256 words).
    const BBMarkLayout layout = {
        .codes = kPatternCodes,
        .bus8 = {.count = m_page_size == 512 ? 2u : 1u, .pos = {0, 5, 0, 0}, .end = 0},
        .bus16 = {.count = m_page_size == 256 ? 2u : 1u, .pos = {0, 5, 0, 0}, .end = 0},
    };
    // The limit is exclusive: 199 is itself refused, so the message below names 198 as the highest
    // value.
    const BBMarkSettings settings = {.masks = 0, .useOffset = valid != 0, .offset = offset, .offsetLimit = kPatternCodes - 1};
    const u32 problems = BBMarkPatternFill(m_bb_pattern, layout, m_dev_word_size, settings);
    if ((problems & BBMARK_FILL_WIDTH) != 0)
        Raise(EXC_ALG_ERROR, 662, "device data width specified neither 16 nor 8!?");
    if ((problems & BBMARK_FILL_OFFSET) != 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Invalid setting for \"%s\" = %u (0 to %u allowed)", kMx51MarkOffset,
                      static_cast<unsigned>(offset), static_cast<unsigned>(kPatternCodes - 2));
        Raise(EXC_ALG_ERROR, 663, msg);
    }
}

void BBMgr_Skip_MX51::SelectBlocks()
{
    if (m_flashapi_p == nullptr)
        return;
    const u32 N = m_dev_blocks;
    // With N = 4096 and M = 80 this turns off 4013 to 4091 and the next loop turns on 4093 to
    // 4095, while 4012 and 4092 keep the host's choice. With M below 2 the range is empty and
    // nothing is turned off.
    for (u32 b = N - m_blk_bad_max - 3; b <= N - 5; ++b)  // Initialize has N > M + 4
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
    for (u32 b = N - 3; b < N; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, true);
    m_flashapi_p->BlockSelectCommit();
}

// The same values go to every DUT. The fields lie within the 524 coded bytes of sector 0, so they
// must be in place before SectorCodes runs.
void BBMgr_Skip_MX51::ExtraFields(u8* copy, u32 /*d*/)
{
    FieldPut(copy, 40, 0xCB000002u);
    FieldPut(copy, 56, 1);
    FieldPut(copy, 60, 1);
}

void BBMgr_Skip_MX51::SectorCodes(u8* copy)
{
    for (u32 s = 0; s < 2; ++s) {
        u8* sector = copy + kSectorBytes * s;
        // The encoder writes 16 bytes, of which 14 are stored. Encoding straight into sector 0
        // would spill over bytes 538 and 539, the start of sector 1's data.
        u8 code[16];
        ECC_Skip_MX51_14BYTE(sector, code);
        std::memcpy(sector + kCodedBytes, code, kCodeBytes);
    }
}

void BBMgr_Skip_MX51::ListPage(u8* data[4])
{
    const u8* image = m_list_image;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        const u32 listed = ListedCount(d);
        // DUTs without bad blocks share m_list_image itself, so it must stay unwritten; changed
        // pages are made in m_page_buf.
        if (listed == 0) {
            data[d] = m_list_image;
            continue;
        }
        data[d] = nullptr;
        if (image == nullptr || m_page_buf[d] == nullptr || (active & (1u << d)) == 0)
            continue;
        if (std::memcmp(image, kListSignature, sizeof kListSignature) != 0) {
            char line[64];
            std::snprintf(line, sizeof line, "BBT Signature is not correct in SKT%u",
                          static_cast<unsigned>(SocketNumChange(d + 1)));
            FailDut(d, line, 0, 1);
            continue;
        }
        u8* page = m_page_buf[d];
        // Starting from a new copy each time keeps entries of an earlier, longer list out of the
        // page.
        std::memcpy(page, image, m_page_sz_bytes);
        LeLongPut(page + 4, m_bad_blk_cnt[d]);
        // (524 - 8) / 4 = 129 entries, the last at bytes 520 to 523. Of 140 bad blocks the first
        // 129 are written, and the code bytes at 524 stay clear of the list.
        const u32 room = (kCodedBytes - kListFirst) / 4;
        for (u32 i = 0; i < listed && i < room; ++i)
            LeLongPut(page + kListFirst + 4 * i, m_bad_blk_tbl[d][i].bad_blk);
        // All changes lie below byte 524, so only sector 0 needs a new code; the other sectors
        // keep the image's.
        u8 code[16];
        ECC_Skip_MX51_14BYTE(page, code);
        std::memcpy(page + kCodedBytes, code, kCodeBytes);
        data[d] = page;
    }
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    BootTableCore::PageDataGet(block, page, mode, data, info);
    const u32 N = m_dev_blocks;
    // The base has already filled mode, data and info, so returning here keeps its answer. Page 0
    // of the top four blocks holds the boot table, which a list block named there must not
    // replace.
    if (!m_bbt_ok || page != 0 || block != m_bbt_blk || block >= N - 4)
        return;
    mode = DATA_MODE_PER_DUT;
    ListPage(data);
}
