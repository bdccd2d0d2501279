#include "BBMgr_SkipMPF_No_OMAP.h"

BB_SCHEME_FRAME(BBMgr_SkipMPF_No_OMAP, 0x95, "Skip with Partition style", "..\\BBMgr_Skip_Partition_NO_OMAP_boot")

namespace {

const SmpSchemeTraits kBBMgr_SkipMPF_No_OMAPTraits = {
    .file = "..\\BBMgr_Skip_Partition_NO_OMAP_boot",
    .parts = 16,
    .lineNumber = 221,
    .lineStart = 227,
    .lineEnd = 228,
    .lineLength = 229,
    .lineEndError = 250,
    .lineAssertEnd = 407,
    .lineWidth = 0,
    .lineRange = 0,
    .lineCount = 222,
    .lineLayout = 251,
    .lineMapMemory = 252,
    .linePatternMemory = 0,
    .lineMarkOffset = 0,
    .deselectOutside = false,
    .partitionOneOwn = true,
    .bootCopies = false,
    .pattern = false,
    .pairRange = false,
};

}  // namespace

BBMgr_SkipMPF_No_OMAP::BBMgr_SkipMPF_No_OMAP(BB_SCHEME_CTOR_PARAMS) : SmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_SkipMPF_No_OMAPTraits) {}

BBMgr_SkipMPF_No_OMAP::~BBMgr_SkipMPF_No_OMAP()
{
    FreeTables();
    BBSchemeDtorLine("BBMgr_SkipMPF_No_OMAP: dtor\n");
}
