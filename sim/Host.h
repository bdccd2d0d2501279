// The programmer's host firmware as the module sees it through its API object.
#ifndef SIM_HOST_H
#define SIM_HOST_H

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../include/ProgAPI.h"
#include "Fpga.h"
#include "NandDevice.h"

namespace sim {

struct RaisedError {
    u32 code;
    u16 line;
    std::string file;
    std::string msg;
    bool hasMsg;
};

struct FailReport {
    AlgorithmTypes::DEV_OP_E op;
    u8 dutMask;
    u32 address;
    u16 data;
};

struct SupplyCall {
    int supply;  // 1-3
    u16 level;
    bool apply;
};

struct PinCall {
    u32 pin;
    u32 level;
};

// The host's operation codes, as CurrentOpGet points to them: the step of
// the job the host is running. Program is 3 and the verify that follows a
// program in the same job 10; the others take the numbers of the engine's
// own operation codes (DEV_OP_E) where there is one.
enum HostOp : u32 {
    HOST_OP_IDCHECK = 0,
    HOST_OP_BLANKCHECK = 1,
    HOST_OP_ERASE = 2,
    HOST_OP_PROGRAM = 3,
    HOST_OP_VERIFY = 5,  // a verify that does not follow a program
    HOST_OP_READ = 6,
    HOST_OP_VERIFY_AFTER_PROGRAM = 10,
    HOST_OP_VERIFY_AFTER_READ = 13,  // the verify of a read job: over the blocks the scheme reads
    HOST_OP_NONE = 22                // initialise, power-up, power-down: no operation on the array
};

// The host's operation code of a job step named as nandprog names it
// ("Program", "Verify", ...; CurrentOpGet): a verify right after a program
// is the program job's verify step.
inline u32 HostOpOf(const std::string& step, const std::string& previous)
{
    if (step == "IDCheck")
        return HOST_OP_IDCHECK;
    if (step == "BlankCheck")
        return HOST_OP_BLANKCHECK;
    if (step == "Erase")
        return HOST_OP_ERASE;
    if (step == "Program")
        return HOST_OP_PROGRAM;
    if (step == "Verify")
        return previous == "Program" ? HOST_OP_VERIFY_AFTER_PROGRAM : HOST_OP_VERIFY;
    if (step == "Read")
        return HOST_OP_READ;
    return HOST_OP_NONE;
}

// The host's work space (WorkSpaceGet) is this many blocks of the device in
// the sockets, main and spare areas: room for the largest need of a scheme
// (170 block copies: five language regions of six blocks and their four
// DUT copies, after 20 cells of low-area tables).
const u32 kWorkSpaceBlocks = 170;
inline u32 WorkSpaceBytes(const NandGeometry& g) { return kWorkSpaceBlocks * g.BlockBytes(); }

class Host : public FlashProgAPI, public StreamSource {
public:
    explicit Host(Fpga* fpga);
    virtual ~Host();

    // --- set-up by tests and the command-line programmer ---------------
    void SetSetting(const std::string& name, u32 value) { settings_[name] = value; }
    void ClearSetting(const std::string& name) { settings_.erase(name); }
    void SetStringSetting(const std::string& name, const std::string& value) { strSettings_[name] = value; }
    // The user's image: its bytes are what ParamStrGet(18) counts, and the
    // host's image is as big as the device (ImageSpan): the blocks past the
    // file read erased (0xFF) through ImageDataRead and the host's window.
    void SetImage(std::vector<u8> image);
    u64 ImageSize() const { return imageBytes_; }
    // The file's bytes. Until Image is asked for, the window keeps the only
    // copy (a caller may hold on to this one's data).
    const std::vector<u8>& Image() const;
    // Hands the image's bytes back (the host holds none afterwards).
    std::vector<u8> TakeImage();
    // The bytes the host's image spans: the devices' size (the programmer
    // sets it for the devices in its sockets), at least the file's.
    void SetImageSpan(u64 bytes);
    u64 ImageSpan() const { return imageSpan_ > imageBytes_ ? imageSpan_ : imageBytes_; }
    // The window over the whole span, as the host hands it to the engine
    // for an operation on blocks [first, first + num) (kind 1, from image
    // offset 0): the file's bytes, then erased bytes. Memory is taken only
    // where the file or a write put data; the window stays valid until the
    // image or the span changes. Null when no memory could be mapped.
    ImagePageInfo MemoryWindow(u32 firstBlock, u32 numBlocks);
    u8* ImageWindow();
    // Answers of SocketFailReport: queued answers first, then the default.
    void SetFailAnswer(bool goOn) { defaultGoOn_ = goOn; }
    void QueueFailAnswer(bool goOn) { answers_.push_back(goOn); }
    // Whether a "go on" answer takes the failed sockets out of the active
    // mask, as a real host does (off unless a test asks for it).
    void SetDropFailedSockets(bool on) { dropFailed_ = on; }
    // SysEvtChk reports a stop from its n-th call on (1 = the first); 0 = never.
    void StopAfterChecks(u32 n) { stopAt_ = n; }
    // MemAlloc fails from its n-th call on (1 = the next); 0 = never.
    void FailMemAllocFrom(u32 n) { memFailAt_ = n == 0 ? 0 : memCalls_ + n; }
    // The work space WorkSpaceGet hands out: `bytes` of zeros, taking
    // memory only where written. The programmer sets it for its devices.
    void SetWorkSpace(u32 bytes);
    u32 WorkSpaceSize() const { return workspaceSize_; }
    // The operation code CurrentOpGet points to (HostOp).
    void SetCurrentOp(u32 op) { currentOp_ = op; }
    void SetJobType(u32 t) { jobType_ = t; }
    void SetConfigFlag(u32 index, u32 v) { configFlags_[index] = v; }
    // Block selection lists: all blocks selected until told otherwise.
    void SelectAllBlocks(u32 blocks);
    void SetBlockSelected(u32 list, u32 block, bool on);

