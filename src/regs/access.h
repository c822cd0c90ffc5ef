// Register access in every mode (regs/modes/), bracketed by the port
// sequences: each access takes the access in force as a value.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "regs/modes/modes.h"
#include "state/register_access.h"

// A run starts with nothing read yet and no sequence.
void reset_register_access();
int32_t getreg(const RegisterReach& r, int32_t index);
void setreg(const RegisterReach& r, int32_t index, int32_t dat, bool flush);
// The whole register of r.reg_width bits from its parts (index), low part first.
int32_t getregx(const RegisterReach& r, const std::array<int32_t, 4>& index);

// In a mode of a copy per CPU (RDMSR) runs f once for each chosen CPU, r's
// CPU that one, so that each is read, merged and written on its own; in any
// other mode once. The first chosen CPU is r's afterwards.
template <class F>
void each_cpu(RegisterReach& r, std::span<const int> cpus, F f) {
    if (!mode_rules(r.mode).per_cpu) return f(r);
    for (int cpu : cpus) {
        r.cpu = cpu;
        f(r);
    }
    r.cpu = cpus.front();
}
// The mode's name as a MODE line writes it (CR0 for the CR0 register).
std::string_view mode_name(AccessMode m);
// The absolute address the register at index has in the current mode: the
// port (DIRECT), the configuration address (INDEX32), the MSR or the
// physical address (MEM); false in the modes that have none (INDEX, behind
// its index port; CR0).
bool absolute_address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits);

// --diff writes nothing: while forbidden, a register write ends the run
// (exit 1) before anything is sent; what names the write.
void forbid_writes(bool forbidden);
bool writes_forbidden();
[[noreturn]] void refuse_write(const std::string& what);
// While one lives, the register writes are the file's own way to reach a
// register (the statements of an *IF macro, such as an I/O APIC's select):
// a show run makes them too, so --diff lets them through.
class ReachingWrites {
public:
    ReachingWrites();
    ~ReachingWrites();
    ReachingWrites(const ReachingWrites&) = delete;
    ReachingWrites& operator=(const ReachingWrites&) = delete;

private:
    bool outer_;
};
// The offset of the capability of that ID in the list of that function,
// from 34h (14h for a CardBus bridge), or of the extended one from 100h; -1 when it has none. Read in
// INDEX32 mode, through the file's ports and sequences; bounded against loops.
// instance: the n-th entry of that ID (from 1).
int32_t find_capability(const RegisterReach& r, uint8_t id, int instance = 1);
int32_t find_ext_capability(const RegisterReach& r, uint16_t id, int instance = 1);
// The function the configuration address of offset 0 selects, "bb:dd.f".
std::string pci_function_text(const RegisterReach& r);
// When the function's capability list may go on past the bytes of its
// configuration space the system serves (sysfs serves a user without root
// the first 64): their number; else 0.
unsigned capability_list_cut(const RegisterReach& r, bool extended);
inline constexpr int32_t kPciIndexMax = 0xFFF;
