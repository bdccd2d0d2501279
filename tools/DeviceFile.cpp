#include "DeviceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nandprog {

namespace {

const char kMagic[] = "NANDDEV1";
const char kEnd[] = "END.";

u32 Fnv1a(const std::vector<u8>& bytes, size_t n)
{
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

void Put32(std::vector<u8>& out, u32 v)
{
    out.push_back(static_cast<u8>(v >> 24));
    out.push_back(static_cast<u8>(v >> 16));
    out.push_back(static_cast<u8>(v >> 8));
    out.push_back(static_cast<u8>(v));
}

void Put16(std::vector<u8>& out, u16 v)
{
    out.push_back(static_cast<u8>(v >> 8));
    out.push_back(static_cast<u8>(v));
}

class Reader {
public:
    explicit Reader(const std::vector<u8>& b) : b_(b) {}
    bool Get32(u32& v)
    {
        if (pos_ + 4 > b_.size())
            return false;
        v = static_cast<u32>(b_[pos_]) << 24 | static_cast<u32>(b_[pos_ + 1]) << 16 |
            static_cast<u32>(b_[pos_ + 2]) << 8 | b_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    bool Get16(u16& v)
    {
        if (pos_ + 2 > b_.size())
            return false;
        v = static_cast<u16>(b_[pos_] << 8 | b_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    size_t pos_ = 0;

private:
    const std::vector<u8>& b_;
};

bool ReadWhole(const std::string& path, std::vector<u8>& out, std::string& err)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        err = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    u8 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) {
        err = "cannot read " + path;
        return false;
    }
    return true;
}

bool WriteAll(int fd, const u8* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

bool DeviceFileLoad(const std::string& path, sim::NandDevice& dev, DeviceState& state, std::string& err)
{
    std::vector<u8> b;
    if (!ReadWhole(path, b, err))
        return false;
    const std::string damaged = "device file " + path + " is damaged";
    if (b.size() < 8 + 4 + 4 || std::memcmp(b.data(), kMagic, 8) != 0) {
        err = "device file " + path + " is not a device file";
        return false;
    }
    if (std::memcmp(b.data() + b.size() - 4, kEnd, 4) != 0) {
        err = damaged + " (no end mark: cut short?)";
        return false;
    }
    const size_t sumAt = b.size() - 8;
    Reader tail(b);
    tail.pos_ = sumAt;
    u32 sum = 0;
    tail.Get32(sum);
    if (sum != Fnv1a(b, sumAt)) {
        err = damaged + " (checksum)";
        return false;
    }
    Reader r(b);
    r.pos_ = 8;
    const sim::NandGeometry& g = dev.Geometry();
    u32 geo[5];
    for (u32& v : geo)
        if (!r.Get32(v)) {
            err = damaged;
            return false;
        }
    if (geo[0] != g.blocks || geo[1] != g.pagesPerBlock || geo[2] != g.mainWords || geo[3] != g.spareWords ||
        geo[4] != g.busWidth) {
        err = "device file " + path + " holds another kind of device";
        return false;
    }
    u32 n = 0;
    if (!r.Get32(n) || n > g.blocks) {
        err = damaged;
        return false;
    }
    state.factoryBad.clear();
    state.forms.clear();
    for (u32 i = 0; i < n; ++i) {
        u32 entry = 0;
        if (!r.Get32(entry) || (entry & 0xFFFFFFu) >= g.blocks || (entry >> 24) > 2) {
            err = damaged;
            return false;
        }
        const u32 blk = entry & 0xFFFFFFu, form = entry >> 24;
        state.factoryBad.push_back(blk);
        if (form != 0)
            state.forms[blk] = static_cast<sim::FactoryBadForm>(form);
    }
    u32 m = 0;
    if (!r.Get32(m) || m > g.Rows()) {
        err = damaged;
        return false;
    }
    std::vector<u16> words(g.PageWords());
    struct Page {
        u32 row;
        std::vector<u16> words;
    };
    std::vector<Page> pages;
    pages.reserve(m);
    for (u32 i = 0; i < m; ++i) {
        u32 row = 0;
        if (!r.Get32(row) || row >= g.Rows()) {
            err = damaged;
            return false;
        }
        for (u16& w : words)
            if (!r.Get16(w)) {
                err = damaged;
                return false;
            }
        pages.push_back({row, words});
    }
    if (r.pos_ != sumAt) {
        err = damaged;
        return false;
    }
    // Only a whole, checked file reaches the device.
    for (const Page& p : pages)
        dev.Preload(p.row / g.pagesPerBlock, p.row % g.pagesPerBlock, p.words);
    for (u32 blk : state.factoryBad)
        dev.AddFactoryBadBlock(blk, state.FormOf(blk));
    return true;
}

bool DeviceFileSave(const std::string& path, const sim::NandDevice& dev, const DeviceState& state, std::string& err)
{
    const sim::NandGeometry& g = dev.Geometry();
    std::vector<u8> b(kMagic, kMagic + 8);
    Put32(b, g.blocks);
    Put32(b, g.pagesPerBlock);
    Put32(b, g.mainWords);
    Put32(b, g.spareWords);
    Put32(b, g.busWidth);
    Put32(b, static_cast<u32>(state.factoryBad.size()));
    for (u32 blk : state.factoryBad)
        Put32(b, blk | static_cast<u32>(state.FormOf(blk)) << 24);
    // A page programmed with all ones reads erased: it is not stored.
    std::vector<u32> rows;
    for (u32 row = 0; row < g.Rows(); ++row)
        if (dev.HoldsData(row / g.pagesPerBlock, row % g.pagesPerBlock))
            rows.push_back(row);
    Put32(b, static_cast<u32>(rows.size()));
    for (u32 row : rows) {
        Put32(b, row);
        for (u16 w : dev.PageCells(row / g.pagesPerBlock, row % g.pagesPerBlock))
            Put16(b, w);
    }
    Put32(b, Fnv1a(b, b.size()));
    b.insert(b.end(), kEnd, kEnd + 4);

    const std::string tmp = path + ".tmp." + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        err = "cannot write " + tmp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = WriteAll(fd, b.data(), b.size()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        err = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = ::open(DirOf(path).c_str(), O_RDONLY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool RawDumpWrite(const std::string& path, const sim::NandDevice& dev, const DeviceState& /*state*/, u32 first,
                  u32 count, std::string& err)
{
    const sim::NandGeometry& g = dev.Geometry();
    if (first >= g.blocks || count > g.blocks - first) {
        err = "dump range past the device (" + std::to_string(g.blocks) + " blocks)";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        err = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const u32 bytesPerWord = g.busWidth / 8;
    std::vector<u8> page(g.PageWords() * bytesPerWord);
    bool ok = true;
    for (u32 blk = first; ok && blk < first + count; ++blk) {
        for (u32 p = 0; ok && p < g.pagesPerBlock; ++p) {
            // A factory bad block shows its marks, as a read of the chip would.
            const std::vector<u16> cells = dev.PageAsRead(blk, p);
            for (u32 i = 0; i < cells.size(); ++i) {
                if (bytesPerWord == 2) {
                    page[2 * i] = static_cast<u8>(cells[i] >> 8);
                    page[2 * i + 1] = static_cast<u8>(cells[i]);
                } else {
                    page[i] = static_cast<u8>(cells[i]);
                }
            }
            ok = std::fwrite(page.data(), 1, page.size(), f) == page.size();
        }
    }
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        err = "cannot write " + path;
    return ok;
}

}  // namespace nandprog
