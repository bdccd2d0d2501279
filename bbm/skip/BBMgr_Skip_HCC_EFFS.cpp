#include "BBMgr_Skip_HCC_EFFS.h"

#include "../ecc/Crc.h"
#include "../ecc/Hamming.h"

namespace {

const char kHccFile[] = "..\\BBMgr_Skip_HCC_EFFS";

const u8 kHccSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
const u8 kHccSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
const u32 kHccCheckAt = 4;
const u32 kHccCountAt = 8;
const u32 kHccEntriesAt = 10;
const u32 kHccSpareCodeAt = 2052;
const u32 kHccSpareSignatureAt = 2056;

const u16 kHccLineGeometry = 61;
const u16 kHccLineNoPages = 66;

}  // namespace

BB_SCHEME_FRAME(BBMgr_Skip_HCC_EFFS, 0xa6, "Skip HCC EFFS", kHccFile)

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS()
{
    m_page_buf.Release();
    BBSchemeDtorLine("BBMgr_Skip_HCC_EFFS: dtor\n");
}

void BBMgr_Skip_HCC_EFFS::CalculateECC_Page63_CRC32(u8* dst, u8* src, u32 len)
{
    ecc::CalculateECC_Page63_CRC32(dst, src, len);
}

u32 BBMgr_Skip_HCC_EFFS::CRC32Helper(u32 crc, u8 byte) { return ecc::CRC32Helper(crc, byte); }

void BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(u8* dst, u8* src, u32 len)
{
    ecc::CalculateECC_SpareArea(dst, src, len);
}

bool BBMgr_Skip_HCC_EFFS::Fits() const
{
    return m_mainarea_sz_bytes == kListMainBytes && m_page_sz_bytes >= kListPageBytes;
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BadBlockMgr::Initialize();
    if (!Fits()) {
        // The list page would not fit in the page: no page is built.
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kHccLineGeometry, kHccFile,
                      "Not supported NAND GEOMETRY for the bad block list page");
        return;
    }
    if (!m_page_buf.Take(m_flashapi_p, m_page_sz_bytes))
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kHccLineNoPages, kHccFile,
                      "Not enough memory for the bad block list pages");
}

void BBMgr_Skip_HCC_EFFS::BuildListPage(u32 d)
{
    u8* page = m_page_buf.Erase(d);
    if (page == nullptr || !Fits() || m_page_buf.Bytes() < kListPageBytes)
        return;
    const u32 listed = ListedCount(d);
    // Entries that fit before the end of the main area (at most 1019).
    const u32 room = (kListMainBytes - kHccEntriesAt) / 2;
    const u32 n = listed < room ? listed : room;
    m_page_buf.PutBytes(d, 0, kHccSignature, 4);
    m_page_buf.PutLe16(d, kHccCountAt, static_cast<u16>(n & 0xFFFFu));
    for (u32 i = 0; i < n; ++i)
        m_page_buf.PutLe16(d, kHccEntriesAt + 2 * i, static_cast<u16>(m_bad_blk_tbl[d][i].bad_blk & 0xFFFFu));
    m_page_buf.PutBytes(d, kHccSpareSignatureAt, kHccSpareSignature, 4);
    ecc::CalculateECC_Page63_CRC32(page + kHccCheckAt, page + kHccCountAt, kListMainBytes - kHccCountAt);
    ecc::CalculateECC_SpareArea(page + kHccSpareCodeAt, page, kListMainBytes);
}

bool BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    const bool stop = BadBlockMgr::BadBlocksReadNotify();
    for (u32 d = 0; d < 4; ++d)
        BuildListPage(d);
    return stop;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (block != 0 || m_pages_per_blk == 0 || page != m_pages_per_blk - 1) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // Without its pages (a refused geometry, no memory) no DUT gets anything there.
    mode = DATA_MODE_PER_DUT;
    const bool ready = Fits() && m_page_buf.Ready();
    for (u32 d = 0; d < 4; ++d)
        data[d] = ready ? m_page_buf[d] : nullptr;
}
