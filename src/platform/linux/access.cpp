#include "platform/linux/access.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCapDacOverride = 1, kCapSysRawio = 17, kCapSysAdmin = 21;

// The effective capabilities of this process (CapEff of its status).
uint64_t effective_caps(const std::string& proc) {
    std::ifstream in(proc + "/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 7, "CapEff:") == 0) return std::strtoull(line.c_str() + 7, nullptr, 16);
    return 0;
}

bool has(uint64_t caps, int cap) { return (caps >> cap) & 1; }

// Whether the process may open path so, by its permissions, without opening it.
bool may(const std::string& path, int how) { return faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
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
        if (first.empty() || c < first) first = c;
    }
    closedir(d);
    return first;
}

std::string line(const std::string& what, const std::string& answer) {
    std::string l = what + ":";
    if (l.size() < 30) l.resize(30, ' ');
    return l + " " + answer;
}

}  // namespace

std::vector<std::string> access_report(const HwOptions& o) {
    const uint64_t caps = effective_caps(o.proc);
    const uid_t euid = geteuid();
    const std::string lock = kernel_lockdown(o.sysfs);
    const std::string locked = "Kernel-Lockdown (" + lock + ")";
    std::vector<std::string> out;
    out.push_back("Zugriffsrechte der echten Maschine (gefragt, nichts gelesen oder geschrieben):");
    out.push_back(line("Benutzer", "UID " + std::to_string(euid) + (euid == 0 ? " (root)" : "") + ", CAP_SYS_ADMIN " +
                                       (has(caps, kCapSysAdmin) ? "ja" : "nein") + ", CAP_SYS_RAWIO " +
                                       (has(caps, kCapSysRawio) ? "ja" : "nein") + ", Kernel-Lockdown " +
                                       (lock.empty() ? "keiner" : lock)));

    // PCI: sysfs serves all of a function only with CAP_SYS_ADMIN, else 64 bytes
    int functions = 0;
    const std::string config = first_config(o.sysfs, functions);
    std::string read, write;
    if (config.empty()) read = write = "sysfs listet keine PCI-Funktion (" + o.sysfs + "/bus/pci/devices)";
    else if (!may(config, R_OK)) read = "keine Leserechte auf " + config;
    else if (!has(caps, kCapSysAdmin)) read = "nur die ersten 64 Bytes jeder Funktion (ohne CAP_SYS_ADMIN)";
    else read = "ok (" + std::to_string(functions) + " Funktionen in sysfs)";
    if (write.empty()) {
        if (!lock.empty()) write = locked;
        else if (!may(config, W_OK) && !has(caps, kCapDacOverride)) write = "keine Schreibrechte auf " + config + " (keine root-Rechte)";
        else if (!has(caps, kCapSysAdmin)) write = "ohne CAP_SYS_ADMIN nur die ersten 64 Bytes";
        else write = "ok";
    }
    out.push_back(line("PCI-Konfiguration lesen", read));
    out.push_back(line("PCI-Konfiguration schreiben", write));

    // ports: ioperm and iopl need CAP_SYS_RAWIO and a kernel without lockdown
    std::string ports = "ok";
    if (!lock.empty()) ports = locked;
    else if (!has(caps, kCapSysRawio)) ports = "keine root-Rechte (CAP_SYS_RAWIO fehlt)";
    out.push_back(line("Port-Zugriff (ioperm/iopl)", ports));

    // MSRs: the msr module, its device, and for writes its allow_writes
    const std::string msr = o.dev + "/cpu/0/msr";
    std::string rd, wr;
    if (!exists(o.sysfs + "/module/msr") && !exists(msr)) rd = "das Modul msr ist nicht geladen (modprobe msr)";
    else if (!exists(msr)) rd = msr + " fehlt";
    else if (!has(caps, kCapSysRawio)) rd = "keine root-Rechte (CAP_SYS_RAWIO fehlt)";
    else if (!may(msr, R_OK)) rd = "keine Leserechte auf " + msr;
    else rd = "ok";
    const std::string allow = first_line(o.sysfs + "/module/msr/parameters/allow_writes");
    if (rd != "ok") wr = rd;
    else if (!lock.empty()) wr = locked;
    else if (allow == "off") wr = "der Kernel sperrt MSR-Schreibzugriffe (msr.allow_writes=off)";
    else if (!may(msr, W_OK)) wr = "keine Schreibrechte auf " + msr;
    else wr = allow == "on" ? "ok" : "ok (msr.allow_writes=" + (allow.empty() ? std::string("?") : allow) + ": der Kernel meldet jeden Schreibzugriff)";
    out.push_back(line("MSR lesen", rd));
    out.push_back(line("MSR schreiben", wr));
    return out;
}
