// Scheme "QMP with Special BB Mark": "Qualcomm Multiple Partition style" with
// the initial bad blocks found, when the engine setting "bad block detection"
// is on, by a mark in the MAIN area: a run of bytes at a configurable place
// of a configurable run of pages of every block must be erased (0xFF), or
// the block is bad on that DUT. The scheme answers the engine's page-check
// protocol and keeps one byte per block, bit d = mark not erased on DUT d.
//
// Settings (optional; a value outside its limit is dropped and the default
// stays): "BBM location Page within Block" (0), "BBM location Pages" (2),
// "BBM location in Main Area" (0, in bus positions), "BBM bytes in Main Area"
// (one bus word). The pages examined never run past the block.
#ifndef BBM_PARTITION_BBMGR_QMP_SPBBM_H
#define BBM_PARTITION_BBMGR_QMP_SPBBM_H

#include "BBMgr_QualcommMPF.h"

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
    BB_SCHEME_DECLARE(BBMgr_QMP_spBBM)

public:
    void Initialize() override;
    BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override;
    u32 BB_MarkAnalyzePageResult(int index, int block, u16* words) override;
    int BB_MarkGetNumPages(int block) override;
    int BB_GetBadBlockInfo(u8* info) override;

    u16 MarkPage() const { return m_bbm_page; }
    u16 MarkPages() const { return m_bbm_pages; }
    u16 MarkLocation() const { return m_bbm_main_loc; }
    u16 MarkBytes() const { return m_bbm_main_bytes; }

private:
    u8* m_BBTable;
    u16 m_bbm_page;
    u16 m_bbm_pages;
    u16 m_bbm_main_loc;
    u16 m_bbm_main_bytes;
};

#endif
