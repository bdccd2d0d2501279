// Per-DUT scheme pages: the pages a scheme builds itself and hands to the
// engine in DATA_MODE_PER_DUT (bad-block list pages, table pages, patched
// boot pages), one whole device page per DUT.
//
//   SchemePages m_list_page;                      // a member of the scheme
//   ...
//   if (!m_list_page.Take(m_flashapi_p, m_page_sz_bytes))   // in Initialize
//       raise "no memory" (the scheme's own error);
//   ...
//   u8* page = m_list_page.Erase(d);             // 0xFF, then the fields:
//   m_list_page.PutLe16(d, 16, count);           // false when it does not fit
//   data[d] = m_list_page[d];                    // in PageDataGet
//
// The pages come from the host (FlashProgAPI::MemAlloc), all four or none:
// when one cannot be had, the others go back too, so that no DUT gets a
// scheme page another DUT lacks. Take keeps pages it already holds, so a
// repeated Initialize keeps them and what they hold. The owner's destructor
// gives them back (the member's own destructor does it), with the host it
// took them from. Every page is as long as a whole device page, main and
// spare area (m_page_sz_bytes): the engine reads that many bytes of each
// page it is handed.
//
// The field writers take a byte offset in the page and write only when the
// whole field lies inside it; they move multi-byte values through the
// byte-order helpers, never by casting the page pointer.
#ifndef BBM_SCHEMEPAGES_H
#define BBM_SCHEMEPAGES_H

#include <cstring>

#include "../include/ByteOrder.h"
#include "../include/ProgAPI.h"

class SchemePages {
public:
    SchemePages() : m_api(nullptr), m_bytes(0), m_page{nullptr, nullptr, nullptr, nullptr} {}
    SchemePages(const SchemePages&) = delete;
    SchemePages& operator=(const SchemePages&) = delete;
    ~SchemePages() { Release(); }

    // Holds four pages of `bytes` bytes from the host, each 0xFF when newly
    // taken; true when all four are held. Pages of another length are given
    // back first. False, holding none, when the host has no memory (or no
    // host or no length is given).
    bool Take(FlashProgAPI* api, u32 bytes)
    {
        if (Ready() && m_bytes == bytes && m_api == api)
            return true;
        Release();
        if (api == nullptr || bytes == 0)
            return false;
        m_api = api;
        m_bytes = bytes;
        for (u8*& page : m_page) {
            page = static_cast<u8*>(api->MemAlloc(bytes));
            if (page == nullptr) {
                Release();
                return false;
            }
            std::memset(page, 0xFF, bytes);
        }
        return true;
    }

    // Gives the pages back to the host they came from.
    void Release()
    {
        for (u8*& page : m_page) {
            if (page != nullptr && m_api != nullptr)
                m_api->MemFree(page);
            page = nullptr;
        }
        m_api = nullptr;
        m_bytes = 0;
    }

    bool Ready() const { return m_page[0] != nullptr; }
    u32 Bytes() const { return m_bytes; }
    // DUT d's page; null when none is held (or d is not a DUT).
    u8* operator[](u32 d) const { return d < 4 ? m_page[d] : nullptr; }

    // DUT d's page all 0xFF; null when none is held.
    u8* Erase(u32 d)
    {
        u8* page = (*this)[d];
        if (page != nullptr)
            std::memset(page, 0xFF, m_bytes);
        return page;
    }

    // Fields of DUT d's page at byte `at`.
    bool PutBytes(u32 d, u32 at, const void* src, u32 n)
    {
        u8* p = Field(d, at, n);
        if (p != nullptr && n != 0)
            std::memcpy(p, src, n);
        return p != nullptr;
    }
    bool PutByte(u32 d, u32 at, u8 v) { return PutBytes(d, at, &v, 1); }
    bool PutLe16(u32 d, u32 at, u16 v)
    {
        u8* p = Field(d, at, 2);
        if (p != nullptr)
            LeWordPut(p, v);
        return p != nullptr;
    }
    bool PutLe32(u32 d, u32 at, u32 v)
    {
        u8* p = Field(d, at, 4);
        if (p != nullptr)
            LeLongPut(p, v);
        return p != nullptr;
    }
    bool PutBe32(u32 d, u32 at, u32 v)
    {
        u8* p = Field(d, at, 4);
        if (p != nullptr)
            BusLongPut(p, v);
        return p != nullptr;
    }
    bool PutBe16(u32 d, u32 at, u16 v)
    {
        u8* p = Field(d, at, 2);
        if (p != nullptr)
            BusWordPut(p, v);
        return p != nullptr;
    }

private:
    // The field [at, at + n) of DUT d's page, or null when it is not inside.
    u8* Field(u32 d, u32 at, u32 n) const
    {
        u8* page = (*this)[d];
        if (page == nullptr || at > m_bytes || n > m_bytes - at)
            return nullptr;
        return page + at;
    }

    FlashProgAPI* m_api;
    u32 m_bytes;
    u8* m_page[4];
};

#endif
