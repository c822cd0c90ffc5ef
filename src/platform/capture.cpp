#include "platform/capture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/messages.h"
#include "platform/paths.h"
#include "platform/safefile.h"
#include "platform/textfile.h"

namespace {

// 32 bits are handled apart because shifting a 32-bit value by 32 is undefined.
uint32_t width_mask(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

// How far above its select register a window's data register may lie (an
// I/O APIC's is 10h above); a read farther off after a write is a register
// of its own.
constexpr uint64_t kWindowSpan = 0x40;

std::string hex(uint64_t v, int digits = 0) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// The dump of one PCI function beside the machine file: NAME.BB-DD.F.lspci,
// NAME.DDDD-BB-DD.F.lspci outside domain 0
std::string dump_name(const std::string& stem, const PciAddress& a) {
    char buf[32];
    if (a.domain != 0) std::snprintf(buf, sizeof buf, ".%04X-%02X-%02X.%u.lspci", a.domain, a.bus, a.dev, a.fn);
    else std::snprintf(buf, sizeof buf, ".%02X-%02X.%u.lspci", a.bus, a.dev, a.fn);
    return stem + buf;
}

// What the simulated PC answers to a flags round trip on each generation.
uint32_t sim_flags(int generation, uint32_t v) {
    // Writing 7002h reads back as F002h below 286, 0002h on a 286 and 7002h from 386 on. Flags
    // alone therefore cannot tell a 386 from a 486 or 586.
    if (generation < 286) return v | 0xF000u;
    if (generation < 386) return v & ~0xF000u;
    return v & ~0x8000u;
}

}  // namespace

CaptureMachine::CaptureMachine(std::unique_ptr<Machine> inner, std::string source)
    : inner_(std::move(inner)), source_(std::move(source)) {}

bool CaptureMachine::special_port(uint16_t port) const {
    // Ports that must not become half of an index/data pair: an out to one of them followed by a
    // read elsewhere is no sign of an indexed chip.
    return (port >= 0xCF8 && port <= 0xCFF) || port == 0x60 || port == 0x64 || port == 0x92;
}

// The pointer goes into chips_, so it is good only until the next push_back there.
CaptureMachine::Chip* CaptureMachine::chip_with_data(uint16_t port) {
    for (Chip& c : chips_)
        if (c.data_port == port) return &c;
    return nullptr;
}

CaptureMachine::PciBytes* CaptureMachine::touch(const PciAddress& a) {
    // A function already known is returned untouched, which makes the snapshot below a single
    // event: later writes by the run do not alter it.
    if (auto it = pci_.find(a); it != pci_.end()) return &it->second;
    const unsigned size = inner_->config_size(a);
    if (size == 0) return nullptr;  // no function: it reads all ones on the copy too
    PciBytes& p = pci_[a];
    // The elements are int16_t so that -1, not served, stays distinct from a byte that really read
    // FFh.
    p.bytes.fill(-1);
    p.size = size;
    const std::vector<uint8_t> space = inner_->config_space(a);
    for (std::size_t i = 0; i < space.size() && i < size; ++i) p.bytes[i] = space[i];
    return &p;
}

// Bytes the whole read did not get (sysfs serves 64 to a user) keep what the run read.
void CaptureMachine::pci_read(const PciAddress& a, unsigned offset, int width, uint32_t v) {
    PciBytes* p = touch(a);
    if (!p) return;
    // Little-endian: a 32-bit read of 12345678h at 40h offers 78h to byte 40h and 12h to byte 43h.
    // Only bytes still at -1 take it, and an access running past the function's size is cut off
    // there.
    for (unsigned i = 0; i < static_cast<unsigned>(width / 8) && offset + i < p->size; ++i)
        if (p->bytes[offset + i] < 0) p->bytes[offset + i] = static_cast<int16_t>((v >> (8 * i)) & 0xFF);
}

uint32_t CaptureMachine::config_read(const PciAddress& a, unsigned offset, int width) {
    touch(a);
    const uint32_t v = inner_->config_read(a, offset, width);
    pci_read(a, offset, width, v);
    return v;
}

void CaptureMachine::config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) {
    // Has to come before the write, or the snapshot would hold the value the run wrote instead of
    // the one it found.
    touch(a);
    inner_->config_write(a, offset, width, value);
}

