#include "BBMgr_1000_Logical_Block_Skip_2.h"

namespace {

const ZoneSkipTraits kBBMgr_2_1000_LogBlock_SkipTraits = {
    .file = "..\\BBMgr_1000_Logical_Block_Skip_2",
    .lineZones = 226,
    .lineRange = 335,
    .leadBlock = false,
    .zonesAtConstruction = false,
    .markOffsetSetting = false,
    .lineMarkOffset = 0,
    .zoneCheck = false,
    .zoneBadMax = 0,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_2_1000_LogBlock_Skip, 0x36, "1000 Logical Block Skip 2.0",
                kBBMgr_2_1000_LogBlock_SkipTraits.file)
BB_SCHEME_DTOR(BBMgr_2_1000_LogBlock_Skip)

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS)
    : ZoneSkipCore(BB_SCHEME_CTOR_ARGS, kBBMgr_2_1000_LogBlock_SkipTraits)
{
}
