// What the "1000 Logical Block Skip" schemes have in common.
//
// The device is divided into zones of 1024 physical blocks (zone z is blocks
// 1024z .. 1024z + 1023 on every DUT), and each zone holds a fixed run of
// 1000 logical blocks; bad blocks are skipped inside the zone, from its first
// block upwards, so a bad block in one zone never moves the data of another.
// The number of whole zones is m_num_zones = device blocks >> 10; logical
// blocks past the last whole zone go to the part-zone behind it.
//
// The two schemes differ in what a ZoneSkipTraits record states: the first
// version also puts one extra logical block (logical 0) at the start of zone
// 0 and so walks one block more, counts its zones at construction, takes its
// mark offset from a setting and fails a DUT with too many bad blocks in a
// zone at power-up; version 2.0 maps plainly and keeps the framework's
// power-up checks only.
//
// Translation of logical block l:
//   with the lead block: z = 0 for l = 0, else (l - 1) / 1000;
//                        x = l for z = 0, else l + 24z - 1
//   without:             z = l / 1000; x = l + 24z
// then on each DUT the linear skip translate of x from block 1024z. A
// result at or past the device end raises EXC_OUT_OF_RANGE (no message) with
// the record's line, for every DUT that meets it. Without the zone check a
// zone with more bad blocks than spare blocks runs on into the next zone.
#ifndef BBM_SKIP_ZONESKIPCORE_H
#define BBM_SKIP_ZONESKIPCORE_H

#include "PlainSkipScheme.h"

struct ZoneSkipTraits {
    const char* file;  // source file the errors name
    u16 lineZones;     // "Device does not contain the correct number of blocks for this method"
    u16 lineRange;     // a translated block at or past the device end
    // Zone 0 holds logical 0 ahead of its run of 1000 (one spare block less
    // there, one logical block more in all).
    bool leadBlock;
    bool zonesAtConstruction;  // m_num_zones counted by the constructor, else by Initialize
    // The constructor reads "Bad Block Marker Offset": 1 puts the engine's
    // mark at spare word 53 of 2048-word pages; on other pages line
    // lineMarkOffset "Invalid setting for "BB Marker Offset"".
    bool markOffsetSetting;
    u16 lineMarkOffset;
    // At power-up a DUT with more than zoneBadMax listed bad blocks in one
    // whole zone fails ("Too many bad blocks in DUT%d (Zone %d: %d blks)").
    bool zoneCheck;
    u32 zoneBadMax;
};

class ZoneSkipCore : public BadBlockMgr {
public:
    static const u32 kZoneBlocks = 1024;
    static const u32 kZoneLogical = 1000;
    static const u32 kZoneSpare = kZoneBlocks - kZoneLogical;

    void Initialize() override;
    // first version min(I, N - 24Z + 1), version 2.0 min(I, N - 24Z).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    u16 NumZones() const { return m_num_zones; }

protected:
    ZoneSkipCore(BB_SCHEME_CTOR_PARAMS, const ZoneSkipTraits& traits);

    void TranslateBlock(u32 logical, u32 phys[4]) override;

    u16 m_num_zones;

private:
    void SchemeRaise(u32 code, u16 line, const char* msg) const
    {
        BBSchemeRaise(m_flashapi_p, code, line, m_zone.file, msg);
    }

    const ZoneSkipTraits& m_zone;
};

#endif
