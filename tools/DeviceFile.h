// The device in a socket of the command-line programmer, kept in a file
// between runs.
//
// File layout (all numbers big-endian, so a file written on one host reads
// the same on any other):
//   "NANDDEV2"                       8 bytes
//   blocks, pages per block, main words, spare words, bus width   5 x u32
//   n, then n factory bad blocks     u32, n x u32 (block | form << 24; form 0 the
//                                    mark word, 1 the mark pages zero, 2 the block zero)
//   m, then m programmed pages       u32, m x (u32 row, page words x u16)
//   checksum                         u32 of every byte before it: FNV-1a over
//                                    64-bit words in four lanes (DeviceFileChecksum)
//   "END."                           4 bytes
// Only programmed pages are stored; every other page is erased. Files of
// version 1 ("NANDDEV1": the same layout, FNV-1a byte by byte as checksum)
// are read too; every file written is version 2.
//
// A file is replaced as a whole, together with the other files of its
// directory that the same run changed (DeviceDir.h). A file that is cut
// short or damaged anyway fails its checksum or its end mark and is
// refused, never read as a blank device.
#ifndef TOOLS_DEVICEFILE_H
#define TOOLS_DEVICEFILE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../sim/NandDevice.h"

namespace nandprog {

// What a device file holds besides the cells: the factory bad blocks, in
// ascending order, and the form of those that do not show the mark word.
struct DeviceState {
    std::vector<u32> factoryBad;
    std::map<u32, sim::FactoryBadForm> forms;
    sim::FactoryBadForm FormOf(u32 block) const
    {
        auto it = forms.find(block);
        return it == forms.end() ? sim::FactoryBadForm::MarkWord : it->second;
    }
};

// Loads `path` into `dev` (which must be blank) and its factory bad blocks
// into `state`; the marks of those blocks are set on the device. False with
// a message in `err` when the file cannot be read or is damaged; nothing
// reaches the device then. `progress` is told now and then how many of the
// file's bytes are done.
bool DeviceFileLoad(const std::string& path, sim::NandDevice& dev, DeviceState& state, std::string& err,
                    const std::function<void(u64)>& progress = nullptr);

// The same for the `size` bytes at `data`, the contents of a file named
// `path` (for the messages).
bool DeviceFileParse(const u8* data, size_t size, const std::string& path, sim::NandDevice& dev, DeviceState& state,
                     std::string& err, const std::function<void(u64)>& progress = nullptr);

// The checksum of the `n` bytes at `data` that a file beginning with them
// carries (by its version).
u32 DeviceFileChecksum(const u8* data, size_t n);

// The size of the file DeviceFileWrite writes for `dev` and `state`.
u64 DeviceFileSize(const sim::NandDevice& dev, const DeviceState& state);

// Writes `dev` and `state` to the open file `fd` (named `path` in the
// messages), from its start; `progress` is told the bytes written so far
// now and then. False with a message in `err`.
bool DeviceFileWrite(int fd, const std::string& path, const sim::NandDevice& dev, const DeviceState& state,
                     std::string& err, const std::function<void(u64)>& progress = nullptr);

// Writes blocks [first, first + count) of `dev` in the raw layout of NAND
// dump tools: per page its main area followed by its spare area, each bus
// word as two bytes, high-order byte first (the order of the image files).
// Factory bad blocks show their marks, as a read of the chip would.
bool RawDumpWrite(const std::string& path, const sim::NandDevice& dev, const DeviceState& state, u32 first, u32 count,
                  std::string& err);

}  // namespace nandprog

#endif
