/*
 * Holds the state and default behaviour that bad-block schemes build on: bad-block lists for four
 * DUTs, the arithmetic that finds an image page in the host's data window, skip translation, and
 * the registry that turns a scheme id into an object. A static initialiser fills the registry;
 * Construct then reads the id from the host's settings, asks the registered query functions for a
 * match and calls its constructor. Initialize must follow on the new object, because it allocates
 * the lists that ReportBadBlock fills. The power-up checks, the log output and the translation
 * helpers all read those lists.
 */
#include "BadBlockMgr.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ByteOrder.h"
#include "../platform/Ose.h"
#include "BBSchemeFrame.h"
#include "BBSchemeTable.h"

// File-local names carry the file's prefix, so that the module's sources can
// also be compiled as one unit.
namespace {

const char kBbmFile[] = "..\\BadBlockMgr";
const char kBbmErrMsgQueryBBScheme[] = "Error querying BadBlocking Scheme";
const char kBbmErrMsgConBBScheme[] = "Error constructing BadBlocking Scheme";
// The setting that holds the scheme id, unless the engine names another.
const char kBbmDefaultSchemeSetting[100] = "Bad block handling type";

// Characters of text in one event-log line, terminator not counted, so line buffers are declared
// one byte larger.
const size_t kBbmEvtLineMax = 85;
const size_t kBbmSchemeListSize = 2048;
// Flushing from 1024 characters on leaves about half of the 2048-byte buffer free for the next
// entry, which BbmAppend would otherwise cut.
const size_t kBbmSchemeListFlush = 1024;

// One static buffer for GetAllBBSchemes, so two calls of it must not overlap.
char bbmSchemeList[kBbmSchemeListSize];

// Appends formatted text to a bounded buffer; never writes past `cap`.
__attribute__((format(printf, 3, 4))) void BbmAppend(char* buf, size_t cap, const char* fmt, ...)
{
    // The end of the text is found by strlen, so the caller must store a terminator in buf[0]
    // before the first append. Text that does not fit is cut, and the result stays terminated.
    const size_t len = std::strlen(buf);
    if (len + 1 >= cap)
        return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf + len, cap - len, fmt, ap);
    va_end(ap);
}

// Raises an error of this file.
void BbmRaiseTo(FlashProgAPI* api, u32 code, u16 line, const char* msg)
{
    BBSchemeRaise(api, code, line, kBbmFile, msg);
}

// Asks a query function with a cleared answer word.
bool BbmAsk(BadBlockMgr::BBQueryFn fn, BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)
{
    *answer = nullptr;
    // Because the answer is cleared first, a null entry or a refused query leaves null behind
    // rather than the answer of an earlier question.
    return fn != nullptr && fn(q, answer);
}

}  // namespace

// Registry storage: constant-initialised, complete before any process runs.
BadBlockMgr::BBQueryFn BadBlockMgr::BBQ_Ptrs[BadBlockMgr::BB_MAX_SCHEMES];
int BadBlockMgr::iNumBBQEntries = 0;

// The one static initialiser that registers the schemes built into the
// module, in the order of the scheme table (BBSchemeTable.cpp). It lives here
// so that whatever links the scheme base class also links every scheme.
namespace {
struct BbmBuiltInSchemes {
    BbmBuiltInSchemes() { RegisterBuiltInBBSchemes(); }
} bbmBuiltInSchemes;
}  // namespace

