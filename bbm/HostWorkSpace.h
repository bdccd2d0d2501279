// The host's work space and image reads as schemes use them for pages they
// build per DUT from image data: the work space taken only when it holds
// what the scheme needs, and an image read that counts as done only when it
// gave every byte asked for.
//
//   u8* work = HostWorkSpaceTake(m_flashapi_p, 5 * kTableBytes, kFile, 438);
//   if (work == nullptr || !HostImageReadAll(m_flashapi_p, offset, work, kTableBytes))
//       ... no table page is served
//
// HostWorkSpaceTake raises EXC_WORKSPACE (545) "Work Space not large enough,
// check Database !!!" with the caller's file and line when the host has no
// work space or a smaller one than `bytes`; the caller raises its own error
// for a short image read.
#ifndef BBM_HOSTWORKSPACE_H
#define BBM_HOSTWORKSPACE_H

#include "../include/AlgorithmTypes.h"
#include "../include/ProgAPI.h"
#include "BBSchemeFrame.h"

inline const char* HostWorkSpaceTooSmallText() { return "Work Space not large enough, check Database !!!"; }

// The work space when it holds at least `bytes`; else the error and null.
inline u8* HostWorkSpaceTake(FlashProgAPI* api, u32 bytes, const char* file, u16 line)
{
    void* area = nullptr;
    const u32 size = api != nullptr ? api->WorkSpaceGet(&area) : 0;
    if (area == nullptr || size < bytes) {
        BBSchemeRaise(api, EXC_WORKSPACE, line, file, HostWorkSpaceTooSmallText());
        return nullptr;
    }
    return static_cast<u8*>(area);
}

// `length` image bytes from image offset `offset` into dest; true only when
// the host gave all of them (an offset past 32 bits is never read).
inline bool HostImageReadAll(FlashProgAPI* api, u64 offset, u8* dest, u32 length)
{
    if (api == nullptr || dest == nullptr || offset > 0xFFFFFFFFu)
        return false;
    u8* to = dest;
    return api->ImageDataRead(static_cast<u32>(offset), &to, length) == length;
}

#endif
