// Per-DUT block maps: for each of the four DUTs one u32 per logical block,
// the physical block that logical block goes to on that DUT, kNoBlock when
// it has none. The schemes that decide their blocks once per set of devices
// (at power-up) keep their translation in such maps and answer
// BlockNumTranslate with one lookup.
//
//   DutBlockMaps m_blk_map;                          // a member of the scheme
//   if (!m_blk_map.Take(d, m_flashapi_p, m_dev_blocks))   // Initialize
//       raise "no memory" (the scheme's own error);
//   m_blk_map.Clear(d);                              // power-up: all kNoBlock
//   m_blk_map.Set(d, logical, phys);                 // false outside the map
//   phys[d] = m_blk_map.Get(d, logical);             // kNoBlock outside it
//   m_blk_map[d][logical]                            // the raw map (may be null)
//
// The maps come from the host (FlashProgAPI::MemAlloc), one per DUT, each
// all kNoBlock when it is new. Take keeps a map it already holds, with what
// it holds, so a repeated Initialize keeps them. Every map of one object has
// the same number of entries. The owner gives them back in its destructor
// (Release; the member's own destructor does it too), to the host it took
// them from. Get and Set never read or write outside a map, so a missing
// map or a logical block past it reads as "no block".
#ifndef BBM_DUTBLOCKMAPS_H
#define BBM_DUTBLOCKMAPS_H

#include "../include/ProgAPI.h"

class DutBlockMaps {
public:
    static const u32 kNoBlock = 0xFFFFFFFFu;

    DutBlockMaps() : m_api(nullptr), m_blocks(0), m_map{nullptr, nullptr, nullptr, nullptr} {}
    DutBlockMaps(const DutBlockMaps&) = delete;
    DutBlockMaps& operator=(const DutBlockMaps&) = delete;
    ~DutBlockMaps() { Release(); }

    // Holds a map of `blocks` entries for DUT d (0-3), taken from the host
    // when it holds none; true when it holds one. False (and nothing taken)
    // without a host, for no entries, for more entries than a 32-bit size can
    // hold, for a length other than the other maps', or when the host has no
    // memory.
    bool Take(u32 d, FlashProgAPI* api, u32 blocks)
    {
        if (d > 3)
            return false;
        if (m_map[d] != nullptr)
            return true;
        if (api == nullptr || blocks == 0 || blocks > 0xFFFFFFFFu / sizeof(u32))
            return false;
        if ((m_api != nullptr && m_api != api) || (m_blocks != 0 && m_blocks != blocks))
            return false;
        u32* map = static_cast<u32*>(api->MemAlloc(static_cast<u32>(blocks * sizeof(u32))));
        if (map == nullptr)
            return false;
        m_api = api;
        m_blocks = blocks;
        m_map[d] = map;
        Clear(d);
        return true;
    }

    // Gives every map back to the host it came from.
    void Release()
    {
        for (u32*& map : m_map) {
            if (map != nullptr && m_api != nullptr)
                m_api->MemFree(map);
            map = nullptr;
        }
        m_api = nullptr;
        m_blocks = 0;
    }

    // Entries of each map (0 before the first Take).
    u32 Blocks() const { return m_blocks; }
    bool Has(u32 d) const { return d < 4 && m_map[d] != nullptr; }
    // DUT d's map; null when none is held (or d is not a DUT).
    u32* operator[](u32 d) const { return d < 4 ? m_map[d] : nullptr; }

    // DUT d's map all kNoBlock.
    void Clear(u32 d)
    {
        if (!Has(d))
            return;
        for (u32 b = 0; b < m_blocks; ++b)
            m_map[d][b] = kNoBlock;
    }

    // The physical block of `logical` on DUT d; kNoBlock without a map or
    // past its end.
    u32 Get(u32 d, u32 logical) const { return Has(d) && logical < m_blocks ? m_map[d][logical] : kNoBlock; }

    // Enters a physical block; false (nothing written) without a map or past
    // its end.
    bool Set(u32 d, u32 logical, u32 phys)
    {
        if (!Has(d) || logical >= m_blocks)
            return false;
        m_map[d][logical] = phys;
        return true;
    }

    // The four DUTs' blocks of `logical`.
    void Lookup(u32 logical, u32 phys[4]) const
    {
        for (u32 d = 0; d < 4; ++d)
            phys[d] = Get(d, logical);
    }

private:
    FlashProgAPI* m_api;
    u32 m_blocks;
    u32* m_map[4];
};

#endif
