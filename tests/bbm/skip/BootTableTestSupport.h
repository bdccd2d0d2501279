// What the tests of the boot-table schemes 0x54 "Skip with KVR", 0x86
// "Skip_MX31" and 0xb1 "Skip_MX51" build for themselves: the image's table
// pages (KvrBootTable: 32-bit little-endian fields at data offsets, data
// offset k at page byte k below 512 and k + shift from 512 on), each DUT's
// expected copy, and the target's sector codes from a parity set computed
// bit by bit here (never from the scheme's or the codes library's routines).
#ifndef TESTS_BBM_SKIP_BOOTTABLETESTSUPPORT_H
#define TESTS_BBM_SKIP_BOOTTABLETESTSUPPORT_H

#include <cstring>
#include <vector>

#include "include/Types.h"
#include "support/EccReference.h"
#include "support/SchemeRig.h"

namespace boottest {

struct Entry {
    u32 id;
    u32 block;
};

// The table's layout on the target.
struct Layout {
    u32 pages;      // table pages
    u32 pageBytes;  // bytes of a page (main + spare)
    u32 shift;      // data offset k >= 512 at page byte k + shift
    u32 markFrom;   // page bytes [markFrom, markTo) kept erased (the factory mark's place)
    u32 markTo;
};
const Layout kMx31 = {8, 2112, 16, 2048, 2080};
const Layout kMx51 = {4, 4320, 26, 4096, 4112};
const Layout kKvr = {1, 2112, 16, 2048, 2112};

inline u32 At(const Layout& l, u32 k) { return k < 512 ? k : k + l.shift; }
inline u32 Get32(const std::vector<u8>& t, const Layout& l, u32 k, u32 page = 0)
{
    const u8* p = t.data() + page * l.pageBytes + At(l, k);
    return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24));
}
inline void Put32(std::vector<u8>& t, const Layout& l, u32 k, u32 v, u32 page = 0)
{
    u8* p = t.data() + page * l.pageBytes + At(l, k);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}
inline u32 EntryId(u32 j) { return 96 + 48 * j + 4; }
inline u32 EntryBlock(u32 j) { return 96 + 48 * j + 8; }

// Table pages of seeded bytes with the signature, field 52 and the entries
// (entries not given: id 0xFF, block 0); the mark's place erased.
inline std::vector<u8> Table(const Layout& l, const std::vector<Entry>& entries, u32 field52, u32 seed = 7,
                             bool signature = true)
{
    std::vector<u8> t = eccref::SeededBytes(l.pages * l.pageBytes, seed);
    for (u32 p = 0; p < l.pages; ++p)
        for (u32 b = l.markFrom; b < l.markTo; ++b)
            t[p * l.pageBytes + b] = 0xFF;
    if (signature)
        Put32(t, l, 0, 0x400DB1B1u);
    Put32(t, l, 52, field52);
    for (u32 j = 0; j < 16; ++j) {
        Put32(t, l, EntryId(j), j < entries.size() ? entries[j].id : 0xFF);
        Put32(t, l, EntryBlock(j), j < entries.size() ? entries[j].block : 0);
    }
    return t;
}

// The table written into an image's block, page by page, as bus words.
inline void IntoImage(rig::Image& image, const sim::NandGeometry& g, u32 block, const std::vector<u8>& t,
                      const Layout& l)
{
    const u32 bytesPerWord = g.busWidth / 8;
    for (u32 p = 0; p < l.pages; ++p)
        for (u32 w = 0; w < g.PageWords(); ++w) {
            const u8* b = t.data() + p * l.pageBytes + w * bytesPerWord;
            image.Set(block, p, w, bytesPerWord == 2 ? static_cast<u16>((b[0] << 8) | b[1]) : b[0]);
        }
}

// The physical block of logical block b on a DUT with these bad blocks (N
// blocks, M bad at most) for 0x86 and 0xb1: linear below N - M, the
// (N - 1 - b)-th good block from the top for the last four; none between.
inline u32 MapRef(const std::vector<u32>& bad, u32 N, u32 M, u32 b)
{
    if (b < N - M)
        return rig::KthGood(bad, b);
    if (b >= N - 4 && b < N)
        return rig::KthGoodDown(bad, N - 1 - b, N - 1);
    return rig::kNoBlock;
}

// A DUT's copy of the table as 0x86 and 0xb1 write it before their sector
// codes: 52 = the block of logical N - M - 4, 68 = the count, every entry
// whose id is not 0xFF on its block (unless it has none).
inline std::vector<u8> FieldsRef(std::vector<u8> t, const Layout& l, const std::vector<u32>& bad, u32 N, u32 M)
{
    Put32(t, l, 52, MapRef(bad, N, M, N - M - 4));
    Put32(t, l, 68, static_cast<u32>(bad.size()));
    for (u32 j = 0; j < 16; ++j) {
        if (Get32(t, l, EntryId(j)) == 0xFF)
            continue;
        const u32 phys = MapRef(bad, N, M, Get32(t, l, EntryBlock(j)));
        if (phys != rig::kNoBlock)
            Put32(t, l, EntryBlock(j), phys);
    }
    return t;
}

// The parity set of n bytes, bit by bit: lp[2k + v] of the bytes whose index
// has bit k = v, cp[2k + v] of the bits whose number has bit k = v.
struct Parity {
    u32 lp[18];
    u32 cp[6];
};
inline Parity ParityOf(const u8* d, u32 n, u32 indexBits)
{
    Parity p{};
    for (u32 i = 0; i < n; ++i)
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (d[i] >> b) & 1;
            for (u32 k = 0; k < indexBits; ++k)
                p.lp[2 * k + ((i >> k) & 1)] ^= bit;
            for (u32 k = 0; k < 3; ++k)
                p.cp[2 * k + ((b >> k) & 1)] ^= bit;
        }
    return p;
}

// Bytes 518 .. 520 of a 528-byte sector: ~(LP09..LP02), ~(LP17..LP10),
// ~(LP01 LP00 CP5..CP0).
inline void SectorCode(const u8* sector, u8* out3)
{
    const Parity p = ParityOf(sector, 512, 9);
    u32 b0 = 0, b1 = 0, b2 = (p.lp[1] << 7) | (p.lp[0] << 6);
    for (u32 j = 0; j < 8; ++j) {
        b0 |= p.lp[2 + j] << j;
        b1 |= p.lp[10 + j] << j;
    }
    for (u32 j = 0; j < 6; ++j)
        b2 |= p.cp[j] << j;
    out3[0] = static_cast<u8>(~b0);
    out3[1] = static_cast<u8>(~b1);
    out3[2] = static_cast<u8>(~b2);
}
// Bytes 521, 522: ~(CP5..CP0 LP03 LP02), 0 0 0 0 0 0 ~LP01 ~LP00 of the
// spare bytes 512 .. 514.
inline void SpareCode(const u8* spare3, u8* out2)
{
    const Parity p = ParityOf(spare3, 3, 2);
    u32 b0 = (p.lp[3] << 1) | p.lp[2];
    for (u32 j = 0; j < 6; ++j)
        b0 |= p.cp[j] << (j + 2);
    out2[0] = static_cast<u8>(~b0);
    out2[1] = static_cast<u8>(~((p.lp[1] << 1) | p.lp[0]) & 3);
}

}  // namespace boottest

#endif
