// Scheme "Ostra MultiPartition": three partitions at physical blocks the user
// gives: boot code [0, TP), tokens [TP, OP) and the OS image [OP, device end).
// The boot-code and tokens partitions each end in a reserve that is not
// programmed from the image (B blocks below TP, T blocks below OP); their
// data moves into it as bad blocks are stepped over. Every other block is the
// linear skip from the start of its partition, so the bad blocks of one
// partition never move another partition's data. A logical block inside a
// reserve goes to the highest block good on every DUT. At power-up a DUT
// whose boot-code or tokens partition has more bad blocks than its reserve
// fails. No maps are kept.
#ifndef BBM_PARTITION_BBMGR_OSTRAMP_H
#define BBM_PARTITION_BBMGR_OSTRAMP_H

#include "../BBSchemeFrame.h"

class BBMgr_OstraMP : public BadBlockMgr {
    BB_SCHEME_DECLARE(BBMgr_OstraMP)

public:
    // The four settings, then the layout check; a missing setting or a
    // refused layout leaves no block selected.
    void Initialize() override;
    // min(image, device - maximum bad + T + B).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The base checks, then each DUT's boot-code and tokens budgets.
    bool BadBlocksReadNotify() override;

protected:
    void TranslateBlock(u32 logical, u32 phys[4]) override;

private:
    bool InReserve(u32 logical) const;
    // Settings read and the layout accepted.
    bool LayoutAccepted();

    u32 m_dwBootCodeMaxBB;
    u32 m_dwTokensMaxBB;
    u32 m_dwTokensPhyStartBlock;
    u32 m_dwOSImagePhyStartBlock;
    bool m_layout_ok;
};

#endif
