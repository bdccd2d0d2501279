#include "BBMgr_SkipMPF.h"

BB_SCHEME_FRAME(BBMgr_SkipMPF, 0x42, "Skip with Partition style", "..\\BBMgr_Skip_Partition")

namespace {

const SmpSchemeTraits kBBMgr_SkipMPFTraits = {
    .file = "..\\BBMgr_Skip_Partition",
    .parts = 28,
    .lineNumber = 271,
    .lineStart = 277,
    .lineEnd = 278,
    .lineLength = 279,
    .lineEndError = 300,
    .lineAssertEnd = 607,
    .lineWidth = 447,
    .lineRange = 0,
    .lineCount = 272,
    .lineLayout = 301,
    .lineMapMemory = 302,
    .linePatternMemory = 448,
    .lineMarkOffset = 446,
    .deselectOutside = true,
    .partitionOneOwn = false,
    .bootCopies = false,
    .pattern = true,
    .pairRange = false,
};

}  // namespace

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS) : SmpPartitionCore(BB_SCHEME_CTOR_ARGS, kBBMgr_SkipMPFTraits) {}

BBMgr_SkipMPF::~BBMgr_SkipMPF()
{
    FreeTables();
    BBSchemeDtorLine("BBMgr_SkipMPF: dtor\n");
}
