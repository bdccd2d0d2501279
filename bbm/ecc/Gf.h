// Arithmetic in GF(2^m), 2 <= m <= 16, and the generator polynomials the
// BCH and Reed-Solomon codes of the module are built on.
//
// BinaryGaloisField(m, polynomial): the field GF(2)[x] / polynomial with
// alpha = x (the element 2). A polynomial of 0 takes the default primitive
// polynomial of the degree (GfDefaultPolynomial). A degree outside 2 .. 16,
// a polynomial whose degree is not m or one that is not primitive leaves the
// field unusable: Usable() is false and every operation gives 0.
//   Multiply(a, b): carry-less product of the low 16 bits of a with b,
//     reduced by clearing set bits from the top down to the degree.
//   AlphaFromIndex(i) = alpha^(i mod (2^m - 1)); Order(x) = index of the
//     highest set bit (0 for 0 and 1).
//   MinimalPolynomial(i): the minimal polynomial of alpha^i over GF(2), bit k
//     the coefficient of x^k.
//   BchGenerator(t): the product of the distinct minimal polynomials of
//     alpha^1 .. alpha^2t (degree at most 240).
//   RsGenerator(r, f): (x + alpha^f)(x + alpha^(f+1)) .. (x + alpha^(f+r-1)),
//     r <= 16, coefficients lowest degree first.
// Element tables in the conventions their users need come from PowerTable
// and LogTable; they are built at compile time into static storage.
//
// Everything is constexpr, so codes and their tables are made at compile
// time; nothing allocates and nothing here uses floating point.
#ifndef BBM_ECC_GF_H
#define BBM_ECC_GF_H

#include "../../include/Types.h"

