#include "BBMgr_SkipMPF_OMAP.h"

#include <cstdio>

BB_SCHEME_FRAME(BBMgr_SkipMPF_OMAP, 0x78, "Skip with Partition style", "..\\BBMgr_Skip_Partition_OMAP_boot")

namespace {

const SmpSchemeTraits kBBMgr_SkipMPF_OMAPTraits = {
    .file = "..\\BBMgr_Skip_Partition_OMAP_boot",
    .parts = 16,
    .lineNumber = 225,
    .lineStart = 231,
    .lineEnd = 232,
    .lineLength = 233,
    .lineEndError = 254,
    .lineAssertEnd = 424,
    .lineWidth = 0,
    .lineRange = 0,
    .lineCount = 226,
    .lineLayout = 255,
    .lineMapMemory = 256,
    .linePatternMemory = 0,
    .lineMarkOffset = 0,
    .deselectOutside = false,
    .partitionOneOwn = true,
    .bootCopies = true,
    .pattern = false,
    .pairRange = false,
};

// Lines of the block-0 copy's errors.
const u16 kLineWorkSpace = 257;
const u16 kLineImageRead = 258;

}  // namespace

BBMgr_SkipMPF_OMAP::BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS)
    : SmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_SkipMPF_OMAPTraits),
      m_blk0_buf(nullptr),
      m_main_bytes(m_dev_word_size * m_page_size),
      m_spare_bytes(m_dev_word_size * m_spare_sz),
      m_page_bytes(m_main_bytes + m_spare_bytes)
{
}

BBMgr_SkipMPF_OMAP::~BBMgr_SkipMPF_OMAP()
{
    // The work space is the host's.
    m_blk0_buf = nullptr;
    FreeTables();
    BBSchemeDtorLine("BBMgr_SkipMPF_OMAP: dtor\n");
}

void BBMgr_SkipMPF_OMAP::InitializeDone()
{
    m_blk0_buf = nullptr;
    if (m_flashapi_p == nullptr)
        return;
    const u64 need = static_cast<u64>(m_page_bytes) * m_pages_per_blk;
    void* area = nullptr;
    const u32 size = m_flashapi_p->WorkSpaceGet(&area);
    char msg[112];
    if (area == nullptr || size < need || need > 0xFFFFFFFFu) {
        std::snprintf(msg, sizeof msg, "The work space (%u bytes) cannot hold image block 0 (%llu bytes).",
                      area != nullptr ? size : 0u, static_cast<unsigned long long>(need));
        SchemeRaise(EXC_WORKSPACE, kLineWorkSpace, msg);
        return;
    }
    u8* buf = static_cast<u8*>(area);
    const u32 got = m_flashapi_p->ImageDataRead(0, &buf, static_cast<u32>(need));
    if (got < need) {
        std::snprintf(msg, sizeof msg, "Image block 0 could not be read whole (%u of %llu bytes).", got,
                      static_cast<unsigned long long>(need));
        SchemeRaise(EXC_ALG_ERROR, kLineImageRead, msg);
        return;
    }
    m_blk0_buf = buf;
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    if (!IsPartitionUsed(0) || block > m_part_end[0]) {
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
        return;
    }
    // Every good block of partition 1 gets the pages of image block 0.
    mode = DATA_MODE_PER_DUT;
    u8* copy = m_blk0_buf != nullptr && page < m_pages_per_blk ? m_blk0_buf + page * m_page_sz_bytes : nullptr;
    for (int d = 0; d < 4; ++d)
        data[d] = copy;
}