std::vector<uint8_t> CaptureMachine::config_space(const PciAddress& a) {
    touch(a);
    return inner_->config_space(a);
}

// The inner machine serves CF8h/CFCh itself (and traces them as ports); the
// capture only follows which function and offset each access reaches.
uint32_t CaptureMachine::port_in(int width, uint16_t port) {
    const PciPortAccess pci = pci_port_access(cf8_, width, port);
    if (pci.kind == PciPortAccess::data) touch(pci.fn);
    const uint32_t v = inner_->port_in(width, port);
    // Any port read uses up the flag, so only a read with no other port read since the out can
    // found a new pair.
    const bool after_out = last_was_out_;
    last_was_out_ = false;
    // With the latch's enable bit clear these ports select no function; the read is then left out
    // altogether, not filed as a plain port.
    if (port >= 0xCFC && port <= 0xCFF) {
        if (pci.kind == PciPortAccess::data) pci_read(pci.fn, pci.offset, width, v);
    } else if (port == 0x60 || port == 0x64) {
        if (port == 0x64) {
            // text() compares the two counts and calls the controller stuck only if they are
            // equal, so one status read with bit 1 clear is enough to rule that out.
            ++kbc_status_reads_;
            if (v & 0x02) ++kbc_busy_reads_;
        }
        if (port == 0x60 && kbc_d0_ && !kbc_seen_) {
            kbc_output_ = static_cast<uint8_t>(v);
            kbc_seen_ = true;
        }
        kbc_d0_ = false;
    } else if (port != 0xCF8 && port != 0x92 && chip_with_data(port)) {
        // Once a pair is known, a data read needs no out directly before it: it is filed under the
        // last value written to the index port. A wider read widens the chip, and with it the mask
        // on the index.
        Chip& c = *chip_with_data(port);
        if (width > c.width) c.width = width;
        c.regs.try_emplace(written_[c.index_port] & width_mask(c.width), v);
    } else if (!special_port(port) && after_out && last_out_port_ != port && !special_port(last_out_port_)) {
        // A new pair: out 2Eh, 20h followed by a read of 2Fh records index port 2Eh, data port 2Fh
        // and register 20h. The data port keeps this index port from then on, since
        // chip_with_data() finds it first.
        chips_.push_back({last_out_port_, port, width, {}});
        chips_.back().regs.emplace(written_[last_out_port_] & width_mask(width), v);
    } else {
        ports_.try_emplace(port, v);
    }
    return v;
}

void CaptureMachine::port_out(int width, uint16_t port, uint32_t value) {
    const PciPortAccess pci = pci_port_access(cf8_, width, port);
    if (pci.kind == PciPortAccess::data) touch(pci.fn);  // the bytes before the write
    inner_->port_out(width, port, value);
    last_was_out_ = true;
    last_out_port_ = port;
    written_[port] = value & width_mask(width);
    // Follows the write to the inner machine, so the access itself was judged by the old latch.
    // Narrower writes to CF8h do not change the latch.
    if (port == 0xCF8 && width == 32) cf8_ = value;
    if (port == 0x64) kbc_d0_ = (value & 0xFF) == 0xD0;
}

CaptureMachine::Window* CaptureMachine::window_with_data(uint64_t phys) {
    for (Window& w : windows_)
        if (w.data == phys) return &w;
    return nullptr;
}

bool CaptureMachine::in_window(uint64_t phys) const {
    for (const Window& w : windows_)
        if (phys >= w.base() && phys < w.end()) return true;
    return false;
}

bool CaptureMachine::in_bar(uint64_t phys) const {
    for (const auto& [base, size] : bars_)
        if (phys >= base && phys - base < size) return true;
    return false;
}

