#include "driver/options.h"

#include "messages/messages.h"

namespace {

// "--name=value": the value when arg has that name with a value.
bool valued(const std::string& arg, const std::string& name, std::string& value) {
    const std::string head = name + "=";
    if (arg.compare(0, head.size(), head) != 0) return false;
    value = arg.substr(head.size());
    return true;
}

// A file option given twice is refused: which file was meant cannot be told.
void take_file(const std::string& arg, const std::string& name, const std::string& v, std::string& to, Options& o) {
    if (to.empty()) to = v;
    else if (o.error.empty()) o.error = message(Msg::OptionTwice, {name, arg});
}

bool color_choice(const std::string& v) { return v == "auto" || v == "always" || v == "never" || v == "dos"; }

void take_one(const std::string& arg, Options& o) {
    std::string v;
    if (arg == "--check") o.check = true;
    else if (arg == "--help") o.help = true;
    else if (arg == "--verify") o.verify = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--json") o.json = true;
    else if (arg == "--brief") o.brief = true;
    else if (arg == "--metrics") o.metrics = true;
    else if (valued(arg, "--capture", v) && !v.empty()) take_file(arg, "--capture", v, o.capture, o);
    else if (valued(arg, "--journal", v) && !v.empty()) take_file(arg, "--journal", v, o.journal, o);
    else if (valued(arg, "--diff", v) && !v.empty()) take_file(arg, "--diff", v, o.diff, o);
    else if (valued(arg, "--cpu", v)) o.cpu = v, o.cpu_given = true;
    else if (valued(arg, "--pci", v)) o.pci = v.empty() ? "?" : v;
    else if (valued(arg, "--set", v)) o.sets.push_back(v);
    else if (arg == "--color") o.color = "always";
    else if (valued(arg, "--color", v) && color_choice(v)) o.color = v;
    else if (arg == "--access") o.access = true;
    else if (arg == "--fits") o.fits = true;
    else if (arg == "--shared") o.shared = true;
    else if (o.error.empty()) o.error = message(Msg::UnknownOption, {arg});
}

// The options that need a value, which may also be the next argument.
bool takes_value(const std::string& arg) {
    for (const char* name : {"--capture", "--journal", "--diff", "--cpu", "--pci", "--set"})
        if (arg == name) return true;
    return false;
}

}  // namespace

Options take_options(std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> rest;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i == 0 || options_end || (a.compare(0, 2, "--") != 0 && a != "-h")) rest.push_back(a);
        else if (a == "--") options_end = true;
        else if (a == "-h") o.help = true;
        else if (takes_value(a) && i + 1 < args.size()) take_one(a + "=" + args[++i], o);
        else take_one(a, o);
    }
    args = std::move(rest);
    // each stands instead of the report: one of them only
    if (o.metrics && o.error.empty() && (o.json || !o.diff.empty()))
        o.error = message(Msg::OptionsExclusive, {"--metrics", o.json ? "--json" : "--diff"});
    return o;
}

#ifndef REGMILL_VERSION
#define REGMILL_VERSION "0"
#endif

std::string version_text() { return message(Msg::Version, {REGMILL_VERSION}); }

// Fits a terminal of 80 columns; every exit code of the README's table has
// its row (tests/help.sh).
std::string usage_text() { return message(Msg::Usage); }
