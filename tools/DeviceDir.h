// The directory that holds the socket devices between runs.
//
// One job at a time: a run holds an advisory lock on "nandprog.lock" in the
// directory from before it reads a device file until it is done with them;
// a second run on the same directory is refused at once.
//
// The device files a run changed are replaced all together or not at all:
//   1. each new file is written as "socketN.nanddev.new" and flushed,
//   2. the record "nandprog.save" naming them is written (as
//      "nandprog.save.new", flushed, renamed): from here on the save counts
//      as done,
//   3. each "socketN.nanddev.new" is renamed over "socketN.nanddev",
//   4. the record is removed.
// A run that finds the record finishes the renames it names (an interrupted
// step 3); without the record, "*.new" files are the leftovers of a save
// that never reached step 2 and are removed, as are the "*.tmp.PID" files
// of older versions. The directory is flushed after each step.
#ifndef TOOLS_DEVICEDIR_H
#define TOOLS_DEVICEDIR_H

#include <functional>
#include <string>
#include <vector>

#include "DeviceFile.h"

namespace nandprog {

class DeviceDir {
public:
    DeviceDir() = default;
    ~DeviceDir();
    DeviceDir(const DeviceDir&) = delete;
    DeviceDir& operator=(const DeviceDir&) = delete;

    // Checks that `dir` is a directory (or can be made: `mayMake`) and locks
    // it. False with a message in `err`; `busy` tells that another job holds
    // the lock. A directory made here is removed again by Close() when the
    // run left no device file in it.
    bool Open(const std::string& dir, bool mayMake, std::string& err, bool& busy);
    // Finishes or rolls back an interrupted save and removes stale
    // temporary files; what it did, for the user, in `notes`.
    bool Recover(std::vector<std::string>& notes, std::string& err);
    void Close();

    const std::string& Path() const { return dir_; }
    std::string DevicePath(int socket) const { return dir_ + "/" + DeviceName(socket); }
    static std::string DeviceName(int socket) { return "socket" + std::to_string(socket) + ".nanddev"; }
    // Whether `path` names one of the directory's device files or of the
    // files nandprog keeps there (by name or as another link to one).
    bool IsOwnFile(const std::string& path) const;

    struct Item {
        int socket;
        const sim::NandDevice* dev;
        const DeviceState* state;
    };
    // Replaces the files of `items` together (see above). `progress` is told
    // the bytes written so far of `total`. False with a message in `err`:
    // every device file is then as before.
    bool Save(const std::vector<Item>& items, std::string& err,
              const std::function<void(u64 done, u64 total)>& progress = nullptr);

private:
    bool SyncDir();
    std::string dir_;
    int lockFd_ = -1;
    bool made_ = false;
};

// A test hook: when the environment's NANDPROG_TEST_KILL names `point`, the
// process kills itself there (as a power cut or a kill -9 would end it).
void KillPoint(const char* point);

}  // namespace nandprog

#endif
