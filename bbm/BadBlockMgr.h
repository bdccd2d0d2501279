// Base class of every bad-block-management scheme, and the scheme registry.
//
// The NAND engine holds one scheme object and takes every bad-block decision
// through the virtual interface below: which physical block of each DUT a
// logical block goes to, how many logical blocks an operation walks, which
// bytes a page is programmed with, how initial bad blocks are found and
// reported, and a few per-block hints. The base class keeps the device
// geometry, one bad-block list per DUT and the host API pointer, and offers
// the services that schemes call directly.
//
// Overloaded operations (read this before writing a scheme)
// ---------------------------------------------------------
// In C++ a member function declared in a derived class hides every base
// member of the same name, so a scheme that overrides one form of an
// overloaded virtual would silently lose the other forms for callers that
// hold the scheme's own type. The interface therefore never makes an
// overload set virtual: each public overload is a non-virtual inline front
// in this class that forwards to a virtual of its own distinct name, and
// schemes override the distinct names only:
//
//   BlockNumTranslate(logical, phys)          -> TranslateBlock(logical, phys)
//   BlockNumTranslate(logical, phys, start)   -> TranslateBlockFrom(logical, phys, start)
//
// A scheme never declares a member called BlockNumTranslate; it overrides
// TranslateBlock and/or TranslateBlockFrom (with `override`). Both fronts
// stay callable on every scheme type, and a scheme that overrides the
// three-argument form changes what the two-argument form of a subclass of
// "Skip Bad Blocks" does, because that one calls the three-argument front.
// Any further overload set added later follows the same pattern.
//
// Per-scheme frame: see BBSchemeFrame.h. Registration order: BBSchemeTable.cpp.
#ifndef BBM_BADBLOCKMGR_H
#define BBM_BADBLOCKMGR_H

#include <cstddef>

#include "../include/AlgorithmTypes.h"
#include "../include/ProgAPI.h"

// How the engine finds the initial bad blocks of a device.
enum BB_MARK_STYLE_E { BBMARK_DEFAULT = 0, BBMARK_PAGECHECK = 1, BBMARK_TABLE = 2 };

class BadBlockMgr {
public:
    // One entry of a DUT's bad-block list.
    struct BadBlkTable {
        u32 bad_blk;      // physical bad block (ReportBadBlock)
        u32 replace_blk;  // replacement chosen by a replacement-area scheme; 0 until then
    };

    // What a scheme is constructed from (filled by the engine).
    struct BB_SCHEME_PARAMS {
        u32 dev_blocks;
        u32 image_blocks;
        u32 pages_per_blk;
        u32 blk_bad_max;
        u32 page_size;  // main-area words per page
        u32 spare_sz;   // spare-area words per page
        FlashProgAPI* flashapi_p;
        u8 dev_word_bits;  // 8 or 16
        u32 die_avail_start;
        u32 die_data_start;
        u32 die_avail_end;
        u32 die_data_end;
        u32 dev_avail_size;  // 0 = no die split
    };

    // How PageDataGet returned its data.
    enum DATA_MODE_E {
        DATA_MODE_SHARED = 0,  // one buffer for all DUTs, data[0..3] equal
        DATA_MODE_PER_DUT = 1  // data[d] is DUT d's own buffer
    };

    enum ALIGNED_BUF_E { ALIGNED_BUF_POOL = 1 };

    // What a scheme's query function is asked for.
    enum BB_SUPPORT_QUERY_E {
        BB_QUERY_SCHEME_NAME = 0,  // const char* display name
        BB_QUERY_UNIQUE_ID = 1,    // u32 id, held in the answer word
        BB_QUERY_FILE_NAME = 2,    // const char* source file name
        BB_QUERY_CONSTRUCTOR = 3   // BBSchemeCtorFn
    };

    typedef bool (*BBQueryFn)(BB_SUPPORT_QUERY_E query, void** out);
    typedef BadBlockMgr* (*BBSchemeCtorFn)(BB_SCHEME_PARAMS* params);

    static const int BB_MAX_SCHEMES = 256;