// These names are lookup keys handed to the host, not display text; changing a letter asks for a
// different setting.
const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Page and spare sizes arrive in bus words, and the byte sizes are derived from the bus width:
// 1024 + 32 words on a 16-bit bus give 2048 main bytes, 64 spare bytes and 2112 bytes per page.
// Nothing is allocated here, so the object stays uninitialised, with null lists, until Initialize
// has run.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 image_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_word_bits, u32 die_avail_start,
                         u32 die_data_start, u32 die_avail_end, u32 die_data_end, u32 dev_avail_size,
                         u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_image_blocks(image_blocks),
      m_die_avail_start(die_avail_start),
      m_die_data_start(die_data_start),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_data_end(die_data_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz(page_size),
      m_spare_sz(spare_sz),
      m_page_sz(page_size + spare_sz),
      m_mainarea_sz_bytes(page_size * dev_word_bits / 8),
      m_spare_sz_bytes(spare_sz * dev_word_bits / 8),
      m_page_bytes(dev_word_bits / 8 * (page_size + spare_sz)),
      m_page_sz_bytes(dev_word_bits / 8 * (page_size + spare_sz)),
      m_dev_word_size(dev_word_bits / 8u),
      m_dev_word_bits(dev_word_bits),
      m_prog_spare_area(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(0),
      m_flashapi_p(api),
      m_bad_blk_tbl{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_nums(nullptr),
      m_bad_blk_cnt{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bb_mark_offset(bb_mark_offset),
      m_post_info_cnt(0),
      m_bad_blk_cap(0)
{
}

BadBlockMgr::~BadBlockMgr()
{
    ose::dbg_print("BadBlockMgr: dtor\n");
    for (BadBlkTable*& list : m_bad_blk_tbl) {
        // The lists came from the host's MemAlloc, so they go back through the same host pointer.
        if (list != nullptr && m_flashapi_p != nullptr)
            m_flashapi_p->MemFree(list);
        list = nullptr;
    }
    if (m_bad_blk_nums != nullptr && m_flashapi_p != nullptr)
        m_flashapi_p->MemFree(m_bad_blk_nums);
    m_bad_blk_nums = nullptr;
    // The global pointer is cleared only while it still names this object; a manager registered
    // later keeps its place.
    if (LM_Phapi::m_BBMgr_p == this)
        LM_Phapi::m_BBMgr_p = nullptr;
}

// Raising returns to the caller, so code that must not go on needs its own return after this call.
void BadBlockMgr::RaiseError(u32 code, u16 line, const char* msg) const { BbmRaiseTo(m_flashapi_p, code, line, msg); }

// Without a host the value is left untouched, which is why callers preset it to the default they
// want.
bool BadBlockMgr::SettingGet(const char* name, u32* value) const
{
    return m_flashapi_p != nullptr && m_flashapi_p->SpecialFeatureGet(name, value);
}

void BadBlockMgr::LogLine(const char* line) const
{
    if (m_flashapi_p != nullptr)
        m_flashapi_p->EventLogLinePost(line);
}

void BadBlockMgr::SelectNoProgramBlock() const
{
    if (m_flashapi_p == nullptr)
        return;
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_flashapi_p->BlockSelectSet(BLOCK_LIST_PROGRAM, b, false);
    // One commit after the loop covers the whole device's deselected blocks.
    m_flashapi_p->BlockSelectCommit();
}

// True means the host answered the fail report with 0, which PowerUpListChecks takes as the signal
// to stop. The DUT index becomes a one-bit mask (DUT 2 gives 4). The line is logged even when
// there is no valid DUT to report.
bool BadBlockMgr::FailDut(u32 d, const char* line, u32 address, u16 data) const
{
    if (line != nullptr)
        LogLine(line);
    return d < 4 && m_flashapi_p != nullptr &&
           m_flashapi_p->SocketFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d), address, data) == 0;
}

// Runs in three stages: settings, bad-block lists, then registration with the host-services layer.
// It may be called again on the same object, for instance after m_blk_bad_max has changed.
void BadBlockMgr::Initialize()
{
    u32 start = 0;
    u32 size = 0;
    SettingGet(m_spec_func_needed_good_blk_start, &start);
    SettingGet(m_spec_func_needed_good_blk_size, &size);
    // Absent settings leave 0 and 0, an empty area, so InRequiredGoodArea then matches no block.
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // Added in 64 bits, since start 0xFFFFFFFF with size 2 would wrap to 1 and pass. An area that
    // ends exactly at the device's end is accepted. After the error the area stays as it was read.
    if (static_cast<u64>(start) + size > m_dev_blocks)
        RaiseError(EXC_ALG_ERROR, 545, "NeededGoodBlock area exceeds device size.");

    // Set whatever the spare-area setting says; that setting is only logged below.
    // NumWordsProgPerPageGet therefore counts the spare words.
    m_prog_spare_area = 1;

    u32 spare = 0;
    if (SettingGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const kWords[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field",
                                             "ecc imx31"};
        char line[64];
        // The limit 6 is the number of entries in kWords and has to change together with that
        // table.
        std::snprintf(line, sizeof line, "Spare Area settings = %s", spare < 6 ? kWords[spare] : "unkonw option");
        LogLine(line);
        ose::dbg_print(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
    }
    ose::dbg_print("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // The lists (m_blk_bad_max + 1 entries each) survive a repeated
    // Initialize; they are made when missing and made again, with what they
    // hold, when the maximum has grown since. All five or none: the old ones
    // stay when the new ones cannot be had.
    const u64 want = static_cast<u64>(m_blk_bad_max) + 1;
    // The entry beyond the maximum lets a count exceed m_blk_bad_max, which is what
    // PowerUpListChecks tests for.
    const u64 tableBytes = want * sizeof(BadBlkTable);
    const u64 numsBytes = want * sizeof(u32);
    // MemAlloc takes a 32-bit byte count, so a larger table is refused here, before the casts
    // below could shorten it. A maximum of 0xFFFFFFFF would need 2^32 entries, more than
    // m_bad_blk_cap can hold.
    const bool sizeOk = m_flashapi_p != nullptr && m_blk_bad_max != 0xFFFFFFFFu && tableBytes <= 0xFFFFFFFFu;
    bool have = m_bad_blk_nums != nullptr;
    for (BadBlkTable* list : m_bad_blk_tbl)
        have = have && list != nullptr;
    // A smaller maximum keeps the larger lists. Going from 20 to 40 gives want = 41 against a
    // capacity of 21, so new lists are made.
    if (sizeOk && (!have || m_bad_blk_cap < want)) {
        BadBlkTable* lists[4];
        bool got = true;
        for (BadBlkTable*& list : lists) {
            list = static_cast<BadBlkTable*>(m_flashapi_p->MemAlloc(static_cast<u32>(tableBytes)));
            // The loop does not stop at the first failure, so each element of lists has a value
            // when the failure branch walks the array.
            got = got && list != nullptr;
        }
        u32* nums = static_cast<u32*>(m_flashapi_p->MemAlloc(static_cast<u32>(numsBytes)));
        got = got && nums != nullptr;
        if (!got) {
            for (BadBlkTable* list : lists)
                m_flashapi_p->MemFree(list);
            m_flashapi_p->MemFree(nums);
        } else {
            // Only a complete old set is carried over. Growing from 21 to 41 entries copies 21 and
            // leaves the other 20 zeroed; the counts in m_bad_blk_cnt are not touched and still
            // fit the copied entries.
            const u32 keep = have ? m_bad_blk_cap : 0;
            for (u32 d = 0; d < 4; ++d) {
                std::memset(lists[d], 0, static_cast<size_t>(tableBytes));
                if (m_bad_blk_tbl[d] != nullptr) {
                    std::memcpy(lists[d], m_bad_blk_tbl[d], static_cast<size_t>(keep) * sizeof(BadBlkTable));
                    m_flashapi_p->MemFree(m_bad_blk_tbl[d]);
                }
                m_bad_blk_tbl[d] = lists[d];
            }
            // The number array needs no copy of its old content, because GetBadBlockTable refills
            // it on each call.
            std::memset(nums, 0, static_cast<size_t>(numsBytes));
            m_flashapi_p->MemFree(m_bad_blk_nums);
            m_bad_blk_nums = nums;
            m_bad_blk_cap = static_cast<u32>(want);
            have = true;
        }
    }
    // The flag `have` can still be true for old, smaller lists after a failed enlargement;
    // comparing the capacity catches that, for example 21 entries where 41 are wanted.
    const bool complete = sizeOk && have && m_bad_blk_cap >= want;

    m_post_info_cnt = 0;
    if (complete) {
        m_initialized = 1;
    } else {
        // Without lists of its maximum's size the scheme cannot record bad
        // blocks; it is (again) uninitialised, so the power-up reports refuse
        // to work.
        m_initialized = 0;
        RaiseError(EXC_ALG_ERROR, 0, "Unable to allocate the bad block lists");
    }

    // If the services layer has no host yet, it gets this object's host pointer; if it has one but
    // is not initialised, it is initialised with what it knows.
    if (!LM_Phapi::m_initialized) {
        if (LM_Phapi::m_flashapi_p == nullptr)
            LM_Phapi::LMRegisterAPI(m_flashapi_p);
        else
            theLM_Phapi.Initialize();
    }
    // Reached even when the lists could not be allocated, so registration alone does not show that
    // the scheme is usable.
    LM_Phapi::RegisterAPI(this);
}

// The result is in bus words, not bytes: 1024 main and 32 spare words give 1056. This default does
// not depend on block or page.
u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32)
{
    return m_page_size + (m_prog_spare_area != 0 ? m_spare_sz : 0);
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) { return NumWordsProgPerPageGet(block, page); }

// Finds one page of the image and gives the same pointer to all four DUTs. On failure the four
// pointers are null and the error carries the caller's file, with lineImage for a page outside the
// image and lineWindow for one outside the data window at hand.
void BadBlockMgr::ImagePageGet(u32 block, u32 page, u8* data[4], const ImagePageInfo& info, const char* file,
                               u16 lineImage, u16 lineWindow)
{
    for (int d = 0; d < 4; ++d)
        data[d] = nullptr;

    // Everything in 64 bits: a page index, an image offset and a window
    // offset beyond 4 GB must not wrap into the window.
    const u64 pageIndex = static_cast<u64>(block) * m_pages_per_blk + page;
    const u64 imagePages = static_cast<u64>(m_image_blocks) * m_pages_per_blk;
    const u32 progBlocks = NumBlocksProgGet();
    const u32 readBlocks = NumBlocksReadGet();
    // A block is accepted if either the program count or the read count covers it, since both
    // directions may use this method. The page needs its own check: with 64 pages per block, page
    // 64 of block 0 would otherwise pass as page 0 of block 1.
    if (pageIndex >= imagePages || m_page_sz_bytes == 0 || (block >= progBlocks && block >= readBlocks) ||
        page >= m_pages_per_blk) {
        BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, lineImage, file, nullptr);
        return;
    }
    u8* p = ImageWindowPage(block, page, info);
    if (p == nullptr) {
        BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, lineWindow, file, nullptr);
        return;
    }
    for (int d = 0; d < 4; ++d)
        data[d] = p;
}

// Turns block and page into a byte offset in the image and then into a pointer in the window. With
// 64 pages of 2112 bytes, block 2 page 3 is page 131 at offset 276672; a window starting at 270336
// yields beg_data_p + 6336. Returns null without raising an error, which is left to the caller.
u8* BadBlockMgr::ImageWindowPage(u32 block, u32 page, const ImagePageInfo& info) const
{
    // 64 bits: an image offset beyond 4 GB must not wrap into the window.
    const u64 pageIndex = static_cast<u64>(block) * m_pages_per_blk + page;
    // Dividing first shows whether the multiplication below would overflow even 64 bits.
    if (m_page_sz_bytes == 0 || pageIndex > ~static_cast<u64>(0) / m_page_sz_bytes)
        return nullptr;
    const u64 offset = pageIndex * m_page_sz_bytes;
    const u64 windowStart = (static_cast<u64>(info.data_offset_hi) << 32) | info.data_offset;
    const std::uintptr_t beg = reinterpret_cast<std::uintptr_t>(info.beg_data_p);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(info.end_data_p);
    // The order matters: the offset must be known to lie at or past the window start before the
    // unsigned subtraction. end_data_p is taken as the address of the last byte, so a window of
    // exactly one 2112-byte page has end - beg = 2111 and is accepted.
    if (info.beg_data_p == nullptr || end < beg || offset < windowStart ||
        offset - windowStart > static_cast<u64>(end - beg) ||
        static_cast<u64>(end - beg) - (offset - windowStart) < m_page_sz_bytes - 1u)
        return nullptr;
    return info.beg_data_p + static_cast<std::uintptr_t>(offset - windowStart);
}

void BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info)
{
    mode = DATA_MODE_SHARED;
    ImagePageGet(block, page, data, info, kBbmFile, 993, 1003);
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& info)
{
    DATA_MODE_E mode;
    u8* pages[4];
    // The qualified name calls this class's version directly, even when a scheme overrides
    // PageDataGet. If it fails, `data` becomes null.
    BadBlockMgr::PageDataGet(block, page, mode, pages, info);
    data = pages[0];
}

