#include "ZoneSkipCore.h"

#include <cstdio>

namespace {

const char kZoneMarkOffsetSetting[] = "Bad Block Marker Offset";
// The mark offset the setting's value 1 stands for, and the pages it fits.
const u32 kZoneMarkOffsetValue = 1;
const u32 kZoneMarkOffset = 53;
const u32 kZoneMarkOffsetPageWords = 2048;

}  // namespace

ZoneSkipCore::ZoneSkipCore(BB_SCHEME_CTOR_PARAMS, const ZoneSkipTraits& traits)
    : BadBlockMgr(BB_SCHEME_CTOR_ARGS), m_num_zones(0), m_zone(traits)
{
    if (m_zone.zonesAtConstruction)
        m_num_zones = static_cast<u16>(m_dev_blocks >> 10);
    u32 offset = 0;
    if (m_zone.markOffsetSetting && SettingGet(kZoneMarkOffsetSetting, &offset) && offset == kZoneMarkOffsetValue) {
        if (m_page_size == kZoneMarkOffsetPageWords)
            m_bb_mark_offset = kZoneMarkOffset;
        else
            SchemeRaise(EXC_ALG_ERROR, m_zone.lineMarkOffset, "Invalid setting for \"BB Marker Offset\"");
    }
}

void ZoneSkipCore::Initialize()
{
    if (!m_zone.zonesAtConstruction)
        m_num_zones = static_cast<u16>(m_dev_blocks >> 10);
    if (m_num_zones == 0)
        SchemeRaise(EXC_ALG_ERROR, m_zone.lineZones, "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

u32 ZoneSkipCore::NumBlocksProgGet()
{
    const u32 usable = m_dev_blocks - kZoneSpare * m_num_zones + (m_zone.leadBlock ? 1u : 0u);
    return m_image_blocks < usable ? m_image_blocks : usable;
}

void ZoneSkipCore::TranslateBlock(u32 logical, u32 phys[4])
{
    u64 zone;
    u64 x;
    if (m_zone.leadBlock) {
        zone = logical == 0 ? 0 : (static_cast<u64>(logical) - 1) / kZoneLogical;
        x = zone == 0 ? logical : logical + kZoneSpare * zone - 1;
    } else {
        zone = logical / kZoneLogical;
        x = logical + kZoneSpare * zone;
    }
    const u64 start = zone * kZoneBlocks;
    for (u32 d = 0; d < 4; ++d) {
        // The zone's start is at or below x; both fit the skip's 32 bits
        // whenever x lies inside the device.
        const u64 p = x < m_dev_blocks ? LinearSkipBlock(m_bad_blk_tbl[d], ListedCount(d), static_cast<u32>(x),
                                                         static_cast<u32>(start))
                                       : x;
        phys[d] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(p);
        if (p >= m_dev_blocks)
            SchemeRaise(EXC_OUT_OF_RANGE, m_zone.lineRange, nullptr);
    }
}

bool ZoneSkipCore::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!m_zone.zoneCheck)
        return false;
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
        const BadBlkTable* list = m_bad_blk_tbl[d];
        const u32 count = ListedCount(d);
        for (u32 z = 0; z < m_num_zones; ++z) {
            const u64 first = static_cast<u64>(z) * kZoneBlocks;
            u32 n = 0;
            for (u32 i = 0; i < count; ++i)
                if (first <= list[i].bad_blk && list[i].bad_blk < first + kZoneBlocks)
                    ++n;
            if (n <= m_zone.zoneBadMax)
                continue;
            char line[64];
            std::snprintf(line, sizeof line, "Too many bad blocks in DUT%d (Zone %d: %d blks)", static_cast<int>(d + 1),
                          static_cast<int>(z), static_cast<int>(n));
            if (FailDut(d, line, 0, 1))
                stop = true;
            // One failure per DUT: its later zones are not looked at.
            break;
        }
    }
    return stop;
}
