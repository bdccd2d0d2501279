// The frame every scheme file repeats: the class's declarations, its static
// Construct (the object placed in the aligned buffer pool), its destructor's
// debug line, and the query function through which the registry learns the
// scheme's display name, id, source file name and constructor.
//
// A scheme file states only what is its own:
//
//   // BBMgr_Foo.h
//   class BBMgr_Foo : public BBMgr_Skip {
//       BB_SCHEME_DECLARE(BBMgr_Foo)
//   protected:
//       void TranslateBlock(u32 logical, u32 phys[4]) override;   // never "BlockNumTranslate"
//       ...
//   };
//
//   // BBMgr_Foo.cpp
//   BB_SCHEME_FRAME(BBMgr_Foo, 0x42, "Foo style", "..\\BBMgr_Foo")
//   BB_SCHEME_DTOR(BBMgr_Foo)           // or a destructor of its own that frees
//                                       // first and ends with BBSchemeDtorLine
//   BBMgr_Foo::BBMgr_Foo(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) { ... }
//
// and its query function BBQuery_BBMgr_Foo is then listed in BBSchemeTable.cpp
// at the scheme's place in the registration order. A file that registers
// another class's constructor under an id and name of its own uses
// BB_SCHEME_REGISTER(Tag, &Other::Construct, id, name, file) instead.
//
// Errors: every error a scheme raises names the scheme's own source file, and
// goes to the host through one helper, BBSchemeRaise (below), never through
// ExceptionThrow directly:
//
//   BBSchemeRaise(m_flashapi_p, EXC_ALG_ERROR, 123, "..\\BBMgr_Foo", "text");
//
// A family core wraps it in a one-line member, SchemeRaise(code, line, msg),
// bound to the file of its traits record (PlainSkipScheme, QmpPartitionCore);
// a scheme on such a core calls SchemeRaise. Failed assertions (EXC_ASSERT)
// that a scheme reports through ExcErrorMsg keep that path.
//
// Everything the frame defines is named after the class (or tag), so scheme
// files can be compiled together in one unit.
#ifndef BBM_BBSCHEMEFRAME_H
#define BBM_BBSCHEMEFRAME_H

#include <cstdint>

#include "../frame/LM_Phapi.h"
#include "../platform/Ose.h"
#include "BadBlockMgr.h"

// What a scheme's query function answers.
struct BBSchemeInfo {
    const char* name;
    u32 id;
    const char* file;
    BadBlockMgr::BBSchemeCtorFn ctor;
};

// Answer word encodings of the four queries.
inline void* BBQueryWordFromId(u32 id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }
inline u32 BBQueryIdFromWord(void* w) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(w)); }
inline void* BBQueryWordFromCtor(BadBlockMgr::BBSchemeCtorFn fn) { return reinterpret_cast<void*>(fn); }
inline BadBlockMgr::BBSchemeCtorFn BBQueryCtorFromWord(void* w)
{
    return reinterpret_cast<BadBlockMgr::BBSchemeCtorFn>(w);
}

// q 0-3 store the answer in *out and return true; others return false and
// leave *out alone.
inline bool BBSchemeAnswer(const BBSchemeInfo& info, BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out)
{
    if (out == nullptr)
        return false;
    switch (q) {
    case BadBlockMgr::BB_QUERY_SCHEME_NAME:
        *out = const_cast<char*>(info.name);
        return true;
    case BadBlockMgr::BB_QUERY_UNIQUE_ID:
        *out = BBQueryWordFromId(info.id);
        return true;
    case BadBlockMgr::BB_QUERY_FILE_NAME:
        *out = const_cast<char*>(info.file);
        return true;
    case BadBlockMgr::BB_QUERY_CONSTRUCTOR:
        *out = BBQueryWordFromCtor(info.ctor);
        return true;
    }
    return false;
}

// The static Construct of a scheme class: an element of the aligned pool of
// the class's size and the class constructor with the record's thirteen
// fields in order and mark offset 0. Null when the pool gives none.
template <class Scheme>
BadBlockMgr* BBSchemeNew(BadBlockMgr::BB_SCHEME_PARAMS* p)
{
    static_assert(alignof(Scheme) <= PS_HEAP_ALIGN, "the pool cannot align this scheme");
    if (p == nullptr)
        return nullptr;
    return new (BadBlockMgr::ALIGNED_BUF_POOL)
        Scheme(p->dev_blocks, p->image_blocks, p->pages_per_blk, p->blk_bad_max, p->page_size, p->spare_sz,
               p->flashapi_p, p->dev_word_bits, p->die_avail_start, p->die_data_start, p->die_avail_end,
               p->die_data_end, p->dev_avail_size, 0);
}

// Raises an error to the host naming a scheme's source file `file` ("..\BBMgr_Foo"),
// with the code, line and message (null for none) as given. The host's
// ExceptionThrow returns; the caller goes on as its scheme says. Without a host
// pointer the error goes to the host-services layer, which passes it on to the
// host it knows or writes it to the debug output.
inline void BBSchemeRaise(FlashProgAPI* api, u32 code, u16 line, const char* file, const char* msg)
{
    if (api != nullptr)
        api->ExceptionThrow(code, line, file, msg);
    else
        LM_Phapi::ExceptionThrow(code, line, file, msg);
}

// The debug line of a scheme destructor ("<class>: dtor\n").
inline void BBSchemeDtorLine(const char* line) { ose::dbg_print(line); }

// In the class body: constructor, destructor and Construct.
#define BB_SCHEME_DECLARE(Class)                                \
public:                                                         \
    Class(BB_SCHEME_CTOR_PARAMS);                               \
    ~Class() override;                                          \
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

// The query function of a registered entry (external linkage, listed in
// BBSchemeTable.cpp).
#define BB_SCHEME_REGISTER(Tag, CtorFn, Id, Name, File)                                           \
    bool BBQuery_##Tag(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out)                             \
    {                                                                                             \
        static const BBSchemeInfo info = {Name, static_cast<u32>(Id), File, CtorFn};              \
        return BBSchemeAnswer(info, q, out);                                                      \
    }

// Construct and query function of a scheme class.
#define BB_SCHEME_FRAME(Class, Id, Name, File)                                                    \
    BadBlockMgr* Class::Construct(BB_SCHEME_PARAMS* params) { return BBSchemeNew<Class>(params); } \
    BB_SCHEME_REGISTER(Class, &Class::Construct, Id, Name, File)

// A destructor that only leaves its debug line before the base destructor.
#define BB_SCHEME_DTOR(Class) \
    Class::~Class() { BBSchemeDtorLine(#Class ": dtor\n"); }

#endif