// Bit d of dutMask stands for DUT d, so 0x5 records the block for DUTs 0 and 2. Entries keep the
// order of the reports, and a block reported twice takes two entries. The return value is 0 on
// each path and does not tell whether the block was stored.
int BadBlockMgr::ReportBadBlock(u16 dutMask, u32 block)
{
    if (!m_initialized) {
        RaiseError(EXC_ASSERT, 1243, "not intialized");
        return 0;
    }
    for (int d = 0; d < 4; ++d) {
        if ((dutMask & (1u << d)) == 0)
            continue;
        if (m_bad_blk_cnt[d] < ListEntries() && m_bad_blk_tbl[d] != nullptr) {
            m_bad_blk_tbl[d][m_bad_blk_cnt[d]].bad_blk = block;
            ++m_bad_blk_cnt[d];
        }
        // Counted even when the list is full, so PostBadBlockInfo can tell how many blocks were
        // found beyond those listed.
        ++m_bad_blk_found[d];
    }
    return 0;
}

// Forgets the previous devices' bad blocks. It has to come before the reports for new devices,
// since ReportBadBlock appends to whatever the counts say.
void BadBlockMgr::NewDevicesNotify()
{
    if (!m_initialized) {
        RaiseError(EXC_ASSERT, 684, "not intialized");
        return;
    }
    for (int d = 0; d < 4; ++d) {
        // Clears the full capacity, which may be larger than the current maximum needs.
        if (m_bad_blk_tbl[d] != nullptr)
            std::memset(m_bad_blk_tbl[d], 0, static_cast<size_t>(m_bad_blk_cap) * sizeof(BadBlkTable));
        m_bad_blk_cnt[d] = 0;
        m_bad_blk_found[d] = 0;
    }
}

