// libFuzzer target: nandprog's device-file reader. Every input is read as a
// device file; where it parses, writing the device back and reading that
// gives the same bytes again. A second read of each input with its checksum
// made right gets past the checksum to the layout checks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/DeviceFile.h"

// A finding: the line that found it, then the fuzzer's crash report.
#define FUZZ_FAIL() (std::fprintf(stderr, "finding at %s:%d\n", __FILE__, __LINE__), std::abort())

namespace {

std::vector<u8> Written(const sim::NandDevice& dev, const nandprog::DeviceState& state)
{
    const int fd = memfd_create("devicefile", 0);
    if (fd < 0)
        FUZZ_FAIL();
    std::string err;
    if (!nandprog::DeviceFileWrite(fd, "memfd", dev, state, err))
        FUZZ_FAIL();
    std::vector<u8> out(static_cast<size_t>(lseek(fd, 0, SEEK_END)));
    if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size()))
        FUZZ_FAIL();
    close(fd);
    return out;
}

void ReadOne(const u8* data, size_t size)
{
    sim::NandDevice dev;
    nandprog::DeviceState state;
    std::string err;
    if (!nandprog::DeviceFileParse(data, size, "input", dev, state, err)) {
        if (err.empty())
            FUZZ_FAIL();  // a refusal always says why
        return;
    }
    // Parsed: written back and read again, the same file.
    const std::vector<u8> once = Written(dev, state);
    sim::NandDevice again;
    nandprog::DeviceState state2;
    if (!nandprog::DeviceFileParse(once.data(), once.size(), "written", again, state2, err))
        FUZZ_FAIL();
    if (Written(again, state2) != once)
        FUZZ_FAIL();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadOne(data, size);
    if (size >= 16) {
        // The same bytes with a right checksum and end mark.
        std::vector<u8> fixed(data, data + size);
        std::memcpy(fixed.data() + size - 4, "END.", 4);
        const u32 sum = nandprog::DeviceFileChecksum(fixed.data(), size - 8);
        for (int i = 0; i < 4; ++i)
            fixed[size - 8 + i] = static_cast<u8>(sum >> (24 - 8 * i));
        ReadOne(fixed.data(), fixed.size());
    }
    return 0;
}
