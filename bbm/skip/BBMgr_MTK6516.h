// Scheme "MTK Android Nand Writer 6516": "Skip Bad Blocks" and one logical
// block more, the mark block at the device's last block, whose pages tell
// the target's NAND driver to re-mark the bad blocks (MtkMarkBlockCore.h).
// Setting "BB: mark position": the spare word of the page's zero byte
// (absent or 0x0FFFFFFF: 24).
#ifndef BBM_SKIP_BBMGR_MTK6516_H
#define BBM_SKIP_BBMGR_MTK6516_H

#include "MtkMarkBlockCore.h"

class BBMgr_MTK6516 : public MtkMarkBlockCore {
    BB_SCHEME_DECLARE(BBMgr_MTK6516)
};

#endif
