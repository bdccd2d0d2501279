/*
 * Turns the command line and settings files into one Options record, and stops at the first bad
 * input with false and a message in `err`. ParseArgs walks argv once from left to right and passes
 * option values to small helpers: settings from either source end in AddSetting, faults go to
 * ParseFault, and numbers go through ParseNumber, with Num32 adding the 32-bit limit. Results are
 * written straight into the caller's record, so after a failure it still holds what earlier
 * arguments stored. Repeated options either add to a list or replace the earlier value, depending
 * on the option.
 */
#include "Options.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nandprog {

const char kSchemeSettingName[] = "Bad block handling type";

// The defaults and limits in this text are typed by hand. The parser repeats 4096 blocks and
// sockets 1 to 4 as literals, and Options holds the defaults, so a change to one needs the same
// change here.
const char kUsage[] =
    "usage: nandprog [options] job...\n"
    "\n"
    "Jobs, run in the order given on every active socket:\n"
    "  program          program the image (verifies too when the settings ask for it)\n"
    "  verify           compare the devices with the image\n"
    "  erase            erase the devices\n"
    "  blankcheck       check that the devices are erased\n"
    "  read FILE        read the devices to FILE (FILE.sktN when several sockets are active)\n"
    "  schemes          list the registered bad-block schemes (id and name)\n"
    "\n"
    "Options:\n"
    "  -i, --image FILE         image in the raw page layout (see Layouts below)\n"
    "                           program and verify cover the whole device (see --blocks):\n"
    "                           what the image leaves out reads erased (0xFF)\n"
    "      --demo               use the built-in demo image; new devices get the demo's factory\n"
    "                           bad blocks unless --bad or --bad-seed says otherwise\n"
    "  -s, --set NAME=VALUE     a host setting (repeatable); VALUE decimal or 0x-hex (32 bits),\n"
    "                           or \"text\" in double quotes for a text setting\n"
    "  -f, --settings FILE      host settings from FILE, one NAME=VALUE per line, # comments\n"
    "  -d, --dir DIR            directory of the socket devices (default nandprog-devices)\n"
    "      --sockets LIST       active sockets, e.g. 1,2,4 (default 1,2,3,4)\n"
    "      --blocks N|image     program and verify blocks 0 to N-1 only, or the image's blocks\n"
    "                           (default: the whole device)\n"
    "      --bad S:[FORM:]B,B,...  factory bad blocks of socket S's device when it is made;\n"
    "                           FORM is how they read: word (the mark word of the mark pages\n"
    "                           is 0x0000, the default), pages (the mark pages all zero, main\n"
    "                           and spare area) or block (the whole block zero)\n"
    "      --bad-seed N         factory bad blocks of new devices drawn from seed N\n"
    "      --fpga KIND          standard, accelerated or streaming (default standard)\n"
    "      --fault S:KIND:ARGS  a planned fault on socket S's device for this run:\n"
    "                             program-fail:BLOCK[:PAGE]   erase-fail:BLOCK\n"
    "                             stuck-busy:read|program|erase:BLOCK[:PAGE]\n"
    "                             bit-flip:BLOCK:PAGE:WORD:BITS   wrong-id:INDEX:VALUE\n"
    "                             late-mark:BLOCK:PAGE:WORD:VALUE:AFTER_OPS\n"
    "      --dump S:FILE[:FIRST[:COUNT]]  raw dump of socket S's device, COUNT (1 or more)\n"
    "                           blocks from block FIRST (default: the whole device)\n"
    "      --stop-on-fail       answer a socket failure with stop instead of go on\n"
    "  -v, --verbose            also print the module's debug output\n"
    "  -h, --help               this text\n"
    "\n"
    "Settings: every setting given must be one the job reads; a name nothing reads (a\n"
    "misspelling) or a number given as text is refused before anything is programmed.\n"
    "\n"
    "Layouts: images, dumps (--dump) and read files hold the device's pages in order, each\n"
    "page 2048 bytes of main area then 64 bytes of spare area (1024 + 32 bus words of 16\n"
    "bits), each word high-order byte first; a block is 64 pages (135168 bytes). Past the\n"
    "image's end the pages read as erased (all ones). Its spare words must leave the\n"
    "factory bad-block mark erased (0xFFFF): spare word 0 of pages 0 and 1 of each block;\n"
    "a scheme may take other words as marks too.\n"
    "\n"
    "Device files: DIR/socketN.nanddev hold the socket devices between runs: the programmed\n"
    "pages and the factory bad blocks, with a checksum. They are not raw dumps; for the raw\n"
    "pages of a device use --dump S:FILE (no job needed). A run locks DIR (DIR/nandprog.lock)\n"
    "and replaces the files it changed all together: a run cut off in its save leaves every\n"
    "file as before it or, once the save has got far enough, every file as after it (the next\n"
    "run finishes that save). Jobs that change nothing write no device file.\n"
    "\n"
    "SIGINT (Ctrl-C) or SIGTERM stop the job as the host's stop would: the operation ends,\n"
    "the devices are powered down and saved, and the table shows what was stopped.\n"
    "\n"
    "Exit status: 0 every active socket passed, 1 a socket failed, 2 bad input (nothing was\n"
    "changed), 3 a file error (device directory, device file or output file), 4 stopped by\n"
    "SIGINT or SIGTERM.\n";