    BadBlockMgr(u32 dev_blocks, u32 image_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                u32 spare_sz, FlashProgAPI* api, u8 dev_word_bits, u32 die_avail_start, u32 die_data_start,
                u32 die_avail_end, u32 die_data_end, u32 dev_avail_size, u32 bb_mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // --- translation fronts (see the header comment) --------------------
    void BlockNumTranslate(u32 logical, u32 phys[4]) { TranslateBlock(logical, phys); }
    void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) { TranslateBlockFrom(logical, phys, start); }

    // --- virtual operations, in table order -----------------------------
    virtual void Initialize();

protected:
    // Physical block of each DUT for a logical block.
    virtual void TranslateBlock(u32 logical, u32 phys[4]) = 0;

public:
    virtual u32 NumBlocksProgGet() = 0;
    virtual u32 NumBlocksReadGet() = 0;
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    virtual void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    virtual void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info);
    virtual int ReportBadBlock(u16 dutMask, u32 block);
    virtual int ReportBackBadBlock(u8* /*info*/) { return 0; }
    virtual void NewDevicesNotify();
    // The power-up checks of the DUTs' lists (PowerUpListChecks with block 0 checked).
    virtual bool BadBlocksReadNotify();
    virtual void NewImageDataNotify() {}
    virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    virtual void PostBadBlockInfo();
    virtual int GetBlocksToMarkBad(int* /*counts*/, u32** /*lists*/, u8* /*page*/, int* /*pages*/) { return 2; }
    virtual void CleanUpGetBlocksToMarkBad(int* /*counts*/, u32** /*lists*/) {}
    virtual int FillBadBlocksWithZeros() { return 0; }
    virtual int EraseBadBlockBeforeFillWithZeros() { return 0; }
    virtual int HasSpecialBBmark() { return 0; }
    virtual u16* GetSpecialBBmark() { return nullptr; }
    virtual int GetNumBlocksPreProg() { return 0; }
    virtual int GetPreProgBlock(u32 /*index*/, u32* /*block*/) { return -1; }
    virtual void BlockNumTranslate_Skip(u32 logical, u32 phys[4], u32 start);
    virtual void BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width);
    virtual int BBMDisturbBlankCheck() { return 0; }
    // n words of a page the engine read (src: its u16 words, n 0 = a whole
    // page) into bytes in bus order; width 8 keeps each word's low byte.
    virtual void BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width);
    virtual BB_MARK_STYLE_E BB_QueryStyle() { return BBMARK_DEFAULT; }
    virtual int BB_InitialHandleBBMark() { return 1; }
    virtual int BB_MarkQueryPage(int /*index*/, int /*block*/, int& /*page*/, u16* /*expected*/, u16* /*mask*/)
    {
        return 0;
    }
    virtual u32 BB_MarkAnalyzePageResult(int /*index*/, int /*block*/, u16* /*words*/) { return 0xFF00; }
    virtual int BB_MarkGetNumPages(int /*block*/) { return 0; }
    virtual int BB_TableQueryPage(int /*index*/, int& /*block*/, int& /*page*/) { return 0; }
    virtual int BB_TableAnalyzeResult(int /*index*/, u16* /*data*/[4]) { return 0; }
    virtual int BB_TableGetNumPages() { return 0; }
    virtual int BB_GetBadBlockInfo(u8* /*info*/) { return 0; }
    virtual int GetPIValue(u32* /*value*/, u32 /*index*/) { return 0; }
    virtual int QueryExpOnChipECCState(int /*block*/) { return 0; }
    virtual int NeedBBMStyleErase() { return 0; }
    virtual int ErrorBitsAllowedPerSector(int /*block*/) { return -1; }
    virtual int TotallyErrorBitsAllowedInBlock(int /*block*/) { return -1; }
    virtual ~BadBlockMgr();

protected:
    // Physical block of each DUT for a logical block, counting bad blocks
    // from `start` upwards. Default: the skip translation from `start`.
    virtual void TranslateBlockFrom(u32 logical, u32 phys[4], u32 start)
    {
        BlockNumTranslate_Skip(logical, phys, start);
    }

