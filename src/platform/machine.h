// platform/: the machine interface, its real and simulated backends, the console, text files.
//
// The processor and PC hardware as the register layer sees them.
// Two backends: the real Linux machine and the simulated PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages/messages.h"
#include "pci/pciaddr.h"

// The processor as CPUID names it: its vendor ("GenuineIntel"; empty where
// the machine cannot tell) and its family (with the extended family added).
struct CpuIdentity {
    std::string vendor;
    uint32_t family = 0;
};

struct Gdtr {
    uint16_t limit = 0;
    uint32_t base = 0;
};

// Where a memory-mapped register sits: its physical address and, for a
// register in a PCI function's memory BAR, the function, the BAR and the
// offset in it (the real machine maps the function's resource file then).
struct MemAddr {
    uint64_t phys = 0;
    int bar = -1;         // 0-5, or -1: an address that BASEADR gives
    PciAddress pci;       // the function, for a BAR
    uint64_t offset = 0;  // from the start of the BAR
};

// The registers as the access modes reach them: ports, memory-mapped
// registers, PCI configuration space, MSRs and CR0, and the interrupt flag
// that brackets every access.
class RegisterBus {
public:
    virtual ~RegisterBus() = default;

    // Ports: width 8, 16 or 32; narrower accesses carry the low bits.
    virtual uint32_t port_in(int width, uint16_t port) = 0;
    virtual void port_out(int width, uint16_t port, uint32_t value) = 0;
    virtual void settle() = 0;  // the pause between index write and data access

    // Memory-mapped registers: one access of exactly the width (8, 16 or 32)
    // at an address the caller has aligned to it.
    virtual uint32_t mem_in(int width, const MemAddr& a) = 0;
    virtual void mem_out(int width, const MemAddr& a, uint32_t value) = 0;
    // The size of memory BAR n of a function whose BAR holds `base`; 0 when
    // the machine has no memory behind it.
    virtual uint64_t bar_size(const PciAddress& pci, int bar, uint64_t base) = 0;
    // PCI configuration space by function and offset (0-FFFh), width 8, 16
    // or 32: a function that is not there reads all ones and takes no write.
    virtual uint32_t config_read(const PciAddress& a, unsigned offset, int width) = 0;
    virtual void config_write(const PciAddress& a, unsigned offset, int width, uint32_t value) = 0;
    // The functions there are, in the machine's order, and the size of one's
    // configuration space (256 or 4096; 0: no such function).
    virtual std::vector<PciAddress> pci_functions() = 0;
    virtual unsigned config_size(const PciAddress& a) = 0;
    // The whole configuration space of a function as the machine serves it,
    // read at once and without a warning (shorter where it serves less).
    virtual std::vector<uint8_t> config_space(const PciAddress& a) = 0;

    // MSRs belong to a logical CPU: cpus() lists the CPUs the machine has
    // online, ascending (empty when it cannot tell); rdmsr and wrmsr reach one.
    virtual std::vector<int> cpus() = 0;
    virtual CpuIdentity cpu_identity() = 0;
    virtual uint64_t rdmsr(int cpu, uint32_t msr) = 0;
    virtual void wrmsr(int cpu, uint32_t msr, uint64_t value) = 0;
    virtual uint32_t read_cr0() = 0;
    virtual void write_cr0(uint32_t value) = 0;

    virtual uint32_t pushf_cli() = 0;  // saves the flags, disables interrupts
    virtual void popf(uint32_t flags) = 0;
    virtual void cli() = 0;
    virtual void sti() = 0;
};

// The PC's legacy x86 part: flat memory (the GDT, the way to protected mode
// and back, cache-displacing reads), the machine status word, the cache
// instructions and the breakpoint. The A20 gate and the keyboard controller
// are ports, reached through the register side.
class LegacyX86 {
public:
    virtual ~LegacyX86() = default;

    virtual uint16_t smsw() = 0;
    virtual void wbinvd() = 0;
    virtual void invd() = 0;
    virtual uint32_t flags_roundtrip(uint32_t value) = 0;  // write flags, read back, restore

    virtual Gdtr sgdt() = 0;
    virtual void lgdt(const Gdtr& gdtr, const uint8_t* table, std::size_t len) = 0;
    virtual void enter_flat() = 0;  // to protected mode and back, 4 GB data limit kept
    virtual void read_mem(int width, uint32_t from, uint32_t to) = 0;  // cache-displacing reads
    virtual uint8_t peek(uint32_t linear) = 0;
    virtual void breakpoint() = 0;

    // Flat addressing needs no set-up here (a protected-mode process).
    virtual bool flat_native() const = 0;
};

// A machine, real or simulated, has both.
class Machine : public RegisterBus, public LegacyX86 {
public:
    // Runs at every end of the program; false with a message when what the
    // backend keeps could not be written.
    virtual bool finish(std::string& error) = 0;
    // Whether each register write is also noted in the system's log (the
    // real machine, not its stand-in folders), and the note: what was
    // written where; the machine adds who wrote it.
    virtual bool notes_writes() const { return false; }
    virtual void note_write(const std::string&) {}

protected:
    // Ports CF8h-CFFh as configuration mechanism 1, for the machines that
    // serve them by function and offset: the latch is kept here, data
    // accesses become config_read and config_write.
    uint32_t config_port_in(int width, uint16_t port);
    void config_port_out(int width, uint16_t port, uint32_t value);
    uint32_t cf8_latch_ = 0;
};

// An instruction the processor lacks ends here; the handler never returns.
using OpcodeHandler = void (*)();
OpcodeHandler set_invalid_opcode_handler(OpcodeHandler h);
[[noreturn]] void raise_invalid_opcode();

// A request the kernel refused (port rights, a PCI configuration or MSR
// write) ends here with its message and exit code; the handler never returns.
using RefusalHandler = void (*)(const std::string& message, uint16_t code);
RefusalHandler set_refusal_handler(RefusalHandler h);
[[noreturn]] void raise_refusal(const std::string& message, uint16_t code);
[[noreturn]] void raise_refusal(Msg id, std::initializer_list<std::string_view> args);

// What a backend has to tell the user on the way goes here, not to the
// console: the cause of an end that follows at once, or a warning after
// which the line goes on in the column it had reached.
enum class Notice : uint8_t { cause, warning };
using NoticeHandler = void (*)(Notice kind, const std::string& text);
NoticeHandler set_notice_handler(NoticeHandler h);
void raise_notice(Notice kind, const std::string& text);

struct MachineError {
    int code = 0;          // 41 bad machine or state file
    std::string message;
    // Both from a message of the table.
    void set(Msg id, std::initializer_list<std::string_view> args = {}) {
        code = exit_code(id);
        message = ::message(id, args);
    }
};

// The machine in use; inline, as every register access goes through it.
// Part of the platform, which sits below the shared state.
inline Machine* g_machine = nullptr;
inline Machine& mach() { return *g_machine; }
// Its legacy x86 part alone, for the units of x86/ and the cache instructions.
inline LegacyX86& legacy() { return *g_machine; }
void set_machine(Machine* m);
