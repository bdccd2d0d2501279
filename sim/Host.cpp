/*
 * Plays the host around the simulated programmer: it supplies the image, the mass-storage stream,
 * memory, settings and block selections, and records what is asked of it. Pin levels and socket
 * states go on to the Fpga, whose register 6 is the one store of active sockets. The image lives
 * in image_, in a mapped window, or in both; imageHeld_ and imageLent_ say which copy must exist.
 * A seek sets the stream position first and then starts the FPGA's preload, which draws its
 * sectors through StreamRead.
 */
#include "Host.h"

#include "NandDevice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Anonymous pages: zeros, and no memory until a page is written.
void* MapZeros(size_t bytes)
{
    // mmap refuses a length of 0, so an empty request still maps one byte; whoever unmaps it must
    // pass 1 as well.
    void* p = mmap(nullptr, bytes != 0 ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Erased bytes to map wherever an image window reads erased: one chunk of
// 0xFF in a file of its own, mapped privately as often as needed (a write
// into the window copies the page; the chunk itself never changes). -1
// when no such file could be made.
const size_t kErasedChunk = 1u << 20;

int ErasedChunkFile()
{
    // The static runs its initializer once, so the windows share one descriptor, and a failure is
    // remembered as -1 and not tried again.
    static const int fd = [] {
        int f = memfd_create("nandsim-erased", MFD_CLOEXEC);
        if (f < 0) {
            std::FILE* t = std::tmpfile();  // kept open for the life of the process
            f = t != nullptr ? fileno(t) : -1;
        }
        if (f < 0)
            return -1;
        std::vector<u8> ones(kErasedChunk, 0xFF);
        size_t done = 0;
        // pwrite may write less than asked, so the loop goes on from the bytes done; a short chunk
        // would leave pages that fault or read as zeros.
        while (done < ones.size()) {
            const ssize_t w = pwrite(f, ones.data() + done, ones.size() - done, static_cast<off_t>(done));
            if (w <= 0)
                return -1;
            done += static_cast<size_t>(w);
        }
        return f;
    }();
    return fd;
}

size_t PageSize()
{
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

}  // namespace

Host::Host(Fpga* fpga) : fpga_(fpga)
{
    SetWorkSpace(WorkSpaceBytes(NandGeometry()));
    const NandGeometry g;
    SetImageSpan(static_cast<u64>(g.blocks) * g.BlockBytes());
    SelectAllBlocks(4096);
}

Host::~Host()
{
    CloseStreamFile();
    FreeStreamWindow();
    FreeImageWindow();
    if (workspace_ != nullptr)
        munmap(workspace_, workspaceSize_ != 0 ? workspaceSize_ : 1);
    // Blocks that were handed out by MemAlloc and never given back are freed here, so pointers to
    // them end with the host.
    for (void* p : allocations_)
        std::free(p);
}

// Replaces the image and drops the old window with whatever was written into it. Pointers from
// ImageWindow, MemoryWindow and ParamStrGet(18) are stale afterwards. The loan mark is cleared
// too, since a reference from Image now sees the new bytes.
void Host::SetImage(std::vector<u8> image)
{
    FreeImageWindow();
    image_ = std::move(image);
    imageHeld_ = true;
    imageLent_ = false;
    imageBytes_ = image_.size();
    imageSizeText_ = std::to_string(imageBytes_);
}

// Makes image_ valid again by copying the first imageBytes_ bytes of the window, including changes
// written there. It relies on a window existing whenever imageHeld_ is false: ImageWindow is what
// clears the flag, and the methods here that free the window for a new image or span set it first
// or right after.
void Host::HoldImage() const
{
    if (!imageHeld_) {
        image_.assign(imageWindow_, imageWindow_ + imageBytes_);
        imageHeld_ = true;
    }
}

const std::vector<u8>& Host::Image() const
{
    HoldImage();
    // The caller keeps a reference to image_, so ImageWindow must not empty the vector from now
    // on. The mark stays until the next SetImage.
    imageLent_ = true;
    return image_;
}

std::vector<u8> Host::TakeImage()
{
    HoldImage();
    std::vector<u8> out = std::move(image_);
    // Resets size, size text and flags together after the move, and unmaps the window, so the host
    // is left with an empty image and not with a size that no bytes back.
    SetImage(std::vector<u8>());
    return out;
}

void Host::SetImageSpan(u64 bytes)
{
    if (bytes == imageSpan_)
        return;
    // Must come before the unmap: when the vector was given up, the window holds the only copy.
    // The next ImageWindow call builds a window of the new span.
    HoldImage();  // the file's bytes out of the old window
    FreeImageWindow();
    imageSpan_ = bytes;
}

void Host::FreeImageWindow()
{
    if (imageWindow_ != nullptr)
        munmap(imageWindow_, imageWindowSize_);
    imageWindow_ = nullptr;
    imageWindowSize_ = 0;
}

// Builds the window on first use and returns the same one until SetImage or SetImageSpan drops it.
// Null means the mapping failed; image_ is then still held, which ImageDataRead counts on.
u8* Host::ImageWindow()
{
    if (imageWindow_ != nullptr)
        return imageWindow_;
    const size_t page = PageSize();
    const u64 span = ImageSpan();
    // Rounded up to whole pages, as the fixed mappings below need: with 4096-byte pages a span of
    // 5000 gives 8192. A span of 0 still gets one page.
    const size_t size = span != 0 ? static_cast<size_t>((span + page - 1) / page * page) : page;
    u8* w = static_cast<u8*>(MapZeros(size));
    if (w == nullptr)
        return nullptr;
    const std::vector<u8>& file = image_;  // held: the window is made from it
    if (!file.empty())  // an empty vector's data() may be null
        std::memcpy(w, file.data(), file.size());
    // The rest reads erased: the page the file ends in by hand, the pages
    // after it from the erased chunk (without memory of their own).
    const size_t tail = (file.size() + page - 1) / page * page;
    // With 4096-byte pages a file of 5000 bytes has its tail at 8192, so 3192 bytes are set here;
    // a file that ends on a page boundary needs none.
    std::memset(w + file.size(), 0xFF, tail - file.size());
    const int fd = ErasedChunkFile();
    for (size_t at = tail; at < size; at += kErasedChunk) {
        const size_t n = std::min(kErasedChunk, size - at);
        // MAP_FIXED replaces the zero pages in place, so the window stays one contiguous range
        // that a single munmap releases. Where the chunk can't be mapped, the bytes are written
        // out instead, which reads the same but costs real memory.
        if (fd < 0 || mmap(w + at, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED)
            std::memset(w + at, 0xFF, n);
    }
    imageWindow_ = w;
    imageWindowSize_ = size;
    // The window holds the file's bytes now; the host's own copy goes
    // unless it was lent out.
    if (!imageLent_) {
        std::vector<u8>().swap(image_);
        imageHeld_ = false;
    }
    return imageWindow_;
}

ImagePageInfo Host::MemoryWindow(u32 firstBlock, u32 numBlocks)
{
    ImagePageInfo info;
    std::memset(&info, 0, sizeof info);
    u8* w = ImageWindow();
    const u64 span = ImageSpan();
    info.beg_data_p = w;
    // The end pointer names the last byte, not the one after it. For an empty span or a failed
    // mapping it equals the begin pointer. The window covers the whole span whatever firstBlock
    // is; the block numbers are only passed along.
    info.end_data_p = w != nullptr && span != 0 ? w + span - 1 : w;
    info.data_offset = 0;
    info.data_offset_hi = 0;
    info.first_blk = firstBlock;
    info.num_blks = numBlocks;
    info.kind = IMAGE_KIND_MEMORY;
    info.stream_pos = STREAM_POS_NONE;
    return info;
}

void Host::SelectAllBlocks(u32 blocks)
{
    for (auto& list : selected_)
        list.assign(blocks, true);
}

void Host::SetBlockSelected(u32 list, u32 block, bool on)
{
    auto& l = selected_[list & 1];
    if (block >= l.size())
        l.resize(block + 1, true);
    l[block] = on;
}

// Empties the records only. Current pin levels, the selection lists and changes still waiting in
// pending_ stay, so a later commit applies them.
void Host::ClearRecords()
{
    eventLog_.clear();
    errors_.clear();
    failReports_.clear();
    supplies_.clear();
    pins_.clear();
    changes_[0].clear();
    changes_[1].clear();
    commits_ = 0;
}

u32 Host::PinLevel(u32 pin) const
{
    auto it = pinLevels_.find(pin);
    return it == pinLevels_.end() ? 0 : it->second;
}

void Host::PinLevelSet(u32 pin, u32 level, u32, u32)
{
    pins_.push_back({pin, level});
    pinLevels_[pin] = level;
    fpga_->PinLevelSet(pin, level);
}

u32 Host::SysEvtChk()
{
    ++sysEvtCalls_;
    // The callback runs after the count and before the stop test, so it can still change the
    // outcome of this very call. With stopAt_ at 3, calls 1 and 2 return 0 and each call from the
    // third on returns 1.
    if (onSysEvtChk)
        onSysEvtChk(sysEvtCalls_);
    return (stopAt_ != 0 && sysEvtCalls_ >= stopAt_) ? 1 : 0;
}

const char* Host::ParamStrGet(u32 index)
{
    if (index == 18)
        return imageSizeText_.c_str();
    return "";
}

u32 Host::ConfigFlagGet(u32 index)
{
    auto it = configFlags_.find(index);
    return it == configFlags_.end() ? 0 : it->second;
}

u32 Host::SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    failReports_.push_back({op, dutMask, address, data});
    // Queued answers are used up in order, one per report; the default applies once the queue is
    // empty.
    bool goOn = defaultGoOn_;
    if (!answers_.empty()) {
        goOn = answers_.front();
        answers_.pop_front();
    }
    // Going on means going on without the failed sockets: they leave the
    // active mask, as the socket states of a real host do.
    if (goOn && dropFailed_)
        for (int d = 0; d < 4; ++d)
            if (dutMask & (1u << d))
                fpga_->SetDutActive(d, false);
    return goOn ? 1 : 0;
}

bool Host::BlockSelectGet(u32 list, u32 block)
{
    const auto& l = selected_[list & 1];
    return block < l.size() ? l[block] : false;
}

// Takes effect at BlockSelectCommit; until then BlockSelectGet gives the old state. Commit applies
// the changes in call order, so the last one for a block wins.
void Host::BlockSelectSet(u32 list, u32 block, bool selected)
{
    changes_[list & 1].push_back({block, selected});
    pending_[list & 1].push_back({block, selected});
}

void Host::BlockSelectCommit()
{
    ++commits_;
    for (u32 list = 0; list < 2; ++list) {
        for (const auto& c : pending_[list])
            SetBlockSelected(list, c.first, c.second);
        pending_[list].clear();
    }
}

void* Host::MemAlloc(u32 bytes)
{
    ++memCalls_;
    memSizes_.push_back(bytes);
    // The count includes this call, and once the limit is reached every later call fails too. The
    // size was recorded before, so refused requests show in memSizes_.
    if (memFailAt_ != 0 && memCalls_ >= memFailAt_)
        return nullptr;
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (p != nullptr)
        allocations_.insert(p);
    return p;
}

void Host::MemFree(void* p)
{
    if (p == nullptr)
        return;
    auto it = allocations_.find(p);
    // Catches foreign pointers and a second free of the same block, because a freed pointer has
    // left the set. They are reported and not passed to free.
    if (it == allocations_.end()) {
        ExceptionThrow(0xFFFF, 0, "sim host", "MemFree of memory the host did not hand out");
        return;
    }
    allocations_.erase(it);
    std::free(p);
}

bool Host::SpecialFeatureGet(const char* name, u32* value)
{
    if (name != nullptr)
        asked_.insert(name);
    auto it = settings_.find(name);
    if (it == settings_.end())
        return false;
    *value = it->second;
    return true;
}

bool Host::SpecialFeatureStrGet(const char* name, const char** value)
{
    if (name != nullptr)
        askedText_.insert(name);
    auto it = strSettings_.find(name);
    if (it == strSettings_.end())
        return false;
    *value = it->second.c_str();
    return true;
}

void Host::EventLogLinePost(const char* line) { eventLog_.emplace_back(line != nullptr ? line : ""); }

// Records the error and returns to the caller; it throws nothing itself. The extra flag keeps a
// null message apart from an empty one.
void Host::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg)
{
    errors_.push_back({code, line, file != nullptr ? file : "", msg != nullptr ? msg : "", msg != nullptr});
    if (onError)
        onError(errors_.back());
}

void Host::SocketStateSet(u32 state, u32 socket)
{
    if (socket < 1 || socket > 4)
        return;
    // Sockets count from 1 and run against the DUT numbers: socket 1 is DUT 3, socket 4 is DUT 0.
    fpga_->SetDutActive(static_cast<int>(4 - socket), state == SOCKET_STATE_ON);
    // A host that leaves one socket on reads that socket: it becomes the
    // socket of the single-socket port (register 6 bits 8-9).
    const u16 active = fpga_->ActiveDutMask();
    // Matches only when exactly one DUT is active: a mask of 4 gives d = 2 and puts 0x200 into
    // register 6. With none or several active the field keeps its value.
    for (int d = 0; d < 4; ++d)
        if (active == (1u << d))
            fpga_->SetReg(6, (fpga_->Reg(6) & ~0x300u) | (static_cast<u32>(d) << 8));
}

u32 Host::SocketStateGet(u32 socket)
{
    if (socket < 1 || socket > 4)
        return 0;
    return (fpga_->ActiveDutMask() >> (4 - socket)) & 1 ? SOCKET_STATE_ON : SOCKET_STATE_OFF;
}

void Host::SetWorkSpace(u32 bytes)
{
    if (workspace_ != nullptr)
        munmap(workspace_, workspaceSize_ != 0 ? workspaceSize_ : 1);
    workspace_ = MapZeros(bytes);
    // A request of 0 bytes maps one byte but records size 0, hence the 1 given to munmap.
    // WorkSpaceGet then hands out null.
    workspaceSize_ = workspace_ != nullptr ? bytes : 0;
}

u32 Host::WorkSpaceGet(void** area)
{
    if (area != nullptr)
        *area = workspaceSize_ != 0 ? workspace_ : nullptr;
    return workspaceSize_;
}

u32 Host::ImageDataRead(u32 offset, u8** dest, u32 length)
{
    // Past the file and up to the span's end: erased bytes.
    const u64 span = ImageSpan();
    if (dest == nullptr || *dest == nullptr || offset >= span)
        return 0;
    const u32 n = static_cast<u32>(std::min<u64>(length, span - offset));
    const u8* w = ImageWindow();
    if (w != nullptr) {
        std::memcpy(*dest, w + offset, n);
    } else {
        // Without a window image_ is still held, so the file part comes from there and the rest is
        // filled as erased, giving the same bytes the window would.
        const u64 file = std::min<u64>(imageBytes_ > offset ? imageBytes_ - offset : 0, n);
        std::memcpy(*dest, image_.data() + offset, static_cast<size_t>(file));
        std::memset(*dest + file, 0xFF, static_cast<size_t>(n - file));
    }
    return n;
}

BusAddr Host::FPGARegAddrGet(u32 index) { return index < FPGA_REG_COUNT ? FpgaRegAddr(index) : 0; }

void Host::Delay(u32 amount)
{
    // The amount is only added up; each attached device is told once per call that time passes,
    // however long the delay.
    delays_ += amount;
    for (int d = 0; d < 4; ++d)
        if (fpga_->Device(d) != nullptr)
            fpga_->Device(d)->TimePasses();
}

void Host::ShortDelay(u32 amount) { Delay(amount); }

bool Host::StreamRead(u8* dst, u32 bytes)
{
    // The first test keeps the subtraction from wrapping. A request that would cross streamEnd_ is
    // refused whole, and the position stays.
    if (streamPos_ > streamEnd_ || streamEnd_ - streamPos_ < bytes)
        return false;
    const u64 size = StreamSize();
    // With 1000 bytes of data, position 512 and 1024 bytes asked, 488 are data and 536 are filled
    // with 0xFF. streamEnd_, not the data size, decides when the stream runs out.
    const u32 data = streamPos_ >= size ? 0 : static_cast<u32>(std::min<u64>(bytes, size - streamPos_));
    if (data != 0) {
        if (streamFile_ != nullptr) {
            if (std::fseek(streamFile_, static_cast<long>(streamPos_), SEEK_SET) != 0 ||
                std::fread(dst, 1, data, streamFile_) != data)
                return false;
        } else {
            std::memcpy(dst, (view_ != nullptr ? view_ : stream_.data()) + streamPos_, data);
        }
    }
    // Past the data: erased bytes.
    std::memset(dst + data, 0xFF, bytes - data);
    streamPos_ += bytes;
    return true;
}

void Host::FreeStreamWindow()
{
    if (window_ != nullptr)
        munmap(window_, static_cast<size_t>(windowSize_));
    window_ = nullptr;
    windowSize_ = 0;
}

// Gives a zero-filled buffer and unmaps the one from the call before, so older pointers into it
// must no longer be used.
u8* Host::StreamWindow(u64 bytes)
{
    FreeStreamWindow();
    const size_t size = static_cast<size_t>(bytes != 0 ? bytes : 1);
    window_ = MapZeros(size);
    windowSize_ = window_ != nullptr ? size : 0;
    return static_cast<u8*>(window_);
}

// The file takes the place of the held stream and the view, which are dropped even when opening
// fails; the stream is then empty. With streamEnd_ at its maximum, reads past the file go on as
// erased bytes.
bool Host::SetStreamFile(const std::string& path)
{
    CloseStreamFile();
    stream_.clear();
    view_ = nullptr;
    viewSize_ = 0;
    streamHostPos_ = ~static_cast<u64>(0);
    streamEnd_ = ~static_cast<u64>(0);
    streamFile_ = std::fopen(path.c_str(), "rb");
    if (streamFile_ == nullptr)
        return false;
    if (std::fseek(streamFile_, 0, SEEK_END) != 0) {
        CloseStreamFile();
        return false;
    }
    const long n = std::ftell(streamFile_);
    streamFileSize_ = n > 0 ? static_cast<u64>(n) : 0;
    return true;
}

void Host::CloseStreamFile()
{
    if (streamFile_ != nullptr)
        std::fclose(streamFile_);
    streamFile_ = nullptr;
    streamFileSize_ = 0;
}

u64 Host::StreamSize() const
{
    if (streamFile_ != nullptr)
        return streamFileSize_;
    return view_ != nullptr ? viewSize_ : stream_.size();
}

void Host::StreamPreload(u64 pos)
{
    streamHostPos_ = pos;
    // Set before the preload, because the loader reads from here at once. StreamRead moves
    // streamPos_ on, by 8192 bytes for 16 full sectors, while streamHostPos_ keeps the position
    // the host was given.
    streamPos_ = pos;
    fpga_->MassStoragePreload(16);
}

// The stream position is where the loader's preload begins: after a seek
// (and after the engine hands back the position past what it consumed) the
// stream page RAM holds the 16 sectors from there at the half MS_CTRL_REG
// bit 14 names, and the loader goes on after them.
bool Host::MassStorageStream(u32 request, u32 status[2], u64* pos, u64* aux)
{
    if (request < 4)
        ++streamCalls_[request];
    switch (request) {
    case 1:  // query
        if (status != nullptr) {
            status[0] = queryStatus_[0];
            status[1] = queryStatus_[1];
        }
        // Reports the last accepted position, not how far the loader has read since.
        if (pos != nullptr)
            *pos = streamHostPos_;
        if (aux != nullptr)
            *aux = 0;
        return true;
    case 2:  // position after the consumed sectors
    case 3:  // seek
        if (pos == nullptr)
            return false;
        // A position equal to either limit is still accepted. A refusal sets the host position to
        // all ones, which later queries return, and starts no preload.
        if (*pos > streamEnd_ || *pos > seekLimit_) {
            streamHostPos_ = ~static_cast<u64>(0);
            return false;
        }
        StreamPreload(*pos);
        if (status != nullptr) {
            status[0] = 0;
            status[1] = 1;
        }
        return true;
    default:
        if (status != nullptr)
            status[0] = status[1] = 0;
        return false;
    }
}

}  // namespace sim
