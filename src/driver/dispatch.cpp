#include "driver/dispatch.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "x86/flatmem.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "cpulist/cpulist.h"
#include "display/step/step.h"
#include "fatal/fatal.h"
#include "interp/reader.h"
#include "pci/pciaddr.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/textfile.h"
#include "regs/journal.h"
#include "regs/parse.h"
#include "report/report.h"
#include "state/state.h"

namespace {

std::string g_command_text;  // the command being run, held whole

// An undo file made for another description file or machine ends the run
// before its first command: its old values belong to other registers.
void refuse_foreign_undo(TextFile& undo_commands_file) {
    std::string why;
    if (!undo_file_fits(undo_commands_file.path(), this_run_binding(), why))
        errorexit(Msg::UndoRefused, {undo_commands_file.name(), why}, {undo_commands_file.path(), why});
}

// The value part of the command as typed, before it was upper-cased: a
// DAT file's name for standard error.
std::string typed_value(std::string typed) {
    if (inset(kSwitchStarts, firstchar(typed))) typed.erase(0, 1);
    const std::size_t eq = typed.find('=');
    return eq == std::string::npos ? std::string() : typed.substr(eq + 1);
}

// Splits the command into name part and value part, and what it asks for.
// The commands that are no pass (DAT, QUIET, VERBOSE, L2) are done here.
Command classify(const std::string& typed) {
    std::string c = g_command_text;
    if (inset(kSwitchStarts, firstchar(c))) c.erase(0, 1);
    std::size_t eq = c.find('=');
    std::string name = eq == std::string::npos ? c : c.substr(0, eq);
    if (eq != std::string::npos && !name.empty() && name.back() == ':') name.pop_back();
    Command command;
    command.name = name;
    if (eq != std::string::npos) command.value = c.substr(eq + 1);
    const std::string is = command.name.str();
    if (inset(kDecimalDigits, firstchar(is))) {
        command.index = gethex(is);
        if (!number_rest().empty()) command.byte = static_cast<uint8_t>(gethex(number_rest().view()));
        command.kind = command.value.empty() ? cShowreg : csetreg;
        return command;
    }
    if (is == "DAT") {
        TextFile undo_commands_file;
        std::string name = command.value;
        if (name == "-") {
            undo_commands_file.open_stdin();  // the commands come from standard input
        } else {
            open(undo_commands_file, name, "", typed_value(typed));
            refuse_foreign_undo(undo_commands_file);
            if (undo_catch_up(undo_commands_file.path())) open(undo_commands_file, name, "", typed_value(typed));
        }
        // its --pci lines choose functions for its own lines only
        const bool chosen = g.pci_chosen;
        const PciAddress fn = g.pci_function;
        run_next_command(undo_commands_file, "");
        g.pci_chosen = chosen;
        g.pci_function = fn;
        undo_commands_file.close();
        return {};
    }
    // a value after these is ignored: left in the command's value it would be
    // taken as the answer of the first interactive step and written
    if (is == "SHOW") return {.kind = cShowall};
    if (is == "QUIET") {
        g.quietmode = true;
        return {};
    }
    if (is == "VERBOSE") {
        g.quietmode = false;
        return {};
    }
    if (is == "L2") {
        if (g.cachesize == 0) {
            g.cachesize = Cachesize_kb(command.value);
            if (g.cachesize > 256) setbig(static_cast<uint16_t>(g.cachesize / 32));
        }
        return {};
    }
    command.kind = cMacro;
    // held whole: cut, a list's last name would name another variable
    command.macro_args = std::move(command.value);
    command.value.clear();
    return command;
}

// A pass that did not do what its command asked for ends the program, at
// whatever command it stands: a macro no line defines, a register no index
// line names, a value that was not written.
void check_done(CommandKind command_kind, const std::string& value) {
    if (command_kind == cMacro && !g.wanted_macro.empty()) errorexit(Msg::MacroNotFound, {g.wanted_macro.str()});
    if (command_kind != cShowreg && command_kind != csetreg) return;
    if (!g.reg_found) errorexit(Msg::RegisterNotFound, {g.command_name.str()});
    if (command_kind == csetreg && !g.set_written)
        errorexit(Msg::ValueNotWritten, {value, g.command_name.str()});
    if (command_kind == csetreg) verify_unshown_write();
    // some bits read back otherwise by design (write-one-to-clear): said, and
    // an end only when asked for
    if (g.readback_failed.empty()) return;
    if (g.verify) errorexit(g.readback_failed, exit_code(Msg::ReadbackDiffers));
    report_error(g.readback_failed);
}

// A command file's line "--cpu=LIST": the CPUs of the commands after it,
// as an undo file gives each MSR its own CPU.
bool cpu_line() {
    constexpr std::string_view head = "--CPU=";
    if (!std::string_view(g_command_text).starts_with(head)) return false;
    std::string value = g_command_text.substr(head.size());
    if (value == "ALL") value = "all";
    select_cpus(value, "--cpu=" + value, false);
    return true;
}

// A command file's line "--pci=ADDR": the function of the INDEX32 commands
// after it (none: BASEADR's), as an undo file gives each write its function.
bool pci_line() {
    constexpr std::string_view head = "--PCI=";
    if (!std::string_view(g_command_text).starts_with(head)) return false;
    const std::string value = g_command_text.substr(head.size());
    if (value == "NONE") {
        g.pci_chosen = false;
        return true;
    }
    PciAddress a;
    if (!parse_pci_address(value, a)) errorexit(Msg::PciChoiceBad, {value});
    if (mach().config_size(a) == 0) errorexit(Msg::PciNoFunction, {pci_text(a)});
    g.pci_chosen = true;
    g.pci_function = a;
    return true;
}

}  // namespace

