/*
 * Turns a simulated NAND device and its factory bad blocks into one checksummed byte stream and
 * back, and writes raw page dumps. Writing sends header, bad blocks and page records through a
 * buffering sink that folds the same bytes into the checksum. Loading maps the file and hands it
 * to the parser, which checks marks, checksum and layout before it changes the device or the
 * state. Parser, writer and size calculation spell out the same layout separately, so a change to
 * one has to be made in the others.
 */
#include "DeviceFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nandprog {

namespace {

// The arrays carry a terminating NUL that is no part of the file, so their users pass the lengths
// 8 and 4 and not sizeof.
const char kMagic[] = "NANDDEV2";
const char kMagicV1[] = "NANDDEV1";
const char kEnd[] = "END.";

// Version 1's checksum: FNV-1a over every byte, one at a time.
u32 Fnv1a(const u8* bytes, size_t n)
{
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 16777619u;
    }
    return h;
}

// Built from single bytes by shifts, so the checksum comes out the same on hosts of either byte
// order and p needs no alignment.
u64 Get64(const u8* p)
{
    u64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

// Version 2's checksum: FNV-1a over 64-bit big-endian words in four lanes
// (word i in lane i mod 4), the bytes past the last 32 and the length
// folded in at the end. A few times faster than byte by byte, which a
// full device (544 MB) pays on every load and save.
class Checksum {
public:
    void Update(const u8* p, size_t n)
    {
        total_ += n;
        // A block left incomplete by the last call is filled up first, so the sum depends on the
        // byte sequence and not on how callers cut it. After 10 bytes, a call with 30 takes 22
        // into the carry, runs one Block and keeps 8.
        if (have_ != 0) {
            const size_t take = std::min(n, sizeof carry_ - have_);
            std::memcpy(carry_ + have_, p, take);
            have_ += take;
            p += take;
            n -= take;
            // Still short of 32 bytes: the input is used up and the carry waits for the next call.
            if (have_ < sizeof carry_)
                return;
            Block(carry_);
            have_ = 0;
        }
        for (; n >= sizeof carry_; p += sizeof carry_, n -= sizeof carry_)
            Block(p);
        std::memcpy(carry_, p, n);
        have_ = n;
    }
    // Leaves the state as it is, so a sum can be taken in mid-stream. The folding order is part of
    // the format: lane 0, the carried bytes, lanes 1 to 3, the length, and last the high half into
    // the low 32 bits.
    u32 Final() const
    {
        u64 h = lane_[0];
        for (size_t i = 0; i < have_; ++i)
            h = (h ^ carry_[i]) * kPrime;
        for (int i = 1; i < 4; ++i)
            h = (h ^ lane_[i]) * kPrime;
        h = (h ^ total_) * kPrime;
        return static_cast<u32>(h ^ (h >> 32));
    }

private:
    static const u64 kPrime = 1099511628211ull;
    void Block(const u8* p)
    {
        for (int i = 0; i < 4; ++i)
            lane_[i] = (lane_[i] ^ Get64(p + 8 * i)) * kPrime;
    }
    u64 lane_[4] = {14695981039346656037ull, 14695981039346656037ull ^ 1, 14695981039346656037ull ^ 2,
                    14695981039346656037ull ^ 3};
    u8 carry_[32] = {};
    size_t have_ = 0;
    u64 total_ = 0;
};

u32 Get32(const u8* p) { return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3]; }

void Put32(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped, and repeats an
// interrupted call. On false, errno is that of the failed write, which Sink::Flush picks up.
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

// The output of DeviceFileWrite: bytes gathered into large writes, the
// checksum kept as they go.
class Sink {
public:
    Sink(int fd, const std::function<void(u64)>& progress) : fd_(fd), progress_(progress) { buf_.reserve(kChunk); }
    // The sum runs over bytes as they are queued, not as they reach the file, so Sum() is right
    // while data still sits in the buffer.
    void Put(const u8* p, size_t n)
    {
        sum_.Update(p, n);
        buf_.insert(buf_.end(), p, p + n);
        if (buf_.size() >= kChunk)
            Flush();
    }
    void Put32(u32 v)
    {
        u8 b[4];
        nandprog::Put32(b, v);
        Put(b, 4);
    }
    // After the first failed write nothing more is written, but the buffer is still emptied, so
    // the caller can run to its end and ask Ok() once. Nothing flushes on destruction: the caller
    // has to call this for the last bytes.
    void Flush()
    {
        if (ok_ && !buf_.empty() && !WriteAll(fd_, buf_.data(), buf_.size())) {
            ok_ = false;
            errno_ = errno;
        }
        written_ += buf_.size();
        buf_.clear();
        if (progress_)
            progress_(written_);
    }
    u32 Sum() const { return sum_.Final(); }
    bool Ok() const { return ok_; }
    int Errno() const { return errno_; }

private:
    static const size_t kChunk = 4u << 20;
    int fd_;
    // Held by reference: the function passed in must outlive the sink. An empty one is allowed.
    const std::function<void(u64)>& progress_;
    std::vector<u8> buf_;
    Checksum sum_;
    u64 written_ = 0;
    bool ok_ = true;
    int errno_ = 0;
};

}  // namespace

