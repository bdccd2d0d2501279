// The boot-ROM code of the Monahans relocation table page: a binary BCH
// code over GF(2^15) (x^15 + x + 1) correcting 16 bit errors, 240 parity
// bits over 2080 bytes (a 2048-byte main area and 32 spare bytes).
//
// BCH holds the field in exponent form (e < 32767 stands for alpha^e, 0x7FFF
// for 0) and the generator g(x), the product of (x + alpha^r) over the 240
// exponents r of root (the cyclotomic cosets of 1 .. 32, ascending): degree
// 240, coefficients 0 or 1, generator[k] that of x^k.
//
// CalBootRomEcc(data, out): the coefficients c(16879 - 8j - k) = bit k of
// data[j] (data[0] bit 0 the highest), c0 .. c239 = 0; p(x) = c(x) mod g(x);
// bit 7 - i of out[j] = p(8j + i), j = 0 .. 29. One static BCH is built on
// the first call and kept; the division runs on the BCH engine of bbm/ecc
// with its generator. Null buffers are refused (nothing written).
#ifndef BBM_RESERVE_MONAHANS_BCH_H
#define BBM_RESERVE_MONAHANS_BCH_H

#include "../ecc/Bch.h"

class BCH {
public:
    // Entry e (e < 32767) = alpha^e as an integer; entry 32767 = 0.
    static const ecc::Table<int, 32768> exp2IntConversionTable;
    // The 240 exponents of the generator's roots, ascending.
    static const ecc::Table<int, 240> root;

    // Fills the log table and builds the generator; a coefficient that is
    // neither 0 nor 1 writes "BCH constructor error!\n" to the debug output.
    BCH();

    // Sum of two elements in exponent form.
    int add(int a, int b) const;
    // Product in exponent form: 0x7FFF when a or b is 0x7FFF.
    int multiply(int a, int b) const;
    // out[0 .. deg_a + deg_b] = a(x) b(x), coefficients in exponent form.
    void polyMult(const int* a, int deg_a, const int* b, int deg_b, int* out) const;
    // rem[0 .. deg_gen - 1] = msg(x) mod gen(x), coefficients 0 or 1 indexed
    // by degree; every coefficient of rem is written, so a message of lower
    // degree than gen comes out as itself with zeros above it.
    void findRemainderGF2(const int* msg, int deg_msg, const int* gen, int deg_gen, int* rem) const;
    // Clears msg[0 .. 239] and puts in parity[0 .. 239] the remainder of the
    // 16880-coefficient msg by the generator.
    void encode(int* msg, int* parity) const;

    int logTable[32768];  // index = integer element, value = its exponent; entry 0 = 0x7FFF
    int generator[241];   // g0 .. g240, index = degree

private:
    int work_[241];  // the product being built
};

void CalBootRomEcc(const u8* data, u8* out);

// The division CalBootRomEcc runs on: the engine of bbm/ecc with the
// generator of the static BCH (LSB-first tables), both built on first use.
const ecc::BchCode<8>& BootRomEccCode();

#endif
