/*
 * Holds a directory of per-socket device files under a lock and replaces several of them as one
 * unit that survives a crash. Open sets dir_ and takes the lock, and the other methods work on
 * that directory until Close. Save writes complete ".new" files, then puts a record in place that
 * commits them, then renames them over the device files and removes the record. Recover reads what
 * an interrupted Save left: with a record it carries the renames through, without one it deletes
 * the ".new" files and the old device files stand.
 */
#include "DeviceDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

namespace nandprog {

namespace {

const char kLockName[] = "nandprog.lock";
const char kRecordName[] = "nandprog.save";
const char kRecordHead[] = "nandprog save record 1";

// Reads errno at the moment of the call, so use it before another system call can overwrite the
// value.
std::string Errno() { return std::strerror(errno); }

// Accepts exactly "socket1.nanddev" to "socket4.nanddev": 6 characters, one digit and 8 more make
// the 15 tested first, which also keeps name[6] within bounds.
bool IsDeviceName(const std::string& name)
{
    return name.size() == 15 && name.compare(0, 6, "socket") == 0 && name[6] >= '1' && name[6] <= '4' &&
           name.compare(7, 8, ".nanddev") == 0;
}

// "socketN.nanddev.tmp.PID": the temporary file of an older version's save.
bool IsOldTemporary(const std::string& name)
{
    // 15 characters of device name and 5 of ".tmp." make 20, so a longer name has at least one
    // character left for the digit check below.
    if (name.size() <= 20 || !IsDeviceName(name.substr(0, 15)) || name.compare(15, 5, ".tmp.") != 0)
        return false;
    for (size_t i = 20; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

bool IsNewFile(const std::string& name) { return name.size() == 19 && IsDeviceName(name.substr(0, 15)) && name.compare(15, 4, ".new") == 0; }

// write may take fewer bytes than asked, so this goes on from off until all are out. A signal that
// interrupts the call (EINTR) only causes a retry.
bool WriteAll(int fd, const std::string& s)
{
    size_t off = 0;
    while (off < s.size()) {
        const ssize_t w = ::write(fd, s.data() + off, s.size() - off);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        off += static_cast<size_t>(w);
    }
    return true;
}

// Works on the text alone: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", so the
// result can be handed to realpath even when the path has no slash.
std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Kills the process on the spot when NANDPROG_TEST_KILL names this point, which leaves the
// directory as a crash there would. SIGKILL runs no destructors or exit handlers, hence the
// explicit flush of stdio first.
void KillPoint(const char* point)
{
    const char* want = std::getenv("NANDPROG_TEST_KILL");
    if (want != nullptr && std::strcmp(want, point) == 0) {
        std::fflush(nullptr);
        ::raise(SIGKILL);
    }
}

DeviceDir::~DeviceDir() { Close(); }

// True normally means the lock is held, but also covers a directory without write access, where
// lockFd_ stays -1. busy is set only when another holder has the lock. With mayMake a missing
// directory is created, its last level only, since mkdir makes no parents.
bool DeviceDir::Open(const std::string& dir, bool mayMake, std::string& err, bool& busy)
{
    busy = false;
    dir_ = dir;
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || !mayMake) {
            err = "cannot use device directory " + dir + ": " + Errno();
            return false;
        }
        if (::mkdir(dir.c_str(), 0755) != 0) {
            err = "cannot make device directory " + dir + ": " + Errno();
            return false;
        }
        made_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
        err = "device directory " + dir + " is not a directory";
        return false;
    }
    const std::string lock = dir_ + "/" + kLockName;
    lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock needs no write access to the file, so a read-only descriptor on an existing lock file
    // still excludes other jobs.
    if (lockFd_ < 0 && (errno == EACCES || errno == EROFS))
        lockFd_ = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0) {
        // A directory nobody may write to cannot be changed by another
        // job either; a run that needs to write there fails at its save.
        if ((errno == EACCES || errno == EROFS) && ::access(dir.c_str(), W_OK) != 0)
            return true;
        err = "cannot open the lock file " + lock + ": " + Errno();
        Close();
        return false;
    }
    // The lock belongs to the open descriptor: closing it or the death of the process releases it,
    // so a lock file left on disk does not block a later run. LOCK_NB makes a held lock fail at
    // once instead of waiting.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        err = busy ? "device directory " + dir + " is in use by another job (" + lock + " is locked); nothing was changed"
                   : "cannot lock " + lock + ": " + Errno();
        ::close(lockFd_);
        lockFd_ = -1;
        // Another job holds the lock in this directory by now, so Close must not delete it even if
        // this call created it.
        made_ = false;
        return false;
    }
    return true;
}

