// libFuzzer target: nandprog's settings-file parser. Whatever the text, it
// is read or refused with a reason; what it reads is a name with a 32-bit
// number or a text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tools/Options.h"

// A finding: the line that found it, then the fuzzer's crash report.
#define FUZZ_FAIL() (std::fprintf(stderr, "finding at %s:%d\n", __FILE__, __LINE__), std::abort())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    nandprog::Options o;
    std::string err;
    if (!nandprog::ParseSettingsText(text, "fuzz.txt", o, err)) {
        if (err.rfind("fuzz.txt line ", 0) != 0)
            FUZZ_FAIL();  // a refusal names the line
        return 0;
    }
    for (const auto& s : o.settings)
        if (s.first.empty() || s.first.find('\n') != std::string::npos)
            FUZZ_FAIL();
    for (const auto& s : o.textSettings)
        if (s.first.empty() || s.first.find('\n') != std::string::npos)
            FUZZ_FAIL();
    return 0;
}
