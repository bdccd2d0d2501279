// Skip schemes that write a boot table for the target's boot software: the
// image's first blocks laid out by the linear skip of "Skip Bad Blocks", its
// last four logical blocks on the four highest good blocks of each DUT
// (counted down from the device's last block), and at the start of those top
// blocks the image's table pages, which every DUT gets as a copy of its own:
// the table's block numbers rewritten to the blocks this DUT uses, its
// bad-block count entered, and the sector codes of the target's NAND
// controller made again for what changed.
//
// The table (KvrBootTable) lies at the start of image block N - 4 (N = device
// blocks), fields 32-bit little-endian at data offsets; data offset k lies at
// page byte k below 512 and at page byte k + highShift from 512 on (the first
// sector's spare bytes sit in between):
//    0  signature 0x400DB1B1       52  a block number (rewritten)
//   68  the DUT's bad-block count  96 + 48 j, j = 0 .. 15: entry j, +4 id
//   (0xFF = empty), +8 logical block of the image (rewritten for ids other
//   than 0xFF).
//
// The host's work space holds the image's table pages at 0 and DUT d's copy
// at T (d + 1), T = the table's bytes; BootTableCore takes it only when it
// holds 5 T bytes.
//
// A scheme on the core gives a traits record and its own block selection,
// extra fields and sector codes (virtuals below); the core does the rest:
//   Initialize   base Initialize; the page refused unless it is mainBytes +
//                spareBytes (debug line, EXC_OUT_OF_RANGE at geometryLine);
//                the four maps (EXC_ALG_ERROR, mapsLine); the work space
//                (EXC_WORKSPACE 545, workSpaceLine); the table pages from the
//                image (a short read: EXC_ALG_ERROR, imageReadLine); the block
//                selection (SelectBlocks; with everything off after any of
//                these refusals, and then no table page is served); the
//                signature, one EXC_OUT_OF_RANGE at signatureLine per byte
//                that differs (with the event-log line when signatureLog),
//                after which the scheme goes on; the 16 entries, one whose
//                block has no block on any device (at or past N, or in the
//                blocks N - M .. N - 5 that the maps leave empty) refused with
//                EXC_ALG_ERROR at entryLine and never rewritten.
//   NewDevicesNotify   base, then every DUT's copy made from the image's
//                table pages again.
//   BadBlocksReadNotify  base check; maps: logical 0 .. N - M - 1 linear,
//                N - 1 .. N - 4 top-down; per DUT: 52 = the block of logical
//                N - M - 4, 68 = the count, the entries, then ExtraFields and
//                SectorCodes; a field whose map value is "no block" keeps
//                the image's value. A DUT on which two selected logical blocks
//                share a block fails (SkipMapCore::FailSharedBlock).
//   PageDataGet  pages 0 .. tablePages - 1 of the blocks N - 4 .. N - 1: each
//                DUT's copy (none while refused); other pages the image's
//                (the base PageDataGet, asked for the table pages too when
//                baseFirst).
#ifndef BBM_SKIP_BOOTTABLECORE_H
#define BBM_SKIP_BOOTTABLECORE_H

#include "SkipMapCore.h"

struct BootTableTraits {
    const char* file;         // the scheme's source file ("..\BBMgr_...")
    u32 tablePages;           // table pages at the start of block N - 4
    u32 mainBytes;            // the page the target's layout is made for
    u32 spareBytes;
    u32 highShift;            // data offset k >= 512 lies at page byte k + highShift
    bool baseFirst;           // PageDataGet asks the base for the table pages too
    const char* geometryDebug;  // debug line of a refused page
    u16 geometryLine;         // EXC_OUT_OF_RANGE, no message
    u16 signatureLine;        // EXC_OUT_OF_RANGE, no message, per differing byte
    bool signatureLog;        // "Wrong KVR Signature in data file" and a debug line too
    u16 mapsLine;             // EXC_ALG_ERROR: no memory for the maps
    u16 workSpaceLine;        // EXC_WORKSPACE
    u16 imageReadLine;        // EXC_ALG_ERROR: the image gave fewer table bytes
    u16 entryLine;            // EXC_ALG_ERROR: an entry without a block
};

class BootTableCore : public SkipMapCore {
public:
    static const u32 kSignature = 0x400DB1B1u;
    static const u32 kEntries = 16;
    static const u32 kEmptyId = 0xFF;
    // Data offsets of the fields.
    static const u32 kBlockField = 52;
    static const u32 kCountField = 68;
    static u32 EntryIdField(u32 j) { return 96 + 48 * j + 4; }
    static u32 EntryBlockField(u32 j) { return 96 + 48 * j + 8; }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;

    // The table's bytes and the work space's.
    u32 TableBytes() const { return m_traits.tablePages * m_page_sz_bytes; }
    u32 WorkBytes() const { return 5 * TableBytes(); }
    // The image's table pages (DUT -1) or DUT d's copy; null without them.
    const u8* Copy(int d) const;
    // Whether table pages are served (nothing refused at Initialize).
    bool Serving() const { return m_serving; }
    u32 EntryId(u32 j) const { return j < kEntries ? m_entry_id[j] : 0; }
    u32 EntryBlock(u32 j) const { return j < kEntries ? m_entry_blk[j] : 0; }

    // The four bytes of `value`, least significant first, against the work
    // space at `offset`: bit i set where byte i differs (all four without
    // the work space).
    u32 CompareWordOutOfWorkspace(u32 value, u32 offset) const;

protected:
    BootTableCore(BB_SCHEME_CTOR_PARAMS, const BootTableTraits& traits);

    // Page byte of data offset k.
    u32 PageByte(u32 k) const { return k < 512 ? k : k + m_traits.highShift; }
    // 32-bit little-endian field at data offset k of a copy.
    u32 FieldGet(const u8* copy, u32 k) const;
    void FieldPut(u8* copy, u32 k, u32 v) const;

    // The scheme's block selection on host list 1 (and its commit); the core
    // calls it once per Initialize when nothing was refused.
    virtual void SelectBlocks() = 0;
    // Fields of a DUT's copy the scheme sets besides 52, 68 and the entries.
    virtual void ExtraFields(u8* /*copy*/, u32 /*d*/) {}
    // The target's sector codes of a copy.
    virtual void SectorCodes(u8* copy) = 0;

    void Raise(u32 code, u16 line, const char* msg) const;
    u8* CopyOf(u32 d) const;

    const BootTableTraits& m_traits;
    u8* m_work;
    bool m_serving;
    u32 m_entry_id[kEntries];
    u32 m_entry_blk[kEntries];
    bool m_entry_ok[kEntries];

private:
    bool TakeTable();
    void CheckEntries();
    void PatchCopy(u32 d);
};

#endif