namespace {

// Text of nothing but whitespace gives an empty string: `b` runs up to `e`, and the second loop
// then ends at once. The casts are needed because isspace is undefined for a negative char, which
// bytes above 0x7F can be.
std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// Empty fields are kept: "1,,2" gives three fields, and an empty string gives one empty field, not
// none. Callers rely on this to refuse stray separators, since an empty field is no number.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// `v` is left as it was on failure. 0xFFFFFFFF is the largest value accepted; 4294967296 parses as
// a u64 but is refused here instead of being cut to 0.
bool Num32(const std::string& t, u32& v)
{
    u64 x = 0;
    if (!ParseNumber(t, x) || x > 0xFFFFFFFFu)
        return false;
    v = static_cast<u32>(x);
    return true;
}

// Why `t` is no 32-bit number: "is not a number (decimal or 0x-hex)" or "is
// out of range (more than 32 bits)"; empty when it is one.
std::string NotNum32(const std::string& t)
{
    // Trimming and prefix test match ParseNumber, so both judge the same characters. "0x" alone is
    // too short to count as hex and fails below at the 'x'.
    const std::string s = Trim(t);
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    size_t i = hex ? 2 : 0;
    // True for empty text, which the digit loop would otherwise let through.
    if (i == s.size())
        return "is not a number (decimal or 0x-hex)";
    for (; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c))
            return "is not a number (decimal or 0x-hex)";
    }
    // Only valid digits get this far, so a failure of ParseNumber here means that the value does
    // not fit in 64 bits; both tests therefore report the same range error.
    u64 x = 0;
    if (!ParseNumber(s, x) || x > 0xFFFFFFFFu)
        return "is out of range (more than 32 bits)";
    return "";
}

// Parses into a u64 and narrows after the range test, so that a value such as 4294967297 is
// refused instead of being cut to 1. `s` is written only on success.
bool SocketNumber(const std::string& t, int& s, std::string& err)
{
    u64 v = 0;
    if (!ParseNumber(t, v) || v < 1 || v > 4) {
        err = "bad socket number '" + t + "' (sockets are 1 to 4)";
        return false;
    }
    s = static_cast<int>(v);
    return true;
}

// NAME=VALUE, from the command line or a settings file line.
bool AddSetting(const std::string& text, Options& o, std::string& err)
{
    // The first '=' ends the name, so the value may hold more of them: a="x=y" sets a to the text
    // x=y.
    const size_t eq = text.find('=');
    const std::string name = eq == std::string::npos ? std::string() : Trim(text.substr(0, eq));
    if (eq == std::string::npos || name.empty()) {
        err = "unknown setting syntax '" + text + "' (expected NAME=VALUE)";
        return false;
    }
    const std::string value = Trim(text.substr(eq + 1));
    // The length test keeps a lone quote from serving as both the opening and the closing one; it
    // goes on to the number check and is refused there.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        // The scheme is chosen by number, so a quoted value is refused here with a hint that names
        // this cause.
        if (name == kSchemeSettingName) {
            err = "setting \"" + name + "\" is a number: give " + value + " without the quotes";
            return false;
        }
        // Just the outer quotes go. Spaces inside them stay, there are no escape sequences, and ""
        // stores an empty text.
        o.textSettings.push_back({name, value.substr(1, value.size() - 2)});
        return true;
    }
    const std::string why = NotNum32(value);
    if (!why.empty()) {
        err = "setting \"" + name + "\": value '" + value + "' " + why +
              "; a text value goes in double quotes";
        return false;
    }
    u32 v = 0;
    // The result needs no test: NotNum32 returned empty, which means that this same conversion
    // succeeds.
    Num32(value, v);
    // Settings are appended, so a name given twice leaves two entries in the order given.
    o.settings.push_back({name, v});
    return true;
}

