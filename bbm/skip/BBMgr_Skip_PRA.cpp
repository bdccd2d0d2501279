/*
 * Caps the linear skip at a number of logical blocks: Initialize reads the cap from the host
 * setting into m_pra_blocks, and NumBlocksProgGet applies it to the image's size.
 */
#include "BBMgr_Skip_PRA.h"

BB_SCHEME_FRAME(BBMgr_Skip_PRA, 0x6b, "Skip Bad Blocks within PrivateArea", BBMgr_Skip_PRATraits::kFile)
BB_SCHEME_DTOR(BBMgr_Skip_PRA)

namespace {

const char kPraSetting[] = "Blocks of Private Area";
const u32 kPraDefault = 33;
const u32 kSpareWords = 64;

}  // namespace

BBMgr_Skip_PRA::BBMgr_Skip_PRA(BB_SCHEME_CTOR_PARAMS)
    : PlainSkipScheme<BBMgr_Skip_PRATraits>(BB_SCHEME_CTOR_ARGS), m_pra_blocks(kPraDefault)
{
}

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_sz != kSpareWords)
        SchemeRaise(EXC_ALG_ERROR, 144, "Only Large page devices supportted by this BBM now");
    // Set again so that a value from an earlier Initialize does not outlive a setting that is now
    // absent.
    m_pra_blocks = kPraDefault;
    if (!SettingGet(kPraSetting, &m_pra_blocks))
        SchemeRaise(EXC_ALG_ERROR, 147, "Missed Special Feature 'Blocks of Private Area'");
    // With 1024 blocks and at most 20 bad, 1004 passes and 1005 is reported.
    if (m_pra_blocks > m_dev_blocks - m_blk_bad_max)
        SchemeRaise(EXC_ALG_ERROR, 149, "the value of 'Blocks of Private Area' is over range!");
    else if (m_pra_blocks == 0)
        // A private area of no blocks would write nothing.
        SchemeRaise(EXC_ALG_ERROR, 150, "the value of 'Blocks of Private Area' is over range!");
    dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}

// A 100-block image with a cap of 33 gives 33, a 20-block image gives 20.
u32 BBMgr_Skip_PRA::NumBlocksProgGet() { return m_image_blocks < m_pra_blocks ? m_image_blocks : m_pra_blocks; }
