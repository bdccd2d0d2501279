// Scheme "NFC MPF": "Generic Multiple Partition" (BBMgr_GenericMPF.h) with a
// mark pattern of its own, 64 entries from the run-time heap, offered on every
// page size (8-bit bus: spare bytes 0 and 53; 16-bit bus: words 0 and 5), and
// the first program after power-up filling pages 0 and 1 of every initial bad
// block with zeros. The base pattern is still built, and never offered.
#ifndef BBM_PARTITION_BBMGR_NFC_ECC_MULTIPLE_PARITION_H
#define BBM_PARTITION_BBMGR_NFC_ECC_MULTIPLE_PARITION_H

#include "BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
    BB_SCHEME_DECLARE(BBMgr_NFC_ECC_Multiple_Parition)

public:
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    int FillBadBlocksWithZeros() override;

protected:
    u16* m_nfc_bbmark;
};

#endif