// The area is half-open: start 10 with size 5 covers blocks 10 to 14. The sum is formed in 64 bits
// so that it cannot wrap, and size 0 contains no block.
bool BadBlockMgr::InRequiredGoodArea(u32 block) const
{
    return block >= m_needed_good_blk_start &&
           static_cast<u64>(block) < static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size;
}

bool BadBlockMgr::BadBlocksReadNotify() { return PowerUpListChecks(true); }

// Looks for the first problem on each DUT: too many bad blocks, a bad block 0 if block0Fails, or a
// bad block in the required good area. A stop request does not end the loop, so the remaining DUTs
// are still checked and reported.
bool BadBlockMgr::PowerUpListChecks(bool block0Fails)
{
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
        const u32 s = SocketNumChange(d + 1);
        char msg[96];
        msg[0] = '\0';
        if (m_bad_blk_cnt[d] > m_blk_bad_max) {
            // The message is built before the count is trimmed. With a maximum of 20 and 21 blocks
            // listed it says need:22, and then the count drops to 20 for the later list walks.
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%u, need:%u blocks", s, m_bad_blk_cnt[d] + 1);
            m_bad_blk_cnt[d] = m_blk_bad_max;
        } else if (m_bad_blk_tbl[d] != nullptr) {
            for (u32 i = 0; i < ListedCount(d); ++i) {
                const u32 b = m_bad_blk_tbl[d][i].bad_blk;
                // A tolerated block 0 is passed over before the area test too, so it raises no
                // finding even if the required area starts at 0.
                if (b == 0 && !block0Fails)
                    continue;
                if (b == 0) {
                    std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%u", s);
                    break;
                }
                if (InRequiredGoodArea(b)) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%u", s);
                    break;
                }
            }
        }
        // An empty message means no finding, and then FailDut is not called.
        if (msg[0] != '\0' && FailDut(d, msg, 0, 1))
            stop = true;
    }
    return stop;
}

