/*
 * Runs processes as threads that pass signal buffers through queues. One mutex guards the process
 * map and the queues, and one condition variable wakes all waiting processes whenever a signal is
 * sent or a process is killed. A buffer belongs to the process that allocated or received it until
 * it is sent or freed. The thread-local self names the calling process, so a thread must be
 * attached or started before it receives.
 */
#include "SimOse.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace sim {
namespace {

struct Buffer {
    ose::PROCESS sender;
    ose::OSBUFSIZE size;
    // the signal's bytes follow, aligned for any signal layout
};

// Rounds the header up to the strictest alignment: with an alignment of 16, a header of 8 bytes
// takes 16. The signal behind it is then aligned as well.
const size_t kHeader = (sizeof(Buffer) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

Buffer* HeaderOf(union SIGNAL* sig)
{
    return reinterpret_cast<Buffer*>(reinterpret_cast<char*>(sig) - kHeader);
}

ose::SIGSELECT NumberOf(union SIGNAL* sig)
{
    ose::SIGSELECT n;
    std::memcpy(&n, sig, sizeof n);
    return n;
}

struct Process {
    std::string name;
    std::deque<union SIGNAL*> queue;
    bool killed = false;
    std::thread thread;
};

std::mutex mu;
std::condition_variable cv;
std::map<ose::PROCESS, std::unique_ptr<Process>> processes;
ose::PROCESS nextPid = 0x10001;
std::atomic<size_t> liveBuffers{0};
thread_local ose::PROCESS self = 0;
std::vector<std::string> debugLines;
bool echoDebug = std::getenv("NANDSIM_ECHO_DEBUG") != nullptr;
std::atomic<bool> clockManual{false};
std::atomic<u32> clockValue{0};

// The first element of a selection is its length and the wanted numbers follow: {1, 4} takes
// signal 4 only. A null selection or a length of 0 takes anything.
bool Selected(const ose::SIGSELECT* sel, union SIGNAL* sig)
{
    if (sel == nullptr || sel[0] == 0)
        return true;
    const ose::SIGSELECT n = NumberOf(sig);
    for (ose::SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == n)
            return true;
    return false;
}

// Call with mu held, since it looks into the process map.
Process& Self()
{
    auto it = processes.find(self);
    if (it == processes.end()) {
        std::fprintf(stderr, "sim::Ose: signal call from a thread that is no process\n");
        std::abort();
    }
    return *it->second;
}

// Waits in the calling process; ms < 0 waits for ever.
union SIGNAL* Wait(const ose::SIGSELECT* sel, long ms)
{
    std::unique_lock<std::mutex> lock(mu);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        Process& p = Self();
        // Tested before the queue, so a killed process ends even when signals are waiting for it.
        if (p.killed)
            throw ProcessEnded();
        // The oldest match is taken and the others keep their places, which lets a process wait
        // for one number and fetch the rest later.
        for (auto it = p.queue.begin(); it != p.queue.end(); ++it) {
            if (Selected(sel, *it)) {
                union SIGNAL* sig = *it;
                p.queue.erase(it);
                return sig;
            }
        }
        // A wake-up may be meant for another process, so the loop looks again. With 0 ms the queue
        // is still searched once before the time-out.
        if (ms < 0)
            cv.wait(lock);
        else if (cv.wait_until(lock, deadline) == std::cv_status::timeout)
            return nullptr;
    }
}

}  // namespace

ose::PROCESS Ose::Attach(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mu);
    const ose::PROCESS pid = nextPid++;
    auto p = std::make_unique<Process>();
    p->name = name;
    processes[pid] = std::move(p);
    self = pid;
    return pid;
}

void Ose::Detach()
{
    std::lock_guard<std::mutex> lock(mu);
    auto it = processes.find(self);
    if (it != processes.end()) {
        // Signals never received belong to the queue and are freed with it, or liveBuffers would
        // stay too high.
        for (union SIGNAL* s : it->second->queue) {
            ::operator delete(HeaderOf(s));
            --liveBuffers;
        }
        processes.erase(it);
    }
    self = 0;
}

ose::PROCESS Ose::Start(const std::string& name, std::function<void()> entry)
{
    std::unique_lock<std::mutex> lock(mu);
    const ose::PROCESS pid = nextPid++;
    auto p = std::make_unique<Process>();
    p->name = name;
    Process* raw = p.get();
    processes[pid] = std::move(p);
    // The lock is still held here, so the new thread cannot get past its first receive before its
    // entry is complete.
    raw->thread = std::thread([pid, entry] {
        self = pid;
        try {
            entry();
        } catch (const ProcessEnded&) {
        }
    });
    return pid;
}

