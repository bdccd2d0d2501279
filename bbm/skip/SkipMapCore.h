// Skip schemes whose blocks are decided once per set of devices: a per-DUT
// block map (DutBlockMaps) built at power-up from the DUTs' bad-block lists,
// with the image's first blocks laid out by the linear skip of "Skip Bad
// Blocks" and a few logical blocks at the top of the device (tables the
// target looks for there) on the highest good blocks, counted down from the
// device's last block.
//
// What a scheme on this core gets:
//
//   NumBlocksProgGet()   m_dev_blocks (NumBlocksReadGet follows it through
//                        the virtual table): every logical block is walked,
//                        the block selection and the map decide.
//   TranslateBlock()     one lookup in the map; a logical block past it, or
//                        one the map gives no block, gets 0xFFFFFFFF.
//   TakeMaps()           in Initialize: the four maps from the host, once;
//                        false when one cannot be had (the scheme raises its
//                        own error; translations are then "no block").
//   BuildMaps(linear, top)
//                        in BadBlocksReadNotify: all maps "no block", then
//                        logical 0 .. linear - 1 by BBMgr_Skip's linear skip
//                        translate from block 0 (its range error, 40, line
//                        209, "..\BBMgr_Skip"; such a block gets no block)
//                        and logical m_dev_blocks - k, k = 1 .. top, on the
//                        k-th good block counted down from the device's last
//                        block (TopDownBlock; none when no good block is left).
//   FailSharedBlock(d, stop)
//                        the check that no physical block of DUT d holds two
//                        logical blocks selected on the host's program list
//                        (a DUT with so many bad blocks that the linear part
//                        reaches the top blocks would have them programmed
//                        twice): fails the DUT with the event-log line
//                        "Logical blocks %u and %u share block %u on Skt%u"
//                        (FailDut: a READ failure of that DUT, address 0,
//                        data 1); true when it failed the DUT, `stop` set
//                        when the host answered that report with stop.
//   FailUnshownBlock(d, block, shown, stop)
//                        a DUT whose bad block `block` lies past the `shown`
//                        blocks its on-flash table can show (the target would
//                        take it for good): fails the DUT with the line "Bad
//                        block %u on Skt%u is past the blocks the bad block
//                        table shows (0 to %u)" (FailDut, address 0, data 1);
//                        `stop` set when the host answered stop.
//   MapTablesAndCheck(linear, top, shown)
//                        in BadBlocksReadNotify after the base checks, for
//                        a scheme that writes a bad-block table per DUT:
//                        BuildMaps(linear, top), then per DUT the scheme's
//                        table pages (its BuildDutTables) and, for an active
//                        DUT, FailUnshownBlock when its table cannot show one
//                        of its bad blocks, else FailSharedBlock; true when
//                        the host answered stop to a report.
//
// The scheme class keeps its own Initialize, PageDataGet and
// BadBlocksReadNotify (base check first, then BuildMaps and its checks) and
// gives the maps back in its destructor before its debug line (ReleaseMaps).
#ifndef BBM_SKIP_SKIPMAPCORE_H
#define BBM_SKIP_SKIPMAPCORE_H

#include "../DutBlockMaps.h"
#include "BBMgr_Skip.h"

class SkipMapCore : public BBMgr_Skip {
public:
    u32 NumBlocksProgGet() override { return m_dev_blocks; }

    // The k-th good block (k = 1: the highest) of DUT d counted down from the
    // device's last block over its listed bad blocks; 0xFFFFFFFF when fewer
    // than k blocks are good (or k is 0).
    u32 TopDownBlock(u32 d, u32 k) const;

    // Two logical blocks of DUT d's map, both selected on the host's program
    // list, on one physical block: true with the lower logical block in
    // `first`, the other in `second` and the block in `phys`.
    bool FindSharedBlock(u32 d, u32& first, u32& second, u32& phys) const;

protected:
    SkipMapCore(BB_SCHEME_CTOR_PARAMS);
    ~SkipMapCore() override;

    void TranslateBlock(u32 logical, u32 phys[4]) override { m_blk_map.Lookup(logical, phys); }

    bool TakeMaps();
    void ReleaseMaps() { m_blk_map.Release(); }
    void BuildMaps(u32 linear, u32 top);
    bool FailSharedBlock(u32 d, bool& stop);
    void FailUnshownBlock(u32 d, u32 block, u32 shown, bool& stop);
    bool MapTablesAndCheck(u32 linear, u32 top, u32 shown);
    // DUT d's table pages; the bad blocks the table cannot show counted in
    // *unshown, the first of them in *firstUnshown (either pointer may be
    // null). Without tables of its own a scheme builds none.
    virtual void BuildDutTables(u32 /*d*/, u32* unshown, u32* /*firstUnshown*/)
    {
        if (unshown != nullptr)
            *unshown = 0;
    }

    DutBlockMaps m_blk_map;

private:
    u32 m_linear;  // the last BuildMaps' parts
    u32 m_top;
};

#endif
