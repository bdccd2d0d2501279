#include "Sum.h"

#include "../../include/ByteOrder.h"

namespace ecc {

u32 SumLe32(const u8* data, u32 words)
{
    u32 s = 0;
    if (data != nullptr)
        for (u32 w = 0; w < words; ++w)
            s += LeLongGet(data + 4 * w);
    return s;
}

u16 SumLe16(const u8* data, u32 words)
{
    u32 s = 0;
    if (data != nullptr)
        for (u32 w = 0; w < words; ++w)
            s += LeWordGet(data + 2 * w);
    return static_cast<u16>(s);
}

u32 XorLe32(const u8* data, u32 words)
{
    u32 s = 0;
    if (data != nullptr)
        for (u32 w = 0; w < words; ++w)
            s ^= LeLongGet(data + 4 * w);
    return s;
}

u32 CalculateChecksumI4(const u8* bytes, u32 len)
{
    if (bytes == nullptr)
        return 0;
    u32 sum = 0;
    for (u32 g = 0; g + 4 <= len; g += 4)
        sum += (static_cast<u32>(bytes[g + 1]) << 16) + (static_cast<u32>(bytes[g]) << 8) + bytes[g + 2];
    while (sum >= 0x10000u)
        sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

namespace {

template <typename T>
bool InsertParity(T& value, int kind, int bit, int width)
{
    if (bit < 0 || bit >= width)
        return false;
    const T mask = static_cast<T>(T(1) << bit);
    T v = static_cast<T>(value & ~mask);
    u32 ones = 0;
    for (T x = v; x != 0; x = static_cast<T>(x & (x - 1)))
        ++ones;
    const bool set = kind == 1 ? ones % 2 == 0 : ones % 2 == 1;
    value = set ? static_cast<T>(v | mask) : v;
    return true;
}

}  // namespace

bool InsertParityBit(u16& value, int kind, int bit) { return InsertParity<u16>(value, kind, bit, 16); }
bool InsertParityBit(u32& value, int kind, int bit) { return InsertParity<u32>(value, kind, bit, 32); }

}  // namespace ecc