// Posts one text per DUT with its found count and its listed blocks. A single buffer, sized for
// the longest list, is reused for all four; if it cannot be had, nothing is posted.
void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_info_cnt;
    if (m_flashapi_p == nullptr)
        return;
    u32 largest = 0;
    for (u32 c : m_bad_blk_cnt)
        largest = c > largest ? c : largest;
    // Eight characters per entry cover a space, a comma and six digits. A longest list of 3 gives
    // 84, posted as a single line; 4 gives 92, which is over 85 and goes through MgrLogMsg to be
    // split.
    const u64 L = 8ull * largest + 60;
    // Room beyond L for one more entry of any width, so an entry appended
    // after the length check is never cut.
    const u64 cap = L + 16;
    if (cap > 0xFFFFFFFFu)
        return;
    char* text = static_cast<char*>(m_flashapi_p->MemAlloc(static_cast<u32>(cap)));
    if (text == nullptr)
        return;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        text[0] = '\0';
        BbmAppend(text, cap, "Skt%u bad blocks= ", SocketNumChange(d + 1));
        if ((active & (1u << d)) == 0) {
            BbmAppend(text, cap, "<disabled> ");
        } else {
            BbmAppend(text, cap, "<%2u>", m_bad_blk_found[d]);
            // The two counts differ when the list was full or was trimmed by PowerUpListChecks, as
            // in "<25> found(only 20 listed)".
            if (m_bad_blk_found[d] > m_bad_blk_cnt[d])
                BbmAppend(text, cap, " found(only %2u listed)", m_bad_blk_cnt[d]);
        }
        const u32 listed = ListedCount(d);
        for (u32 i = 0; i < listed; ++i) {
            if (std::strlen(text) + 6 >= L) {
                ExcErrorMsg(EXC_ASSERT, 742, kBbmFile, "assert failed: strlen(msg)+6 < buf_len");
                // Ends only this list; the entries gathered so far are still posted.
                break;
            }
            BbmAppend(text, cap, " %u,", m_bad_blk_tbl[d][i].bad_blk);
        }
        if (L > kBbmEvtLineMax)
            MgrLogMsg(text, static_cast<int>(cap));
        else
            LogLine(text);
    }
    m_flashapi_p->MemFree(text);
}

// Posts a text of any length as event lines of at most 85 characters, cutting after commas where
// it can so that a block number is not split.
void BadBlockMgr::MgrLogMsg(const char* text, int buf_len)
{
    if (text == nullptr || m_flashapi_p == nullptr)
        return;
    // Without a buffer length only one line's worth is looked at.
    const size_t n = strnlen(text, buf_len > 0 ? static_cast<size_t>(buf_len) : kBbmEvtLineMax);
    char line[kBbmEvtLineMax + 1];
    if (n <= kBbmEvtLineMax) {
        std::memcpy(line, text, n);
        line[n] = '\0';
        LogLine(line);
        return;
    }
    size_t pos = 0;
    while (pos < n) {
        size_t len = n - pos;
        if (len > kBbmEvtLineMax) {
            // Cut after the last comma that keeps the line within 85
            // characters; without one, after 85 characters.
            len = kBbmEvtLineMax;
            // The comma stays at the end of its line: with the last one at offset 80 the line
            // takes 81 characters and the next begins with the one after it. The search ends
            // before `pos` itself, and without a comma 85 characters are taken, so the outer loop
            // always advances.
            for (size_t c = pos + kBbmEvtLineMax - 1; c > pos; --c) {
                if (text[c] == ',') {
                    len = c - pos + 1;
                    break;
                }
            }
        }
        std::memcpy(line, text + pos, len);
        line[len] = '\0';
        LogLine(line);
        pos += len;
    }
}