u32 DeviceFileChecksum(const u8* data, size_t n)
{
    if (n >= 8 && std::memcmp(data, kMagicV1, 8) == 0)
        return Fnv1a(data, n);
    Checksum c;
    c.Update(data, n);
    return c.Final();
}

bool DeviceFileParse(const u8* b, size_t size, const std::string& path, sim::NandDevice& dev, DeviceState& state,
                     std::string& err, const std::function<void(u64)>& progress)
{
    const std::string damaged = "device file " + path + " is damaged";
    // The length test comes first because an empty file arrives with a null b. Its minimum of 16
    // bytes also keeps size - 4 and size - 8 below from wrapping.
    if (size < 8 + 4 + 4 || (std::memcmp(b, kMagic, 8) != 0 && std::memcmp(b, kMagicV1, 8) != 0)) {
        err = "device file " + path + " is not a device file";
        return false;
    }
    if (std::memcmp(b + size - 4, kEnd, 4) != 0) {
        err = damaged + " (no end mark: cut short?)";
        return false;
    }
    // In a file of 1000 bytes the checksum lies at 992 and covers bytes 0 to 991; the end mark is
    // outside it.
    const size_t sumAt = size - 8;
    // The checksum first (the first half of the progress), in pieces.
    u32 sum = 0;
    if (std::memcmp(b, kMagicV1, 8) == 0) {
        sum = Fnv1a(b, sumAt);
    } else {
        Checksum c;
        const size_t piece = 16u << 20;
        for (size_t at = 0; at < sumAt; at += piece) {
            c.Update(b + at, std::min(piece, sumAt - at));
            if (progress)
                progress(std::min(at + piece, sumAt) / 2);
        }
        sum = c.Final();
    }
    if (Get32(b + sumAt) != sum) {
        err = damaged + " (checksum)";
        return false;
    }
    // The layout, checked whole before anything reaches the device.
    const sim::NandGeometry& g = dev.Geometry();
    size_t pos = 8;
    auto get = [&](u32& v) {
        // pos starts at 8 and stops at sumAt, which is at least 8, so the difference cannot wrap.
        if (sumAt - pos < 4)
            return false;
        v = Get32(b + pos);
        pos += 4;
        return true;
    };
    u32 geo[5];
    for (u32& v : geo)
        if (!get(v)) {
            err = damaged;
            return false;
        }
    if (geo[0] != g.blocks || geo[1] != g.pagesPerBlock || geo[2] != g.mainWords || geo[3] != g.spareWords ||
        geo[4] != g.busWidth) {
        err = "device file " + path + " holds another kind of device";
        return false;
    }
    u32 n = 0;
    if (!get(n) || n > g.blocks) {
        err = damaged;
        return false;
    }
    std::vector<u32> bad;
    std::map<u32, sim::FactoryBadForm> forms;
    for (u32 i = 0; i < n; ++i) {
        u32 entry = 0;
        // The low 24 bits are the block and the top byte its form: 0x02000009 is block 9 in form
        // 2. Forms above 2 are refused here, so the cast below meets only the three values of the
        // layout.
        if (!get(entry) || (entry & 0xFFFFFFu) >= g.blocks || (entry >> 24) > 2) {
            err = damaged;
            return false;
        }
        const u32 blk = entry & 0xFFFFFFu, form = entry >> 24;
        bad.push_back(blk);
        // Form 0 is left out of the map, because FormOf answers MarkWord for a block it does not
        // find.
        if (form != 0)
            forms[blk] = static_cast<sim::FactoryBadForm>(form);
    }
    u32 m = 0;
    if (!get(m) || m > g.Rows()) {
        err = damaged;
        return false;
    }
    const size_t record = 4 + 2 * static_cast<size_t>(g.PageWords());
    const size_t pagesAt = pos;
    // The bytes up to the checksum must be exactly m records, with none left over. With 1056 words
    // a page, a record is 2116 bytes, so m = 3 needs 6348 bytes.
    if ((sumAt - pagesAt) / record != m || (sumAt - pagesAt) % record != 0) {
        err = damaged;
        return false;
    }
    for (u32 i = 0; i < m; ++i)
        if (Get32(b + pagesAt + i * record) >= g.Rows()) {
            err = damaged;
            return false;
        }
    // The checks are over: nothing below returns false, so a refused file leaves both state and
    // device as they were.
    state.factoryBad = bad;
    state.forms = forms;
    std::vector<u16> words(g.PageWords());
    for (u32 i = 0; i < m; ++i) {
        const u8* p = b + pagesAt + i * record;
        const u32 row = Get32(p);
        p += 4;
        for (u16& w : words) {
            w = static_cast<u16>(p[0] << 8 | p[1]);
            p += 2;
        }
        dev.Preload(row / g.pagesPerBlock, row % g.pagesPerBlock, words);
        if (progress && (i & 4095) == 4095)
            progress(sumAt / 2 + (pagesAt + i * record) / 2);
    }
    if (progress)
        progress(size);
    for (u32 blk : state.factoryBad)
        dev.AddFactoryBadBlock(blk, state.FormOf(blk));
    return true;
}

