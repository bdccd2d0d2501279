// Scheme "Brisko Multiple Partition V2 style": the QMP partition scheme
// (QmpPartitionCore.h) with a mark pattern of 64 entries and a limit on the
// valid pages of partitions 5 and up: the setting "QMP Partition N
// validpagecnt" counts the pages of partition N's data that are written;
// pages of its last data block beyond that count get no data and stay
// unprogrammed. Reading always gets the image page.
#ifndef BBM_PARTITION_BBMGR_BRISKOMPF_V2_H
#define BBM_PARTITION_BBMGR_BRISKOMPF_V2_H

#include "QmpPartitionCore.h"

class BBMgr_BriskoMPF_V2 : public QmpPartitionCore {
    BB_SCHEME_DECLARE(BBMgr_BriskoMPF_V2)

public:
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info) override;

    u32 PartCount() const { return m_part_count; }

protected:
    void LayoutReadNotify() override;

private:
    u32 m_part_validpagecnt[kParts];
    u32 m_part_count;  // leading used partitions
};

#endif