// Copies one DUT's bad block numbers into an array that this object owns and all DUTs share, so
// the next call overwrites the result and the caller must not free it. The return value is the
// number of valid entries.
u32 BadBlockMgr::GetBadBlockTable(u32 dut, u32** out)
{
    if (out == nullptr) {
        ExcErrorMsg(EXC_ASSERT, 1304, kBbmFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (dut > 3) {
        ExcErrorMsg(EXC_ASSERT, 1305, kBbmFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    *out = m_bad_blk_nums;
    if (m_bad_blk_nums == nullptr || m_bad_blk_tbl[dut] == nullptr)
        return 0;
    const u32 n = ListedCount(dut);
    for (u32 i = 0; i < n; ++i)
        m_bad_blk_nums[i] = m_bad_blk_tbl[dut][i].bad_blk;
    return n;
}

// Each DUT is translated with its own list, so one logical block may lie at different physical
// blocks. The result is a mask of DUTs whose block falls past the device: 0xA means DUTs 1 and 3.
// No error is raised here.
u32 BadBlockMgr::SkipTranslateDuts(u32 logical, u32 phys[4], u32 start) const
{
    u32 past = 0;
    for (u32 d = 0; d < 4; ++d) {
        const u64 p = LinearSkipBlock(m_bad_blk_tbl[d], ListedCount(d), logical, start);
        // Limiting the 64-bit result keeps a huge block number from being shortened into one that
        // looks valid.
        phys[d] = p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(p);
        if (p >= m_dev_blocks)
            past |= 1u << d;
    }
    return past;
}

// Skip translation bounded by a partition whose `end` is exclusive. It raises one error per DUT
// that runs out of blocks, under the caller's file and line and without regard to the active mask,
// and returns those DUTs as a mask.
u32 BadBlockMgr::SkipTranslateOwn(u32 logical, u32 phys[4], u32 start, u32 end, u16 line, const char* file) const
{
    const u32 last = end < m_dev_blocks ? end : m_dev_blocks;
    // The returned mask is not needed: `last` never exceeds the device size, so the comparison
    // below also finds the DUTs past the device.
    SkipTranslateDuts(logical, phys, start);
    u32 raised = 0;
    for (u32 d = 0; d < 4; ++d) {
        if (phys[d] < last)
            continue;
        // A block past the partition but inside the device belongs to something else, so it is
        // replaced by an impossible number. With end 100 on 1024 blocks, 100 becomes 0xFFFFFFFF,
        // while 1030 is already out of range and stays.
        if (phys[d] < m_dev_blocks)
            phys[d] = 0xFFFFFFFFu;
        raised |= 1u << d;
        BBSchemeRaise(m_flashapi_p, EXC_OUT_OF_RANGE, line, file, nullptr);
    }
    return raised;
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32 phys[4], u32 start)
{
    // The range error only for DUTs the host has active.
    const u16 active = ActiveDUTMaskGet();
    // The physical numbers are left as computed even for DUTs past the end; only the error is
    // limited to active ones.
    const u32 past = SkipTranslateDuts(logical, phys, start);
    for (u32 d = 0; d < 4; ++d)
        if ((past & active & (1u << d)) != 0)
            RaiseError(EXC_OUT_OF_RANGE, 1164, nullptr);
}

// Reverses the byte order within each 16- or 32-bit unit. Zero or null picks a default: a null dst
// works in place, width 0 means the bus width and count 0 a whole page. The count is in bytes and
// must be a multiple of the unit.
void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width)
{
    if (dst == nullptr)
        dst = src;
    if (src == nullptr) {
        RaiseError(EXC_ALG_ERROR, 1055, "wrong parameters 1\n");
        return;
    }
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    if (count == 0)
        count = m_page_sz_bytes;
    switch (width) {
    case 8:
        if (dst != src)
            std::memmove(dst, src, count);
        return;
    case 16:
        if (count % 2 != 0) {
            RaiseError(EXC_ALG_ERROR, 1076, "wrong parameters A\n");
            return;
        }
        for (u32 i = 0; i < count; i += 2) {
            // Both bytes are read before either is written, so this works in place: 12 34 becomes
            // 34 12.
            const u8 a = src[i];
            const u8 b = src[i + 1];
            dst[i] = b;
            dst[i + 1] = a;
        }
        return;
    case 32:
        if (count % 4 != 0) {
            RaiseError(EXC_ALG_ERROR, 1089, "wrong parameters A\n");
            return;
        }
        for (u32 i = 0; i < count; i += 4) {
            // As above for four bytes: 11 22 33 44 becomes 44 33 22 11.
            const u8 a = src[i], b = src[i + 1], c = src[i + 2], e = src[i + 3];
            dst[i] = e;
            dst[i + 1] = c;
            dst[i + 2] = b;
            dst[i + 3] = a;
        }
        return;
    default:
        RaiseError(EXC_ALG_ERROR, 1104, "wrong parameters 2\n");
        return;
    }
}

// Here n counts words, not bytes, and 0 means a full page with its spare area. The source always
// takes 2n bytes; the copy takes 2n at width 16 but only n at width 8, where word 0x12AB becomes
// the byte 0xAB.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width)
{
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    if (n == 0)
        n = m_page_size + m_spare_sz;
    if (dst == nullptr || src == nullptr || (width != 8 && width != 16)) {
        RaiseError(EXC_ALG_ERROR, 1217, "BBTable_Flexmemcpy Error\n");
        return;
    }
    // The source is a page of bus words as the engine reads them (one u16
    // per word, in this processor's order); the copy holds them in bus order,
    // the same bytes on every host. Word by word, from the end when the copy
    // lies above an overlapping source.
    if (width == 16) {
        if (dst > src) {
            for (u32 i = n; i-- > 0;)
                BusWordPut(dst + 2 * static_cast<size_t>(i), HostWordGet(src + 2 * static_cast<size_t>(i)));
        } else {
            for (u32 i = 0; i < n; ++i)
                BusWordPut(dst + 2 * static_cast<size_t>(i), HostWordGet(src + 2 * static_cast<size_t>(i)));
        }
        return;
    }
    // Width 8: the low-order byte of each word (an 8-bit bus carries it there).
    for (u32 i = 0; i < n; ++i)
        dst[i] = static_cast<u8>(HostWordGet(src + 2 * static_cast<size_t>(i)));
}

// For settings a scheme cannot do without: a missing one is raised under the scheme's own file and
// line. The raise returns, so the caller must test the result before using the value.
bool BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file)
{
    if (name != nullptr && value != nullptr && SettingGet(name, value))
        return true;
    char msg[160];
    std::snprintf(msg, sizeof msg, "Missing parameter: %s", name != nullptr ? name : "");
    BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, line, file, msg);
    return false;
}

// Raises at most one error, for the first limit that is exceeded; the later limits are then not
// tested.
void BadBlockMgr::UserDataSizeCheck(u32 max_bytes)
{
    u64 size = 0;
    const char* text = m_flashapi_p != nullptr ? m_flashapi_p->ParamStrGet(18) : nullptr;
    // A missing parameter text leaves the size at 0, which passes the whole-image comparisons.
    if (text != nullptr)
        size = std::strtoull(text, nullptr, 10);

    const char* what = nullptr;
    u16 line = 0;
    u64 a = 0;
    u64 b = 0;
    // Without a known available size only the scheme's own limit can be tested; otherwise the
    // whole image is compared first, then the figures for the die.
    if (m_dev_avail_size == 0) {
        if (size > max_bytes) {
            what = "User data image size exceeds maximum available size";
            line = 617;
            a = size;
            b = max_bytes;
        }
    } else if (size > m_dev_avail_size) {
        what = "Whole user data image size exceeds whole maximum available size on the devic";
        line = 627;
        a = size;
        b = m_dev_avail_size;
    } else {
        const u32 data = m_die_data_end - m_die_data_start;
        const u32 avail = m_die_avail_end - m_die_avail_start;
        if (data > avail) {
            what = "User data image size for the Die exceeds maximum available size on the Die";
            line = 637;
            a = data;
            b = avail;
        } else if (avail > max_bytes) {
            what = "User data image size exceeds maximum available size on the Die for the requirement of the "
                   "BadBlockScheme";
            line = 647;
            a = avail;
            b = max_bytes;
        }
    }
    if (what == nullptr)
        return;
    char msg[200];
    std::snprintf(msg, sizeof msg, "%s (%llu bytes provided, %llu bytes max)", what,
                  static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    RaiseError(EXC_IMAGE_TOO_LARGE, line, msg);
}

// Replaces a delete expression for objects placed in the aligned pool. The destructor is virtual,
// so the scheme's own part is torn down first; the object must not be used after this call.
void BadBlockMgr::DeleteObj()
{
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

// Since this is noexcept, a null result makes the new expression yield null without running the
// constructor. That is how BBSchemeNew reports an exhausted pool.
void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept
{
    if (size > 0xFFFFFFFFu)
        return nullptr;
    return LM_Phapi::AlignedBufGet(static_cast<u32>(size));
}

// The counterpart of the pool's operator new, called by the language if a constructor throws.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept
{
    if (p != nullptr)
        LM_Phapi::AlignedBufFree(p);
}

// Sends a plain delete of a scheme object to the pool as well, not to the global heap.
void BadBlockMgr::operator delete(void* p) noexcept
{
    if (p != nullptr)
        LM_Phapi::AlignedBufFree(p);
}

// --- registry ----------------------------------------------------------

int BadBlockMgr::AddBBScheme(BBQueryFn fn)
{
    if (iNumBBQEntries >= BB_MAX_SCHEMES) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    // Returns the new number of entries, 1 for the first. Ids are not compared here; the lookups
    // take the first match, so the earlier of two equal ids wins.
    BBQ_Ptrs[iNumBBQEntries++] = fn;
    return iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes()
{
    char* text = bbmSchemeList;
    text[0] = '\0';
    BbmAppend(text, kBbmSchemeListSize, "Registered Bad Blocking schemes are:\n");
    for (int i = 0; i < iNumBBQEntries; ++i) {
        BBQueryFn fn = BBQ_Ptrs[i];
        if (fn == nullptr) {
            ExcErrorMsg(EXC_ASSERT, 180, kBbmFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        // All four answers are needed for a normal line; one refusal puts the query error text in
        // its place.
        if (BbmAsk(fn, BB_QUERY_SCHEME_NAME, &name) && BbmAsk(fn, BB_QUERY_UNIQUE_ID, &id) &&
            BbmAsk(fn, BB_QUERY_FILE_NAME, &file) && BbmAsk(fn, BB_QUERY_CONSTRUCTOR, &ctor))
            BbmAppend(text, kBbmSchemeListSize, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                   name != nullptr ? static_cast<const char*>(name) : "", BBQueryIdFromWord(id),
                   file != nullptr ? static_cast<const char*>(file) : "");
        else
            BbmAppend(text, kBbmSchemeListSize, "%s\n", kBbmErrMsgQueryBBScheme);
        // Printed in portions, each starting again from an empty buffer; what is left over is
        // printed after the loop.
        if (std::strlen(text) >= kBbmSchemeListFlush) {
            ose::dbg_print(text);
            text[0] = '\0';
        }
    }
    if (text[0] != '\0')
        ose::dbg_print(text);
    return iNumBBQEntries;
}

// Goes from setting to id, to query function, to scheme name for the log, to constructor. Each
// step that fails raises its own error line and returns null.
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* name)
{
    // The setting's name, in a buffer of this call: a name given once must
    // not become the default of later calls.
    char setting[sizeof kBbmDefaultSchemeSetting];
    std::snprintf(setting, sizeof setting, "%s", name != nullptr ? name : kBbmDefaultSchemeSetting);

    FlashProgAPI* api = params != nullptr ? params->flashapi_p : nullptr;
    u32 id = 0;
    // A host pointer that is not null also proves that params is not null, which the later steps
    // rely on.
    if (api == nullptr || !api->SpecialFeatureGet(setting, &id)) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Missing parameter: %s", setting);
        BbmRaiseTo(api, EXC_ALG_ERROR, 395, msg);
        return nullptr;
    }

    BBQueryFn found = nullptr;
    for (int i = 0; i < iNumBBQEntries && found == nullptr; ++i) {
        void* answer = nullptr;
        if (BbmAsk(BBQ_Ptrs[i], BB_QUERY_UNIQUE_ID, &answer) && BBQueryIdFromWord(answer) == id)
            found = BBQ_Ptrs[i];
    }
    if (found == nullptr) {
        // The extra 16 bytes hold the word "Unsupported", its space and the terminator; the 24
        // added for msg hold " ID=0x" and up to eight hex digits.
        char unsupported[sizeof setting + 16];
        std::snprintf(unsupported, sizeof unsupported, "Unsupported %s", setting);
        char msg[sizeof unsupported + 24];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", unsupported, id);
        BbmRaiseTo(api, EXC_ALG_ERROR, 404, msg);
        return nullptr;
    }

    void* schemeName = nullptr;
    if (!BbmAsk(found, BB_QUERY_SCHEME_NAME, &schemeName) || schemeName == nullptr) {
        BbmRaiseTo(api, EXC_ALG_ERROR, 409, kBbmErrMsgQueryBBScheme);
        return nullptr;
    }
    char line[kBbmEvtLineMax + 1];
    // A long scheme name is cut here so that the text fits one event line.
    std::snprintf(line, sizeof line, "Bad blocking scheme = %s", static_cast<const char*>(schemeName));
    api->EventLogLinePost(line);

    void* ctor = nullptr;
    if (!BbmAsk(found, BB_QUERY_CONSTRUCTOR, &ctor) || ctor == nullptr) {
        BbmRaiseTo(api, EXC_ALG_ERROR, 417, kBbmErrMsgConBBScheme);
        return nullptr;
    }
    // The object comes back constructed but not initialised. It may be null when the pool is
    // exhausted, and no error is raised here for that.
    return BBQueryCtorFromWord(ctor)(params);
}

// Finds a scheme by id for code that wants to use it as a sub-scheme. An unknown id leaves null in
// *out and raises nothing.
bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFn* out)
{
    if (out == nullptr)
        return false;
    *out = nullptr;
    for (int i = 0; i < iNumBBQEntries; ++i) {
        void* answer = nullptr;
        if (BbmAsk(BBQ_Ptrs[i], BB_QUERY_UNIQUE_ID, &answer) && BBQueryIdFromWord(answer) == static_cast<u32>(id)) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

// The name points into the scheme's own static record, so the caller must not free it.
bool BadBlockMgr::BBSchemeGetName(BBQueryFn fn, const char** name)
{
    if (name == nullptr)
        return false;
    *name = nullptr;
    void* answer = nullptr;
    if (!BbmAsk(fn, BB_QUERY_SCHEME_NAME, &answer) || answer == nullptr)
        return false;
    *name = static_cast<const char*>(answer);
    return true;
}

// Builds a scheme from its query function. On failure *out keeps its old value, so only the return
// value tells whether it may be used.
bool BadBlockMgr::BBSchemeContruct(BBQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out)
{
    void* answer = nullptr;
    // A query function that gives no constructor fails without an error; only a constructor that
    // yields no object is raised below.
    if (out == nullptr || !BbmAsk(fn, BB_QUERY_CONSTRUCTOR, &answer) || answer == nullptr)
        return false;
    // A constructor that gives no object (the pool is full) is a failed
    // construction: the caller must not go on as if it had its sub-scheme.
    BadBlockMgr* made = BBQueryCtorFromWord(answer)(params);
    if (made == nullptr) {
        BbmRaiseTo(params != nullptr ? params->flashapi_p : nullptr, EXC_ALG_ERROR, 417, kBbmErrMsgConBBScheme);
        return false;
    }
    *out = made;
    return true;
}