    // --- what the module did ------------------------------------------
    const std::vector<std::string>& EventLog() const { return eventLog_; }
    const std::vector<RaisedError>& Errors() const { return errors_; }
    const std::vector<FailReport>& FailReports() const { return failReports_; }
    const std::vector<SupplyCall>& SupplyCalls() const { return supplies_; }
    const std::vector<PinCall>& PinCalls() const { return pins_; }
    u32 PinLevel(u32 pin) const;
    u32 SysEvtChecks() const { return sysEvtCalls_; }
    u32 Commits() const { return commits_; }
    // Every BlockSelectSet call, per list (committed or not).
    const std::vector<std::pair<u32, bool>>& SelectChanges(u32 list) const { return changes_[list & 1]; }
    size_t LiveAllocations() const { return allocations_.size(); }
    u32 MemAllocCalls() const { return memCalls_; }
    // The size asked for by every MemAlloc call, in order.
    const std::vector<u32>& MemAllocSizes() const { return memSizes_; }
    void ClearRecords();
    // The setting names the module asked for (SpecialFeatureGet: numbers,
    // SpecialFeatureStrGet: text), found or not.
    const std::set<std::string>& SettingsAsked() const { return asked_; }
    const std::set<std::string>& TextSettingsAsked() const { return askedText_; }
    // Called for every raised error, after it is recorded.
    std::function<void(const RaisedError&)> onError;
    // Called at every SysEvtChk, with the number of calls so far (the
    // engine asks once per block: a progress count).
    std::function<void(u32)> onSysEvtChk;

    // --- the mass-storage stream the FPGA's loader reads ------------------
    // Past the end of its data the stream reads erased (0xFF), as the image
    // window reads the blocks past the image file, up to the stream's end
    // (SetStreamEnd; by default it has none). The stream's position
    // (MassStorageStream) is unknown after any of the set-ups, so the
    // engine's first streaming operation seeks.
    void SetStreamData(std::vector<u8> data)
    {
        CloseStreamFile();
        stream_ = std::move(data);
        view_ = nullptr;
        viewSize_ = 0;
        streamHostPos_ = ~static_cast<u64>(0);
        streamEnd_ = ~static_cast<u64>(0);
    }
    // Streams from memory the caller keeps alive (no copy is made).
    void SetStreamView(const u8* data, u64 size)
    {
        CloseStreamFile();
        stream_.clear();
        view_ = data;
        viewSize_ = size;
        streamHostPos_ = ~static_cast<u64>(0);
        streamEnd_ = ~static_cast<u64>(0);
    }
    // The stream ends here: the loader's reads past it fail (the stream runs
    // dry) and seeks past it are refused.
    void SetStreamEnd(u64 bytes) { streamEnd_ = bytes; }
    // Streams from an image file instead (read as the loader asks); false
    // when it cannot be opened.
    bool SetStreamFile(const std::string& path);
    // Bytes of stream data (the image file or memory), without the erased
    // bytes that follow them.
    u64 StreamSize() const;
    // The stream position the host keeps (MassStorageStream), all ones when
    // unknown.
    u64 StreamPosition() const { return streamHostPos_; }
    // Calls of MassStorageStream by request (1 query, 2 position, 3 seek).
    u32 StreamCalls(u32 request) const { return request < 4 ? streamCalls_[request] : 0; }
    // Seeks to a position beyond this are refused (default: only past the
    // stream's end).
    void RefuseSeeksFrom(u64 pos) { seekLimit_ = pos; }
    // The status the query answers with (default {0, 1}: ready).
    void SetStreamQueryStatus(u32 s0, u32 s1)
    {
        queryStatus_[0] = s0;
        queryStatus_[1] = s1;
    }
    // Position of the loader's next read in the stream.
    void SetStreamReadPos(u64 pos) { streamPos_ = pos; }
    u64 StreamReadPos() const { return streamPos_; }
    bool StreamRead(u8* dst, u32 bytes) override;
    // The window a streaming request (kind 4) is handed: `bytes` of the
    // host's own scratch memory, never the image. The engine finds the
    // addresses of its pages in it and drains the rest of a range into its
    // start. It reads as zeros until written and takes memory only where it
    // is written; valid until the next call or the host's end.
    u8* StreamWindow(u64 bytes);