public:
    // --- services -------------------------------------------------------
    // Reads a mandatory numeric setting; raises "Missing parameter: %s" with
    // the caller's line and file when it is absent.
    bool SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    void UserDataSizeCheck(u32 max_bytes);
    // Posts a text as event-log lines of at most 85 characters, cut at commas.
    void MgrLogMsg(const char* text, int buf_len);
    u32 GetBadBlockTable(u32 dut, u32** out);
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    // Fails DUT d with the host: posts `line` to the event log (nothing when
    // it is null), then reports a socket failure of operation READ for that
    // DUT alone, with the address and expected data given. True when the
    // host answered "stop" (the caller's operation then ends with a failure).
    bool FailDut(u32 d, const char* line, u32 address, u16 data) const;
    // Destroys the object in place and returns its pool element.
    void DeleteObj();

    // Schemes live in the aligned buffer pool.
    static void* operator new(std::size_t size, ALIGNED_BUF_E) noexcept;
    static void operator delete(void* p, ALIGNED_BUF_E) noexcept;
    // `delete scheme` does what DeleteObj does.
    static void operator delete(void* p) noexcept;

    // --- registry -------------------------------------------------------
    static int AddBBScheme(BBQueryFn fn);
    static int GetAllBBSchemes();
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* name);
    static bool GetBBSchemeCallBack(int id, BBQueryFn* out);
    static bool BBSchemeGetName(BBQueryFn fn, const char** name);
    static bool BBSchemeContruct(BBQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out);

    // Names of host settings.
    static const char* const m_spec_func_RBA_start;
    static const char* const m_spec_func_RBA_size;
    static const char* const m_spec_func_UBA_start;
    static const char* const m_spec_func_BB_type;
    static const char* const m_spec_func_spare_area_type;
    static const char* const m_spec_func_needed_good_blk_start;
    static const char* const m_spec_func_needed_good_blk_size;

protected:
    // Raises an error of this file ("..\BadBlockMgr") to the host.
    void RaiseError(u32 code, u16 line, const char* msg) const;
    // Optional numeric setting; false (value untouched) when absent.
    bool SettingGet(const char* name, u32* value) const;
    void LogLine(const char* line) const;
    // The base power-up checks, per DUT: more bad blocks than the maximum
    // ("To many bad blocks on Skt%u, need:%u blocks"; the count is cut to the
    // maximum), else the first listed block that is block 0 ("Block 0 is bad
    // on Skt%u"; only with `block0Fails`, otherwise block 0 is passed over)
    // or lies in the required-good area ("Bad block in Required good block
    // area on Skt%u"). A DUT found so fails (FailDut, address 0, data 1).
    // True when the host answered "stop" to one of the reports.
    bool PowerUpListChecks(bool block0Fails);
    // Deselects every block of the device in the program list, with one
    // commit: a scheme whose settings were refused programs nothing.
    void SelectNoProgramBlock() const;
    // The block lies in the framework's required-good area (64 bits: the
    // area may end at 2^32).
    bool InRequiredGoodArea(u32 block) const;

    u32 m_dev_blocks;
    u32 m_image_blocks;
    u32 m_die_avail_start;
    u32 m_die_data_start;
    u32 m_dev_avail_size;
    u32 m_die_avail_end;
    u32 m_die_data_end;
    u32 m_pages_per_blk;
    u32 m_page_size;
    u32 m_mainarea_sz;
    u32 m_spare_sz;
    u32 m_page_sz;
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_page_bytes;
    u32 m_page_sz_bytes;
    u32 m_dev_word_size;
    u32 m_dev_word_bits;
    u32 m_prog_spare_area;
    u32 m_blk_bad_max;
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    u8 m_initialized;
    FlashProgAPI* m_flashapi_p;
    BadBlkTable* m_bad_blk_tbl[4];
    u32* m_bad_blk_nums;
    u32 m_bad_blk_cnt[4];
    u32 m_bad_blk_found[4];
    u32 m_bb_mark_offset;
    u32 m_post_info_cnt;
    // Entries the four lists and m_bad_blk_nums were allocated with (0
    // before the first Initialize). A scheme may change m_blk_bad_max before
    // a later Initialize; the lists are then made again for a larger one.
    u32 m_bad_blk_cap;

    // The image window's page `page` of logical block `block` in data[0] to
    // data[3] (one pointer into the window, nothing copied). The page must
    // lie inside the image with the block below one of the two block counts
    // (through the virtual table), else EXC_OUT_OF_RANGE with `file` and line
    // `lineImage`; and it must end inside the window, else the same with
    // `lineWindow`. After either error the four pointers are null. The base
    // PageDataGet is this with its own file and lines; a scheme whose page
    // lookup names its own calls it with those.
    void ImagePageGet(u32 block, u32 page, u8* data[4], const ImagePageInfo& info, const char* file, u16 lineImage,
                      u16 lineWindow);

    // The window's first byte of image page `page` of block `block`, when the
    // whole page lies inside the window (64-bit arithmetic, nothing wraps);
    // null otherwise. No error is raised.
    u8* ImageWindowPage(u32 block, u32 page, const ImagePageInfo& info) const;

    // The linear skip translate (LinearSkipBlock, below) of every DUT on its
    // own listed bad blocks from `start` upwards, into phys[d] (0xFFFFFFFF
    // where the block does not fit in 32 bits). Raises nothing; the result
    // has bit d set where DUT d's block lies at or past the device end, and
    // the caller raises its own range error for it.
    u32 SkipTranslateDuts(u32 logical, u32 phys[4], u32 start) const;

    // The same with a range error of the caller's own line and file (no
    // message), raised for every DUT, active or not, whose block lies at or
    // past `end`: the device end, or a lower block that the caller keeps for
    // itself out of the linear area. A block at or past the device end stays
    // in phys[d]; one below it (a kept block) becomes 0xFFFFFFFF, so that no
    // image data goes there. Returns the DUTs raised for (bit d = DUT d).
    u32 SkipTranslateOwn(u32 logical, u32 phys[4], u32 start, u32 end, u16 line, const char* file) const;

    // Entries of DUT d's list that hold reported bad blocks: its count, never
    // more than the list has room for (0 without a list).
    u32 ListedCount(u32 d) const
    {
        if (d > 3 || m_bad_blk_tbl[d] == nullptr)
            return 0;
        return m_bad_blk_cnt[d] < ListEntries() ? m_bad_blk_cnt[d] : ListEntries();
    }

