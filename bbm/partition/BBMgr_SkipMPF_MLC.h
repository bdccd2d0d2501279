// Scheme "Multiple Parition Skip for MLC": the QMP partition scheme
// (QmpPartitionCore.h) with a mark pattern of 64 entries, which leaves pages
// that are all 0xFF (main and spare area) unprogrammed: on an MLC device an
// erased page must stay erased rather than be programmed with ones. Verify
// and read get the image page as usual.
#ifndef BBM_PARTITION_BBMGR_SKIPMPF_MLC_H
#define BBM_PARTITION_BBMGR_SKIPMPF_MLC_H

#include "QmpPartitionCore.h"

class BBMgr_SkipMPF_MLC : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_SkipMPF_MLC)

public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    u8* m_blank_page;  // one page of 0xFF (host memory); null when the host had none
};

#endif
