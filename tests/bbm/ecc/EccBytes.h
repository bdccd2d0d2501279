// Byte strings for the codes tests: known answers written as hex text and
// inputs built from fills and single bytes.
#ifndef TESTS_BBM_ECC_ECCBYTES_H
#define TESTS_BBM_ECC_ECCBYTES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/Types.h"

namespace eccbytes {

typedef std::vector<u8> Bytes;

// "0F BD B0 ..." -> bytes; anything but hex digits separates.
inline Bytes Hex(const std::string& s)
{
    Bytes b;
    int hi = -1;
    for (char c : s) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
            v = (c | 0x20) - 'a' + 10;
        if (v < 0)
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            b.push_back(static_cast<u8>(hi * 16 + v));
            hi = -1;
        }
    }
    return b;
}

inline Bytes Fill(size_t n, u8 v) { return Bytes(n, v); }

inline Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes With(Bytes a, size_t at, u8 v)
{
    a[at] = v;
    return a;
}

// Two 32-bit values as eight bytes, each little-endian.
inline Bytes LeWords(const u32* p)
{
    Bytes b(8);
    for (u32 i = 0; i < 8; ++i)
        b[i] = static_cast<u8>(p[i / 4] >> (8 * (i % 4)));
    return b;
}

// A known answer: the code, its input and the expected bytes as hex text.
template <class CodeT>
struct KnownAnswer {
    const char* what;
    CodeT code;
    Bytes in;
    const char* out;
};

// Each known answer from the library and from the reference.
template <class CodeT, size_t N, class NameFn, class LibFn, class RefFn>
void ExpectKnownAnswers(const KnownAnswer<CodeT> (&cases)[N], NameFn name, LibFn library, RefFn reference)
{
    for (const KnownAnswer<CodeT>& v : cases) {
        SCOPED_TRACE(std::string(name(v.code)) + " " + v.what);
        EXPECT_EQ(library(v.code, v.in), Hex(v.out));
        EXPECT_EQ(reference(v.code, v.in), Hex(v.out));
    }
}

// The library equals the reference on `seeds` seeded inputs of each code's
// size, made by `seeded(bytes, seed)`.
template <class CodeT, size_t N, class SizeFn, class SeededFn, class NameFn, class LibFn, class RefFn>
void ExpectLibraryEqualsReference(const CodeT (&codes)[N], u32 seeds, SizeFn bytes, SeededFn seeded, NameFn name,
                                  LibFn library, RefFn reference)
{
    for (CodeT c : codes)
        for (u32 seed = 1; seed <= seeds; ++seed) {
            const Bytes in = seeded(static_cast<u32>(bytes(c)), seed * 131 + static_cast<u32>(c));
            ASSERT_EQ(library(c, in), reference(c, in)) << name(c) << " seed " << seed;
        }
}

// FNV-1a over values, each as four bytes, most significant first: the same
// numbers on every host for the same values.
class ValueDigest {
public:
    void Add(u32 v)
    {
        for (int s = 24; s >= 0; s -= 8) {
            h_ ^= (v >> s) & 0xFF;
            h_ *= 16777619u;
        }
    }
    u32 Value() const { return h_; }

private:
    u32 h_ = 2166136261u;
};

}  // namespace eccbytes

#endif
