// CR0, the processor's control register 0 (its own CR0 line): in virtual
// 8086 mode a copy kept here stands for it.
#include "regs/modes/modes.h"

#include "numbers/numbers.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "x86/flatmem.h"

namespace {

int32_t g_virtual_copy = 0x10;  // CR0 in virtual 8086 mode

int32_t read(const RegisterReach&, int32_t) { return in_virtual_mode() ? g_virtual_copy : Get_CR0(); }

// The write goes first with CD set and the caches written back, then as typed.
void write(const RegisterReach&, int32_t, int32_t value, bool) {
    if (in_virtual_mode()) {
        g_virtual_copy = value;
        return;
    }
    con().write(message(Msg::Cr0ToSet));
    con().writeln(Hexlong(value));
    const uint32_t v = static_cast<uint32_t>(value);
    mach().write_cr0(v | 0x40000000u);
    legacy().wbinvd();
    mach().write_cr0(v);
    legacy().wbinvd();
}

void record(const RegisterReach&, RegisterAccess& a) { a.index = a.base = 0; }

std::string journal_text(const RegisterAccess&) { return "mode=CR0 width=32"; }

std::string register_name(const RegisterReach&, int32_t) { return "CR0"; }

}  // namespace

void reset_cr0_copy() { g_virtual_copy = 0x10; }

extern const ModeRules kCr0Mode{.mode = CR0reg, .name = "CR0", .keyword = Kw::Cr0, .value_width = 32, .own_line = true,
                                .read = read, .write = write, .record = record, .journal_text = journal_text,
                                .register_name = register_name, .hidden = in_virtual_mode};