bool ReadSettingsFile(const std::string& path, Options& o, std::string& err)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        err = "cannot read settings file '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Checked before opening, because a directory can open without error on some systems and
    // opening a FIFO can block until something writes to it. stat follows symbolic links, so a
    // link to a regular file passes.
    if (!S_ISREG(st.st_mode)) {
        err = "settings file '" + path + "' is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = "cannot read settings file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::stringstream text;
    // An empty file inserts no characters, which sets failbit on `text` and not on `in`. It then
    // counts as a file without settings.
    text << in.rdbuf();
    if (in.bad()) {
        err = "cannot read settings file '" + path + "'";
        return false;
    }
    return ParseSettingsText(text.str(), path, o, err);
}

// Splits at the colons and collects the numeric arguments in `a`, so that "2:bit-flip:10:3:5:1"
// gives socket 2 and a = {10, 3, 5, 1}. Ranges are checked first, then values without effect, and
// the argument count last, where the fault is built. `o` changes only at the end, once everything
// has passed.
bool ParseFault(const std::string& text, Options& o, std::string& err)
{
    const std::vector<std::string> f = Split(text, ':');
    const std::string bad = "bad fault '" + text + "'";
    if (f.size() < 2) {
        err = bad + " (expected S:KIND:ARGS)";
        return false;
    }
    PlannedFault pf{};
    if (!SocketNumber(f[0], pf.socket, err))
        return false;
    std::vector<u32> a;
    for (size_t i = 2; i < f.size(); ++i) {
        // The third field of stuck-busy is the operation word, not a number. Skipping it keeps the
        // block at a[0] and the page at a[1], as for program-fail: "1:stuck-busy:erase:7" gives a
        // = {7}.
        if (f[1] == "stuck-busy" && i == 2)
            continue;
        u32 v = 0;
        const std::string why = NotNum32(f[i]);
        if (!why.empty() || !Num32(f[i], v)) {
            err = bad + ": '" + f[i] + "' " + why;
            return false;
        }
        a.push_back(v);
    }
    const std::string& k = f[1];
    // A fault at a place the device does not have, or one that changes
    // nothing, would never happen: the user most likely mistyped it.
    const sim::NandConfig dev = sim::NandConfig::H8KES0UU0MER();
    const sim::NandGeometry& g = dev.geometry;
    // One more than the largest word value, because the limits in the table are exclusive. A
    // 16-bit mask of 0xFFFF gives 65536, which needs the wider type.
    const u32 values = static_cast<u32>(g.DataMask()) + 1;
    const u32 ids = static_cast<u32>(dev.dies[0].ids.size());
    // `arg` is the index into `a`, and `limit` is the first value refused. The AFTER_OPS argument
    // of late-mark has no row, so it may be any 32-bit number. A new fault kind needs its rows
    // here as well as a branch below.
    const struct {
        const char* kind;
        size_t arg;
        u32 limit;
        const char* what;
    } ranges[] = {
        {"program-fail", 0, g.blocks, "block"}, {"program-fail", 1, g.pagesPerBlock, "page"},
        {"erase-fail", 0, g.blocks, "block"},   {"stuck-busy", 0, g.blocks, "block"},
        {"stuck-busy", 1, g.pagesPerBlock, "page"}, {"bit-flip", 0, g.blocks, "block"},
        {"bit-flip", 1, g.pagesPerBlock, "page"},   {"bit-flip", 2, g.PageWords(), "word"},
        {"bit-flip", 3, values, "bit mask"},        {"wrong-id", 0, ids, "ID word"},
        {"wrong-id", 1, values, "value"},           {"late-mark", 0, g.blocks, "block"},
        {"late-mark", 1, g.pagesPerBlock, "page"},  {"late-mark", 2, g.PageWords(), "word"},
        {"late-mark", 3, values, "value"},
    };
    // Arguments that were not given are passed over here; the branches below refuse a wrong count.
    // Passing this loop is also what makes a[0] a valid index into the ID words, and the later
    // casts to u16 lossless when words have 16 bits.
    for (const auto& r : ranges)
        if (k == r.kind && r.arg < a.size() && a[r.arg] >= r.limit) {
            err = bad + ": " + r.what + " " + std::to_string(a[r.arg]) + " is out of range (0 to " +
                  std::to_string(r.limit - 1) + ")";
            return false;
        }
    // The size test guards the access to a[3]. With another count the text falls through to the
    // general message at the end.
    if (k == "bit-flip" && a.size() == 4 && a[3] == 0) {
        err = bad + ": bit mask 0 flips no bit";
        return false;
    }
    // ANDing with all ones leaves a word as it was, so such a mark could not show.
    if (k == "late-mark" && a.size() == 5 && a[3] == g.DataMask()) {
        err = bad + ": value " + std::to_string(a[3]) + " marks no bit (the mark is ANDed into the word)";
        return false;
    }
    if (k == "wrong-id" && a.size() == 2 && a[1] == dev.dies[0].ids[a[0]]) {
        err = bad + ": ID word " + std::to_string(a[0]) + " is " + std::to_string(a[1]) + " already";
        return false;
    }
    // The page is optional: "1:program-fail:5" passes kNandAny in its place, while
    // "1:program-fail:5:0" names page 0.
    if (k == "program-fail" && (a.size() == 1 || a.size() == 2)) {
        pf.fault = sim::NandFault::ProgramFailAt(a[0], a.size() == 2 ? a[1] : sim::kNandAny);
    } else if (k == "erase-fail" && a.size() == 1) {
        pf.fault = sim::NandFault::EraseFailAt(a[0]);
    } else if (k == "stuck-busy" && f.size() >= 4 && (a.size() == 1 || a.size() == 2)) {
        // Left without a value here because each branch below either sets it or returns.
        sim::NandOp op;
        if (f[2] == "read")
            op = sim::NandOp::Read;
        else if (f[2] == "program")
            op = sim::NandOp::Program;
        else if (f[2] == "erase")
            op = sim::NandOp::Erase;
        else {
            err = bad + ": stuck-busy needs read, program or erase";
            return false;
        }
        pf.fault = sim::NandFault::StuckBusyAt(op, a[0], a.size() == 2 ? a[1] : sim::kNandAny);
    } else if (k == "bit-flip" && a.size() == 4) {
        pf.fault = sim::NandFault::BitFlipAt(a[0], a[1], a[2], static_cast<u16>(a[3]));
    } else if (k == "wrong-id" && a.size() == 2) {
        pf.fault = sim::NandFault::WrongIdWord(a[0], static_cast<u16>(a[1]));
    } else if (k == "late-mark" && a.size() == 5) {
        pf.fault = sim::NandFault::LateMarkAt(a[0], a[1], a[2], static_cast<u16>(a[3]), a[4]);
    } else {
        // Reached by an unknown kind and by a known kind with the wrong number of arguments.
        err = bad + " (see --help for the kinds and their arguments)";
        return false;
    }
    o.faults.push_back(pf);
    return true;
}

}  // namespace

