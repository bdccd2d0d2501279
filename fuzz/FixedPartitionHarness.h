// One run of the schemes whose partitions lie at the physical blocks their
// settings give ("Ostra MultiPartition" 0x5d, "MTK_MTD_MP" 0xd5) on settings
// and factory bad blocks taken from bytes: the harness of
// fixed_partition_fuzz.cpp, also run as a seeded random test in every build.
// Byte 0 picks the scheme's row in kSchemes; the row reads its settings from
// the bytes that follow, each a presence byte (a multiple of 16 leaves the
// setting out) and then a Value; then factory bad blocks, two bytes each (the
// DUT in the top two bits). The scheme is initialised and powered up as the
// engine does; then the program and read counts must lie within the device;
// for a row that refuses its settings with an error, an error raised by then
// must leave no block of the count to program; else every DUT not failed
// must give the blocks the host left selected distinct good blocks below the
// device end, a block past the end only where its translation raised an
// error (and no block only after an error). Every logical block is then
// translated once more for the sanitizers, and the scheme must give back the
// pool memory it took.
#ifndef FUZZ_FIXEDPARTITIONHARNESS_H
#define FUZZ_FIXEDPARTITIONHARNESS_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "PartitionHarnessCheck.h"
#include "SchemeRunSupport.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "sim/Programmer.h"
#include "sim/SimOse.h"

namespace fixedpartition_harness {

using partition_harness::InputBytes;

// The harness's device: 512 blocks of this device's pages (64 pages of 2048
// main-area bytes), up to 16 of them bad; small, so that a run is quick.
const u32 kBlocks = 512;
const u32 kBadMax = 16;
const u32 kBlockBytes = 64 * 2048;

// A setting in units of which `unit` make a block (1: blocks; kBlockBytes:
// bytes): a selector byte; 0 .. 5 one of 0, the device's last unit, its unit
// count, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF; below 160 a whole number of
// blocks below `span` from the next byte; below 192 that and 1 .. 256 units
// more (not a whole block where unit > 1); else the next four bytes as a
// word.
inline u32 Value(InputBytes& in, u32 unit, u32 span)
{
    const u32 sel = in.Next();
    if (sel < 6) {
        const u32 special[6] = {0, kBlocks * unit - 1, kBlocks * unit, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        return special[sel];
    }
    if (sel < 192) {
        u32 v = in.Next() * 17u % span * unit;
        if (sel >= 160)
            v += 1 + in.Next();
        return v;
    }
    u32 v = in.Next() << 24;
    v |= in.Next() << 16;
    v |= in.Next() << 8;
    return v | in.Next();
}

// The presence byte, then the value (or the setting left out).
inline void SetOrLeaveOut(sim::Host& h, const std::string& name, InputBytes& in, u32 unit, u32 span)
{
    if (in.Next() % 16 == 0)
        h.ClearSetting(name);
    else
        h.SetSetting(name, Value(in, unit, span));
}

// 0x5d: the two partitions' room for bad blocks, then the tokens and the OS
// image partitions' first blocks.
inline void OstraSettings(sim::Host& h, InputBytes& in)
{
    SetOrLeaveOut(h, "VMP: BootCode Parition MaxBB", in, 1, 32);
    SetOrLeaveOut(h, "VMP: Tokens Parition MaxBB", in, 1, 32);
    SetOrLeaveOut(h, "VMP: Tokens Parition Physical Block starts", in, 1, kBlocks);
    SetOrLeaveOut(h, "VMP: OS Image Parition Physical Block starts", in, 1, kBlocks);
}

// 0xd5: partitions 0 .. 31, each its physical start and its data size in
// bytes.
inline void MtkMtdSettings(sim::Host& h, InputBytes& in)
{
    for (u32 i = 0; i < 32; ++i) {
        SetOrLeaveOut(h, "Partition " + std::to_string(i) + " Physical Start", in, kBlockBytes, kBlocks);
        SetOrLeaveOut(h, "Partition " + std::to_string(i) + " Data Size", in, kBlockBytes, 16);
    }
}

// 0xcb: the file-system partition's length.
inline void CorrandSettings(sim::Host& h, InputBytes& in)
{
    SetOrLeaveOut(h, "Corrand FileSystem Partition Length", in, 1, kBlocks);
}

struct Scheme {
    u32 id;
    void (*settings)(sim::Host& h, InputBytes& in);
    // Settings the scheme refuses with an error leave nothing to program.
    bool refuses;
};

const Scheme kSchemes[] = {
    {0x5d, OstraSettings, true},
    {0xd5, MtkMtdSettings, true},
    {0xcb, CorrandSettings, true},
};

// Empty when the scheme kept the rules after its power-up, else what broke.
inline std::string Check(sim::Host& h, BadBlockMgr* mgr, const std::map<u32, u16>& masks, const Scheme& s)
{
    const u32 count = mgr->NumBlocksProgGet();
    if (count > kBlocks || mgr->NumBlocksReadGet() > kBlocks)
        return "block count past the device";
    if (s.refuses && !h.Errors().empty()) {
        for (u32 l = 0; l < count; ++l)
            if (h.BlockSelectGet(BLOCK_LIST_PROGRAM, l)) {
                char what[80];
                std::snprintf(what, sizeof what, "block %u left to program after an error", l);
                return what;
            }
        return "";
    }
    return fuzzsupport::SelectedBlocksFault(h, mgr, masks, kBlocks, count, nullptr, true);
}

// Empty when the run kept every rule, else what went wrong; `took`, when
// given, tells whether the scheme took its settings and bad blocks without
// an error.
inline std::string Run(sim::Host& h, const uint8_t* data, size_t size, bool* took = nullptr)
{
    InputBytes in(data, size);
    const Scheme& s = kSchemes[in.Next() % (sizeof kSchemes / sizeof kSchemes[0])];
    LM_Phapi::LMRegisterAPI(&h);
    h.ClearRecords();
    sim::Ose::ClearDebug();
    h.SelectAllBlocks(kBlocks);
    h.SetSetting("Bad block handling type", s.id);
    s.settings(h, in);
    const std::map<u32, u16> masks = partition_harness::BadMasks(in, kBlocks);
    const int pool = AlignedBufCount();
    BadBlockMgr* mgr = partition_harness::PowerUp(h, masks, kBlocks, kBadMax);
    if (mgr == nullptr)
        return "no scheme";
    if (took != nullptr)
        *took = h.Errors().empty();
    std::string fault = Check(h, mgr, masks, s);
    for (u32 l = 0; l < kBlocks; ++l) {
        u32 phys[4] = {0, 0, 0, 0};
        mgr->BlockNumTranslate(l, phys);
    }
    delete mgr;
    if (fault.empty() && AlignedBufCount() != pool)
        fault = "pool element kept";
    return fault;
}

}  // namespace fixedpartition_harness

#endif
