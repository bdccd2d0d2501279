// Scheme "QMP with BRCM ECC": "Qualcomm Multiple Partition style" unchanged,
// with debug lines of its own at construction, Initialize and destruction.
// It computes no ECC.
#ifndef BBM_PARTITION_BBMGR_QMP_BRCM_ECC_H
#define BBM_PARTITION_BBMGR_QMP_BRCM_ECC_H

#include "BBMgr_QualcommMPF.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
    BB_SCHEME_DECLARE(BBMgr_QMP_BRCM_ECC)

public:
    void Initialize() override;
};

#endif
