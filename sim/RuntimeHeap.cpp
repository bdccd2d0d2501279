#include "RuntimeHeap.h"

#include <atomic>
#include <new>

namespace {

std::atomic<u32> g_calls{0};
// The refused calls: first .. last (numbered from the program's start).
std::atomic<u32> g_first{0};
std::atomic<u32> g_last{0};

// Counts the call; true when it is to be refused.
bool Refused()
{
    const u32 n = ++g_calls;
    const u32 first = g_first.load();
    return first != 0 && n >= first && n <= g_last.load();
}

}  // namespace

namespace sim {

void RuntimeHeap::FailFrom(u32 n, u32 count)
{
    if (n == 0 || count == 0) {
        g_first = 0;
        return;
    }
    const u32 first = g_calls.load() + n;
    g_last = count > 0xFFFFFFFFu - first ? 0xFFFFFFFFu : first + count - 1;
    g_first = first;
}

}  // namespace sim

// The non-throwing forms as the standard library has them, but for the
// switch. The memory comes from the throwing forms, so that delete and
// delete[] (not replaced) give it back.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    if (Refused())
        return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    if (Refused())
        return nullptr;
    try {
        return ::operator new[](n);
    } catch (...) {
        return nullptr;
    }
}
