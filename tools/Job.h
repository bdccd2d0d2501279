// Running a job the way the host firmware does: load the module, hand it
// the host, Initialize, then on the set of active sockets PowerUp, IDCheck,
// the operations and PowerDown, and destroy it; the devices are kept in
// their files between runs.
#ifndef TOOLS_JOB_H
#define TOOLS_JOB_H

#include <string>
#include <vector>

#include "../include/Types.h"
#include "Options.h"

namespace nandprog {

// Exit statuses.
// EXIT_DEVICE_FILE: a file error (device directory, device file or output
// file); EXIT_STOPPED: SIGINT or SIGTERM stopped the job.
enum : int { EXIT_PASS = 0, EXIT_SOCKET_FAIL = 1, EXIT_BAD_INPUT = 2, EXIT_DEVICE_FILE = 3, EXIT_STOPPED = 4 };

// The built-in demo image: `blocks` blocks whose pages carry their own block
// and page number, spare areas erased.
std::vector<u8> DemoImage(u32 blocks);

// Factory bad blocks of a new device in socket `socket` drawn from `seed`
// (the same on every host): up to 24 blocks from 1 to 4095, ascending.
std::vector<u32> SeededBadBlocks(u64 seed, int socket);

// Checks the input, runs the job and prints what happened. Returns the exit
// status.
int RunJob(const Options& o);

}  // namespace nandprog

#endif
