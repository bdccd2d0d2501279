#include "BBMgr_EMP_SDKR2A.h"

#include <cstdio>

#include "../BBMarkPattern.h"

BB_SCHEME_FRAME(BBMgr_EMP_SDKR2A, 0x92, "EMP File System for SDKR2A", BBMgr_EMP_SDKR2ATraits::kFile)

namespace {

// Low-order byte of spare words 0, 1 and 5 on either bus; the list ends at entry 6.
const BBMarkLayout kEmpMarkLayout = {
    .codes = BBMgr_EMP_SDKR2A::kPatternCodes,
    .bus8 = {.count = 3, .pos = {0, 1, 5}, .end = 6},
    .bus16 = {.count = 3, .pos = {0, 1, 5}, .end = 6},
};

// Compared bits on a 16-bit bus: the low-order byte.
const u32 kEmpMarkMasksLowByte = 1;

}  // namespace

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_EMP_SDKR2ATraits>(BB_SCHEME_CTOR_ARGS), m_bb_pattern(nullptr)
{
}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A()
{
    if (m_bb_pattern != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bb_pattern);
    m_bb_pattern = nullptr;
    BBSchemeDtorLine("BBMgr_EMP_SDKR2A:\tdtor\n");
}

void BBMgr_EMP_SDKR2A::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_bb_pattern != nullptr)
        return;
    // Without host memory there is no pattern: the engine then keeps to its
    // own factory-mark scan (HasSpecialBBmark answers 0).
    m_bb_pattern = BBMarkPatternNew(m_flashapi_p, kPatternCodes);
    if (m_bb_pattern == nullptr)
        return;
    const u32 problems = BBMarkPatternFill(
        m_bb_pattern, kEmpMarkLayout, m_dev_word_size,
        BBMarkSettings{.masks = kEmpMarkMasksLowByte, .useOffset = false, .offset = 0, .offsetLimit = 0});
    if ((problems & BBMARK_FILL_WIDTH) != 0)
        SchemeRaise(EXC_ALG_ERROR, 216, "device\tdata width specified niether 16\tnor\t8!?");
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
        for (u32 i = 0; i < ListedCount(d); ++i) {
            const u32 b = m_bad_blk_tbl[d][i].bad_blk;
            const char* format = b == 0   ? "\tMBBS block of DUT%d\tis bad\n"
                                 : b == 1 ? "\tIFBS block of DUT%d\tis bad\n"
                                          : nullptr;
            if (format == nullptr)
                continue;
            char line[64];
            std::snprintf(line, sizeof line, format, static_cast<int>(d + 1));
            if (FailDut(d, line, 0, 0))
                stop = true;
        }
    }
    return stop;
}

int BBMgr_EMP_SDKR2A::HasSpecialBBmark() { return BBMarkPatternChecks(m_bb_pattern, kPatternCodes) ? 1 : 0; }

u16* BBMgr_EMP_SDKR2A::GetSpecialBBmark() { return HasSpecialBBmark() != 0 ? m_bb_pattern : nullptr; }