void Ose::Kill(ose::PROCESS pid)
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = processes.find(pid);
        if (it == processes.end())
            return;
        it->second->killed = true;
        // The thread is taken out and joined without the lock, because it needs the lock to see
        // the killed flag and leave its wait. A process that makes no receive call is waited for
        // until its function returns.
        t = std::move(it->second->thread);
        cv.notify_all();
    }
    if (t.joinable())
        t.join();
    std::lock_guard<std::mutex> lock(mu);
    // Looked up afresh, as the map may have changed while the lock was free.
    auto it = processes.find(pid);
    if (it != processes.end()) {
        for (union SIGNAL* s : it->second->queue) {
            ::operator delete(HeaderOf(s));
            --liveBuffers;
        }
        processes.erase(it);
    }
}

bool Ose::Alive(ose::PROCESS pid)
{
    std::lock_guard<std::mutex> lock(mu);
    // Entries go in Kill or Detach, so a process whose function has returned still counts as
    // alive.
    return processes.count(pid) != 0;
}

union SIGNAL* Ose::ReceiveFor(const ose::SIGSELECT* sel, unsigned ms) { return Wait(sel, static_cast<long>(ms)); }

ose::OSBUFSIZE Ose::SizeOf(union SIGNAL* sig) { return HeaderOf(sig)->size; }

size_t Ose::LiveBuffers() { return liveBuffers; }

std::vector<std::string> Ose::DebugLines()
{
    std::lock_guard<std::mutex> lock(mu);
    return debugLines;
}

void Ose::ClearDebug()
{
    std::lock_guard<std::mutex> lock(mu);
    debugLines.clear();
}

void Ose::EchoDebug(bool on) { echoDebug = on; }

void Ose::ClockSet(u32 us)
{
    // The value is stored before the flag, so a reader that sees the flag set also sees this
    // value.
    clockValue = us;
    clockManual = true;
}

void Ose::ClockReal() { clockManual = false; }

}  // namespace sim

namespace ose {

union SIGNAL* receive(const SIGSELECT* sel) { return sim::Wait(sel, -1); }

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo)
{
    // Even a signal of size 0 gets room for its number; SizeOf still gives the size asked for.
    void* raw = ::operator new(sim::kHeader + (size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size));
    auto* b = static_cast<sim::Buffer*>(raw);
    b->sender = sim::self;
    b->size = size;
    auto* sig = reinterpret_cast<union SIGNAL*>(static_cast<char*>(raw) + sim::kHeader);
    std::memset(sig, 0, size);
    std::memcpy(sig, &signo, sizeof signo);
    ++sim::liveBuffers;
    return sig;
}

void send(union SIGNAL** sig, PROCESS to)
{
    std::lock_guard<std::mutex> lock(sim::mu);
    // The sender is whoever sends last, not whoever allocated the buffer.
    sim::HeaderOf(*sig)->sender = sim::self;
    auto it = sim::processes.find(to);
    // A signal to an unknown process is freed here. The caller's pointer becomes null in both
    // cases, since it no longer owns the buffer.
    if (it == sim::processes.end()) {
        ::operator delete(sim::HeaderOf(*sig));
        --sim::liveBuffers;
    } else {
        it->second->queue.push_back(*sig);
        sim::cv.notify_all();
    }
    *sig = nullptr;
}

PROCESS sender(union SIGNAL** sig) { return sim::HeaderOf(*sig)->sender; }

void free_buf(union SIGNAL** sig)
{
    if (*sig == nullptr)
        return;
    ::operator delete(sim::HeaderOf(*sig));
    --sim::liveBuffers;
    *sig = nullptr;
}

void delay(OSTIME) {}

PROCESS current_process() { return sim::self; }

void stop(PROCESS pid)
{
    // Kill would make the thread join itself, so a process ends itself by the exception that Start
    // catches.
    if (pid == sim::self)
        throw sim::ProcessEnded();
    sim::Ose::Kill(pid);
}

u32 clock()
{
    using namespace std::chrono;
    if (sim::clockManual)
        return sim::clockValue;
    static const auto start = steady_clock::now();
    // Microseconds since the first reading of the real clock; the 32-bit value wraps after about
    // 71 minutes.
    return static_cast<u32>(duration_cast<microseconds>(steady_clock::now() - start).count());
}

void dbg_print(const char* text)
{
    std::lock_guard<std::mutex> lock(sim::mu);
    sim::debugLines.emplace_back(text);
    // Drops the oldest half: the 100001st line leaves the newest 50001.
    if (sim::debugLines.size() > 100000)
        sim::debugLines.erase(sim::debugLines.begin(), sim::debugLines.begin() + 50000);
    if (sim::echoDebug)
        std::fputs(text, stderr);
}

}  // namespace ose
