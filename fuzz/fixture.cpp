/*
 * Gives the fuzz targets a scratch folder, a simulated PC and a way to run one interpreter
 * command. The folder is made on first use, and the file writer, the machine loader and the change
 * of directory all go through it. A target typically cuts its input into parts, writes them as
 * files, enters the folder, runs a command and leaves again. The folder path, the home directory
 * and the loaded machine are process-wide state without locking, so inputs run one after another.
 */
#include "fixture.h"

#include <fcntl.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "driver/dispatch.h"
#include "driver/driver.h"
#include "fatal/fatal.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "platform/textfile.h"
#include "state/state.h"

namespace {

// fuzz_interp.cpp searches this text for the entries of register 50 and MSR 1B and aborts if their
// spelling changes. bridge.bin has to be in the folder before the text is loaded.
const char kFuzzMachine[] = R"(
[cpu]
generation = 586
cr0 = 0x10
[bios]
model = 0xFC
[kbc]
output_port = 0xDD
[ports]
default = 0xFF
"80" = 0x00
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "4E" = 0x81, "50" = 0x12, "51" = 0x34, "53" = 0x00, "C3" = 0x0F }
unlock = { register = "C3", mask = 0xF0, value = 0x10 }
[[indexed]]
index_port = 0x2E
data_port = 0x2F
width = 16
entry_key = [0x87, 0x87]
exit_key = [0xAA]
registers = { "20" = 0x1234 }
read_only = ["20"]
[[pci]]
address = "00:00.0"
config = "bridge.bin"
[[memory]]
base = 0
size = 0x100
registers = { "0" = 0x8086A201, "10" = 0x3 }
read_only = ["0"]
[[memory]]
base = 0xFEC00000
size = 0x20
select = "0"
data = "10"
window = { "1" = 0x00170020 }
[msr]
"1B" = 0xFEE00900
"C0000080" = "FFFFFFFF00000D01"
)";

// Empty until fixture_dir has made the folder; afterwards it ends in '/', so file names are
// appended directly.
std::string g_dir;
int g_home = -1;

// rmdir takes only an empty folder, so the files go first; the dot test keeps "." and ".." out.
void remove_dir() {
    if (DIR* d = opendir(g_dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') unlink((g_dir + e->d_name).c_str());
        closedir(d);
    }
    rmdir(g_dir.c_str());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) abort();
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string_view fuzz_machine_text() { return kFuzzMachine; }

const std::string& fixture_dir() {
    if (!g_dir.empty()) return g_dir;
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    tmpl += "/regmill-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) abort();
    g_dir = tmpl + "/";
    std::atexit(remove_dir);
    return g_dir;
}

std::string put_file(const std::string& name, std::string_view data) {
    // opened each time: a file the program replaced by a rename is written,
    // not the unlinked one before it
    std::string path = fixture_dir() + name;
    // A short write counts as a failure too, so a target never runs on half a file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) abort();
    close(fd);
    return path;
}

void put_examples() {
    for (const char* name : {"BOARD.CFG", "board.toml", "bridge.lspci"})
        put_file(name, read_file(std::string(REGMILL_EXAMPLES_DIR "/") + name));
}

// With n = 3, "SHOW\n%%\nX" gives "SHOW\n", "X" and an empty third part.
std::vector<std::string> split_parts(std::string_view in, std::size_t n) {
    std::vector<std::string> parts(n);
    std::size_t k = 0, pos = 0;
    while (pos <= in.size()) {
        std::size_t end = in.find('\n', pos);
        std::string_view line = in.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // In the last part a "%%" line no longer cuts and stays as text.
        if (line == "%%" && k + 1 < n) {
            ++k;
        } else {
            parts[k].append(line);
            // Only a newline the input had is put back, so a part without a final one stays that
            // way.
            if (end != std::string_view::npos) parts[k].push_back('\n');
        }
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return parts;
}

void silence_std_streams() {
    int null = open("/dev/null", O_RDWR);
    if (null < 0) abort();
    dup2(null, 0);
    dup2(null, 1);
    close(null);
}

void enter_fixture_dir() {
    // Opened once, before the first chdir, so leaving returns to the starting directory; leaving
    // without ever having entered aborts.
    if (g_home < 0) g_home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(fixture_dir().c_str()) != 0) abort();
}

void leave_fixture_dir() {
    if (fchdir(g_home) != 0) abort();
}

SimMachine& fresh_machine() {
    static SimMachine proto, sim;
    static bool loaded = false;
    if (!loaded) {
        // a PCI host bridge as raw configuration bytes: vendor 8086h, device 1237h
        std::string config(256, '\0');
        config[0] = '\x86';
        config[1] = '\x80';
        config[2] = '\x37';
        config[3] = '\x12';
        put_file("bridge.bin", config);
        MachineError err;
        if (!proto.load(put_file("machine.toml", kFuzzMachine), err)) abort();
        loaded = true;
    }
    // Copying the loaded prototype undoes whatever the last run wrote, without parsing again. The
    // same object is returned each time, so a new call also resets the machine an earlier caller
    // still refers to.
    sim = proto;
    return sim;
}

// out and err may be the same string, as fuzz_interp.cpp passes them. The reset comes first, since
// the settings of g below must survive it.
int run_command(Machine& m, const std::string& cmd, std::string& out, std::string& err) {
    reset_run_state();
    ConsoleOptions o;
    o.capture = &out;
    o.error_capture = &err;
    o.in_fd = -1;  // no keys: a read ends like the end of input
    Console console(o);
    set_console(&console);
    set_machine(&m);
    set_invalid_opcode_handler(int06);
    set_refusal_handler(errorexit);
    set_notice_handler(machine_notice);
    g.output_redirected = true;
    g.cfgname = "FUZZ";
    TextFile none;
    int code = 0;
    try {
        run_next_command(none, cmd);
    } catch (const ProgramExit& e) {
        // A program exit arrives here as an exception, so the fuzzer's process lives on and the
        // code becomes the result.
        code = e.code;
    }
    // The console is a local, so the global pointer to it must not outlive this call.
    set_machine(nullptr);
    set_console(nullptr);
    return code;
}
