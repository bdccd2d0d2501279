// The simulated operating system: processes as threads, each with a signal
// queue, and the debug output channel.
#ifndef SIM_SIMOSE_H
#define SIM_SIMOSE_H

#include <functional>
#include <string>
#include <vector>

#include "../platform/Ose.h"

namespace sim {

// Thrown inside a simulated process to end it (stop, or a kill by a test).
struct ProcessEnded {};

class Ose {
public:
    // Lets the calling thread send and receive signals as a process.
    static ose::PROCESS Attach(const std::string& name);
    static void Detach();
    // Starts `entry` as a process on its own thread.
    static ose::PROCESS Start(const std::string& name, std::function<void()> entry);
    // Ends a process started by Start: its next or current receive ends it.
    static void Kill(ose::PROCESS pid);
    static bool Alive(ose::PROCESS pid);
    // Waits for a signal in the calling process, with a time-out in ms;
    // null when none matched in time.
    static union SIGNAL* ReceiveFor(const ose::SIGSELECT* sel, unsigned ms);
    static ose::OSBUFSIZE SizeOf(union SIGNAL* sig);
    static size_t LiveBuffers();

    // Holds the clock at `us` microseconds until ClockReal().
    static void ClockSet(u32 us);
    static void ClockReal();

    // Debug channel.
    static std::vector<std::string> DebugLines();
    static void ClearDebug();
    static void EchoDebug(bool on);
};

}  // namespace sim

#endif
