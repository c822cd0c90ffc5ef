#include "driver/driver.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <vector>

#include "text/strops.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "display/step/step.h"
#include "driver/dispatch.h"
#include "driver/options.h"
#include "driver/params.h"
#include "driver/switches.h"
#include "interp/checker.h"
#include "interp/reader.h"
#include "interp/fieldset.h"
#include "macro/macrolist.h"
#include "pci/choice.h"
#include "platform/linux/access.h"
#include "platform/capture.h"
#include "platform/catalogue.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/open_machine.h"
#include "platform/paths.h"
#include "platform/sim/simmachine.h"
#include "platform/term/terminal.h"
#include "platform/textfile.h"
#include "regs/access.h"
#include "regs/iostmt.h"
#include "regs/journal.h"
#include "report/diff.h"
#include "report/text.h"
#include "report/json.h"
#include "report/metrics.h"
#include "x86/flatmem.h"
#include "state/state.h"

namespace {

// One call of regmill_main: the handlers it displaced, and whether myexit
// has run. Not in the run's state, which tests reset with reset_run_state()
// between programs: these belong to the call, not to a pass.
OpcodeHandler previous_06 = nullptr;
RefusalHandler alt_refusal = nullptr;
NoticeHandler alt_notice = nullptr;
bool g_exited = false;  // myexit has run
std::string g_started;  // when the run began (UTC, RFC 3339), for the documents
MessageLines g_messages;  // --json: what the run wrote as text
JsonReport* g_json = nullptr;  // --json: the document
MetricsReport* g_metrics = nullptr;  // --metrics: the series
bool g_document = false;  // --json, --metrics or --diff: standard output holds what the end writes, no banner, no "ok"

// The arguments of a run as the argument loop takes them; reset_run_state()
// resets them with the run.
struct RunArguments {
    int32_t number = 0;          // the argument being processed (a 16-bit count would wrap)
    std::bitset<256> switches;   // argument numbers that are switches
    std::vector<FieldSet> sets;  // --set, in the order given
};
RunArguments g_run_args;

// The argument loop: every argument that is not a switch is one command.
void argument_loop() {
    TextFile input;
    input.open_stdin();
    bool firstcmd = true;  // no command handed to the dispatcher yet
    do {
        if (!g_run_args.switches.test(static_cast<std::size_t>(g_run_args.number) & 0xFF) || g_run_args.number > 255) {
            // --set is a command: without another one, nothing is shown first
            if (arg_text(g_run_args.number).empty() && firstcmd) {
                if (g_run_args.sets.empty()) run_next_command(input, "SHOW");
            } else {
                run_next_command(input, arg_text(g_run_args.number));
            }
            firstcmd = false;
        }
        ++g_run_args.number;
    } while (!(g_run_args.number > arg_count() && !firstcmd));
    for (const FieldSet& f : g_run_args.sets) ExecFieldSet(f);
}

// --set: each found in the description file before anything is written, so
// that a name it lacks writes nothing at all. A file that is not there is
// left to the run, which says so.
void resolve_field_sets(const std::vector<std::string>& specs) {
    TextFile f;
    if (!f.open(g.cfgname) && !f.open(g.cfgname + ".CFG")) return;
    const DescriptionScan scan = scan_description(g.cfgname);
    for (const std::string& spec : specs) {
        FieldSet set;
        std::string why;
        if (!resolve_field_set(spec, scan, set, why)) errorexit(Msg::SetRefused, {spec, why});
        g_run_args.sets.push_back(std::move(set));
    }
}

// On Linux a first argument beginning with '/' may be an absolute path: it is
// the description file when that file, or the file with ".CFG", exists, or
// when it has the form of a path (another '/' or a '.'), so that a missing
// /x/y.cfg is named as a file; a switch has neither.
bool names_a_file(const std::string& arg) {
    if (firstchar(arg) != '/') return false;
    if (arg.find_first_of("/.", 1) != std::string::npos) return true;
    TextFile f;
    return f.open(arg) || f.open(arg + ".CFG");
}

std::string machine_name() {
    std::string m = env_value("REGMILL_MACHINE");
    return m.empty() ? "hw" : m;
}

void apply_switches(const Switches& s) {
    g_run_args.switches = s.at;
    if (s.cachesize != 0) g.cachesize = s.cachesize;
    if (s.quiet) g.quietmode = true;
    auto has = [&](char c) { return s.debug_letters.find(c) != std::string::npos; };
    g.debugD = has('D');
    g.debugI = has('I');
    g.debugM = has('M');
    g.debugN = has('N');
    g.debugO = has('O');
    g.debugP = has('P');
    g.debugW = has('W');
    g.debugZ = has('Z');
}

// The description file: argument 1, unless it is empty or a switch; then CHIPSET.
void choose_file() {
    g_run_args.number = 1;
    g.cfgname = upper_case(arg_text(1));
    g.cfgpath = arg_text(1);
    // "-": the description file comes from standard input
    if (g.cfgname.empty() || (inset(kSwitchStarts, firstchar(g.cfgname)) && g.cfgname != "-" && !names_a_file(g.cfgname))) {
        g.cfgpath = env_value("CHIPSET");
        g.cfgname = g.cfgpath;
    } else {
        g_run_args.number = 2;
    }
}

std::string utf8(std::string_view cp437) {
    std::string s;
    cp437_to_utf8_text(cp437, s);
    return s;
}

// INT, TERM, HUP or QUIT at a key read or between commands: the run ends in
// order, so that the simulated PC's state is kept.
[[noreturn]] void ended_by_signal(int sig) {
    set_end_request_handler(nullptr);
    if (sig == SIGPIPE) leave_program(128 + sig);  // no one reads what would say so
    errorexit(message(Msg::SignalEnd, {std::to_string(sig)}), static_cast<uint16_t>(128 + sig));
}

// A document's head: the file as typed and the path it opens (none before
// the file is chosen), this host and the time the run began.
DocumentHead document_head() {
    DocumentHead h;
    h.file = g.cfgpath;
    TextFile f;
    if (!g.cfgname.empty() && (f.open(g.cfgname) || f.open(g.cfgname + ".CFG"))) h.path = f.path();
    h.host = host_name();
    h.time = g_started;
    h.machine = machine_name();
    return h;
}

void start_up() {
    set_end_request_handler(ended_by_signal);
    con().clrscr();
    previous_06 = set_invalid_opcode_handler(int06);
    alt_refusal = set_refusal_handler(errorexit);
    alt_notice = set_notice_handler(machine_notice);
    detect_redirection(g.output_redirected);
    choose_file();
    if (g.cfgname.empty()) errorexit(Msg::NoFileGiven);
    // before any register is reached: a file marked SHARED races the kernel on a real PC
    if (g.refuse_shared && scan_shared(g.cfgname)) errorexit(Msg::SharedRefused, {with_default_ext(g.cfgname, ".CFG")}, {with_default_ext(g.cfgpath, ".CFG")});
    apply_switches(read_switches());
    // the document names the file; a banner would only repeat it
    if (g_json) g_json->set_source(document_head());
    if (g_metrics) g_metrics->set_file(utf8(g.cfgpath.empty() ? std::string_view(g.cfgname) : std::string_view(g.cfgpath)));
    if (g_document) return;
    con().textcolor(kTextColour);
    con().textbackground(kBackgroundColour);
    con().clrscr();
    con().write(message(Msg::Banner));
    con().textcolor(kHighlightColour);
    con().writeln(g.cfgname);
    con().textcolor(kTextColour);
}

std::string unmet_text(const UnmetExpect& u) {
    return u.field.empty() ? message(Msg::ExpectUnmetRegister, {u.reg, u.value, u.expected})
                           : message(Msg::ExpectUnmetField, {u.reg, u.field, u.value, u.expected});
}

// The count of EXPECT lines not met, as the end names it.
std::string unmet_summary() {
    const std::string total = std::to_string(g.expects);
    return g.unmet.size() == 1 ? message(Msg::ExpectUnmetOne, {total})
                               : message(Msg::ExpectUnmet, {std::to_string(g.unmet.size()), total});
}

void list_unmet() {
    for (const UnmetExpect& u : g.unmet) con().error_line(unmet_text(u), u.place + ": ");
}

// After the whole report: EXPECT lines not met end the run with their own
// code, each named on standard error.
void rules_end() {
    if (g.unmet.empty()) return;
    list_unmet();
    errorexit(unmet_summary(), exit_code(Msg::ExpectUnmet));
}

void normal_end() {
    con().restore_start_attr();
    if (g_document) return;  // the exit code says it
    con().writeln();
    con().writeln(message(Msg::Ok));
    // standard output keeps the report; a script learns of differences here
    if (const std::size_t n = g.cpus_differ.size())
        con().error_line(message(n == 1 ? Msg::CpusDifferOne : Msg::CpusDiffer, {std::to_string(n), cpu_list_text(g.cpus)}));
    // back to regmill_main, which ends with code 0: the normal end needs no throw
}

// Colours: on a terminal unless --color says otherwise (always: on a pipe
// too); NO_COLOR (when not empty) marks instead, TERM=dumb writes no escape
// sequence; --color=dos is the PC's look, white on light grey.
Console* make_console(bool document, const std::string& color) {
    ConsoleOptions o;
    if (document) {
        // the document goes to standard output, the text into its messages
        o.messages = &g_messages;
        term_set_output(1, false);
        return new Console(o);
    }
    o.redirected = !term_is_tty(1);
    std::string term = env_value("TERM");
    o.dumb = !o.redirected && term == "dumb";
    const bool no_color = !env_value("NO_COLOR").empty() && color == "auto";
    const bool wanted = color == "always" || (!o.redirected && !o.dumb && color != "never");
    o.colors = wanted && !no_color;
    o.marks = wanted && no_color;
    o.dos = color == "dos";
    o.utf8 = env_value("REGMILL_CHARSET") != "cp437";
    o.in_tty = term_is_tty(0);
    o.same_terminal = !o.redirected && term_same_terminal(1, 2);
    term_set_output(1, o.colors || o.marks);
    return new Console(o);
}

void write_lines(const std::string& text) {
    std::size_t from = 0, nl;
    while ((nl = text.find('\n', from)) != std::string::npos) {
        con().writeln(std::string_view(text).substr(from, nl - from));
        from = nl + 1;
    }
}

// A simulated PC's machine file, told by its extension.
bool machine_file(const std::string& arg) {
    return arg.size() > 5 && upper_case(arg.substr(arg.size() - 5)) == ".TOML";
}

// --check FILE...: every file named, each finding on a line of its own as it
// is found, then the count (per file when there are several); exit 2 when
// there is any. A DAT= argument is a command file checked against the
// description file named before it; a file named that is a command file is
// checked for its own syntax, a .toml file as a machine file. With --json
// the findings and counts go out as one document instead (docs/json.md).
int check_files(bool json) {
    std::vector<std::string> files;
    for (int i = 1; i <= arg_count(); ++i) files.push_back(arg_text(i));
    if (files.empty()) files.push_back(env_value("CHIPSET"));
    std::size_t total = 0, in_file = 0;
    std::vector<CheckFinding> findings;  // with --json
    const FindingSink out = [&](const Finding& f) {
        if (json) {
            const FindingKind kind = finding_kind(f.id);
            findings.push_back(CheckFinding{f.file, f.line, kind.rule, f.text, kind.ends_run});
        } else {
            con().writeln(f.file + ":" + std::to_string(f.line) + ": " + f.text);
        }
        ++total;
        ++in_file;
    };
    std::vector<std::pair<std::string, long>> counts;  // -1: not found
    // the index lines, macros and fields of the description file last named,
    // scanned at the first DAT= after it: a file checked alone keeps none
    std::optional<DescriptionScan> description;
    std::string described;
    bool missing = false;
    for (const std::string& arg : files) {
        in_file = 0;
        std::string name;
        bool found;
        if (machine_file(arg)) {
            name = arg;
            found = check_machine_file(arg, [&](const std::string& file, int line, const std::string& text) {
                out(Finding{file, line, text});
            });
        } else if (upper_case(arg.substr(0, 4)) == "DAT=") {
            if (!described.empty()) description = scan_description(described);
            described.clear();
            found = check_commands(arg.substr(4), description ? &*description : nullptr, out, &name);
        } else if (is_command_file(arg)) {
            found = check_commands(arg, nullptr, out, &name);
        } else {
            // read once, for the check and for the scan of a DAT= after it
            read_ahead(arg);
            found = check_description(arg, out, &name);
            description.reset();
            described = found ? arg : "";
        }
        if (!found) {
            const std::string why = message(Msg::FileNotFound, {name});
            con().error_message(why, why);
            missing = true;
        }
        counts.emplace_back(name, found ? static_cast<long>(in_file) : -1);
    }
    const int code = missing ? exit_code(Msg::FileNotFound) : total > 0 ? exit_code(Msg::CheckFindings) : 0;
    if (json) {
        std::vector<CheckedFile> files_checked;
        for (const auto& [name, n] : counts) files_checked.push_back(CheckedFile{name, n});
        DocumentHead head = document_head();
        head.file.clear();
        head.path.clear();
        con().write_document(check_json(findings, files_checked, code, head));
        return code;
    }
    if (counts.size() > 1)
        for (const auto& [name, n] : counts)
            con().writeln(n < 0    ? message(Msg::CheckFileNotFound, {name})
                          : message(n == 1 ? Msg::CheckFileOneFinding : Msg::CheckFileFindings, {name, std::to_string(n)}));
    if (total > 0 || counts.size() > 1) {
        const std::string count = message(total == 1 ? Msg::CheckOneFinding : Msg::CheckFindings, {std::to_string(total)});
        con().writeln(count);
        if (total > 0) con().error_line(count);
    }
    return code;
}

// An unknown option, --help, --version and --check end here: no machine is opened.
// --access: what the real machine allows, asked without touching it.
std::string access_text() {
    std::string t;
    for (const std::string& l : access_report(hw_options())) t += l + "\n";
    return t;
}

void options_without_machine(const Options& o) {
    if (!o.error.empty()) errorexit(o.error, exit_code(Msg::UnknownOption));
    if (o.help) write_lines(usage_text());
    else if (o.version) write_lines(version_text());
    else if (o.check) {
        set_end_request_handler(ended_by_signal);  // INT or TERM ends a long check at once
        leave_program(check_files(o.json));
    }
    else if (o.access && o.json) con().write_document(access_json(access_answers(hw_options()), document_head()));
    else if (o.access) write_lines(access_text());
    else return;
    leave_program(0);
}

// The CPUs of --cpu, else of REGMILL_CPU (one CPU), else CPU 0.
void choose_cpus(const Options& opt) {
    if (opt.cpu_given) return select_cpus(opt.cpu, "--cpu=" + opt.cpu, false);
    const std::string one = env_value("REGMILL_CPU");
    if (!one.empty()) select_cpus(one, "REGMILL_CPU=" + one, true);
}

// --pci needs index lines in INDEX32 mode on CF8h/CFCh, where BASEADR
// selects a function; any other file is refused before anything is read.
// A file that is not there is left to the run, which says so.
void refuse_unless_pci_file(const std::string& choice) {
    for (const RegisterAccess& a : scan_index_lines(g.cfgname))
        if (const auto reaches = mode_rules(a.mode).reaches_functions; (reaches && reaches(a.index_io_port, a.data_io_port)) || a.membar >= 0)
            return;
    TextFile f;
    if (!f.open(g.cfgname) && !f.open(g.cfgname + ".CFG")) return;
    errorexit(Msg::PciNotPciFile, {choice, g.cfgname});
}

PciIdentity identity(const PciAddress& a) {
    PciIdentity id;
    const uint32_t ids = mach().config_read(a, 0, 32);
    id.vendor = static_cast<uint16_t>(ids);
    id.device = static_cast<uint16_t>(ids >> 16);
    id.class_rev = mach().config_read(a, 8, 32);
    return id;
}

// FOR lines: the file fits a PC with a PCI function of the IDs of each line
// (with --pci: fits a function whose IDs are among those of each line).
std::string ids_text(const std::vector<std::string>& ids) {
    std::string t;
    for (const std::string& id : ids) t += (t.empty() ? "" : ",") + id;
    return t;
}

bool function_fits(const Fits& fits, const PciIdentity& id) {
    return std::all_of(fits.pci.begin(), fits.pci.end(), [&](const std::vector<std::string>& ids) {
        return for_fits(ids, id.vendor, id.device);
    });
}

// FOR CPU lines: the processor fits each ("GENUINEINTEL 6,F" as the
// message names a line).
std::string cpu_for_text(const CpuFor& f) {
    std::string t = f.vendor;
    for (std::size_t i = 0; i < f.families.size(); ++i) t += (i ? "," : " ") + Hexn(static_cast<int32_t>(f.families[i]));
    return t;
}

// The EXPECT lines of a file that does not fit this PC, for --json and
// --metrics: each without a value, its verdict "not applicable". Read only
// on the refusal, so a run that fits pays nothing for it.
FieldRecord not_applicable(const ScannedField& f) {
    FieldRecord r;
    r.mask = f.bits;
    r.low = f.bits ? std::countr_zero(f.bits) : -1;
    r.high = f.bits ? 31 - std::countl_zero(f.bits) : -1;
    r.bits = r.low == r.high ? std::to_string(r.low) : std::to_string(r.high) + "-" + std::to_string(r.low);
    r.name = utf8(f.name);
    r.kind = f.disabled == '0' ? "flag" : f.disabled == '1' ? "inverted_flag" : "field";
    r.expect = f.expect;
    r.verdict = Verdict::NotApplicable;
    r.expect_line = f.expect_line;
    return r;
}

void report_rules_not_applicable() {
    if (!report().takes_rules_not_applicable()) return;
    const DescriptionScan scan = scan_description(g.cfgname);
    for (std::size_t i = 0; i < scan.registers.size(); ++i) {
        const ScannedRegister& s = scan.registers[i];
        const RegisterAccess& a = scan.index_lines[i];
        RegisterRecord r;
        r.keyword = s.keyword;
        for (std::string_view rest = s.indexes; !rest.empty();) {
            const std::size_t slash = rest.find('/');
            r.index.emplace_back(noblank_view(rest.substr(0, slash)));
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        }
        r.mode = mode_name(a.mode);
        r.width = s.width;
        r.skipped = true;
        r.comment = utf8(noblank_view(s.comment));
        if (!s.expect.empty()) {
            r.expect = s.expect;
            r.verdict = Verdict::NotApplicable;
            r.expect_line = s.expect_line;
        }
        for (const ScannedField& f : s.fields)
            if (!f.expect.empty()) r.fields.push_back(not_applicable(f));
        if (r.verdict != Verdict::None || !r.fields.empty()) report().record(r);
    }
}

[[noreturn]] void not_applicable_end(Msg id, std::initializer_list<std::string_view> args,
                                      std::initializer_list<std::string_view> on_stderr) {
    report_rules_not_applicable();
    errorexit(id, args, on_stderr);
}

void refuse_unfitting_cpu(const Fits& fits) {
    if (fits.cpu.empty()) return;
    const CpuIdentity cpu = mach().cpu_identity();
    for (const CpuFor& f : fits.cpu)
        if (!cpu_fits(f, cpu.vendor, cpu.family)) {
            const std::string have = (cpu.vendor.empty() ? "?" : cpu.vendor) + " " + Hexn(static_cast<int32_t>(cpu.family));
            not_applicable_end(Msg::NotApplicableCpu, {g.cfgname, have, cpu_for_text(f)}, {g.cfgpath, have, cpu_for_text(f)});
        }
}

// Before the first command: a PC the file does not fit ends the run, nothing read or written.
void refuse_unfitting_pc(const Fits& fits) {
    refuse_unfitting_cpu(fits);
    const std::vector<PciAddress> all = fits.pci.empty() ? std::vector<PciAddress>{} : mach().pci_functions();
    for (const std::vector<std::string>& ids : fits.pci) {
        const bool any = std::any_of(all.begin(), all.end(), [&](const PciAddress& a) {
            const PciIdentity id = identity(a);
            return for_fits(ids, id.vendor, id.device);
        });
        if (!any) not_applicable_end(Msg::NotApplicable, {g.cfgname, ids_text(ids)}, {g.cfgpath, ids_text(ids)});
    }
}

// --fits: the description files of the search path whose FOR lines this
// PC fits (a file without one says nothing of what it fits), each once.
void list_fitting_files() {
    std::vector<PciIdentity> here;
    for (const PciAddress& a : mach().pci_functions()) here.push_back(identity(a));
    const CpuIdentity cpu = mach().cpu_identity();
    std::set<std::string> seen;
    for (const std::string& folder : search_folders())
        for (const std::string& file : description_files(folder)) {
            if (!seen.insert(absolute_path(file)).second) continue;
            const Fits fits = scan_fits(file);
            const bool all = !fits.empty() && std::all_of(fits.pci.begin(), fits.pci.end(), [&](const std::vector<std::string>& ids) {
                return std::any_of(here.begin(), here.end(), [&](const PciIdentity& id) { return for_fits(ids, id.vendor, id.device); });
            }) && std::all_of(fits.cpu.begin(), fits.cpu.end(), [&](const CpuFor& f) { return cpu_fits(f, cpu.vendor, cpu.family); });
            if (all) con().writeln(file);
        }
}

// The functions --pci names: one that must be there, or every one (that
// matches) of every domain the machine has.
std::vector<PciAddress> chosen_functions(const std::string& text) {
    PciChoice c;
    if (!parse_pci_choice(text, c))
        errorexit(Msg::PciChoiceBad, {text});
    refuse_unless_pci_file(text);
    const Fits fits = scan_fits(g.cfgname);
    if (c.kind == PciChoice::one) {
        refuse_unfitting_cpu(fits);
        if (mach().config_size(c.address) == 0) errorexit(Msg::PciNoFunction, {pci_text(c.address)});
        // (without FOR lines no ID is read for it)
        if (const PciIdentity id = fits.pci.empty() ? PciIdentity{} : identity(c.address); !function_fits(fits, id)) {
            const std::string have = Hexword(id.vendor) + ":" + Hexword(id.device);
            std::string wanted;
            for (const std::vector<std::string>& ids : fits.pci) wanted += (wanted.empty() ? "" : " / ") + ids_text(ids);
            not_applicable_end(Msg::NotApplicableFunction, {g.cfgname, pci_text(c.address), have, wanted},
                      {g.cfgpath, pci_text(c.address), have, wanted});
        }
        return {c.address};
    }
    refuse_unfitting_pc(fits);
    // only the functions the file fits
    std::vector<PciAddress> chosen;
    for (const PciAddress& a : mach().pci_functions())
        if ((c.kind == PciChoice::all || (c.kind == PciChoice::slot ? pci_in_slot(c, a) : pci_matches(c, identity(a)))) &&
            (fits.pci.empty() || function_fits(fits, identity(a))))
            chosen.push_back(a);
    if (chosen.empty() && c.kind == PciChoice::all) errorexit(Msg::PciNoneHere);
    if (chosen.empty()) errorexit(Msg::PciNoneChosen, {pci_choice_text(c)});
    return chosen;
}

// Each function's pass: its heading line, then every command on it.
void pci_passes(const std::string& choice) {
    const std::vector<PciAddress> chosen = chosen_functions(choice);
    const int first = g_run_args.number;
    g.pci_several = chosen.size() > 1;
    for (const PciAddress& a : chosen) {
        if (con().wherex() > 1) con().writeln();
        con().writeln(pci_heading(a, identity(a)));
        g.pci_chosen = true;
        g.pci_function = a;
        g_run_args.number = first;
        argument_loop();
        ++g.pci_pass;
    }
    if (!g.field_set_missed.empty()) errorexit(Msg::RegisterNotFound, {"--set=" + g.field_set_missed});
}


// One run from its options to keeping the machine's state; the exit code.
// golden: the run of --diff on the simulated PC of its file, which has no
// capture, journal, trace or state file.
int run(const Options& opt, std::unique_ptr<Machine>& machine, bool golden = false) {
    CaptureMachine* capture = nullptr;
    int code = 0;
    try {
        options_without_machine(opt);
        g.verify = opt.verify;
        g.brief = opt.brief;
        g.refuse_shared = !opt.shared && !golden && machine_name() == "hw";
        // found out before the first command runs, not after the whole report
        if (!opt.capture.empty())
            if (const std::string problem = capture_problem(opt.capture); !problem.empty())
                errorexit(problem, exit_code(Msg::CaptureRefused));
        MachineError err;
        machine = golden ? open_sim_machine(opt.diff, "", "", err) : open_machine(err);
        if (!machine) errorexit(err.message, static_cast<uint16_t>(err.code));
        if (!opt.capture.empty() && !golden) {
            machine = std::make_unique<CaptureMachine>(std::move(machine), machine_name());
            capture = static_cast<CaptureMachine*>(machine.get());
        }
        set_machine(machine.get());
        if (opt.fits) {
            list_fitting_files();
            leave_program(0);
        }
        choose_cpus(opt);
        if (!opt.journal.empty() && !golden) {
            choose_file();
            journal_open(opt.journal, machine_name(), this_run_binding(), [] { return scan_index_lines(g.cfgname); });
        }
        // the report's writes, and the log's, take their old values from the reads kept there
        if (g_json || machine->notes_writes()) journal_report_writes();
        start_up();
        if (!opt.sets.empty()) resolve_field_sets(opt.sets);
        if (!opt.pci.empty()) pci_passes(opt.pci);
        else {
            read_ahead(g.cfgname);
            if (!golden) refuse_unfitting_pc(scan_fits(g.cfgname));
            argument_loop();
        }
        if (opt.diff.empty() && !opt.metrics) rules_end();  // --diff: after the comparison; --metrics: in them
        normal_end();
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    myexit();
    if (machine) {
        std::string why;
        if (!machine->finish(why)) {
            con().error_message(why, why);
            code = exit_code(Msg::StateNotWritable);
        }
        std::string problem;
        if (capture && !capture->save(opt.capture, problem)) {
            con().error_message(problem, problem);
            code = exit_code(Msg::CaptureRefused);
        }
    }
    return code;
}

// --diff: the commands run on this machine, then on the golden simulated PC,
// writing nothing; the registers that differ are written, and exit 48 says
// that some did. A run that fails ends the program with its own code and
// its text.
int run_diff(const Options& opt, std::unique_ptr<Machine>& machine) {
    forbid_writes(true);
    DiffCollector here, golden;
    set_report_sink(&here);
    int code = run(opt, machine);
    const std::string file = utf8(std::string_view(g.cfgname)), here_name = machine_name();
    const DocumentHead head = document_head();
    set_report_sink(nullptr);
    con().flush();
    // the text of this machine's run; the golden run's only when it fails
    std::vector<std::string> messages = g_messages.take();
    const std::string unmet_line = unmet_summary();
    std::vector<UnmetExpect> unmet = std::move(g.unmet);
    if (code == 0) {
        reset_run_state();
        g_exited = false;
        set_report_sink(&golden);
        code = run(opt, machine, true);
        set_report_sink(nullptr);
        con().flush();
        std::vector<std::string> golden_messages = g_messages.take();
        if (code != 0) messages = std::move(golden_messages);
    }
    forbid_writes(false);
    const DiffResult d = compare_runs(here, golden);
    // the rules of this machine weigh more than its drift
    int result = code != 0 ? code : d.registers.empty() ? 0 : exit_code(Msg::DiffFound);
    if (code == 0 && !unmet.empty()) {
        result = exit_code(Msg::ExpectUnmet);
        messages.push_back(utf8(unmet_line));
    }
    if (opt.json) {
        con().write_document(diff_json(code != 0 ? DiffResult{} : d, head, opt.diff, messages, result));
    } else if (code != 0) {
        for (const std::string& m : messages) con().write_document(m + "\n");
    } else {
        con().write_document(diff_text(d, file, here_name, opt.diff));
        if (result == exit_code(Msg::ExpectUnmet)) con().write_document(utf8(unmet_line) + "\n");
    }
    if (code == 0 && !d.registers.empty()) con().error_line(diff_summary(d, opt.diff));
    if (result == exit_code(Msg::ExpectUnmet)) {
        g.unmet = std::move(unmet);
        list_unmet();
        con().error_line(unmet_line);
    }
    return result;
}

// Called while an exception that is not a ProgramExit is being handled
// (no memory, a library error): says so, and nothing of the run is kept.
int unexpected_end(Console* console) noexcept {
    const char* what = message_around(Msg::InternalUnknown).first.data();
    try {
        throw;
    } catch (const std::bad_alloc&) {
        what = message_around(Msg::InternalNoMemory).first.data();
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    const auto [before, after] = message_around(Msg::InternalError);
    try {
        if (console) {
            const std::string text = message(Msg::InternalError, {what});
            console->writeln();
            console->error_message(text, text);
            console->restore_start_attr();
            myexit();
            return exit_code(Msg::InternalError);
        }
    } catch (...) {
    }
    // no console to say it on
    std::fprintf(stderr, "regmill: %.*s%s%.*s\n", static_cast<int>(before.size()), before.data(), what,
                 static_cast<int>(after.size()), after.data());
    return exit_code(Msg::InternalError);
}

// Closes the --json document after the run, with what it wrote as text.
int finish_json(JsonReport& json, int code) noexcept {
    try {
        set_report_sink(nullptr);
        con().flush();
        json.finish(g_messages, code);
    } catch (...) {
        code = unexpected_end(nullptr);
    }
    g_json = nullptr;
    return code;
}

// A report, document or help text that did not reach standard output is
// no success; a closed pipe ends by its signal instead (main raises it).
int output_checked(Console& console, int code) {
    const int err = term_output_error();
    if (err == 0 || err == EPIPE) return code;
    console.error_line(message(Msg::OutputNotWritten, {message(Msg::CauseErrno, {std::to_string(err), std::strerror(err)})}));
    return code == 0 ? exit_code(Msg::OutputNotWritten) : code;
}

// Writes the --metrics text after the run; what the run wrote as text is
// on standard error where it was an error, and goes nowhere else.
int finish_metrics(MetricsReport& metrics, int code) noexcept {
    try {
        set_report_sink(nullptr);
        con().flush();
        g_messages.take();
        con().write_document(metrics.finish(code));
    } catch (...) {
        code = unexpected_end(nullptr);
    }
    g_metrics = nullptr;
    return code;
}

}  // namespace

void detect_redirection(bool& output_redirected) { output_redirected = con().redirected(); }

void int06() { errorexit(Msg::UnknownOpcode); }

void machine_notice(Notice kind, const std::string& text) {
    const int col = con().wherex();
    if (col > 1) con().writeln();
    if (kind == Notice::cause) con().error_message(text, text);  // the cause of the end that follows
    else con().writeln(text);
    if (kind == Notice::warning) con().write(std::string(static_cast<std::size_t>(col - 1), ' '));
}

void myexit() {
    if (g_exited) return;
    g_exited = true;
    set_invalid_opcode_handler(previous_06);
    set_refusal_handler(alt_refusal);
    set_notice_handler(alt_notice);
    con().restore_start_attr();  // the terminal's own colours, which light grey on black stood for
    con().writeln();
    con().clear_to_end();
}

void reset_run_state() {
    g = State{};
    g_run_args = RunArguments{};
    reset_macro_list();
    reset_flush_setting();
    reset_register_access();
    reset_statements();
    reset_shown_register();
}

int regmill_main(int argc, char** argv) {
    reset_run_state();
    g_exited = false;
    g_messages = MessageLines{};
    g_started = utc_time_text();
    std::unique_ptr<Console> console;
    std::unique_ptr<JsonReport> json;
    std::unique_ptr<MetricsReport> metrics;
    std::unique_ptr<Machine> machine;  // released unsaved unless the run ends in order
    int code;
    try {
        choose_message_language();
        std::vector<std::string>& args = params();
        args.assign(argv, argv + argc);
        Options opt = take_options(args);
        if (opt.journal.empty()) opt.journal = env_value("REGMILL_JOURNAL");
        // --help, --version, --check and a bad option end before any machine is opened
        const bool diffing = !opt.diff.empty() && opt.error.empty() && !opt.help && !opt.version && !opt.check;
        g_document = opt.json || opt.metrics || diffing;
        console.reset(make_console(g_document, opt.color));
        set_console(console.get());
        if (opt.json && !diffing && !opt.access && !opt.check) {  // --access, --check: documents of their own
            json = std::make_unique<JsonReport>();
            json->set_source(document_head());
            g_json = json.get();
            set_report_sink(g_json);
        } else if (opt.metrics && opt.error.empty()) {
            metrics = std::make_unique<MetricsReport>();
            g_metrics = metrics.get();
            set_report_sink(g_metrics);
        }
        code = diffing ? run_diff(opt, machine) : run(opt, machine);
    } catch (...) {
        code = unexpected_end(console.get());
    }
    // the undo file gets this run's writes from the journal: a failure is the run's end too
    if (const int undo = journal_finish(); undo != 0 && code == 0) code = undo;
    if (json) code = finish_json(*json, code);
    if (metrics) code = finish_metrics(*metrics, code);
    journal_close();  // its lines are each written whole: what was done stays noted
    if (console) {
        console->flush();
        console->restore_terminal();
        code = output_checked(*console, code);
    }
    set_machine(nullptr);
    set_console(nullptr);
    return code;
}
