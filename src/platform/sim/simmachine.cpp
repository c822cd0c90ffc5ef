/*
 * Answers port, memory, PCI configuration, MSR, CR0 and flag accesses from plain tables and
 * variables instead of hardware. An access finds the board entry that owns the address, reads or
 * changes it there, and leaves a line in the trace if one is open. Writes stay in the board, so
 * later reads see them and finish() can hand them to the state file at the end. Instructions that
 * the configured CPU generation lacks raise an invalid opcode before anything is traced or
 * changed.
 */
#include "platform/sim/simmachine.h"

#include <cstdarg>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "messages/messages.h"
#include "platform/safefile.h"

namespace {

// Width 32 is handled apart because shifting a 32-bit value by 32 is undefined in C++. Width 8
// gives 0xFF.
uint32_t width_mask(int width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

// Repeats the low byte across the width: 0x5A at width 16 gives 0x5A5A. Higher bits of the
// argument are ignored.
uint32_t replicate(uint32_t byte, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width / 8; ++i) v |= (byte & 0xFF) << (8 * i);
    return v;
}

}  // namespace

SimMachine::~SimMachine() {
    if (trace_) fclose(trace_);
}

// The previous trace is closed first, so after a failed call tracing is off rather than still
// going to the old file. The path is kept because trace() names it when a later write fails.
bool SimMachine::set_trace(const std::string& path, std::string& why) {
    if (trace_) std::fclose(trace_);
    trace_ = nullptr;
    trace_path_ = path;
    const int fd = open_for_writing(path, true, kNewFileMode, Kind::or_device, why);
    if (fd < 0) return false;
    trace_ = fdopen(fd, "a");
    // A failed fdopen does not take over the descriptor, so it has to be closed here.
    if (!trace_) {
        ::close(fd);
        why = write_problem(ENOMEM);
    }
    return trace_ != nullptr;
}

// Line by line, so that a run killed at any moment leaves whole lines; a
// line that cannot be written ends the run before the access goes on.
void SimMachine::trace(const char* fmt, ...) {
    if (!trace_) return;
    char line[96];
    va_list ap;
    va_start(ap, fmt);
    // One byte is held back for the newline: at most 94 characters and the terminator are written,
    // and strcat then brings the total to 96. Longer text is cut, but still ends its line.
    std::vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    std::strcat(line, "\n");
    if (std::fputs(line, trace_) >= 0 && std::fflush(trace_) == 0) return;
    // Closed and cleared before the refusal is raised, so nothing that runs afterwards writes to
    // the broken stream or closes it twice.
    std::fclose(trace_);
    trace_ = nullptr;
    raise_refusal(Msg::TraceNotWritable, {trace_path_});
}

SimPci* SimMachine::pci_function(const PciAddress& a) {
    for (SimPci& d : pci)
        if (d.at == a) return &d;
    return nullptr;
}

SimMemory* SimMachine::region(uint64_t phys) {
    // Comparing the distance from the base, not base + size, keeps a region that ends at the top
    // of the 64-bit space from wrapping to 0. Where regions overlap, the first one wins.
    for (SimMemory& r : memory)
        if (phys >= r.base && phys - r.base < r.size) return &r;
    return nullptr;
}

// Byte by byte: an access may be narrower or wider than the region's
// registers. Where no region answers, reads give all ones, as on the bus.
uint32_t SimMachine::mem_in(int width, const MemAddr& a) {
    uint32_t v = 0;
    for (int i = 0; i < width / 8; ++i) {
        const uint64_t at = a.phys + static_cast<uint64_t>(i);
        // Looked up anew for each byte, since an access may cross a region's end: a 32-bit read
        // starting two bytes before it, with nothing behind, has 0xFFFF in its upper half.
        const SimMemory* r = region(at);
        v |= static_cast<uint32_t>(r ? r->byte(at - r->base) : 0xFF) << (8 * i);
    }
    if (trace_) trace("memin %d %016llX %0*X", width, static_cast<unsigned long long>(a.phys), width / 4, v);
    return v;
}

