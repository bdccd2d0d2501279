// Erased pages left erased: on an MLC device a page that the image holds as
// all 0xFF (main and spare area) must stay erased rather than be programmed
// with ones. A scheme keeps one page of 0xFF bytes (BlankPageNew) and lets
// BlankPageSkip take such a page out of a program: while the host programs
// (operation code 3) and the page's bytes all equal the blank page, the four
// data pointers become null, so the engine leaves the page unprogrammed on
// every DUT, and a debug line names it. Verify, read and every other
// operation get the image page as it is.
#ifndef BBM_BLANKPAGESKIP_H
#define BBM_BLANKPAGESKIP_H

#include <cstring>

#include "../frame/LM_Phapi.h"
#include "../include/ProgAPI.h"

// The host's operation code of a program (CurrentOpGet).
const u32 kHostOpProgram = 3;

// `bytes` bytes of 0xFF in host memory; null when the host has none (or
// bytes is 0). The owner returns it with FlashProgAPI::MemFree.
inline u8* BlankPageNew(FlashProgAPI* api, u32 bytes)
{
    if (api == nullptr || bytes == 0)
        return nullptr;
    u8* page = static_cast<u8*>(api->MemAlloc(bytes));
    if (page != nullptr)
        std::memset(page, 0xFF, bytes);
    return page;
}

// Returns a page of BlankPageNew to the host; the pointer becomes null.
inline void BlankPageFree(FlashProgAPI* api, u8*& page)
{
    if (page != nullptr && api != nullptr)
        api->MemFree(page);
    page = nullptr;
}

// data[0] is the page the scheme would serve (shared mode), `bytes` long.
// True when it was taken out of the program (data[0] to data[3] null).
inline bool BlankPageSkip(FlashProgAPI* api, const u8* blank, u32 bytes, u32 block, u32 page, u8* data[4])
{
    // After a range error there is no page: nothing to compare.
    if (data[0] == nullptr || blank == nullptr || api == nullptr)
        return false;
    const u32* op = api->CurrentOpGet();
    if (op == nullptr || *op != kHostOpProgram)
        return false;
    if (std::memcmp(data[0], blank, bytes) != 0)
        return false;
    for (int d = 0; d < 4; ++d)
        data[d] = nullptr;
    dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block), static_cast<int>(page));
    return true;
}

#endif