// A window's data register answers by the select's low byte, as the
// simulated PC's [[memory]] window does; other registers keep bytes.
uint32_t CaptureMachine::mem_in(int width, const MemAddr& a) {
    const uint32_t v = inner_->mem_in(width, a);
    const bool after_out = last_was_mem_out_;
    last_was_mem_out_ = false;
    const uint64_t sel = last_mem_out_;
    const bool select_below = after_out && width == last_mem_out_width_ && a.phys > sel && a.phys - sel <= kWindowSpan &&
                              a.phys % static_cast<uint64_t>(width / 8) == 0 && !in_bar(a.phys) && !in_bar(sel) &&
                              !in_window(a.phys) && !in_window(sel);
    Window* w = window_with_data(a.phys);
    if (!w && select_below) {
        windows_.push_back({sel, a.phys, width, {}});
        w = &windows_.back();
    }
    if (w) {
        w->regs.try_emplace(mem_written_[w->select] & 0xFF, v);
        return v;
    }
    for (int i = 0; i < width / 8; ++i) mem_.try_emplace(a.phys + static_cast<uint64_t>(i), static_cast<uint8_t>(v >> (8 * i)));
    return v;
}

void CaptureMachine::mem_out(int width, const MemAddr& a, uint32_t value) {
    inner_->mem_out(width, a, value);
    mem_written_[a.phys] = value & width_mask(width);
    last_was_mem_out_ = true;
    last_mem_out_ = a.phys;
    last_mem_out_width_ = width;
}

uint64_t CaptureMachine::bar_size(const PciAddress& pci, int bar, uint64_t base) {
    const uint64_t size = inner_->bar_size(pci, bar, base);
    // A size of 0 is not noted; the bytes read there then go into the page-wise regions of
    // memory_text().
    if (size != 0) bars_.try_emplace(base, size);
    return size;
}

// Memory as [[memory]] regions of bytes: one a BAR, so that the function's
// BAR finds it with its size; the other bytes read in regions within a page
// each, none over a BAR. Bytes not read stand in none and read as all ones.
void CaptureMachine::memory_text(std::ostream& t) const {
    auto bar_of = [&](uint64_t at) -> const std::pair<const uint64_t, uint64_t>* {
        for (const auto& b : bars_)
            if (at >= b.first && at - b.first < b.second) return &b;
        return nullptr;
    };
    auto region = [&](uint64_t base, uint64_t size, auto from, auto to) {
        t << "\n[[memory]]\nbase = 0x" << hex(base) << "\nsize = 0x" << hex(size) << "\nwidth = 8\ndefault = 0xFF\nregisters = {";
        const char* sep = " ";
        for (auto it = from; it != to; ++it) {
            t << sep << "\"" << hex(it->first - base) << "\" = 0x" << hex(it->second, 2);
            sep = ", ";
        }
        t << " }\n";
    };
    for (const auto& [base, size] : bars_)
        region(base, size, mem_.lower_bound(base), mem_.lower_bound(base + size));
    for (auto it = mem_.begin(); it != mem_.end();) {
        if (bar_of(it->first) || in_window(it->first)) {
            ++it;
            continue;
        }
        const uint64_t page = it->first & ~0xFFFull;
        auto end = it;
        uint64_t last = it->first;
        while (end != mem_.end() && (end->first & ~0xFFFull) == page && !bar_of(end->first) && !in_window(end->first))
            last = (end++)->first;
        // a BAR between two bytes of the page would lie inside the region
        for (const auto& b : bars_)
            if (b.first > it->first && b.first < last) last = b.first - 1;
        for (const Window& w : windows_)
            if (w.base() > it->first && w.base() < last) last = w.base() - 1;
        auto stop = mem_.upper_bound(last);
        region(it->first, last - it->first + 1, it, stop);
        it = stop;
    }
    window_text(t);
}