void SimMachine::mem_out(int width, const MemAddr& a, uint32_t value) {
    value &= width_mask(width);
    if (trace_) trace("memout %d %016llX %0*X", width, static_cast<unsigned long long>(a.phys), width / 4, value);
    for (int i = 0; i < width / 8; ++i) {
        const uint64_t at = a.phys + static_cast<uint64_t>(i);
        // Bytes that no region covers are dropped.
        if (SimMemory* r = region(at)) r->set_byte(at - r->base, static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A BAR is served by the region that begins at its address.
uint64_t SimMachine::bar_size(const PciAddress&, int, uint64_t base) {
    // Only an exact base matches; an address inside a region gives 0, as does one outside them
    // all.
    for (const SimMemory& r : memory)
        if (r.base == base) return r.size;
    return 0;
}

// Bytes beyond the function's space read as all ones, as on the bus.
uint32_t SimMachine::config_get(const PciAddress& a, unsigned offset, int width) {
    const SimPci* d = pci_function(a);
    uint32_t v = 0;
    for (unsigned i = 0; i < static_cast<unsigned>(width / 8); ++i) {
        const unsigned at = offset + i;
        // A missing function reads the same way, so a 16-bit read of its vendor ID at offset 0
        // gives 0xFFFF. Bytes are put together lowest first.
        v |= uint32_t{d && at < d->size ? d->config[at] : uint8_t{0xFF}} << (8 * i);
    }
    return v;
}

uint32_t SimMachine::config_read(const PciAddress& a, unsigned offset, int width) {
    const uint32_t v = config_get(a, offset, width);
    // While via_ports_ is set, port_in or port_out writes the trace line for the access; one from
    // here would record it twice.
    if (trace_ && !via_ports_) trace("pci read %d %s %03X %0*X", width, pci_text(a).c_str(), offset, width / 4, v);
    return v;
}

void SimMachine::config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) {
    if (trace_ && !via_ports_)
        trace("pci write %d %s %03X %0*X", width, pci_text(a).c_str(), offset, width / 4, value & width_mask(width));
    SimPci* d = pci_function(a);
    // A write to a missing function does nothing, and one that runs past the function's space
    // stores only the bytes that fit.
    for (unsigned i = 0; d && i < static_cast<unsigned>(width / 8); ++i)
        if (offset + i < d->size) d->config[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<PciAddress> SimMachine::pci_functions() {
    std::vector<PciAddress> all;
    for (const SimPci& d : pci) all.push_back(d.at);
    // Callers get address order, whatever order the board lists the functions in.
    std::sort(all.begin(), all.end());
    return all;
}

unsigned SimMachine::config_size(const PciAddress& a) {
    const SimPci* d = pci_function(a);
    return d ? d->size : 0;
}

std::vector<uint8_t> SimMachine::config_space(const PciAddress& a) {
    const SimPci* d = pci_function(a);
    if (!d) return {};
    // One line stands for the whole dump, with its size in place of the bytes.
    if (trace_) trace("pci space %s %03X", pci_text(a).c_str(), d->size);
    return std::vector<uint8_t>(d->config.begin(), d->config.begin() + d->size);
}

uint32_t SimMachine::kbc_in(uint16_t port) {
    // Reading the status leaves the waiting byte alone. It gives 0x04 when idle, 0x05 with a byte
    // waiting, and bit 1 on top of that when kbc_stuck is set.
    if (port == 0x64) return (kbc_out_full_ ? 0x01u : 0u) | (kbc_stuck ? 0x02u : 0u) | 0x04u;
    // Reading the data port clears the full flag but not the byte, so a further read returns the
    // same value again.
    kbc_out_full_ = false;
    return kbc_out_byte_;
}

void SimMachine::kbc_out(uint16_t port, uint8_t v) {
    if (port == 0x64) {
        // Command 0xD0 is answered at once: the output port's value waits for the next read of
        // port 0x60.
        if (v == 0xD0) {
            kbc_out_byte_ = kbc_output_port;
            kbc_out_full_ = true;
        }
        kbc_pending_cmd_ = v;
        return;
    }
    // Only the first data byte after command 0xD1 reaches the output port. After 0xD1, 0xDF, 0x00
    // it holds 0xDF, because the pending command is cleared below.
    if (kbc_pending_cmd_ == 0xD1) kbc_output_port = v;
    kbc_pending_cmd_ = 0;
}

uint32_t SimMachine::port_in(int width, uint16_t port) {
    uint32_t v;
    SimIndexed* f = nullptr;
    // The search does not stop at a match, so the last entry claiming a port wins.
    for (SimIndexed& x : indexed)
        if (x.index_port == port || x.data_port == port) f = &x;
    if (f && port == f->data_port) {
        // A locked set reads as all ones, cut to the access width below. The unlock register stays
        // reachable, or the lock could not be opened.
        if (f->locked() && !(f->has_unlock && f->selected == f->unlock_reg)) v = 0xFFFFFFFFu;
        else {
            auto it = f->regs.find(f->selected);
            v = it == f->regs.end() ? f->def : it->second;
        }
    } else if (f) {
        v = f->selected;
    } else if (pci_mechanism_access(width, port)) {
        via_ports_ = true;
        v = config_port_in(width, port);
        via_ports_ = false;
    } else if (port == 0x60 || port == 0x64) {
        v = kbc_in(port);
    } else if (port == 0x92) {
        v = port92;
    } else {
        auto it = ports.find(port);
        v = it == ports.end() ? replicate(port_default, width) : it->second;
    }
    v &= width_mask(width);
    if (trace_) trace("in %d %04X %0*X", width, port, width / 4, v);
    return v;
}

void SimMachine::port_out(int width, uint16_t port, uint32_t value) {
    value &= width_mask(width);
    if (trace_) trace("out %d %04X %0*X", width, port, width / 4, value);
    SimIndexed* f = nullptr;
    for (SimIndexed& x : indexed)
        if (x.index_port == port || x.data_port == port) f = &x;
    if (f && port == f->index_port) {
        f->index_written(value & width_mask(f->width));
    } else if (f) {
        // has_unlock must be tested too: unlock_reg is 0 by default, and register 0 would
        // otherwise stay writable in a locked set that has no unlock register.
        bool writable = f->selected == f->unlock_reg && f->has_unlock ? true : !f->locked();
        if (writable && !f->read_only.count(f->selected)) f->regs[f->selected] = value & width_mask(f->width);
    } else if (pci_mechanism_access(width, port)) {
        via_ports_ = true;
        config_port_out(width, port, value);
        via_ports_ = false;
    } else if (port == 0x60 || port == 0x64) {
        kbc_out(port, static_cast<uint8_t>(value));
    } else if (port == 0x92) {
        port92 = static_cast<uint8_t>(value);
    } else {
        // Kept whole under this one port number: a 16-bit write to 0x80 does not show at 0x81, and
        // an 8-bit read of 0x80 then gives its low byte.
        ports[port] = value;
    }
}

void SimMachine::settle() {
    if (trace_) trace("pause");
}

std::vector<int> SimMachine::cpus() {
    std::vector<int> all(static_cast<std::size_t>(cpu_count));
    for (int i = 0; i < cpu_count; ++i) all[static_cast<std::size_t>(i)] = i;
    return all;
}

// With one CPU the trace lines keep the form they had before there were more.
uint64_t SimMachine::rdmsr(int cpu, uint32_t msr) {
    if (generation < 586) raise_invalid_opcode();
    const std::map<uint32_t, uint64_t>* from = &msrs;
    // A CPU may have its own values for some MSRs only, so the shared table still serves those
    // missing from its map. An MSR in neither reads 0.
    if (auto own = cpu_msrs.find(cpu); own != cpu_msrs.end() && own->second.count(msr)) from = &own->second;
    auto it = from->find(msr);
    const uint64_t v = it == from->end() ? 0 : it->second;
    if (cpu_count == 1) trace("rdmsr %08X %016llX", msr, static_cast<unsigned long long>(v));
    else trace("rdmsr %08X %016llX cpu %d", msr, static_cast<unsigned long long>(v), cpu);
    return v;
}

void SimMachine::wrmsr(int cpu, uint32_t msr, uint64_t value) {
    if (generation < 586) raise_invalid_opcode();
    if (cpu_count == 1) {
        trace("wrmsr %08X %016llX", msr, static_cast<unsigned long long>(value));
        msrs[msr] = value;
    } else {
        trace("wrmsr %08X %016llX cpu %d", msr, static_cast<unsigned long long>(value), cpu);
        // Stored for this CPU alone; the others go on reading the shared value.
        cpu_msrs[cpu][msr] = value;
    }
}

uint32_t SimMachine::read_cr0() {
    if (generation < 386 || virtual_mode) raise_invalid_opcode();
    trace("cr0 read %08X", cr0);
    return cr0;
}

void SimMachine::write_cr0(uint32_t value) {
    if (generation < 386 || virtual_mode) raise_invalid_opcode();
    // The trace shows the value as requested. On a 386 bit 18 then keeps its old state, so writing
    // 0x40010 over 0x10 stores 0x10.
    trace("cr0 write %08X", value);
    // the alignment mask (bit 18) exists from the 486 on
    if (generation < 486) value = (value & ~0x40000u) | (cr0 & 0x40000u);
    cr0 = value;
}

uint16_t SimMachine::smsw() {
    if (generation < 286) raise_invalid_opcode();
    // Unlike the CR0 read, this works in virtual mode, where the protection bit must read 1: a cr0
    // of 0x10 gives 0x11 there.
    return static_cast<uint16_t>((cr0 & 0xFFFE) | (virtual_mode ? 1 : (cr0 & 1)));
}

void SimMachine::wbinvd() {
    if (generation < 486) raise_invalid_opcode();
    trace("wbinvd");
}

void SimMachine::invd() {
    if (generation < 486) raise_invalid_opcode();
    trace("invd");
}

uint32_t SimMachine::pushf_cli() {
    // Taken before interrupts go off, so that passing the result to popf() restores the earlier
    // state, even when such pairs are nested: 0x202 if they were on, 0x002 if not.
    uint32_t f = 0x0002u | (interrupts ? 0x200u : 0u);
    if (trace_) trace("cli");
    interrupts = false;
    return f;
}

void SimMachine::popf(uint32_t flags) {
    interrupts = (flags & 0x200u) != 0;
    if (trace_) trace("popf IF=%d", interrupts ? 1 : 0);
}

void SimMachine::cli() {
    trace("cli");
    interrupts = false;
}

void SimMachine::sti() {
    trace("sti");
    interrupts = true;
}

// The stuck bits tell the generations apart: writing 0 gives 0xF000 below a 286, and writing
// 0xF000 gives 0 on a 286 but 0x7000 from the 386 on.
uint32_t SimMachine::flags_roundtrip(uint32_t value) {
    if (generation < 286) return value | 0xF000u;           // bits 12-15 stuck at 1
    if (generation < 386) return value & ~0xF000u;          // bits 12-15 stuck at 0 in real mode
    return value & ~0x8000u;
}

Gdtr SimMachine::sgdt() { return gdtr_; }

void SimMachine::lgdt(const Gdtr& gdtr, const uint8_t* table, std::size_t len) {
    trace("lgdt");
    gdtr_ = gdtr;
    // The table is copied, so peek() can serve its bytes after the caller's buffer is gone.
    gdt_mem_.assign(table, table + len);
}

void SimMachine::enter_flat() {
    // the switch sets and clears the protection bit with CR0 writes, which the 286 lacks
    if (generation < 386) raise_invalid_opcode();
    trace("pmode");
    flat = true;
}

void SimMachine::read_mem(int width, uint32_t from, uint32_t to) { trace("mem%d %08X-%08X", width, from, to); }

uint8_t SimMachine::peek(uint32_t linear) {
    if (linear == 0xFFFFE) {
        trace("bios %02X", bios_model);
        return bios_model;
    }
    // Bounded by the bytes copied in lgdt(), not by the limit in the register. Other addresses
    // read 0.
    if (linear >= gdtr_.base && linear - gdtr_.base < gdt_mem_.size()) return gdt_mem_[linear - gdtr_.base];
    return 0;
}

void SimMachine::breakpoint() { trace("int3"); }

bool SimMachine::finish(std::string& error) {
    std::string why;
    // With no state file held there is nothing to save, which counts as success. The error text is
    // set only when saving fails.
    if (!state_.held() || state_.save(*this, why)) return true;
    error = message(Msg::StateNotWritable, {why});
    return false;
}
