// In-process test harness: a captured console and a simulated PC, with the
// interpreter state reset for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/sim/simmachine.h"
#include "state/state.h"

inline std::string temp_dir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/regmill-test-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir;
}

inline std::string write_file(const std::string& name, const std::string& content) {
    std::string path = temp_dir() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs f and returns the exit code it ends the program with, -1 if it returns.
template <class F>
int exit_code(F f) {
    try {
        f();
    } catch (const ProgramExit& e) {
        return e.code;
    }
    return -1;
}

inline const char* kPlainMachine = R"(
[cpu]
generation = 586
[[indexed]]
index_port = 0x22
data_port = 0x23
registers = { "53" = 0x00, "50" = 0x12, "51" = 0x34 }
)";

struct Harness {
    std::string out;
    std::string err;  // the lines written to standard error
    std::unique_ptr<Console> console;
    std::unique_ptr<SimMachine> sim;
    std::string trace_path;

    explicit Harness(const std::string& machine = kPlainMachine, bool redirected = true, bool colors = false) {
        reset_run_state();
        ConsoleOptions o;
        o.redirected = redirected;
        o.colors = colors;
        o.utf8 = false;  // compare code page 437 bytes
        o.capture = &out;
        o.error_capture = &err;
        console = std::make_unique<Console>(o);
        set_console(console.get());
        g.output_redirected = redirected;
        sim = std::make_unique<SimMachine>();
        MachineError err;
        std::string path = write_file("machine.toml", machine);
        if (!sim->load(path, err)) ADD_FAILURE() << err.message;
        trace_path = temp_dir() + "/trace.txt";
        std::remove(trace_path.c_str());
        std::string why;
        sim->set_trace(trace_path, why);
        set_machine(sim.get());
        set_invalid_opcode_handler(int06);
        set_refusal_handler(errorexit);
        set_notice_handler(machine_notice);
    }
    ~Harness() {
        set_machine(nullptr);
        set_console(nullptr);
    }
    std::string output() {
        console->flush();
        std::string r = out;
        out.clear();
        return r;
    }
    // The trace written since the last call.
    std::string trace() {
        std::string why;
        sim->finish(why);
        std::string t = read_file(trace_path).substr(trace_seen);
        trace_seen += t.size();
        return t;
    }
    std::size_t trace_seen = 0;
};

#include "driver/dispatch.h"
#include "platform/textfile.h"

// Runs one command on a description file, output redirected, as the
// argument loop would; returns the exit code, -1 when the program goes on.
inline int run_command(const std::string& cfg, const std::string& cmd) {
    g.cfgname = write_file("BOARD.CFG", cfg);
    g.output_redirected = true;
    TextFile none;
    return exit_code([&] { run_next_command(none, cmd); });
}