// A window as a [[memory]] block with select and data: the registers beside
// the data register (the select one among them) from the bytes read there,
// the ones behind it by the select value each was read with.
void CaptureMachine::window_text(std::ostream& t) const {
    for (const Window& w : windows_) {
        const uint64_t base = w.base(), step = static_cast<uint64_t>(w.width / 8);
        const uint32_t all_ones = width_mask(w.width);
        t << "\n[[memory]]\nbase = 0x" << hex(base) << "\nsize = 0x" << hex(w.end() - base) << "\nwidth = " << w.width
          << "\ndefault = 0x" << hex(all_ones) << "\nselect = \"" << hex(w.select - base) << "\"\ndata = \"" << hex(w.data - base)
          << "\"\nregisters = {";
        const char* sep = " ";
        for (uint64_t at = base; at < w.end(); at += step) {
            if (at == w.data || mem_.lower_bound(at) == mem_.lower_bound(at + step)) continue;
            uint32_t v = all_ones;
            for (uint64_t i = 0; i < step; ++i)
                if (auto b = mem_.find(at + i); b != mem_.end())
                    v = (v & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(b->second) << (8 * i));
            t << sep << "\"" << hex(at - base) << "\" = 0x" << hex(v);
            sep = ", ";
        }
        t << " }\nwindow = {";
        sep = " ";
        for (auto [r, v] : w.regs) {
            t << sep << "\"" << hex(r, 2) << "\" = 0x" << hex(v);
            sep = ", ";
        }
        t << " }\n";
    }
}

uint64_t CaptureMachine::rdmsr(int cpu, uint32_t msr) {
    // If the instruction faults, attempt() does not get to clear pending_ and no value is stored;
    // generation() then looks below 586.
    const uint64_t v = attempt(586, [&] { return inner_->rdmsr(cpu, msr); });
    msrs_[cpu].try_emplace(msr, v);
    return v;
}

void CaptureMachine::wrmsr(int cpu, uint32_t msr, uint64_t value) {
    // The lambda returns a dummy 0 because attempt() keeps the result in a variable, which cannot
    // be void.
    attempt(586, [&] {
        inner_->wrmsr(cpu, msr, value);
        return 0;
    });
}

uint32_t CaptureMachine::read_cr0() {
    const uint32_t v = attempt(386, [&] { return inner_->read_cr0(); });
    // Only the first value counts, as later ones may reflect the run's own write_cr0() or
    // enter_flat().
    if (!cr0_seen_) cr0_ = v;
    cr0_seen_ = true;
    return v;
}

void CaptureMachine::write_cr0(uint32_t value) {
    attempt(386, [&] {
        inner_->write_cr0(value);
        return 0;
    });
}

uint16_t CaptureMachine::smsw() {
    // Kept apart from CR0: text() needs to know which of the two reads succeeded.
    const uint16_t v = attempt(286, [&] { return inner_->smsw(); });
    if (!smsw_seen_) smsw_ = v;
    smsw_seen_ = true;
    return v;
}

void CaptureMachine::wbinvd() {
    attempt(486, [&] {
        inner_->wbinvd();
        return 0;
    });
}

void CaptureMachine::invd() {
    attempt(486, [&] {
        inner_->invd();
        return 0;
    });
}

void CaptureMachine::enter_flat() {
    // the switch writes CR0
    attempt(386, [&] {
        inner_->enter_flat();
        return 0;
    });
}

uint32_t CaptureMachine::flags_roundtrip(uint32_t value) {
    const uint32_t r = inner_->flags_roundtrip(value);
    // Every pair is kept, not just the first, because generation() wants a CPU that explains them
    // all.
    flags_.emplace_back(value, r);
    return r;
}

uint8_t CaptureMachine::peek(uint32_t linear) {
    const uint8_t v = inner_->peek(linear);
    // Of all the bytes peeked, only the one at FFFFEh is recorded; text() writes it as the BIOS
    // model.
    if (linear == 0xFFFFE && !bios_seen_) {
        bios_ = v;
        bios_seen_ = true;
    }
    return v;
}

