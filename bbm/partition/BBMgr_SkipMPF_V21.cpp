#include "BBMgr_SkipMPF_V21.h"

BB_SCHEME_FRAME(BBMgr_SkipMPF_V21, 0xd7, "Skip with Partition V21 style", "..\\BBMgr_Skip_Partition_V21")

namespace {

const SmpSchemeTraits kBBMgr_SkipMPF_V21Traits = {
    .file = "..\\BBMgr_Skip_Partition_V21",
    .parts = 28,
    .lineNumber = 297,
    .lineStart = 303,
    .lineEnd = 304,
    .lineLength = 305,
    .lineEndError = 326,
    .lineAssertEnd = 644,
    .lineWidth = 473,
    .lineRange = 202,
    .lineCount = 298,
    .lineLayout = 327,
    .lineMapMemory = 328,
    .linePatternMemory = 474,
    .lineMarkOffset = 472,
    .deselectOutside = true,
    .partitionOneOwn = false,
    .bootCopies = false,
    .pattern = true,
    .pairRange = true,
};

}  // namespace

BBMgr_SkipMPF_V21::BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : SmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_SkipMPF_V21Traits) {}

BBMgr_SkipMPF_V21::~BBMgr_SkipMPF_V21()
{
    FreeTables();
    BBSchemeDtorLine("BBMgr_SkipMPF_V21: dtor\n");
}
