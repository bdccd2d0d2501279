#include "Crc.h"

#include "../../include/ByteOrder.h"

namespace ecc {

constexpr Crc kCrc32Bzip2({32, 0x04C11DB7u, 0xFFFFFFFFu, false, false, 0xFFFFFFFFu});
constexpr Crc kCrc32Hcc({32, 0x00011021u, 0x80000000u, true, true, 0});
constexpr Crc kCrc16Qrtm({16, 0x8005u, 0x4F4Eu, false, false, 0});
constexpr Crc kCrc16Mcrf4xx({16, 0x1021u, 0xFFFFu, true, true, 0});
constexpr Crc kCrc32IsoHdlc({32, 0x04C11DB7u, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu});

// Table entries the list and header pages are known by.
static_assert(kCrc32Bzip2.Table()[1] == 0x04C11DB7u && kCrc32Bzip2.Table()[2] == 0x09823B6Eu, "crctab");
static_assert(kCrc32IsoHdlc.Table()[1] == 0x77073096u, "rgulCrc32Table");
static_assert(kCrc16Mcrf4xx.Table()[1] == 0x1189u, "crctbl");

constexpr const u32 (&crctab)[256] = kCrc32Bzip2.Table();
constexpr const u32 (&crctbl)[256] = kCrc16Mcrf4xx.Table();
constexpr const u32 (&rgulCrc32Table)[256] = kCrc32IsoHdlc.Table();

u32 Crc::Start() const
{
    if (!m_usable)
        return 0;
    return m_p.refIn ? Reflect(m_p.init & m_mask, m_p.width) : m_p.init & m_mask;
}

u32 Crc::Update(u32 reg, const u8* data, u32 len) const
{
    if (!m_usable || data == nullptr)
        return reg;
    if (m_p.refIn) {
        for (u32 i = 0; i < len; ++i)
            reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFF];
        return reg;
    }
    const u32 shift = m_p.width - 8;
    for (u32 i = 0; i < len; ++i)
        reg = ((reg << 8) ^ m_table[((reg >> shift) ^ data[i]) & 0xFF]) & m_mask;
    return reg;
}

u32 Crc::Step(u32 reg, u8 byte) const { return Update(reg, &byte, 1); }

u32 Crc::Final(u32 reg) const
{
    if (!m_usable)
        return 0;
    if (m_p.refIn != m_p.refOut)
        reg = Reflect(reg & m_mask, m_p.width);
    return (reg ^ m_p.xorOut) & m_mask;
}

u32 Crc::Compute(const u8* data, u32 len) const
{
    if (!m_usable)
        return 0;
    return Final(Update(Start(), data, data == nullptr ? 0 : len));
}

void crc32_init() {}

u32 calc_crc(const u8* buf, int len)
{
    if (buf == nullptr || len < 4)
        return 0;
    const u32 n = static_cast<u32>(len) - 4;
    return kCrc32Bzip2.Compute(buf, n) ^ BusLongGet(buf + n);
}

u32 CRC32Helper(u32 crc, u8 byte) { return kCrc32Hcc.Step(crc, byte); }

void CalculateECC_Page63_CRC32(u8* dst, const u8* src, u32 len)
{
    if (dst == nullptr)
        return;
    const u32 v = src == nullptr || len == 0 ? kCrc32Hcc.Start() : kCrc32Hcc.Compute(src, len);
    LeLongPut(dst, v);
}

}  // namespace ecc