void select_cpus(const std::string& value, const std::string& where, bool one) {
    const std::vector<int> online = mach().cpus();
    std::vector<int> cpus;
    if (!one && value == "all") {
        if (online.empty()) errorexit(Msg::CpuListUnreadable, {where});
        cpus = online;
    } else if (!parse_cpu_list(value, kMaxCpus, cpus) || (one && cpus.size() != 1)) {
        errorexit(one ? Msg::CpuNumberExpected : Msg::CpuListExpected, {where});
    }
    for (int cpu : cpus)
        if (!online.empty() && std::find(online.begin(), online.end(), cpu) == online.end())
            errorexit(Msg::CpuNotOnline, {where, std::to_string(cpu), cpu_list_text(online)});
    g.cpus = cpus;
    g.msr_cpu = cpus.front();
}

void ExecFieldSet(const FieldSet& f) {
    con().check_end_request();
    start_command();
    g_command_text = "--set=" + f.spec;
    report().command(g_command_text, g.pci_chosen ? pci_text(g.pci_function) : "");
    interpretCFG({.kind = csetreg, .value = f.value, .places = &f.places}, g.cfgname);
    journal_end_command();
    if (!g.reg_found && g.pci_several) {
        report_error(message(Msg::SetPassedOver, {f.spec, pci_text(g.pci_function)}));
        g.field_set_missed = f.spec;
        return;
    }
    if (!g.reg_found) errorexit(Msg::RegisterNotFound, {g_command_text});
    check_done(csetreg, f.value);
}

void run_next_command(TextFile& source_file, const std::string& Cmd) {
    std::optional<SourceScope> where;
    if (Cmd.empty()) where.emplace(source_file, true);
    for (;;) {
        con().check_end_request();
        if (!Cmd.empty()) {
            g_command_text = Cmd;
        } else {
            if (source_file.eof()) return;
            std::string line;
            std::size_t whole = 0;
            source_file.readline(line, &whole);
            // a comment line of a command file (no command begins with ';')
            if (firstchar(line) == ';') continue;
            // a line is read up to 255 characters: the rest of a command must not be lost
            if (whole > line.size())
                errorexit(Msg::CommandTooLong, {std::to_string(TextFile::kLineMax)});
            g_command_text = line;
        }
        start_command();
        Command command;
        const std::string typed = g_command_text;
        g_command_text = upper_case(g_command_text);
        if (!cpu_line() && !pci_line() && !g_command_text.empty()) command = classify(typed);
        if (command.kind != cNone) report().command(g_command_text, g.pci_chosen ? pci_text(g.pci_function) : "");
        interpretCFG(command, g.cfgname);
        journal_end_command();
        check_done(command.kind, command.value);
        if (!Cmd.empty()) return;
    }
}
