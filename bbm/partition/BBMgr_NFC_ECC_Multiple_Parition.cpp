#include "BBMgr_NFC_ECC_Multiple_Parition.h"

#include <new>

#include "../BBMarkPattern.h"

namespace {

const char kFile[] = "..\\BBMgr_NFC_ECC_Multiple_Partition";
const u16 kLineWidth = 114;   // "device data width specified niether 16 nor 8!?"
const u16 kLineMemory = 115;  // "Not Enough Available Memory.", the pattern

// 64 entries; 8-bit bus: spare bytes 0 and 53, the list ending at entry 54;
// 16-bit bus: words 0 and 5, ending at entry 6. The entries behind the end
// code are 0.
const BBMarkLayout kMark = {
    .codes = 64,
    .bus8 = {.count = 2, .pos = {0, 53}, .end = 54},
    .bus16 = {.count = 2, .pos = {0, 5}, .end = 6},
};

}  // namespace

BB_SCHEME_FRAME(BBMgr_NFC_ECC_Multiple_Parition, 0x81, "NFC MPF", kFile)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS), m_nfc_bbmark(new (std::nothrow) u16[kMark.codes]())
{
    if (m_nfc_bbmark == nullptr) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineMemory, kFile, "Not Enough Available Memory.");
        return;
    }
    const BBMarkSettings none = {.masks = 0, .useOffset = false, .offset = 0, .offsetLimit = 0};
    if ((BBMarkPatternFill(m_nfc_bbmark, kMark, m_dev_word_size, none) & BBMARK_FILL_WIDTH) != 0) {
        BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, kLineWidth, kFile, "device data width specified niether 16 nor 8!?");
        // No position, but the list still ends inside the pattern.
        m_nfc_bbmark[kMark.codes - 1] = BBCODE_END;
    }
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition()
{
    delete[] m_nfc_bbmark;
    m_nfc_bbmark = nullptr;
}

int BBMgr_NFC_ECC_Multiple_Parition::HasSpecialBBmark() { return m_nfc_bbmark != nullptr ? 1 : 0; }

u16* BBMgr_NFC_ECC_Multiple_Parition::GetSpecialBBmark() { return m_nfc_bbmark; }

int BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() { return 1; }