    // --- FlashProgAPI --------------------------------------------------
    void Supply1Set(u16 level, bool apply) override { supplies_.push_back({1, level, apply}); }
    void Supply2Set(u16 level, bool apply) override { supplies_.push_back({2, level, apply}); }
    void Supply3Set(u16 level, bool apply) override { supplies_.push_back({3, level, apply}); }
    void PinLevelSet(u32 pin, u32 level, u32, u32) override;
    u32 SysEvtChk() override;
    void PinConfigure(u32, u32, u32) override {}
    // A wait lets the devices' busy time run out.
    void Delay(u32 amount) override;
    void ShortDelay(u32 amount) override;
    BusAddr DevBaseAddrGet() override { return FPGA_DEV_BASE; }
    BusAddr GangSktBaseAddrGet() override { return FPGA_GANG_PORT; }
    BusAddr CompareDataRegGet() override { return FPGA_COMPARE_DATA_REG; }
    BusAddr CompareMaskRegGet() override { return FPGA_COMPARE_MASK_REG; }
    BusAddr SingleSktBaseAddrGet() override { return FPGA_SINGLE_PORT; }
    const char* ParamStrGet(u32 index) override;
    u32 ConfigFlagGet(u32 index) override;
    void PinGroupSetup(u32, const u32*) override {}
    u32 SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) override;
    bool BlockSelectGet(u32 list, u32 block) override;
    void BlockSelectSet(u32 list, u32 block, bool selected) override;
    void PinOptionSet(int) override {}
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* p) override;
    bool SpecialFeatureGet(const char* name, u32* value) override;
    bool SpecialFeatureStrGet(const char* name, const char** value) override;
    void EventLogLinePost(const char* line) override;
    bool PinAvailable(u32) override { return true; }
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg) override;
    void SocketStateSet(u32 state, u32 socket) override;
    u32* CurrentOpGet() override { return &currentOp_; }
    u32 SocketStateGet(u32 socket) override;
    u32 WorkSpaceGet(void** area) override;
    u32 ImageDataRead(u32 offset, u8** dest, u32 length) override;
    void ReadPhaseSet(u32 phase) override { readPhase_ = phase; }
    BusAddr FPGARegAddrGet(u32 index) override;
    void MonitorEnable(bool) override {}
    void DevicePoweredSet(bool on) override { powered_ = on; }
    void BlockSelectCommit() override;
    u32 JobTypeGet() override { return jobType_; }
    bool MassStorageStream(u32 request, u32 status[2], u64* pos, u64* aux) override;

    u32 currentOp_ = 0;
    u32 readPhase_ = 0;
    bool powered_ = false;
    u64 delays_ = 0;

protected:
    Fpga* fpga_;

private:
    std::map<std::string, u32> settings_;
    std::map<std::string, std::string> strSettings_;
    std::set<std::string> asked_, askedText_;
    // The file's bytes until the window takes them (then on demand again);
    // once lent out by Image, they stay.
    mutable std::vector<u8> image_;
    mutable bool imageHeld_ = true;
    mutable bool imageLent_ = false;
    u64 imageBytes_ = 0;
    u64 imageSpan_ = 0;
    u8* imageWindow_ = nullptr;
    size_t imageWindowSize_ = 0;
    void FreeImageWindow();
    void HoldImage() const;
    std::string imageSizeText_;
    std::vector<std::string> eventLog_;
    std::vector<RaisedError> errors_;
    std::vector<FailReport> failReports_;
    std::vector<SupplyCall> supplies_;
    std::vector<PinCall> pins_;
    std::map<u32, u32> pinLevels_;
    std::deque<bool> answers_;
    bool defaultGoOn_ = true;
    bool dropFailed_ = false;
    u32 stopAt_ = 0;
    u32 sysEvtCalls_ = 0;
    u32 memCalls_ = 0;
    u32 memFailAt_ = 0;
    std::set<void*> allocations_;
    std::vector<u32> memSizes_;
    void* workspace_ = nullptr;
    u32 workspaceSize_ = 0;
    u32 jobType_ = 1;
    std::map<u32, u32> configFlags_;
    std::vector<bool> selected_[2];
    std::vector<std::pair<u32, bool>> changes_[2];
    std::vector<std::pair<u32, bool>> pending_[2];
    u32 commits_ = 0;
    std::vector<u8> stream_;
    const u8* view_ = nullptr;
    u64 viewSize_ = 0;
    u64 streamPos_ = 0;
    std::FILE* streamFile_ = nullptr;
    u64 streamFileSize_ = 0;
    u64 streamHostPos_ = ~static_cast<u64>(0);
    u64 seekLimit_ = ~static_cast<u64>(0);
    u64 streamEnd_ = ~static_cast<u64>(0);
    u32 streamCalls_[4] = {0, 0, 0, 0};
    u32 queryStatus_[2] = {0, 1};
    void* window_ = nullptr;
    u64 windowSize_ = 0;
    void FreeStreamWindow();
    void CloseStreamFile();
    // Positions the loader at pos and preloads the 16 sectors that follow.
    void StreamPreload(u64 pos);
};

}  // namespace sim

#endif