private:
    // Entries a list is used with: m_blk_bad_max + 1, within its room.
    u32 ListEntries() const
    {
        const u64 entries = static_cast<u64>(m_blk_bad_max) + 1;
        return entries < m_bad_blk_cap ? static_cast<u32>(entries) : m_bad_blk_cap;
    }

    static BBQueryFn BBQ_Ptrs[BB_MAX_SCHEMES];
    static int iNumBBQEntries;
};

// The linear skip translate on one DUT's list: the physical block of logical
// block `logical` when the listed bad blocks from `start` upwards are stepped
// over. Each pass counts the listed blocks in [lower, p] (list order does not
// matter), moves p on by that many and lower past the old p, until a pass
// finds none. Bad blocks below `start` are never counted; callers pass
// logical numbers at or above `start`. 64 bits, so that nothing wraps.
inline u64 LinearSkipBlock(const BadBlockMgr::BadBlkTable* list, u32 count, u32 logical, u32 start)
{
    u64 p = logical;
    u64 lower = start;
    for (;;) {
        u32 n = 0;
        for (u32 i = 0; i < count; ++i) {
            const u64 b = list[i].bad_blk;
            if (lower <= b && b <= p)
                ++n;
        }
        if (n == 0)
            return p;
        lower = p + 1;
        p += n;
    }
}

// The constructor's fourteen parameters and the same names as arguments, for
// the constructors of the schemes (BBSchemeFrame.h).
#define BB_SCHEME_CTOR_PARAMS                                                                                   \
    u32 dev_blocks, u32 image_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,         \
        FlashProgAPI *flashapi_p, u8 dev_word_bits, u32 die_avail_start, u32 die_data_start, u32 die_avail_end, \
        u32 die_data_end, u32 dev_avail_size, u32 bb_mark_offset
#define BB_SCHEME_CTOR_ARGS                                                                                   \
    dev_blocks, image_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, flashapi_p, dev_word_bits,     \
        die_avail_start, die_data_start, die_avail_end, die_data_end, dev_avail_size, bb_mark_offset

#endif