// There is no sign and no octal: "-1" is refused and "010" is ten. `value` is written only on
// success, so a caller's default survives a failure.
bool ParseNumber(const std::string& text, u64& value)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    int base = 10;
    size_t i = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        i = 2;
    }
    u64 v = 0;
    for (; i < t.size(); ++i) {
        // Lowering the case first lets one range test cover both A-F and a-f.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        // Tests for overflow before multiplying, since a wrapped u64 could not be told from a good
        // one. With 1844674407370955161 read so far in decimal, a next digit of 5 gives exactly
        // the largest u64 and passes; a 6 lowers the quotient by one and is refused.
        if (v > (~static_cast<u64>(0) - static_cast<u64>(d)) / static_cast<u64>(base))
            return false;
        v = v * static_cast<u64>(base) + static_cast<u64>(d);
    }
    value = v;
    return true;
}

// Stops at the first bad line; settings from the lines before it stay in `o`.
bool ParseSettingsText(const std::string& text, const std::string& path, Options& o, std::string& err)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in a message matches what an editor
        // shows.
        ++n;
        // Trimming also drops the '\r' that getline leaves on files with CRLF line ends.
        const std::string t = Trim(line);
        // A # starts a comment only as the first character after leading spaces. In "NAME=5 #
        // note" it belongs to the value, which is then refused as a number.
        if (t.empty() || t[0] == '#')
            continue;
        if (!AddSetting(t, o, err)) {
            err = path + " line " + std::to_string(n) + ": " + err;
            return false;
        }
    }
    return true;
}

