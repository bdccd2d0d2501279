// Cyclic redundancy checks of byte buffers: one table-driven CRC for every
// parameter set the on-flash formats use.
//
// A parameter set is the usual model of a CRC: width (16 or 32 bits),
// polynomial (without its top bit, most significant bit first), initial value,
// whether input bytes are taken least significant bit first (reflect in),
// whether the register is reflected before the final XOR (reflect out), and
// the final XOR. Each set carries one 256-entry table, built at compile time;
// a reflected set keeps its register and table reflected.
//
// The register can be driven a byte at a time: Start(), Update(), Final().
// Compute() does all three. An unusable set (a width other than 16 or 32)
// reads nothing and computes 0.
//
// Parameter sets and the named wrappers built on them:
//   kCrc32Bzip2    0x04C11DB7, init FFFFFFFF, MSB first, xor-out FFFFFFFF:
//                  crctab, crc32_init, calc_crc (with EndianSwap)
//   kCrc32Hcc      reflected 0x00011021, register start 1, no xor-out:
//                  CRC32Helper, CalculateECC_Page63_CRC32
//   kCrc16Qrtm     0x8005, init 4F4E, MSB first, no xor-out (boot-table pages)
//   kCrc16Mcrf4xx  reflected 0x1021 (0x8408), init FFFF, no xor-out: crctbl
//                  (its low byte beside the Hamming code of GenerateECCandCRC_512)
//   kCrc32IsoHdlc  reflected 0x04C11DB7, init and xor-out FFFFFFFF:
//                  rgulCrc32Table (block-map header pages)
#ifndef BBM_ECC_CRC_H
#define BBM_ECC_CRC_H

#include "../../include/Types.h"

namespace ecc {

struct CrcParams {
    u32 width;   // 16 or 32
    u32 poly;    // most significant bit first, without the x^width term
    u32 init;    // the model's initial value (not reflected)
    bool refIn;  // input bytes least significant bit first
    bool refOut; // register reflected before the final XOR
    u32 xorOut;
};

class Crc {
public:
    constexpr explicit Crc(const CrcParams& p)
        : m_p(p), m_mask(p.width == 32 ? 0xFFFFFFFFu : 0xFFFFu), m_usable(p.width == 16 || p.width == 32),
          m_table{}
    {
        if (!m_usable)
            return;
        const u32 poly = p.refIn ? Reflect(p.poly & m_mask, p.width) : p.poly & m_mask;
        const u32 top = 1u << (p.width - 1);
        for (u32 i = 0; i < 256; ++i) {
            u32 c = p.refIn ? i : i << (p.width - 8);
            for (int k = 0; k < 8; ++k) {
                if (p.refIn)
                    c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
                else
                    c = (c & top) ? ((c << 1) ^ poly) & m_mask : (c << 1) & m_mask;
            }
            m_table[i] = c;
        }
    }

    constexpr bool Usable() const { return m_usable; }
    constexpr const CrcParams& Params() const { return m_p; }
    constexpr const u32 (&Table() const)[256] { return m_table; }

    // The register before the first byte (reflected for a reflected set).
    u32 Start() const;
    // The register after `len` more bytes; a null buffer or an unusable set
    // leaves it as it is.
    u32 Update(u32 reg, const u8* data, u32 len) const;
    u32 Step(u32 reg, u8 byte) const;
    // The check value from the register.
    u32 Final(u32 reg) const;
    // The check value of `len` bytes (of no bytes for a null buffer); 0 for an
    // unusable set.
    u32 Compute(const u8* data, u32 len) const;

    static constexpr u32 Reflect(u32 v, u32 bits)
    {
        u32 r = 0;
        for (u32 k = 0; k < bits; ++k)
            if ((v >> k) & 1)
                r |= 1u << (bits - 1 - k);
        return r;
    }

private:
    CrcParams m_p;
    u32 m_mask;
    bool m_usable;
    u32 m_table[256];
};

extern const Crc kCrc32Bzip2;
extern const Crc kCrc32Hcc;
extern const Crc kCrc16Qrtm;
extern const Crc kCrc16Mcrf4xx;
extern const Crc kCrc32IsoHdlc;

// The tables under the names the list and header pages use.
extern const u32 (&crctab)[256];          // kCrc32Bzip2
extern const u32 (&crctbl)[256];          // kCrc16Mcrf4xx
extern const u32 (&rgulCrc32Table)[256];  // kCrc32IsoHdlc

// crctab is built at compile time; the call is kept for its callers.
void crc32_init();
// The list page's check: CRC-32/BZIP2 of buf[0 .. len-5] XORed with the last
// four bytes read big-endian (CRC-32/MPEG-2 of len - 4 bytes when those end
// in FF FF FF FF). Fewer than four bytes (or a null buffer): nothing is read,
// 0.
u32 calc_crc(const u8* buf, int len);

// One byte step of the HCC list page's check value (register, not reflected
// again: the value itself).
u32 CRC32Helper(u32 crc, u8 byte);
// The HCC check value of len bytes, stored at dst[0..3] least significant
// byte first; a null src or len 0 gives the start value 1. A null dst: nothing
// written.
void CalculateECC_Page63_CRC32(u8* dst, const u8* src, u32 len);

}  // namespace ecc

// The four bytes of a value reversed.
inline u32 EndianSwap(u32 v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

#endif
