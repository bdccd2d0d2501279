#include "BBMgr_1000_Logical_Block_Skip.h"

namespace {

const ZoneSkipTraits kBBMgr_1000_Logical_Block_SkipTraits = {
    .file = "..\\BBMgr_1000_Logical_Block_Skip",
    .lineZones = 227,
    .lineRange = 336,
    .leadBlock = true,
    .zonesAtConstruction = true,
    .markOffsetSetting = true,
    .lineMarkOffset = 155,
    .zoneCheck = true,
    .zoneBadMax = 22,
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_1000_Logical_Block_Skip, 0x15, "1000 Logical Block Skip",
                kBBMgr_1000_Logical_Block_SkipTraits.file)
BB_SCHEME_DTOR(BBMgr_1000_Logical_Block_Skip)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS)
    : ZoneSkipCore(BB_SCHEME_CTOR_ARGS, kBBMgr_1000_Logical_Block_SkipTraits)
{
}
