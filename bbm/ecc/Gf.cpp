#include "Gf.h"

namespace ecc {
namespace {

constexpr bool DefaultsPrimitive()
{
    for (u32 m = kGfMinDegree; m <= kGfMaxDegree; ++m)
        if (!BinaryGaloisField(m).Usable())
            return false;
    return true;
}

// Every default polynomial makes a field.
static_assert(DefaultsPrimitive(), "a default polynomial is not primitive");

}  // namespace
}  // namespace ecc
