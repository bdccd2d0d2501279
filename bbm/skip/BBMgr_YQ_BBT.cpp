#include "BBMgr_YQ_BBT.h"

#include <cstring>

#include "../../include/ByteOrder.h"
#include "../BbtPage.h"
#include "../HostWorkSpace.h"
#include "../ecc/Hamming.h"

namespace {

const char kYqFile[] = "..\\BBMgr_Skip_YQ_BBT";

const u16 kYqLineGeometry = 173;
const u16 kYqLineMaps = 414;
const u16 kYqLineWorkSpace = 421;

// The spare word the engine finds factory marks at on the served devices.
const u32 kYqMarkOffset = 48;

const u8 kYqSignature[4] = {0x42, 0x42, 0x54, 0x00};  // "BBT" 00
const u32 kYqHeaderZeros = 31;                         // bytes 0 .. 30
const u32 kYqVersion = 512;
const u32 kYqCodeBytes = 2 * BBMgr_YQ_BBT::kChunks;    // spare bytes 0 .. 15

// The four pages of a DUT, in work-space order.
enum YqPage { kFirstHeader, kFirstTable, kSecondHeader, kSecondTable, kYqPagesPerDut };

}  // namespace

BB_SCHEME_FRAME(BBMgr_YQ_BBT, 0xe3, "Skip_YQ_BBT", kYqFile)

BBMgr_YQ_BBT::BBMgr_YQ_BBT(BB_SCHEME_CTOR_PARAMS) : SkipMapCore(BB_SCHEME_CTOR_ARGS), m_work(nullptr)
{
    if (m_page_size == kMainWords)
        m_bb_mark_offset = kYqMarkOffset;
    else
        Raise(EXC_ALG_ERROR, kYqLineGeometry, "Not supported NAND GEOMETRY ");
}

// The work space is the host's; the maps go back to it.
BBMgr_YQ_BBT::~BBMgr_YQ_BBT()
{
    m_work = nullptr;
    ReleaseMaps();
    BBSchemeDtorLine("BBMgr_YQ_BBT: dtor\n");
}

void BBMgr_YQ_BBT::NAND_m_Ecc1Calculate(const u8* src, u32* out, u32 len) { ecc::NAND_m_Ecc1Calculate(src, out, len); }

void BBMgr_YQ_BBT::Raise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, kYqFile, msg);
}

// 2048 main words hold the eight chunks; the spare area holds their codes.
bool BBMgr_YQ_BBT::Supported() const { return m_page_size == kMainWords && m_spare_sz_bytes >= kYqCodeBytes; }

u32 BBMgr_YQ_BBT::WorkBytes() const
{
    const u64 pages = static_cast<u64>(4) * kYqPagesPerDut * m_page_sz_bytes;
    if (pages > 0xFFFFFFFFu)
        return 0xFFFFFFFFu;
    return pages > kWorkBytes ? static_cast<u32>(pages) : kWorkBytes;
}

u8* BBMgr_YQ_BBT::Page(u32 d, u32 which) const
{
    if (m_work == nullptr || d > 3 || which >= kYqPagesPerDut || !Supported())
        return nullptr;
    return m_work + (static_cast<size_t>(kYqPagesPerDut) * d + which) * m_page_sz_bytes;
}

void BBMgr_YQ_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_work = nullptr;
    // A refused geometry (raised at construction) gets no table.
    if (m_page_size != kMainWords)
        return;
    if (!TakeMaps())
        Raise(EXC_ALG_ERROR, kYqLineMaps, "Not Enough Available Memory.");
    const u32 N = m_dev_blocks;
    if (m_flashapi_p != nullptr && N >= 2) {
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, N - 1, true);
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, N - 2, true);
        m_flashapi_p->BlockSelectCommit();
    }
    m_work = HostWorkSpaceTake(m_flashapi_p, WorkBytes(), kYqFile, kYqLineWorkSpace);
}

void BBMgr_YQ_BBT::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    for (u32 d = 0; d < 4; ++d)
        for (u32 which = 0; which < kYqPagesPerDut; ++which) {
            u8* page = Page(d, which);
            if (page == nullptr)
                continue;
            std::memset(page, 0xFF, m_page_sz_bytes);
            if (which == kFirstHeader || which == kSecondHeader)
                std::memset(page, 0x00, kYqHeaderZeros);
        }
}

// Chunk c's code, low byte first, at spare bytes 2c and 2c + 1.
void BBMgr_YQ_BBT::PutCodes(u8* page) const
{
    const u32 step = m_mainarea_sz_bytes / kChunks;
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 c = 0; c < kChunks; ++c) {
        u32 code = 0;
        ecc::NAND_m_Ecc1Calculate(page + c * step, &code, kChunkBytes);
        spare[2 * c] = static_cast<u8>(code >> 16);
        spare[2 * c + 1] = static_cast<u8>(code >> 24);
    }
}

void BBMgr_YQ_BBT::BuildDutTables(u32 d, u32* unshown, u32* firstUnshown)
{
    if (unshown != nullptr)
        *unshown = 0;
    u8* pages[kYqPagesPerDut];
    for (u32 which = 0; which < kYqPagesPerDut; ++which) {
        pages[which] = Page(d, which);
        if (pages[which] == nullptr)
            return;
    }
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* header = pages[copy == 0 ? kFirstHeader : kSecondHeader];
        std::memcpy(header, kYqSignature, sizeof kYqSignature);
        LeLongPut(header + 4, 0);
        LeLongPut(header + 8, copy);
        LeLongPut(header + 12, kYqVersion);
        LeLongPut(header + 16, m_bad_blk_cnt[d]);
    }
    const u32 n = BbtPage::MarkBad(pages[kFirstTable], m_mainarea_sz_bytes, m_bad_blk_tbl[d], ListedCount(d),
                                   firstUnshown);
    if (unshown != nullptr)
        *unshown = n;
    std::memcpy(pages[kSecondTable], pages[kFirstTable], m_mainarea_sz_bytes);
    for (u8* page : pages)
        PutCodes(page);
}

bool BBMgr_YQ_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u32 N = m_dev_blocks;
    return MapTablesAndCheck(N > m_blk_bad_max ? N - m_blk_bad_max : 0, N >= 2 ? 2 : N,
                             m_mainarea_sz_bytes * BbtPage::kBlocksPerByte);
}

void BBMgr_YQ_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    const u32 N = m_dev_blocks;
    if (page > 1 || N < 2 || (block != N - 1 && block != N - 2)) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // Header (page 0) and table (page 1) of the first copy (N - 1) or the
    // second (N - 2); none without the work space.
    mode = DATA_MODE_PER_DUT;
    const u32 which = (block == N - 1 ? kFirstHeader : kSecondHeader) + page;
    for (u32 d = 0; d < 4; ++d)
        data[d] = Page(d, which);
}