namespace ecc {

constexpr u32 kGfMinDegree = 2;
constexpr u32 kGfMaxDegree = 16;
// Highest generator degree of a binary BCH code of the library.
constexpr u32 kBchMaxDegree = 240;
// Most parity symbols of a Reed-Solomon code of the library.
constexpr u32 kRsMaxParity = 16;

// The default primitive polynomial of each degree; 0 outside 2 .. 16.
constexpr u32 GfDefaultPolynomial(u32 m)
{
    constexpr u32 kDefault[17] = {0,     0,     0x7,    0xB,    0x13,   0x25,   0x43,   0x89,   0x11D,
                                  0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
    return m <= kGfMaxDegree ? kDefault[m] : 0;
}

// A polynomial over GF(2) of degree below 256: bit k (word k / 32, bit
// k % 32) is the coefficient of x^k.
struct BinPoly {
    u32 w[8];

    constexpr BinPoly() : w{} {}
    constexpr bool Coefficient(u32 k) const { return k < 256 && ((w[k / 32] >> (k % 32)) & 1) != 0; }
    constexpr void Flip(u32 k) { w[k / 32] ^= 1u << (k % 32); }
    // -1 for the zero polynomial.
    constexpr int Degree() const
    {
        for (int k = 255; k >= 0; --k)
            if (Coefficient(static_cast<u32>(k)))
                return k;
        return -1;
    }
    constexpr bool operator==(const BinPoly& o) const
    {
        for (u32 i = 0; i < 8; ++i)
            if (w[i] != o.w[i])
                return false;
        return true;
    }
    constexpr bool operator!=(const BinPoly& o) const { return !(*this == o); }
    // This times p; false (and nothing changed) when the degree would pass 255.
    constexpr bool MultiplyBy(const BinPoly& p)
    {
        const int da = Degree();
        const int db = p.Degree();
        if (da < 0 || db < 0) {
            *this = BinPoly();
            return true;
        }
        if (da + db > 255)
            return false;
        BinPoly r;
        for (int k = 0; k <= db; ++k)
            if (p.Coefficient(static_cast<u32>(k)))
                for (int j = 0; j <= da; ++j)
                    if (Coefficient(static_cast<u32>(j)))
                        r.Flip(static_cast<u32>(j + k));
        *this = r;
        return true;
    }
};

// A table of N entries in static storage.
template <class T, u32 N>
struct Table {
    T v[N];
    constexpr T operator[](u32 i) const { return v[i]; }
    static constexpr u32 size() { return N; }
};

class BinaryGaloisField {
public:
    constexpr explicit BinaryGaloisField(u32 m, u32 polynomial = 0) : m_(0), poly_(0)
    {
        if (m < kGfMinDegree || m > kGfMaxDegree)
            return;
        const u32 p = polynomial == 0 ? GfDefaultPolynomial(m) : polynomial;
        if ((p >> m) != 1)
            return;
        if (!Primitive(m, p))
            return;
        m_ = m;
        poly_ = p;
    }

    constexpr bool Usable() const { return m_ != 0; }
    constexpr u32 Degree() const { return m_; }
    constexpr u32 Polynomial() const { return poly_; }
    // Number of elements, 2^m (0 when unusable).
    constexpr u32 Size() const { return m_ == 0 ? 0 : 1u << m_; }

    constexpr u32 Multiply(u32 a, u32 b) const { return m_ == 0 ? 0 : Mul(a, b, m_, poly_); }

    constexpr u32 AlphaFromIndex(u32 i) const { return m_ == 0 ? 0 : Pow(2, i % ((1u << m_) - 1), m_, poly_); }

    static constexpr u32 Order(u32 x)
    {
        u32 d = 0;
        while (x > 1) {
            x >>= 1;
            ++d;
        }
        return d;
    }

    // Minimal polynomial of alpha^i: the product of (x + b) over the
    // conjugates b = alpha^(i 2^j); 0 when unusable.
    constexpr u32 MinimalPolynomial(u32 i) const
    {
        if (m_ == 0)
            return 0;
        const u32 n = (1u << m_) - 1;
        u32 c[kGfMaxDegree + 1] = {};  // coefficients in the field, lowest first
        c[0] = 1;
        u32 deg = 0;
        u32 e = i % n;
        do {
            const u32 b = Pow(2, e, m_, poly_);
            // c = c * (x + b)
            c[deg + 1] = c[deg];
            for (u32 k = deg; k > 0; --k)
                c[k] = c[k - 1] ^ Mul(c[k], b, m_, poly_);
            c[0] = Mul(c[0], b, m_, poly_);
            ++deg;
            e = (e * 2) % n;
        } while (e != i % n && deg < m_);
        u32 v = 0;
        for (u32 k = 0; k <= deg; ++k)
            v |= (c[k] & 1) << k;  // every coefficient is 0 or 1
        return v;
    }

    // Generator of the narrow-sense binary BCH code correcting t errors;
    // false (g untouched) when unusable, t is 0, 2t is not below 2^m - 1 or
    // the degree passes 240.
    constexpr bool BchGenerator(u32 t, BinPoly& g) const
    {
        if (m_ == 0 || t == 0 || t > kBchMaxDegree)
            return false;
        const u32 n = (1u << m_) - 1;
        if (2 * t >= n)
            return false;
        BinPoly r;
        r.Flip(0);
        for (u32 i = 1; i <= 2 * t; ++i) {
            // alpha^i is new unless a smaller exponent is in its coset.
            bool seen = false;
            u32 e = i;
            for (u32 j = 0; j < m_; ++j) {
                if (e < i)
                    seen = true;
                e = (e * 2) % n;
            }
            if (seen)
                continue;
            const u32 mp = MinimalPolynomial(i);
            BinPoly p;
            for (u32 k = 0; k <= m_; ++k)
                if ((mp >> k) & 1)
                    p.Flip(k);
            if (r.Degree() + p.Degree() > static_cast<int>(kBchMaxDegree))
                return false;
            r.MultiplyBy(p);
        }
        g = r;
        return true;
    }

    // g[0 .. r] (g[r] = 1) of the product of (x + alpha^(first + i)),
    // i = 0 .. r-1; false (g untouched) when unusable, r is 0, above 16 or
    // not below 2^m - 1.
    constexpr bool RsGenerator(u32 r, u32 first, u32* g) const
    {
        if (m_ == 0 || r == 0 || r > kRsMaxParity || r >= (1u << m_) - 1)
            return false;
        u32 c[kRsMaxParity + 1] = {};
        c[0] = 1;
        for (u32 i = 0; i < r; ++i) {
            const u32 a = AlphaFromIndex(first + i);
            c[i + 1] = c[i];
            for (u32 k = i; k > 0; --k)
                c[k] = c[k - 1] ^ Mul(c[k], a, m_, poly_);
            c[0] = Mul(c[0], a, m_, poly_);
        }
        for (u32 k = 0; k <= r; ++k)
            g[k] = c[k];
        return true;
    }

private:
    static constexpr u32 Mul(u32 a, u32 b, u32 m, u32 poly)
    {
        u64 p = 0;
        u64 bb = b;
        for (u32 x = a & 0xFFFF; x != 0; x >>= 1, bb <<= 1)
            if (x & 1)
                p ^= bb;
        for (int bit = 47; bit >= static_cast<int>(m); --bit)
            if ((p >> bit) & 1)
                p ^= static_cast<u64>(poly) << (bit - static_cast<int>(m));
        return static_cast<u32>(p);
    }

    static constexpr u32 Pow(u32 a, u32 e, u32 m, u32 poly)
    {
        u32 r = 1;
        while (e != 0) {
            if (e & 1)
                r = Mul(r, a, m, poly);
            a = Mul(a, a, m, poly);
            e >>= 1;
        }
        return r;
    }

    // x has order 2^m - 1 modulo p: x^(2^m - 1) = 1 and x^((2^m - 1) / q)
    // is not 1 for any prime q dividing 2^m - 1.
    static constexpr bool Primitive(u32 m, u32 p)
    {
        const u32 n = (1u << m) - 1;
        if (Pow(2, n, m, p) != 1)
            return false;
        u32 rest = n;
        u32 q = 2;
        while (rest > 1) {
            if (q * q > rest)
                q = rest;  // what is left is prime
            if (rest % q == 0) {
                if (Pow(2, n / q, m, p) == 1)
                    return false;
                while (rest % q == 0)
                    rest /= q;
            }
            ++q;
        }
        return true;
    }

    u32 m_;
    u32 poly_;
};

// Entry i = alpha^(i mod (2^m - 1)) for i < N, built by alpha^i =
// Multiply(alpha^(i-1), 2); entries stay 0 for an unusable field.
template <class T, u32 N>
constexpr Table<T, N> PowerTable(const BinaryGaloisField& f)
{
    Table<T, N> t{};
    if (!f.Usable())
        return t;
    u32 a = 1;
    const u32 n = f.Size() - 1;
    for (u32 i = 0; i < N; ++i) {
        t.v[i] = static_cast<T>(a);
        a = (i + 1) % n == 0 ? 1 : f.Multiply(a, 2);
    }
    return t;
}

// Entry x = the exponent e of alpha^e = x for 0 < x < 2^m, with e = 0 for
// x = 1 or, when oneAtTop, e = 2^m - 1; entry 0 = zeroLog. N is 2^m.
template <class T, u32 N>
constexpr Table<T, N> LogTable(const BinaryGaloisField& f, T zeroLog, bool oneAtTop)
{
    Table<T, N> t{};
    if (!f.Usable() || f.Size() != N)
        return t;
    u32 a = 1;
    for (u32 e = 0; e < N - 1; ++e) {
        t.v[a] = static_cast<T>(e);
        a = f.Multiply(a, 2);
    }
    t.v[0] = zeroLog;
    if (oneAtTop)
        t.v[1] = static_cast<T>(N - 1);
    return t;
}

// Bit order of a byte reversed (bit 0 <-> bit 7 ...).
constexpr u8 ReverseBits(u8 b)
{
    u32 r = 0;
    for (u32 i = 0; i < 8; ++i)
        r |= ((b >> i) & 1u) << (7 - i);
    return static_cast<u8>(r);
}

constexpr Table<u8, 256> MakeBitReverseTable()
{
    Table<u8, 256> t{};
    for (u32 i = 0; i < 256; ++i)
        t.v[i] = ReverseBits(static_cast<u8>(i));
    return t;
}
inline constexpr Table<u8, 256> kBitReverse = MakeBitReverseTable();

}  // namespace ecc

#endif
