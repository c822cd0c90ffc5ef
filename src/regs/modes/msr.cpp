// MODE RDMSR: the register is one byte of an MSR, index plus BASEADR,
// of each CPU --cpu chooses; a write merges the byte into the MSR's value.
#include "regs/modes/modes.h"

#include <array>

#include "numbers/numbers.h"
#include "platform/machine.h"

namespace {

// The MSR last read, byte by byte. Every read and write reads it first, so
// nothing of an earlier run or MSR is ever used.
std::array<uint8_t, 8> g_msr;

void getMSR(int cpu, int32_t index) {
    uint64_t v = mach().rdmsr(cpu, static_cast<uint32_t>(index));
    for (int i = 0; i < 8; ++i) g_msr[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The whole MSR g_msr holds: the one read last (for the report), or its
// merged value (for the write).
uint64_t wider_value() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(g_msr[static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

void setMSR(int cpu, int32_t index) { mach().wrmsr(cpu, static_cast<uint32_t>(index), wider_value()); }

int32_t read(const RegisterReach& r, int32_t index) {
    getMSR(r.cpu, at(r, index));
    return g_msr[r.byte & 7];
}

// merge the byte into this MSR's contents
void write(const RegisterReach& r, int32_t index, int32_t value, bool) {
    getMSR(r.cpu, at(r, index));
    g_msr[r.byte & 7] = static_cast<uint8_t>(value & 0xFF);
    setMSR(r.cpu, at(r, index));
}

bool address(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) {
    address = static_cast<uint32_t>(at(r, index));
    digits = 8;
    return true;
}

void record(const RegisterReach& r, RegisterAccess& a) {
    a.line_byte = r.byte;
    a.cpu = r.cpu;
}

std::string journal_text(const RegisterAccess& a) {
    const uint32_t msr = static_cast<uint32_t>(a.index) + static_cast<uint32_t>(a.base);
    return "mode=RDMSR msr=" + hex_text(msr, 8) + " byte=" + std::to_string(a.line_byte) + " width=8 cpu=" +
           std::to_string(a.cpu);
}

std::string register_name(const RegisterReach& r, int32_t index) { return hexl(index) + "h:" + std::to_string(r.byte); }

// An MSR has the bytes 0 to 7.
void check_index(const IndexLineCheck& line) {
    if (line.access.line_byte > 7) line.complain(Msg::FindMsrByte, {std::to_string(line.access.line_byte)});
}

}  // namespace

extern const ModeRules kMsrMode{.mode = RDMSR, .name = "RDMSR", .keyword = Kw::ModeRdmsr, .value_width = 8,
                                .names_byte = true, .per_cpu = true, .wider_value = wider_value, .read = read,
                                .write = write, .address = address, .record = record, .journal_text = journal_text,
                                .register_name = register_name, .check_index = check_index};
