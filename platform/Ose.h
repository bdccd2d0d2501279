// The operating-system calls the module makes: its process, signals, delay,
// clock and the debug output channel.
#ifndef PLATFORM_OSE_H
#define PLATFORM_OSE_H

#include "../include/Types.h"

union SIGNAL;  // each user of signals defines its own layouts

namespace ose {

typedef u32 SIGSELECT;
typedef u32 PROCESS;
typedef u32 OSBUFSIZE;
typedef u32 OSTIME;

// A selection list is {count, signal numbers...}; {0} selects any signal.
union SIGNAL* receive(const SIGSELECT* sel);
union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
PROCESS sender(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
void delay(OSTIME ms);
PROCESS current_process();
void stop(PROCESS pid);
// Microseconds since start, 32 bits, wrapping.
u32 clock();
// The debug output channel.
void dbg_print(const char* text);

}  // namespace ose

#endif
