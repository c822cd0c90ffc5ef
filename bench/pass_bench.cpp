// One display pass over a description file of the benchmark shape, in-process
// on the simulated PC with the output captured: the hot path of every command.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "driver/driver.h"
#include "interp/reader.h"
#include "platform/console.h"
#include "platform/sim/simmachine.h"
#include "state/state.h"

namespace {

// The folder is made on the first call and its path kept in a static, so each later call in the
// process gives the same folder. mkdtemp overwrites the X's in place, which is why the template is
// a writable array.
std::string dir() {
    static std::string d;
    if (d.empty()) {
        char tmpl[] = "/tmp/regmill-bench-XXXXXX";
        d = mkdtemp(tmpl);
    }
    return d;
}

// The same register blocks as the shared benchmark generator writes.
std::string make_cfg(int lines) {
    // The heading above is 5 lines and each block adds 12, so n counts the lines written so far.
    // Whole blocks only: for 10000 lines the loop writes 833 blocks and ends at 10001.
    std::string s = "NAME benchmark chipset\r\nMODE INDEX\r\nINDEXPORT 22\r\nDATENPORT 23\r\n; **********\r\n";
    int n = 5;
    for (int i = 0; n < lines; ++i, n += 12) {
        char idx[16];
        std::snprintf(idx, sizeof idx, "%X", 0x1000 + i);
        s += std::string("INDEX ") + idx + " ; register " + std::to_string(i) + " of the benchmark chipset\r\n";
        s += "BIT 7 ;0/1 feature enable\r\nBIT 6-5 ; operating mode\r\n00 = mode zero\r\n01 = mode one\r\n"
             "10 = mode two\r\n11 = ^DEZ(X*16) KB\r\nELSE reserved\r\nBIT 4-0 ; counter\r\nXXXXX = ^HEX(X)\r\n"
             "; a plain comment line shown in the report\r\n;; a silent comment\r\n";
    }
    return s;
}

void show_pass(benchmark::State& state, CommandKind kind) {
    const int lines = static_cast<int>(state.range(0));
    const std::string cfg = dir() + "/BENCH.CFG";
    std::ofstream(cfg, std::ios::binary) << make_cfg(lines);
    // A fixed seed gives the same register values on every run, so timings can be compared.
    std::mt19937 rnd(377);
    std::string regs;
    for (int r = 0; r < 256; ++r) {
        char e[32];
        std::snprintf(e, sizeof e, "%s\"%02X\" = %u", r ? ", " : "", r, static_cast<unsigned>(rnd() & 0xFF));
        regs += e;
    }
    std::ofstream(dir() + "/bench.toml") << "[cpu]\ngeneration = 486\n[[indexed]]\nregisters = { " << regs << " }\n";
    std::string out;
    ConsoleOptions o;
    o.capture = &out;
    Console console(o);
    set_console(&console);
    SimMachine sim;
    MachineError err;
    // After SkipWithError the timing loop runs no pass, but the clean-up below it still happens.
    if (!sim.load(dir() + "/bench.toml", err)) state.SkipWithError(err.message.c_str());
    set_machine(&sim);
    for (auto _ : state) {
        // State left by one pass must not reach the next; the fields of g are set after the reset
        // so that it cannot undo them.
        reset_run_state();
        g.output_redirected = true;
        g.conditionstack[0] = true;
        interpretCFG({.kind = kind}, cfg);
        // Flushed inside the timed loop, so the cost of delivering the output counts and out is
        // complete before it is cleared.
        console.flush();
        benchmark::DoNotOptimize(out.data());
        out.clear();
    }
    state.SetItemsProcessed(state.iterations() * lines);
    // Both globals point at locals of this function and must be cleared before it returns.
    set_machine(nullptr);
    set_console(nullptr);
}

void BM_ShowPass(benchmark::State& state) { show_pass(state, cShowall); }
// A macro pass skips every display line: the floor of a pass.
void BM_SkippingPass(benchmark::State& state) { show_pass(state, cMacro); }

}  // namespace

// Arg is the line count that show_pass reads as range(0).
BENCHMARK(BM_ShowPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkippingPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
