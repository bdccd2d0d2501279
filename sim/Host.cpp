#include "Host.h"

#include "NandDevice.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Anonymous pages: zeros, and no memory until a page is written.
void* MapZeros(size_t bytes)
{
    void* p = mmap(nullptr, bytes != 0 ? bytes : 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

Host::Host(Fpga* fpga) : fpga_(fpga)
{
    SetWorkSpace(WorkSpaceBytes(NandGeometry()));
    SelectAllBlocks(4096);
}

Host::~Host()
{
    CloseStreamFile();
    FreeStreamWindow();
    if (workspace_ != nullptr)
        munmap(workspace_, workspaceSize_ != 0 ? workspaceSize_ : 1);
    for (void* p : allocations_)
        std::free(p);
}

void Host::SetImage(std::vector<u8> image)
{
    image_ = std::move(image);
    imageSizeText_ = std::to_string(image_.size());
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
    fpga_->SetDutActive(static_cast<int>(4 - socket), state == SOCKET_STATE_ON);
    // A host that leaves one socket on reads that socket: it becomes the
    // socket of the single-socket port (register 6 bits 8-9).
    const u16 active = fpga_->ActiveDutMask();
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
    if (dest == nullptr || *dest == nullptr || offset >= image_.size())
        return 0;
    const u32 n = static_cast<u32>(std::min<size_t>(length, image_.size() - offset));
    std::memcpy(*dest, image_.data() + offset, n);
    return n;
}

BusAddr Host::FPGARegAddrGet(u32 index) { return index < FPGA_REG_COUNT ? FpgaRegAddr(index) : 0; }

void Host::Delay(u32 amount)
{
    delays_ += amount;
    for (int d = 0; d < 4; ++d)
        if (fpga_->Device(d) != nullptr)
            fpga_->Device(d)->TimePasses();
}

void Host::ShortDelay(u32 amount) { Delay(amount); }

bool Host::StreamRead(u8* dst, u32 bytes)
{
    if (streamPos_ > streamEnd_ || streamEnd_ - streamPos_ < bytes)
        return false;
    const u64 size = StreamSize();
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

u8* Host::StreamWindow(u64 bytes)
{
    FreeStreamWindow();
    const size_t size = static_cast<size_t>(bytes != 0 ? bytes : 1);
    window_ = MapZeros(size);
    windowSize_ = window_ != nullptr ? size : 0;
    return static_cast<u8*>(window_);
}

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
        if (pos != nullptr)
            *pos = streamHostPos_;
        if (aux != nullptr)
            *aux = 0;
        return true;
    case 2:  // position after the consumed sectors
    case 3:  // seek
        if (pos == nullptr)
            return false;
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
