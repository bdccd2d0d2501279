// nandprog as a user runs it: a process with arguments, device files in a
// directory, output and exit status. Under the PowerPC emulator the tests
// start nandprog through the emulator too.
#ifndef TESTS_TOOLS_NANDPROGRUN_H
#define TESTS_TOOLS_NANDPROGRUN_H

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../include/Types.h"

namespace nandprog_test {

const u32 kPageWords = 1024 + 32;
const u32 kPageBytes = 2 * kPageWords;
const u32 kPages = 64;
const size_t kBlockBytes = static_cast<size_t>(kPages) * kPageBytes;

// The image blocks of a job that runs for seconds: under the emulator
// nandprog is many times slower, and fewer blocks take as long.
inline u32 LongJobBlocks() { return std::string(NANDPROG_EMULATOR).empty() ? 1500 : 300; }

struct ToolRun {
    int status;  // exit status; 128 + n when ended by signal n
    std::string out;
    std::string err;
};

// How to start one run.
struct RunSpec {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // added to the environment
    long long fileSizeLimit = -1;             // RLIMIT_FSIZE in bytes, -1 = none
    bool unprivileged = false;                // as user nobody when the tests run as root
    bool terminal = false;                    // standard error on a terminal
    bool withDir = true;                      // --dir DEV in front of the arguments
    // --blocks image in front of the arguments: program and verify the
    // image's blocks (a job over the whole device takes seconds).
    bool imageBlocks = true;
};

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void Spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file of a directory with its contents.
inline std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return files;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            files[name] = Slurp(dir + "/" + name);
    }
    closedir(d);
    return files;
}

// How many device files a directory holds.
inline size_t DeviceFiles(const std::string& dir)
{
    size_t n = 0;
    for (const auto& f : Snapshot(dir))
        n += f.first.size() > 8 && f.first.compare(f.first.size() - 8, 8, ".nanddev") == 0 ? 1 : 0;
    return n;
}

// The names in a directory.
inline std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& f : Snapshot(dir))
        names.push_back(f.first);
    return names;
}

// An image whose pages carry their own block and page numbers; spare words
// 0-15 erased.
inline std::string Image(u32 blocks)
{
    std::string img(blocks * kBlockBytes, '\0');
    size_t k = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < kPages; ++p)
            for (u32 i = 0; i < kPageWords; ++i) {
                u16 w;
                if (i == 0)
                    w = static_cast<u16>(b);
                else if (i == 1)
                    w = static_cast<u16>(p);
                else if (i >= 1024 && i < 1040)
                    w = 0xFFFF;
                else
                    w = static_cast<u16>((b * 977u) ^ (p << 9) ^ (i * 0x51u));
                img[k++] = static_cast<char>(w >> 8);
                img[k++] = static_cast<char>(w & 0xFF);
            }
    return img;
}

class NandprogProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/nandprog_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        work_ = tmpl;
        // Open to every user: some runs are made as user nobody.
        chmod(work_.c_str(), 0755);
        dev_ = work_ + "/devices";
    }
    void TearDown() override
    {
        if (!work_.empty()) {
            std::system(("chmod -R u+rwx '" + work_ + "' 2>/dev/null; rm -rf '" + work_ + "'").c_str());
        }
    }

    // Starts a run; Wait() collects it.
    pid_t Start(const RunSpec& req)
    {
        const int n = runs_++;
        const std::string out = work_ + "/out." + std::to_string(n), err = work_ + "/err." + std::to_string(n);
        std::vector<std::string> argv;
        std::istringstream emu(NANDPROG_EMULATOR);
        for (std::string w; emu >> w;)
            argv.push_back(w);
        argv.push_back(NANDPROG_PATH);
        if (req.withDir) {
            argv.push_back("--dir");
            argv.push_back(dev_);
        }
        if (req.withDir && req.imageBlocks) {
            argv.push_back("--blocks");
            argv.push_back("image");
        }
        argv.insert(argv.end(), req.args.begin(), req.args.end());
        int master = -1;
        std::string slave;
        if (req.terminal) {
            master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                return -1;
            slave = ptsname(master);
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e;
            if (req.terminal) {
                setsid();
                close(master);
                e = open(slave.c_str(), O_RDWR);
            } else {
                e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            }
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            for (const auto& v : req.env)
                setenv(v.first.c_str(), v.second.c_str(), 1);
            if (req.fileSizeLimit >= 0) {
                rlimit r{static_cast<rlim_t>(req.fileSizeLimit), static_cast<rlim_t>(req.fileSizeLimit)};
                setrlimit(RLIMIT_FSIZE, &r);
            }
            if (req.unprivileged && geteuid() == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0)
                    _exit(126);
            }
            std::vector<char*> a;
            for (std::string& s : argv)
                a.push_back(&s[0]);
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
        files_[pid] = {out, err, master};
        return pid;
    }

    ToolRun Wait(pid_t pid)
    {
        const Files f = files_[pid];
        std::string term;
        if (f.master >= 0) {
            // Read the terminal until the run closes it.
            char buf[4096];
            for (;;) {
                const ssize_t n = read(f.master, buf, sizeof buf);
                if (n <= 0)
                    break;
                term.append(buf, static_cast<size_t>(n));
            }
            close(f.master);
        }
        int rc = 0;
        waitpid(pid, &rc, 0);
        ToolRun r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : WIFSIGNALED(rc) ? 128 + WTERMSIG(rc) : -1;
        r.out = Slurp(f.out);
        r.err = f.master >= 0 ? term : Slurp(f.err);
        files_.erase(pid);
        return r;
    }

    ToolRun Run(const RunSpec& req) { return Wait(Start(req)); }
    // Where a started run's standard output goes.
    std::string OutputOf(pid_t pid) { return files_[pid].out; }
    ToolRun Nandprog(const std::vector<std::string>& args)
    {
        RunSpec req;
        req.args = args;
        return Run(req);
    }

    std::string work_, dev_;

private:
    struct Files {
        std::string out, err;
        int master;
    };
    std::map<pid_t, Files> files_;
    int runs_ = 0;
};

}  // namespace nandprog_test

#endif