// Makes one pass in which `i` also moves past values taken from the next argument. Options may
// stand before, between or after the jobs. File contents are not read here except for settings
// files, which are parsed where they appear, so their settings keep their place among those from
// --set.
bool ParseArgs(int argc, char** argv, Options& o, std::string& err)
{
    // The first --sockets clears the default of four active sockets, and later ones add to it:
    // "--sockets 1 --sockets 3" leaves sockets 1 and 3 active.
    bool socketsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Options with a value: --name VALUE or --name=VALUE.
        std::string name = a, value;
        bool inlineValue = false;
        // Splits at the first '=', so "--set=NAME=5" gives the value "NAME=5". Short options have
        // no such form and take their value from the next argument.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            value = a.substr(a.find('=') + 1);
            inlineValue = true;
        }
        // Makes sure that `value` is filled, from the inline part or from the next argument, which
        // it then consumes by advancing `i`. It must run before `value` is used; the || chains
        // below depend on that order. The next argument is taken as it is, even if it starts with
        // a dash.
        auto need = [&](const char* what) -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= argc) {
                err = "option " + name + " needs " + what;
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (name == "-h" || name == "--help") {
            // Parsing goes on after this, so a bad argument later in the line still makes the call
            // fail.
            o.help = true;
        } else if (name == "-i" || name == "--image") {
            if (!need("a file"))
                return false;
            o.imagePath = value;
        } else if (name == "--demo") {
            o.demo = true;
        } else if (name == "-s" || name == "--set") {
            if (!need("NAME=VALUE") || !AddSetting(value, o, err))
                return false;
        } else if (name == "-f" || name == "--settings") {
            if (!need("a file") || !ReadSettingsFile(value, o, err))
                return false;
        } else if (name == "-d" || name == "--dir") {
            if (!need("a directory"))
                return false;
            // Catches "--dir=" and an empty quoted argument, which would otherwise replace the
            // default directory with an empty name.
            if (value.empty()) {
                err = "option --dir needs a directory (an empty name was given)";
                return false;
            }
            o.dir = value;
        } else if (name == "--blocks") {
            if (!need("a block count or image"))
                return false;
            u32 n = 0;
            // Both fields are set each time, so the last --blocks wins: "--blocks 10 --blocks
            // image" ends with jobBlocks 0 and jobImageBlocks true. A typed 0 is refused because 0
            // in jobBlocks stands for the whole device.
            o.jobImageBlocks = value == "image";
            if (!o.jobImageBlocks && (!Num32(value, n) || n == 0 || n > 4096)) {
                err = "bad block count '" + value + "' for --blocks (1 to 4096, or image)";
                return false;
            }
            o.jobBlocks = n;
        } else if (name == "--sockets") {
            if (!need("a list of sockets"))
                return false;
            if (!socketsGiven)
                o.sockets = 0;
            socketsGiven = true;
            for (const std::string& s : Split(value, ',')) {
                int n = 0;
                if (!SocketNumber(s, n, err))
                    return false;
                // Socket 1 is bit 0, so "1,3" gives binary 101. Naming a socket twice changes
                // nothing.
                o.sockets |= 1u << (n - 1);
            }
        } else if (name == "--bad") {
            if (!need("S:[FORM:]B,B,..."))
                return false;
            const size_t colon = value.find(':');
            int s = 0;
            if (colon == std::string::npos) {
                err = "bad factory bad-block list '" + value + "' (expected S:[FORM:]B,B,...)";
                return false;
            }
            if (!SocketNumber(value.substr(0, colon), s, err))
                return false;
            // Indexing creates the entry, so "--bad 2:" records an empty list for socket 2, which
            // differs from having no entry. List and form are then reset, so the last --bad for a
            // socket replaces the earlier one instead of adding to it.
            std::vector<u32>& list = o.factoryBad[s];
            list.clear();
            o.factoryForm.erase(s);
            std::string blocks = Trim(value.substr(colon + 1));
            // A second colon means that a form comes first: from "1:block:5,9" the rest is
            // "block:5,9", which splits into the form "block" and the list "5,9". Without one,
            // factoryForm keeps no entry for the socket.
            const size_t formEnd = blocks.find(':');
            if (formEnd != std::string::npos) {
                const std::string form = Trim(blocks.substr(0, formEnd));
                if (form == "word")
                    o.factoryForm[s] = sim::FactoryBadForm::MarkWord;
                else if (form == "pages")
                    o.factoryForm[s] = sim::FactoryBadForm::MarkPages;
                else if (form == "block")
                    o.factoryForm[s] = sim::FactoryBadForm::WholeBlock;
                else {
                    err = "unknown factory bad-block form '" + form + "' for socket " + std::to_string(s) +
                          " (word, pages or block)";
                    return false;
                }
                blocks = Trim(blocks.substr(formEnd + 1));
            }
            // Split would turn an empty list into one empty field, and the number check would
            // refuse it.
            if (!blocks.empty()) {
                for (const std::string& b : Split(blocks, ',')) {
                    u32 v = 0;
                    if (!Num32(b, v) || v >= 4096) {
                        err = "bad block number '" + b + "' for socket " + std::to_string(s) + " (0 to 4095)";
                        return false;
                    }
                    // Kept in the order typed, duplicates included.
                    list.push_back(v);
                }
            }
        } else if (name == "--bad-seed") {
            if (!need("a number"))
                return false;
            // The seed may use the full 64 bits. Since 0 is a valid seed, haveSeed records that
            // one was given.
            if (!ParseNumber(value, o.seed)) {
                err = "bad seed '" + value + "'";
                return false;
            }
            o.haveSeed = true;
        } else if (name == "--fpga") {
            if (!need("a kind"))
                return false;
            if (value == "standard")
                o.fpga = FpgaKind::Standard;
            else if (value == "accelerated")
                o.fpga = FpgaKind::Accelerated;
            else if (value == "streaming")
                o.fpga = FpgaKind::Streaming;
            else {
                err = "unknown FPGA kind '" + value + "' (standard, accelerated or streaming)";
                return false;
            }
        } else if (name == "--fault") {
            if (!need("S:KIND:ARGS") || !ParseFault(value, o, err))
                return false;
        } else if (name == "--dump") {
            if (!need("S:FILE[:FIRST[:COUNT]]"))
                return false;
            // The path ends at the next colon, so a file name with a colon in it cannot be given
            // here.
            const std::vector<std::string> f = Split(value, ':');
            DumpRequest d{0, "", 0, 4096};
            if (f.size() < 2 || f.size() > 4 || f[1].empty()) {
                err = "bad dump request '" + value + "' (expected S:FILE[:FIRST[:COUNT]])";
                return false;
            }
            if (!SocketNumber(f[0], d.socket, err))
                return false;
            d.path = f[1];
            // Keeping `first` below 4096 means that the subtraction below cannot wrap and leaves
            // at least one block.
            if (f.size() >= 3 && (!Num32(f[2], d.first) || d.first >= 4096)) {
                err = "bad first block '" + f[2] + "' in dump request";
                return false;
            }
            // Without a count the dump runs to the end of the device: from block 4000 that is 96
            // blocks.
            d.count = 4096 - d.first;
            // Compares with the blocks left instead of adding first and count, because a u32 sum
            // could wrap: 4000 + 0xFFFFFFFF gives 3999 and would look valid.
            if (f.size() == 4 && (!Num32(f[3], d.count) || d.count == 0 || d.count > 4096 - d.first)) {
                err = "bad block count '" + f[3] + "' in dump request (1 to " + std::to_string(4096 - d.first) +
                      " from block " + std::to_string(d.first) + ")";
                return false;
            }
            o.dumps.push_back(d);
        } else if (name == "-v" || name == "--verbose") {
            o.verbose = true;
        } else if (name == "--stop-on-fail") {
            o.stopOnFail = true;
        } else if (a == "program" || a == "verify" || a == "erase" || a == "blankcheck" || a == "schemes") {
            o.jobs.push_back(a);
        } else if (a == "read") {
            // The file name is consumed here, so a file called "erase" is not taken for a job on
            // the next turn of the loop.
            if (i + 1 >= argc) {
                err = "job read needs a file";
                return false;
            }
            o.jobs.push_back(a);
            o.readPath = argv[++i];
        } else {
            err = "unknown argument '" + a + "' (nandprog --help lists the jobs and options)";
            return false;
        }
    }
    // The default and every accepted --sockets list set at least one bit, so this concerns a
    // record that came in with no socket set.
    if (o.sockets == 0) {
        err = "no active socket";
        return false;
    }
    // An empty job list is accepted here, as a raw dump needs no job.
    return true;
}

}  // namespace nandprog
