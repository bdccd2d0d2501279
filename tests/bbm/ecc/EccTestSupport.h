// Cases of inputs the codes library refuses: each case a name and a check
// that nothing was read past the buffers it hands over (AddressSanitizer
// sees that) and nothing was written. One test per case.
#ifndef TESTS_BBM_ECC_ECCTESTSUPPORT_H
#define TESTS_BBM_ECC_ECCTESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace eccrefusal {

struct Refusal {
    const char* name;
    std::function<void()> check;
};

inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

inline std::string CaseName(const testing::TestParamInfo<Refusal>& i) { return i.param.name; }

}  // namespace eccrefusal

#endif
