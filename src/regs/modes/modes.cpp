#include "regs/modes/modes.h"

#include <algorithm>

#include "numbers/numbers.h"

// Each mode's rules, in its own file.
extern const ModeRules kDirectMode, kIndexMode, kIndex32Mode, kMsrMode, kCr0Mode, kMemMode;

namespace {

// The table: one line a mode.
const ModeRules* const kModes[] = {&kDirectMode, &kIndexMode, &kIndex32Mode, &kMsrMode, &kCr0Mode, &kMemMode};

}  // namespace

const ModeRules& mode_rules(AccessMode m) {
    for (const ModeRules* r : kModes)
        if (r->mode == m) return *r;
    return kIndexMode;
}

const ModeRules* mode_of_keyword(Kw k) {
    for (const ModeRules* r : kModes)
        if (r->keyword == k && r->mode != CR0reg) return r;
    return nullptr;
}

int32_t byteselect(int32_t x, uint8_t ab, uint8_t access_width) {
    const uint32_t u = static_cast<uint32_t>(x);
    if (access_width == 32) return x;
    if (ab > 3) return 0;
    if (access_width == 16) return static_cast<int32_t>((u >> (8 * ab)) & 0xFFFF);
    return static_cast<int32_t>((u >> (8 * ab)) & 0xFF);
}

int32_t byteset(int32_t x, int32_t dat, uint8_t ab, uint8_t access_width) {
    uint32_t u = static_cast<uint32_t>(x), d = static_cast<uint32_t>(dat);
    if (access_width == 32) return dat;
    if (access_width == 16 && ab <= 2) {
        u = (u & ~(0xFFFFu << (8 * ab))) | ((d & 0xFFFF) << (8 * ab));
    } else if (access_width == 8 && ab <= 3) {
        u = (u & ~(0xFFu << (8 * ab))) | ((d & 0xFF) << (8 * ab));
    }
    return static_cast<int32_t>(u);
}

std::string hex_text(uint64_t v, int digits) {
    // as printf's %0*llX: at least digits, more where v needs them (without
    // printf, which cost a journaled write more than all else it does)
    int n = 1;
    for (uint64_t w = v >> 4; w != 0; w >>= 4) ++n;
    std::string r(static_cast<std::size_t>(std::max(n, digits)), '0');
    for (std::size_t i = r.size(); v != 0; v >>= 4) r[--i] = "0123456789ABCDEF"[v & 15];
    return r;
}

std::string index_name(const RegisterReach&, int32_t index) { return hexl(index) + "h"; }

bool config_port(int32_t port) { return (port & 0xFFFF) >= 0xCF8 && (port & 0xFFFF) <= 0xCFF; }