// The highest generation that ran every instruction that ran, lacks the one
// that faulted and answers the flags round trips alike.
int CaptureMachine::generation() const {
    static const int kGenerations[] = {586, 486, 386, 286, 86};
    int best = 0;
    for (int gen : kGenerations) {
        // After a CR0 read that worked and an RDMSR that faulted, needs_ is 386 and pending_ 586,
        // so 486 is the first candidate.
        if (gen < needs_ || (pending_ != 0 && gen >= pending_)) continue;
        if (best == 0) best = gen;
        bool agree = true;
        for (auto [in, out] : flags_) agree = agree && sim_flags(gen, in) == out;
        if (agree) return gen;
    }
    // If no candidate matches the flags, the highest one allowed wins. If none is allowed, as when
    // one RDMSR worked and a later one faulted, the answer is 586.
    return best != 0 ? best : 586;
}

std::string CaptureMachine::text(const std::string& name) const {
    std::ostringstream t;
    const bool virt = smsw_seen_ && (smsw_ & 1) && !cr0_seen_;
    const uint32_t cr0 = cr0_seen_ ? cr0_ : smsw_seen_ ? smsw_ : 0x10;
    t << "# regmill capture of " << source_ << ": the values a run read, as first read\n";
    t << "[cpu]\ngeneration = " << generation() << "\nvirtual = " << (virt ? "true" : "false") << "\ncr0 = 0x" << hex(cr0, 8) << "\n";
    if (!msrs_.empty() && msrs_.rbegin()->first > 0) t << "count = " << msrs_.rbegin()->first + 1 << "\n";
    // so that the capture fits the file's FOR CPU lines as this PC did (a
    // vendor the machine file could not take is left out)
    const bool vendor_ok = cpu_.vendor.size() == 12 && std::all_of(cpu_.vendor.begin(), cpu_.vendor.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (vendor_ok) t << "vendor = \"" << cpu_.vendor << "\"\nfamily = 0x" << hex(cpu_.family, 2) << "\n";
    if (bios_seen_) t << "\n[bios]\nmodel = 0x" << hex(bios_, 2) << "\n";
    // stuck: the input buffer never emptied, not merely busy for a moment
    const bool stuck = kbc_status_reads_ > 0 && kbc_busy_reads_ == kbc_status_reads_;
    if (kbc_seen_ || stuck) {
        t << "\n[kbc]\n";
        if (kbc_seen_) t << "output_port = 0x" << hex(kbc_output_, 2) << "\n";
        if (stuck) t << "stuck = true\n";
    }
    t << "\n[ports]\ndefault = 0xFF\n";
    for (auto [p, v] : ports_) t << "\"" << hex(p, 4) << "\" = 0x" << hex(v) << "\n";
    for (const Chip& c : chips_) {
        t << "\n[[indexed]]\nindex_port = 0x" << hex(c.index_port, 4) << "\ndata_port = 0x" << hex(c.data_port, 4)
          << "\nwidth = " << c.width << "\ndefault = 0xFF\nregisters = {";
        const char* sep = " ";
        for (auto [r, v] : c.regs) {
            t << sep << "\"" << hex(r) << "\" = 0x" << hex(v);
            sep = ", ";
        }
        t << " }\n";
    }
    for (const auto& entry : pci_) {
        const PciAddress& a = entry.first;
        t << "\n[[pci]]\naddress = \"" << pci_text(a) << "\"\nconfig = \"" << dump_name(name, a) << "\"\n";
    }
    memory_text(t);
    return t.str() + msr_text();
}

// The MSRs of the lowest CPU read stand for every CPU; each other CPU read
// gets what it read otherwise. CPU numbers stay as they were.
std::string CaptureMachine::msr_text() const {
    std::ostringstream t;
    const auto entry = [&t](uint32_t m, uint64_t v) {
        // a TOML integer holds at most 7FFFFFFFFFFFFFFFh
        if (v > 0x7FFFFFFFFFFFFFFFull) t << "\"" << hex(m) << "\" = \"" << hex(v, 16) << "\"\n";
        else t << "\"" << hex(m) << "\" = 0x" << hex(v) << "\n";
    };
    if (msrs_.empty()) return {};
    const std::map<uint32_t, uint64_t>& common = msrs_.begin()->second;
    t << "\n[msr]\n";
    for (auto [m, v] : common) entry(m, v);
    // If CPU 0 read 5 from MSR 10h and CPU 1 read 7, only the 7 appears under msr_cpu.1. An MSR
    // the lowest CPU did not read is written as well. The lowest CPU matches itself throughout and
    // so gets no section.
    for (const auto& [cpu, msrs] : msrs_) {
        bool head = false;
        for (auto [m, v] : msrs) {
            auto c = common.find(m);
            if (c != common.end() && c->second == v) continue;
            if (!head) t << "\n[msr_cpu." << cpu << "]\n";
            head = true;
            entry(m, v);
        }
    }
    return t.str();
}

// The capture and its dumps are written through temporary files renamed
// over them: a link or another file that is not a regular one at any of
// their names ends the run before it starts, and so does a folder that takes
// no temporary file of the capture's name or of the longest dump name. The
// problem, naming the file, or empty.
std::string capture_problem(const std::string& path) {
    std::string why;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)))
        return message(Msg::CaptureRefused, {path, write_problem(S_ISLNK(st.st_mode) ? ELOOP : EINVAL)});
    const PathParts p = fsplit(path);
    if (DIR* d = opendir(p.dir.empty() ? "." : p.dir.c_str())) {
        const std::string head = p.name + ".", tail = ".lspci";
        std::string found;
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            struct stat dst;
            if (n.size() > head.size() + tail.size() && n.compare(0, head.size(), head) == 0 &&
                n.compare(n.size() - tail.size(), tail.size(), tail) == 0 &&
                lstat((p.dir + n).c_str(), &dst) == 0 && !S_ISREG(dst.st_mode)) {
                found = p.dir + n;
                break;
            }
        }
        closedir(d);
        if (!found.empty()) return message(Msg::CaptureRefused, {found, write_problem(is_link(found) ? ELOOP : EINVAL)});
    }
    // the longest dump name (a function outside domain 0) stands for them all
    const std::string longest = p.dir + dump_name(p.name, PciAddress{0xFFFF, 0xFF, 0x1F, 7});
    for (const std::string& name : {path, longest}) {
        std::string tmp = name + ".tmp.XXXXXX";
        const int fd = mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0) return message(Msg::CaptureRefused, {name, write_problem(errno)});
        ::close(fd);
        ::unlink(tmp.c_str());
    }
    return {};
}

bool CaptureMachine::save(const std::string& path, std::string& why) const {
    const PathParts p = fsplit(path);
    for (const auto& [a, space] : pci_) {
        const std::string dump = p.dir + dump_name(p.name, a);
        std::string out = pci_text(a) + " captured by regmill (unread bytes as ff)\n";
        // Each row prints sixteen entries, so the size has to be a multiple of 16 within the
        // array. Offsets from 100h on simply take three digits.
        for (unsigned row = 0; row < space.size; row += 16) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02x:", row);
            out += buf;
            for (unsigned i = 0; i < 16; ++i) {
                const int b = space.bytes[row + i];
                std::snprintf(buf, sizeof buf, " %02x", b < 0 ? 0xFF : b);
                out += buf;
            }
            out += "\n";
        }
        if (!replace_file(dump, out, kNewFileMode, why)) {
            why = message(Msg::CaptureRefused, {dump, why});
            return false;
        }
    }
    // Written last because it refers to the dumps: if one of those fails, the machine file is not
    // replaced, though dumps already written stay.
    if (!replace_file(path, text(p.name), kNewFileMode, why)) {
        why = message(Msg::CaptureRefused, {path, why});
        return false;
    }
    return true;
}
