#include "BootTableCore.h"

#include <cstdio>
#include <cstring>

#include "../../include/ByteOrder.h"
#include "../HostWorkSpace.h"

BootTableCore::BootTableCore(BB_SCHEME_CTOR_PARAMS, const BootTableTraits& traits)
    : SkipMapCore(BB_SCHEME_CTOR_ARGS), m_traits(traits), m_work(nullptr), m_serving(false)
{
    for (u32 j = 0; j < kEntries; ++j) {
        m_entry_id[j] = kEmptyId;
        m_entry_blk[j] = 0;
        m_entry_ok[j] = false;
    }
}

void BootTableCore::Raise(u32 code, u16 line, const char* msg) const
{
    BBSchemeRaise(m_flashapi_p, code, line, m_traits.file, msg);
}

u32 BootTableCore::FieldGet(const u8* copy, u32 k) const { return LeLongGet(copy + PageByte(k)); }

void BootTableCore::FieldPut(u8* copy, u32 k, u32 v) const { LeLongPut(copy + PageByte(k), v); }

u8* BootTableCore::CopyOf(u32 d) const
{
    if (m_work == nullptr || d > 3)
        return nullptr;
    return m_work + TableBytes() * (d + 1);
}

const u8* BootTableCore::Copy(int d) const
{
    if (m_work == nullptr || d < -1 || d > 3)
        return nullptr;
    return m_work + TableBytes() * static_cast<u32>(d + 1);
}

u32 BootTableCore::CompareWordOutOfWorkspace(u32 value, u32 offset) const
{
    if (m_work == nullptr || static_cast<u64>(offset) + 4 > WorkBytes())
        return 0xF;
    u32 differs = 0;
    for (u32 i = 0; i < 4; ++i)
        if (m_work[offset + i] != static_cast<u8>(value >> (8 * i)))
            differs |= 1u << i;
    return differs;
}

// The work space, then the table pages of image block N - 4 into it.
bool BootTableCore::TakeTable()
{
    m_work = HostWorkSpaceTake(m_flashapi_p, WorkBytes(), m_traits.file, m_traits.workSpaceLine);
    if (m_work == nullptr)
        return false;
    const u64 offset = static_cast<u64>(m_dev_blocks - 4) * m_pages_per_blk * m_page_sz_bytes;
    if (!HostImageReadAll(m_flashapi_p, offset, m_work, TableBytes())) {
        char msg[112];
        std::snprintf(msg, sizeof msg, "The image holds no %u bytes of boot table at block %u.",
                      static_cast<unsigned>(TableBytes()), static_cast<unsigned>(m_dev_blocks - 4));
        Raise(EXC_ALG_ERROR, m_traits.imageReadLine, msg);
        m_work = nullptr;
        return false;
    }
    return true;
}

void BootTableCore::Initialize()
{
    BadBlockMgr::Initialize();
    m_serving = false;
    m_work = nullptr;
    bool refused = false;
    if (m_mainarea_sz_bytes != m_traits.mainBytes || m_spare_sz_bytes != m_traits.spareBytes) {
        ose::dbg_print(m_traits.geometryDebug);
        Raise(EXC_OUT_OF_RANGE, m_traits.geometryLine, nullptr);
        refused = true;
    }
    if (m_dev_blocks <= m_blk_bad_max + 4)
        refused = true;  // no room for the top blocks beside the image
    if (!TakeMaps()) {
        Raise(EXC_ALG_ERROR, m_traits.mapsLine, "Not Enough Available Memory.");
        refused = true;
    }
    if (!refused && !TakeTable())
        refused = true;
    if (refused) {
        SelectNoProgramBlock();
        return;
    }
    SelectBlocks();
    m_serving = true;

    for (u32 i = 0, differs = CompareWordOutOfWorkspace(kSignature, 0); i < 4; ++i) {
        if ((differs & (1u << i)) == 0)
            continue;
        if (m_traits.signatureLog) {
            LogLine("Wrong KVR Signature in data file");
            ose::dbg_print("Wrong KVR Signature.\n");
        }
        Raise(EXC_OUT_OF_RANGE, m_traits.signatureLine, nullptr);
    }
    for (u32 j = 0; j < kEntries; ++j) {
        m_entry_id[j] = FieldGet(m_work, EntryIdField(j));
        m_entry_blk[j] = FieldGet(m_work, EntryBlockField(j));
    }
    CheckEntries();
}

// An entry is rewritten only when its block has a block on the devices: the
// maps give blocks to logical 0 .. N - M - 1 and N - 4 .. N - 1.
void BootTableCore::CheckEntries()
{
    const u32 N = m_dev_blocks;
    for (u32 j = 0; j < kEntries; ++j) {
        m_entry_ok[j] = false;
        if (m_entry_id[j] == kEmptyId)
            continue;
        const u32 b = m_entry_blk[j];
        if (b < N - m_blk_bad_max || (b >= N - 4 && b < N)) {
            m_entry_ok[j] = true;
            continue;
        }
        char msg[128];
        std::snprintf(msg, sizeof msg, "Boot table entry %u names block %u, which has no block on the devices.",
                      static_cast<unsigned>(j), static_cast<unsigned>(b));
        Raise(EXC_ALG_ERROR, m_traits.entryLine, msg);
    }
}

void BootTableCore::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    if (!m_serving)
        return;
    for (u32 d = 0; d < 4; ++d)
        std::memcpy(CopyOf(d), m_work, TableBytes());
}

void BootTableCore::PatchCopy(u32 d)
{
    u8* copy = CopyOf(d);
    if (copy == nullptr)
        return;
    const u32 N = m_dev_blocks;
    const u32 block = m_blk_map.Get(d, N - m_blk_bad_max - 4);
    if (block != DutBlockMaps::kNoBlock)
        FieldPut(copy, kBlockField, block);
    FieldPut(copy, kCountField, m_bad_blk_cnt[d]);
    for (u32 j = 0; j < kEntries; ++j) {
        if (!m_entry_ok[j])
            continue;
        const u32 phys = m_blk_map.Get(d, m_entry_blk[j]);
        if (phys != DutBlockMaps::kNoBlock)
            FieldPut(copy, EntryBlockField(j), phys);
    }
    ExtraFields(copy, d);
    SectorCodes(copy);
}

bool BootTableCore::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u32 N = m_dev_blocks;
    BuildMaps(N > m_blk_bad_max ? N - m_blk_bad_max : 0, 4);
    if (!m_serving)
        return false;
    bool stop = false;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        PatchCopy(d);
        if ((active & (1u << d)) != 0)
            FailSharedBlock(d, stop);
    }
    return stop;
}

void BootTableCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    const u32 N = m_dev_blocks;
    const bool table = N >= 4 && block >= N - 4 && block < N && page < m_traits.tablePages;
    if (!table || m_traits.baseFirst)
        BadBlockMgr::PageDataGet(block, page, mode, data, info);
    if (!table)
        return;
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) {
        u8* copy = m_serving ? CopyOf(d) : nullptr;
        data[d] = copy != nullptr ? copy + page * m_page_sz_bytes : nullptr;
    }
}
