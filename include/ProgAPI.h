// The host firmware's API object, handed to the module at the handshake, and
// the host's image-window record.
#ifndef INCLUDE_PROGAPI_H
#define INCLUDE_PROGAPI_H

#include "AlgorithmTypes.h"
#include "Types.h"

// The host's record of the image window of one operation.
struct ImagePageInfo {
    u8* beg_data_p;      // first byte of the window
    u8* end_data_p;      // last byte of the window
    u32 data_offset;     // image offset of beg_data_p, low word
    u32 first_blk;       // first logical block
    u32 num_blks;        // number of blocks
    u8 page_aux0;        // five small fields the streaming path fills for
    u8 page_aux1;        // the host's pseudo windows
    u16 page_aux2;
    u16 page_aux3;
    u8 page_aux4;
    u32 data_offset_hi;  // image offset of beg_data_p, high word
    u32 kind;            // IMAGE_KIND_MEMORY or IMAGE_KIND_STREAM
    u64 stream_pos;      // stream position; STREAM_POS_NONE = not given
};

enum : u32 { IMAGE_KIND_MEMORY = 1, IMAGE_KIND_STREAM = 4 };
static const u64 STREAM_POS_NONE = ~static_cast<u64>(0);

#if MODULE_TARGET_32BIT
static_assert(offsetof(ImagePageInfo, data_offset) == 8, "host record layout");
static_assert(offsetof(ImagePageInfo, num_blks) == 16, "host record layout");
static_assert(offsetof(ImagePageInfo, page_aux0) == 20, "host record layout");
static_assert(offsetof(ImagePageInfo, page_aux4) == 26, "host record layout");
static_assert(offsetof(ImagePageInfo, data_offset_hi) == 28, "host record layout");
static_assert(offsetof(ImagePageInfo, kind) == 32, "host record layout");
static_assert(offsetof(ImagePageInfo, stream_pos) == 40, "host record layout");
#endif

// The host's operations, in the order of its operation table.
class FlashProgAPI {
public:
    virtual void Supply1Set(u16 level, bool apply) = 0;
    virtual void Supply2Set(u16 level, bool apply) = 0;
    virtual void Supply3Set(u16 level, bool apply) = 0;
    virtual void PinLevelSet(u32 pin, u32 level, u32 a, u32 b) = 0;
    virtual u32 SysEvtChk() = 0;
    virtual void PinConfigure(u32 pin, u32 mode, u32 level) = 0;
    virtual void Delay(u32 amount) = 0;
    virtual void ShortDelay(u32 amount) = 0;
    virtual BusAddr DevBaseAddrGet() = 0;
    virtual BusAddr GangSktBaseAddrGet() = 0;
    virtual BusAddr CompareDataRegGet() = 0;
    virtual BusAddr CompareMaskRegGet() = 0;
    virtual BusAddr SingleSktBaseAddrGet() = 0;
    virtual const char* ParamStrGet(u32 index) = 0;
    virtual u32 ConfigFlagGet(u32 index) = 0;
    virtual void PinGroupSetup(u32 group, const u32* pins) = 0;
    virtual u32 SocketFailReport(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) = 0;
    virtual bool BlockSelectGet(u32 list, u32 block) = 0;
    virtual void BlockSelectSet(u32 list, u32 block, bool selected) = 0;
    virtual void PinOptionSet(int option) = 0;
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* p) = 0;
    virtual bool SpecialFeatureGet(const char* name, u32* value) = 0;
    virtual bool SpecialFeatureStrGet(const char* name, const char** value) = 0;
    virtual void EventLogLinePost(const char* line) = 0;
    virtual bool PinAvailable(u32 pin) = 0;
    virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg) = 0;
    virtual void SocketStateSet(u32 state, u32 socket) = 0;
    virtual u32* CurrentOpGet() = 0;
    virtual u32 SocketStateGet(u32 socket) = 0;
    virtual u32 WorkSpaceGet(void** area) = 0;
    virtual u32 ImageDataRead(u32 offset, u8** dest, u32 length) = 0;
    virtual void ReadPhaseSet(u32 phase) = 0;
    virtual BusAddr FPGARegAddrGet(u32 index) = 0;
    virtual void MonitorEnable(bool on) = 0;
    virtual void DevicePoweredSet(bool on) = 0;
    virtual void BlockSelectCommit() = 0;
    virtual u32 JobTypeGet() = 0;
    virtual bool MassStorageStream(u32 request, u32 status[2], u64* pos, u64* aux) = 0;

protected:
    ~FlashProgAPI() = default;
};

typedef FlashProgAPI ProgAPI;

// Socket states of SocketStateSet / SocketStateGet.
enum : u32 { SOCKET_STATE_ON = 1, SOCKET_STATE_OFF = 4 };
// Block-selection lists.
enum : u32 { BLOCK_LIST_ERASE = 0, BLOCK_LIST_PROGRAM = 1 };
// MassStorageStream requests.
enum : u32 { STREAM_QUERY = 1, STREAM_POSITION = 2, STREAM_SEEK = 3 };

#endif
