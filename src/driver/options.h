// The program's own GNU long options (--check, --capture=, --journal=,
// --cpu=, --json, --diff=, --pci=, --set=, --access, --help, --version), taken off the command
// line before the description file is chosen, so that no command or switch
// changes meaning.
#pragma once

#include <string>
#include <vector>

struct Options {
    bool check = false;    // --check: list what a run would ignore, cut or misread
    bool help = false;
    bool verify = false;   // --verify: a set command's bits that did not take end the run
    bool version = false;
    bool json = false;     // --json: one JSON document instead of the text report
    bool brief = false;    // --brief: one line a register, the file's comments once
    bool metrics = false;  // --metrics: Prometheus text instead of the text report
    std::string capture;   // --capture=OUT.toml: the machine file to write
    std::string journal;   // --journal=FILE: the journal of register writes
    std::string diff;      // --diff=GOLDEN.toml: the simulated PC to compare this machine with
    std::string cpu;       // --cpu=N|all|LIST: the CPUs whose MSRs are used; empty: REGMILL_CPU or 0
    bool cpu_given = false;
    std::string pci;       // --pci=ADDR|all|VENDOR:DEVICE: the functions the commands run on
    std::vector<std::string> sets;  // --set=[REGISTER:]FIELD=VALUE or REGISTER=VALUE, each a write
    bool access = false;   // --access: what the real machine allows, nothing touched
    bool fits = false;     // --fits: the description files of the search path this PC fits
    bool shared = false;   // --shared: files marked SHARED run on the real machine too
    std::string color = "auto";  // --color=auto|always|never|dos
    std::string error;     // the message for an argument that is no option
};

// Removes every argument beginning with "--" from args (args[0], the
// program, stays), with the value after an option that takes one
// (`--pci 00:1f.0` as `--pci=00:1f.0`), `-h` as `--help`, and `--`, after
// which nothing is an option; the others keep their order.
Options take_options(std::vector<std::string>& args);

std::string usage_text();
std::string version_text();
