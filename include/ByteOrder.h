// The one way bus words and format fields move between byte buffers and
// integers. Buffers hold data in the target's memory order (big-endian), so a
// job leaves the same bytes on any host.
#ifndef INCLUDE_BYTEORDER_H
#define INCLUDE_BYTEORDER_H

#include <cstring>

#include "Types.h"

inline u16 BusWordGet(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }

inline void BusWordPut(u8* p, u16 w)
{
    p[0] = static_cast<u8>(w >> 8);
    p[1] = static_cast<u8>(w);
}

inline u32 BusLongGet(const u8* p)
{
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) |
           (static_cast<u32>(p[2]) << 8) | p[3];
}

inline void BusLongPut(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

// A 16-bit word of a word array kept in this processor's own order, read
// through a byte pointer: the engine hands schemes the pages it reads as such
// arrays (u16 per bus word), and a scheme that takes them as bytes turns each
// word into bus order with BusWordPut.
inline u16 HostWordGet(const u8* p)
{
    u16 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Little-endian fields, for on-flash formats of target systems that store them so.
inline u16 LeWordGet(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

inline void LeWordPut(u8* p, u16 w)
{
    p[0] = static_cast<u8>(w);
    p[1] = static_cast<u8>(w >> 8);
}

inline u32 LeLongGet(const u8* p)
{
    return p[0] | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

inline void LeLongPut(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

#endif
