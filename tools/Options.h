// What the user asked nandprog for: the command line (and a settings file)
// read into one record, checked before anything touches a device.
#ifndef TOOLS_OPTIONS_H
#define TOOLS_OPTIONS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../sim/NandDevice.h"

namespace nandprog {

enum class FpgaKind { Standard, Accelerated, Streaming };

struct PlannedFault {
    int socket;  // 1-4
    sim::NandFault fault;
};

struct DumpRequest {
    int socket;
    std::string path;
    u32 first;
    u32 count;
};

struct Options {
    std::vector<std::string> jobs;  // program, verify, erase, blankcheck, read, schemes; in order
    std::string readPath;           // where "read" writes
    std::vector<std::pair<std::string, u32>> settings;
    std::vector<std::pair<std::string, std::string>> textSettings;
    std::string imagePath;
    bool demo = false;
    std::string dir = "nandprog-devices";
    unsigned sockets = 0xF;  // bit s - 1 = socket s active
    std::map<int, std::vector<u32>> factoryBad;  // per socket, for devices made on this run
    std::map<int, sim::FactoryBadForm> factoryForm;  // their form, when --bad named one
    bool haveSeed = false;
    u64 seed = 0;
    FpgaKind fpga = FpgaKind::Standard;
    std::vector<PlannedFault> faults;
    std::vector<DumpRequest> dumps;
    // Program and verify cover blocks 0 .. jobBlocks - 1 (0: the whole
    // device), or the image's blocks with jobImageBlocks.
    u32 jobBlocks = 0;
    bool jobImageBlocks = false;
    bool stopOnFail = false;
    bool verbose = false;  // also the module's debug output
    bool help = false;
};

// Reads argv into `o`. False with a message for the user in `err` on any
// bad input (unknown option or setting syntax, bad socket number, ...).
bool ParseArgs(int argc, char** argv, Options& o, std::string& err);

// Reads the lines of a settings file (`text`, named `path` in messages)
// into `o`: NAME=VALUE each, blank lines and # comments between them.
bool ParseSettingsText(const std::string& text, const std::string& path, Options& o, std::string& err);

// The setting that chooses the bad-block scheme.
extern const char kSchemeSettingName[];

// A number in decimal or, with 0x, hexadecimal; false when it is not one.
bool ParseNumber(const std::string& text, u64& value);

extern const char kUsage[];

}  // namespace nandprog

#endif
