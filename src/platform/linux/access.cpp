#include "platform/linux/access.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/io.h>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/messages.h"

namespace {

constexpr int kCapDacOverride = 1, kCapSysRawio = 17, kCapSysAdmin = 21;

// The effective capabilities of this process (CapEff of its status).
uint64_t effective_caps(const std::string& proc) {
    std::ifstream in(proc + "/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 7, "CapEff:") == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
    // Without a readable CapEff line the process counts as having no capabilities, so each test of
    // one answers no.
    return 0;
}

// Capability numbers are bit positions: 200000h has only bit 21 set, which is kCapSysAdmin.
bool has(uint64_t caps, int cap) { return (caps >> cap) & 1; }

// Whether the process may open path so, by its permissions, without opening it.
bool may(const std::string& path, int how) { return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Empty when the file cannot be read, which looks the same as an empty first line.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The first resource file of a BAR that sysfs lists (functions in address
// order, BARs 0 to 5); empty when no function has one. Host bridges often
// have no BAR at all, so the first function's resource0 says nothing.
std::string first_resource(const std::string& sysfs) {
    std::string first;
    DIR* d = opendir((sysfs + "/bus/pci/devices").c_str());
    if (!d) return first;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        for (int bar = 0; bar < 6; ++bar) {
            const std::string r = sysfs + "/bus/pci/devices/" + e->d_name + "/resource" + std::to_string(bar);
            if (!exists(r)) continue;
            if (first.empty() || r < first) first = r;
            break;
        }
    }
    closedir(d);
    return first;
}

// The config file of the first function sysfs lists; empty when there is none.
std::string first_config(const std::string& sysfs, int& functions) {
    functions = 0;
    std::string first;
    DIR* d = opendir((sysfs + "/bus/pci/devices").c_str());
    if (!d) return first;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        ++functions;
        const std::string c = sysfs + "/bus/pci/devices/" + e->d_name + "/config";
        // readdir promises no order, so the smallest path is kept; the choice then stays the same
        // from run to run.
        if (first.empty() || c < first) first = c;
    }
    closedir(d);
    return first;
}

std::string line(const std::string& what, const std::string& answer) {
    std::string l = what + ":";
    // Pads the label and its colon to 30 characters so that the answers line up; a longer label is
    // kept whole and pushes its answer right.
    if (l.size() < 30) l.resize(30, ' ');
    return l + " " + answer;
}

// What the kernel answers to a request for the ports below 400h: the
// rights are given back at once, and no port is read or written.
std::string port_answer(const HwOptions& o) {
    const int err = o.rights(false);
    if (err == 0) {
        if (ioperm(0, 0x400, 0) != 0) {
        }
        return message(Msg::AccessOk);
    }
    if (err == ENOSYS) return message(Msg::CauseNoPortIo);
    if (err == EPERM || err == EACCES) return message(Msg::AccessNoRawio);
    return message(Msg::CauseErrno, {std::to_string(err), std::strerror(err)});
}

}  // namespace

AccessAnswers access_answers(const HwOptions& o) {
    const uint64_t caps = effective_caps(o.proc);
    const uid_t euid = geteuid();
    const std::string lock = kernel_lockdown(o.sysfs);
    const std::string locked = message(Msg::CauseLockdown, {lock});
    const std::string ok = message(Msg::AccessOk);
    const auto yes_no = [&caps](uint64_t cap) { return message(has(caps, cap) ? Msg::AccessYes : Msg::AccessNo); };
    AccessAnswers out;
    out.heading = message(Msg::AccessHeading);
    out.user_label = message(Msg::AccessUser);
    out.user = message(euid == 0 ? Msg::AccessUserRoot : Msg::AccessUserLine,
                       {std::to_string(euid), yes_no(kCapSysAdmin), yes_no(kCapSysRawio),
                        lock.empty() ? message(Msg::AccessNoLockdown) : lock});
    const auto answer = [&](const char* kind, Msg label, const std::string& text, bool whole) {
        out.kinds.push_back({kind, message(label), whole, text});
    };

    // PCI: sysfs serves all of a function only with CAP_SYS_ADMIN, else 64 bytes
    int functions = 0;
    const std::string config = first_config(o.sysfs, functions);
    std::string read, write;
    if (config.empty()) read = write = message(Msg::AccessNoPci, {o.sysfs});
    else if (!may(config, R_OK)) read = message(Msg::AccessNoRead, {config});
    else if (!has(caps, kCapSysAdmin)) read = message(Msg::AccessPciHeaderOnly);
    else read = message(Msg::AccessPciFunctions, {std::to_string(functions)});
    if (write.empty()) {
        if (!lock.empty()) write = locked;
        else if (!may(config, W_OK) && !has(caps, kCapDacOverride)) write = message(Msg::AccessNoWriteRoot, {config});
        else if (!has(caps, kCapSysAdmin)) write = message(Msg::AccessPciWriteHeaderOnly);
        else write = ok;
    }
    answer("pci_read", Msg::AccessPciRead, read, !config.empty() && may(config, R_OK) && has(caps, kCapSysAdmin));
    answer("pci_write", Msg::AccessPciWrite, write, write == ok);

    // ports: ioperm and iopl need CAP_SYS_RAWIO and a kernel without lockdown,
    // and a kernel with port I/O at all; on this process's own rights
    // (not stand-ins) the call itself is asked, touching no port
    std::string ports = ok;
    if (!lock.empty()) ports = locked;
    else if (!has(caps, kCapSysRawio)) ports = message(Msg::AccessNoRawio);
    else if (o.proc == "/proc") ports = port_answer(o);
    answer("ports", Msg::AccessPorts, ports, ports == ok);

    // memory-mapped registers: /dev/mem needs CAP_SYS_RAWIO, a BAR's
    // resource file the right to open it; lockdown forbids both
    const std::string mem = o.dev + "/mem";
    std::string m = ok;
    if (!lock.empty()) m = locked;
    else if (!exists(mem)) m = message(Msg::AccessMissing, {mem});
    else if (!has(caps, kCapSysRawio)) m = message(Msg::AccessNoRawio);
    else if (!may(mem, R_OK | W_OK)) m = message(Msg::AccessNoWrite, {mem});
    answer("mem", Msg::AccessMem, m, m == ok);
    const std::string resource = first_resource(o.sysfs);
    std::string bar = ok;
    if (config.empty()) bar = message(Msg::AccessNoPci, {o.sysfs});
    else if (!lock.empty()) bar = locked;
    else if (resource.empty()) bar = message(Msg::AccessMissing, {o.sysfs + "/bus/pci/devices/*/resourceN"});
    else if (!may(resource, R_OK | W_OK)) bar = message(Msg::AccessNoWrite, {resource});
    answer("mem_bar", Msg::AccessMemBar, bar, bar == ok);

    // MSRs: the msr module, its device, and for writes its allow_writes
    const std::string msr = o.dev + "/cpu/0/msr";
    std::string rd, wr;
    if (!exists(o.sysfs + "/module/msr") && !exists(msr)) rd = message(Msg::CauseNoMsrModule);
    else if (!exists(msr)) rd = message(Msg::AccessMissing, {msr});
    else if (!has(caps, kCapSysRawio)) rd = message(Msg::AccessNoRawio);
    else if (!may(msr, R_OK)) rd = message(Msg::AccessNoRead, {msr});
    else rd = ok;
    const std::string allow = first_line(o.sysfs + "/module/msr/parameters/allow_writes");
    if (rd != ok) wr = rd;
    else if (!lock.empty()) wr = locked;
    else if (allow == "off") wr = message(Msg::AccessMsrWritesOff);
    else if (!may(msr, W_OK)) wr = message(Msg::AccessNoWrite, {msr});
    else wr = allow == "on" ? ok : message(Msg::AccessMsrWritesLogged, {allow.empty() ? std::string("?") : allow});
    answer("msr_read", Msg::AccessMsrRead, rd, rd == ok);
    // allowed and logged by the kernel is allowed
    answer("msr_write", Msg::AccessMsrWrite, wr, rd == ok && lock.empty() && allow != "off" && may(msr, W_OK));
    return out;
}

std::vector<std::string> access_report(const HwOptions& o) {
    const AccessAnswers a = access_answers(o);
    std::vector<std::string> out{a.heading, line(a.user_label, a.user)};
    for (const AccessAnswer& k : a.kinds) out.push_back(line(k.label, k.text));
    return out;
}