bool DeviceFileLoad(const std::string& path, sim::NandDevice& dev, DeviceState& state, std::string& err,
                    const std::function<void(u64)>& progress)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        err = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = "device file " + path + " is not a regular file";
        ::close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file goes to the parser without bytes and gets its
    // message from there.
    if (size == 0) {
        ::close(fd);
        return DeviceFileParse(nullptr, 0, path, dev, state, err);
    }
    // Mapped, not copied: the pages are read once, from the page cache.
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        err = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    // The parser copies the words into its own vector before passing them on, so the mapping can
    // be dropped once it returns.
    const bool ok = DeviceFileParse(static_cast<const u8*>(map), size, path, dev, state, err, progress);
    ::munmap(map, size);
    return ok;
}

// Adds up the layout term by term. Two bad blocks and three pages of 1056 words give 8 + 20 + 4 +
// 8 + 4 + 6348 + 8 = 6400 bytes, the last 8 being checksum and end mark.
u64 DeviceFileSize(const sim::NandDevice& dev, const DeviceState& state)
{
    const sim::NandGeometry& g = dev.Geometry();
    u64 pages = 0;
    for (u32 row = 0; row < g.Rows(); ++row)
        pages += dev.ProgrammedCells(row / g.pagesPerBlock, row % g.pagesPerBlock) != nullptr ? 1 : 0;
    return 8 + 5 * 4 + 4 + 4 * static_cast<u64>(state.factoryBad.size()) + 4 + pages * (4 + 2 * g.PageWords()) + 8;
}

bool DeviceFileWrite(int fd, const std::string& path, const sim::NandDevice& dev, const DeviceState& state,
                     std::string& err, const std::function<void(u64)>& progress)
{
    const sim::NandGeometry& g = dev.Geometry();
    Sink out(fd, progress);
    out.Put(reinterpret_cast<const u8*>(kMagic), 8);
    for (u32 v : {g.blocks, g.pagesPerBlock, g.mainWords, g.spareWords, g.busWidth})
        out.Put32(v);
    out.Put32(static_cast<u32>(state.factoryBad.size()));
    for (u32 blk : state.factoryBad)
        out.Put32(blk | static_cast<u32>(state.FormOf(blk)) << 24);
    // Only pages that hold data: a page programmed with all ones reads
    // erased and is not stored.
    u32 pages = 0;
    // The count stands before the records, so the rows are walked twice. The device must not
    // change in between, or the count would disagree with the records and the parser would refuse
    // the file.
    for (u32 row = 0; row < g.Rows(); ++row)
        pages += dev.ProgrammedCells(row / g.pagesPerBlock, row % g.pagesPerBlock) != nullptr ? 1 : 0;
    out.Put32(pages);
    std::vector<u8> rec(4 + 2 * static_cast<size_t>(g.PageWords()));
    for (u32 row = 0; row < g.Rows(); ++row) {
        const u16* cells = dev.ProgrammedCells(row / g.pagesPerBlock, row % g.pagesPerBlock);
        if (cells == nullptr)
            continue;
        Put32(rec.data(), row);
        for (u32 i = 0; i < g.PageWords(); ++i) {
            rec[4 + 2 * i] = static_cast<u8>(cells[i] >> 8);
            rec[5 + 2 * i] = static_cast<u8>(cells[i]);
        }
        out.Put(rec.data(), rec.size());
    }
    // Taken before it is put, since Put32 folds its own four bytes into the running sum.
    const u32 sum = out.Sum();
    out.Put32(sum);
    out.Put(reinterpret_cast<const u8*>(kEnd), 4);
    out.Flush();
    if (!out.Ok()) {
        err = "cannot write " + path + ": " + std::strerror(out.Errno());
        return false;
    }
    return true;
}

bool RawDumpWrite(const std::string& path, const sim::NandDevice& dev, const DeviceState& /*state*/, u32 first,
                  u32 count, std::string& err)
{
    const sim::NandGeometry& g = dev.Geometry();
    // first is tested before the subtraction, which therefore cannot wrap. Of 4096 blocks, a first
    // of 4000 allows a count of up to 96.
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
    // fclose stands left of the && so that the file is closed after a failed write too, and an
    // error in flushing its last buffer counts as a failure.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        err = "cannot write " + path;
    return ok;
}

}  // namespace nandprog