// Can be called repeatedly, since made_ and lockFd_ are reset; the destructor relies on that after
// an explicit Close. The clean-up comes before the descriptor is closed, so the lock is still held
// while the directory is examined.
void DeviceDir::Close()
{
    if (made_) {
        // Made by this run and left without a device file: gone again.
        bool empty = true;
        if (DIR* d = ::opendir(dir_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != ".." && n != kLockName)
                    empty = false;
            }
            ::closedir(d);
        }
        if (empty) {
            ::unlink((dir_ + "/" + kLockName).c_str());
            ::rmdir(dir_.c_str());
        }
        made_ = false;
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

// fsync on a file does not cover its directory entry. Creations, renames and unlinks are sure to
// outlast a power loss only after the directory itself is synced, so Save and Recover call this
// between steps whose order matters.
bool DeviceDir::SyncDir()
{
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Tells whether a path would hit a file this class manages. The parent is resolved rather than the
// file, so a name that does not exist yet is recognised too, and so is a directory spelled
// differently or reached through a symbolic link.
bool DeviceDir::IsOwnFile(const std::string& path) const
{
    const std::string name = Base(path);
    char* parent = ::realpath(Parent(path).c_str(), nullptr);
    char* dir = ::realpath(dir_.c_str(), nullptr);
    const bool sameDir = parent != nullptr && dir != nullptr && std::strcmp(parent, dir) == 0;
    std::free(parent);
    std::free(dir);
    if (sameDir && (IsDeviceName(name) || IsNewFile(name) || IsOldTemporary(name) || name == kLockName ||
                    name == kRecordName || name == std::string(kRecordName) + ".new"))
        return true;
    // Another name for one of them.
    struct stat target;
    if (::stat(path.c_str(), &target) != 0)
        return false;
    // stat follows symbolic links, so equal device and inode numbers reveal a symbolic or hard
    // link elsewhere that leads to one of the four device files.
    for (int s = 1; s <= 4; ++s) {
        struct stat st;
        if (::stat(DevicePath(s).c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// Needs the lock from Open, or it could delete the ".new" files of a save still running. Repeating
// it is harmless: after a failed rename the record stays, and the next call takes up the names
// that remain.
bool DeviceDir::Recover(std::vector<std::string>& notes, std::string& err)
{
    const std::string record = dir_ + "/" + kRecordName;
    std::ifstream in(record);
    if (in) {
        // A save that got past its record: finish it.
        std::string line;
        std::vector<std::string> names;
        bool head = false, end = false;
        while (std::getline(in, line)) {
            if (!head) {
                head = line == kRecordHead;
                if (!head)
                    break;
            } else if (line == "end") {
                end = true;
                break;
            } else if (IsDeviceName(line)) {
                // Only strict device names pass, so a record cannot direct the renames below to a
                // path outside the directory.
                names.push_back(line);
            } else {
                break;
            }
        }
        if (!head || !end) {
            err = "the save record " + record + " is damaged; move it away to use the directory (its device files " +
                  "may be partly replaced: compare them with the *.new files beside them)";
            return false;
        }
        std::string done;
        for (const std::string& n : names) {
            const std::string from = dir_ + "/" + n + ".new";
            struct stat st;
            // Example: a record lists sockets 1 and 3 and the run died after the first rename.
            // socket1.nanddev.new is gone and is skipped, socket3.nanddev.new is renamed, and the
            // note says "replaced socket3.nanddev".
            if (::stat(from.c_str(), &st) != 0)
                continue;  // renamed before the interruption
            if (::rename(from.c_str(), (dir_ + "/" + n).c_str()) != 0) {
                err = "cannot finish the interrupted save in " + dir_ + ": rename of " + from + ": " + Errno();
                return false;
            }
            done += (done.empty() ? "" : ", ") + n;
        }
        // The renames must be on disk before the record goes. In the other order a power loss
        // could keep the removal but lose a rename, and the new file would then be deleted as
        // stale.
        if (!SyncDir() || ::unlink(record.c_str()) != 0 || !SyncDir()) {
            err = "cannot finish the interrupted save in " + dir_ + ": " + Errno();
            return false;
        }
        notes.push_back("finished the interrupted save of an earlier run in " + dir_ +
                        (done.empty() ? std::string(" (its files were in place)") : " (replaced " + done + ")"));
    }
    // Without a record: temporary files of saves that never counted.
    std::vector<std::string> stale;
    // Also runs after a record was finished. Each file it named is in place by then, so a ".new"
    // found here belongs to no committed save. Names are gathered first and unlinked later, so the
    // directory does not change while it is being read.
    if (DIR* d = ::opendir(dir_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (IsNewFile(n) || IsOldTemporary(n) || n == std::string(kRecordName) + ".new")
                stale.push_back(n);
        }
        ::closedir(d);
    }
    for (const std::string& n : stale) {
        if (::unlink((dir_ + "/" + n).c_str()) == 0)
            notes.push_back("removed " + dir_ + "/" + n + ", left by an interrupted save (its device file is as before it)");
        else
            notes.push_back("cannot remove " + dir_ + "/" + n + ", left by an interrupted save: " + Errno());
    }
    if (!stale.empty())
        SyncDir();
    return true;
}

// Items need distinct sockets, because two with the same one would write the same ".new" file.
// Their dev and state are read from several threads at once, so they must stay valid and unchanged
// until the call returns.
bool DeviceDir::Save(const std::vector<Item>& items, std::string& err,
                     const std::function<void(u64 done, u64 total)>& progress)
{
    if (items.empty())
        return true;
    // 1. Every new file, written side by side and flushed.
    struct Out {
        std::string path;
        u64 size = 0;
        u64 done = 0;
        bool ok = false;
        std::string err;
    };
    // Sized before any thread starts and not resized after, so the references the writers hold
    // into it stay valid. Each writer changes only its own entry.
    std::vector<Out> outs(items.size());
    u64 total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        outs[i].path = DevicePath(items[i].socket) + ".new";
        outs[i].size = DeviceFileSize(*items[i].dev, *items[i].state);
        total += outs[i].size;
    }
    std::mutex doneLock;
    std::vector<std::thread> writers;
    for (size_t i = 0; i < items.size(); ++i)
        writers.emplace_back([&, i] {
            Out& o = outs[i];
            const int fd = ::open(o.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) {
                o.err = "cannot write " + o.path + ": " + Errno();
                return;
            }
            o.ok = DeviceFileWrite(fd, o.path, *items[i].dev, *items[i].state, o.err, [&](u64 n) {
                std::lock_guard<std::mutex> hold(doneLock);
                o.done = n;
            });
            if (o.ok && ::fsync(fd) != 0) {
                o.err = "cannot write " + o.path + ": " + Errno();
                o.ok = false;
            }
            // close comes first in the condition so that it runs even after a failed write;
            // testing o.ok second keeps the earlier error message.
            if (::close(fd) != 0 && o.ok) {
                o.err = "cannot write " + o.path + ": " + Errno();
                o.ok = false;
            }
            std::lock_guard<std::mutex> hold(doneLock);
            o.done = o.size;
        });
    if (progress) {
        // The writers' progress, shown from this thread.
        for (;;) {
            u64 done = 0;
            {
                std::lock_guard<std::mutex> hold(doneLock);
                for (const Out& o : outs)
                    done += o.done;
            }
            // Called with doneLock released, so a slow callback does not hold up the writers.
            progress(done, total);
            if (done >= total)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // After the joins ok and err can be read without the lock, since the threads that set them
    // have ended.
    for (std::thread& t : writers)
        t.join();
    auto dropNew = [&] {
        for (const Out& o : outs)
            ::unlink(o.path.c_str());
        SyncDir();
    };
    for (const Out& o : outs)
        if (!o.ok) {
            err = o.err;
            dropNew();
            return false;
        }
    KillPoint("save-files");
    // 2. The record: from here on the save is done.
    std::string rec = std::string(kRecordHead) + "\n";
    // For sockets 1 and 3 the record has four lines: the head, socket1.nanddev, socket3.nanddev
    // and "end". The last line lets Recover tell a complete record from a truncated one.
    for (const Item& it : items)
        rec += DeviceName(it.socket) + "\n";
    rec += "end\n";
    const std::string record = dir_ + "/" + kRecordName, recordNew = record + ".new";
    const int fd = ::open(recordNew.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && WriteAll(fd, rec) && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    // The first sync makes the names of the ".new" files durable before the record can appear
    // under its final name. The rename then shows the record whole or not at all.
    if (!ok || !SyncDir() || ::rename(recordNew.c_str(), record.c_str()) != 0 || !SyncDir()) {
        err = "cannot write " + record + ": " + Errno();
        ::unlink(recordNew.c_str());
        dropNew();
        return false;
    }
    KillPoint("save-record");
    // 3. The files into place.
    for (size_t i = 0; i < items.size(); ++i) {
        // rename swaps the file in atomically, so a reader sees the old contents or the new, never
        // a mixture. On failure the record and the remaining ".new" files are kept on purpose, as
        // Recover needs both.
        if (::rename(outs[i].path.c_str(), DevicePath(items[i].socket).c_str()) != 0) {
            err = "cannot replace " + DevicePath(items[i].socket) + ": " + Errno() +
                  " (the next run finishes the save)";
            return false;
        }
        if (i == 0)
            KillPoint("save-rename");
    }
    // 4. Done.
    if (!SyncDir() || ::unlink(record.c_str()) != 0) {
        err = "cannot remove " + record + ": " + Errno() + " (the next run removes it)";
        return false;
    }
    // The result is not checked because the save already stands. If the removal is lost, the next
    // Recover finds a record with nothing left to rename and just removes it.
    SyncDir();
    return true;
}

}  // namespace nandprog
