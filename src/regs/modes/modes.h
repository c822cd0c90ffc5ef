// The access modes, one file each in this folder, registered in the one
// table of modes.cpp: the run, the journal, the bit display and the checker
// ask it for a mode's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "messages/messages.h"
#include "grammar/keywords.h"
#include "regs/address.h"
#include "state/register_access.h"
#include "state/types.h"

// What --check says of a line, at the line.
using Complain = std::function<void(Msg, std::initializer_list<std::string_view>)>;
// What --check knows of an index line of the mode: the access the file's
// lines put in force there (ports, BASEADR, width, byte), the line's parts.
struct IndexLineCheck {
    RegisterAccess access;
    const int32_t* parts = nullptr;  // the indexes as written
    int part_count = 1;
    uint32_t& reported_base;  // the BASEADR a finding named already (INDEX32 names each once)
    Complain complain;
};

// How a register of one mode is reached and what is known of it.
struct ModeRules {
    AccessMode mode = Indexmode;
    std::string_view name;        // as a MODE line writes it (CR0 for the CR0 register)
    Kw keyword = Kw::ModeIndex;   // the MODE line's keyword; CR0 has none but its own line
    bool index_data = false;      // through an index port and a data port: the read
                                  // cache, debug letter N and the journal's ports
    uint8_t value_width = 0;      // bits of a value the journal records; 0: the port width
    bool own_line = false;        // no index: the register has a line of its own (CR0)
    bool names_byte = false;      // a register is a byte of a wider one: index lines
                                  // name index:byte, and index:* the whole (RDMSR)
    bool per_cpu = false;         // each CPU has its own copy: read and written on
                                  // each chosen CPU, shown per group that agrees (RDMSR)
    // names_byte: the whole register the last read took its byte from
    uint64_t (*wider_value)() = nullptr;
    // one read or write of the register at index, with the width of r
    int32_t (*read)(const RegisterReach& r, int32_t index) = nullptr;
    void (*write)(const RegisterReach& r, int32_t index, int32_t value, bool flush) = nullptr;
    // ends the run before any access to a register the mode cannot reach
    // whole (null: every one it can)
    void (*refuse_place)(const RegisterReach& r, int32_t index) = nullptr;
    // its absolute address and the digits it is written with; null for a
    // mode that has none (INDEX, behind its index port; CR0)
    bool (*address)(const RegisterReach& r, int32_t index, uint64_t& address, int& digits) = nullptr;
    // a BASEADR line of the mode: sets r's base as the line gives it; null:
    // the line gives a number
    void (*base_line)(std::string_view value, RegisterReach& r) = nullptr;
    // the journal: the fields of a write's access the mode fills in, beside
    // mode, index, base and width; and how its line names the register
    void (*record)(const RegisterReach& r, RegisterAccess& a) = nullptr;
    std::string (*journal_text)(const RegisterAccess& a) = nullptr;
    // the bit display: how the list of unmet EXPECT lines names the
    // register at index (50h, 1Bh:1, CR0, with its function or address)
    std::string (*register_name)(const RegisterReach& r, int32_t index) = nullptr;
    // the register is not shown now (CR0 in virtual 8086 mode): its fields
    // and EXPECT lines stay silent; null: always shown
    bool (*hidden)() = nullptr;
    // --check: a BASEADR line of the mode, checked as base_line would read
    // it, the base it gives into r (null: the line gives a number); and what
    // an index line of the mode must not do (null: nothing more)
    void (*check_base)(std::string_view value, RegisterReach& r, const Complain& complain) = nullptr;
    void (*check_index)(const IndexLineCheck& line) = nullptr;
    // whether the access at index goes to the configuration ports CF8h-CFFh
    // by ports of its own, which under --pci would select another function;
    // null: it never does
    bool (*reaches_config_ports)(const RegisterReach& r, int32_t index) = nullptr;
    // CAPABILITY lines walk a function's list through these ports (INDEX32
    // on CF8h/CFCh); null: the mode reaches none
    bool (*reaches_functions)(int32_t index_io_port, int32_t data_io_port) = nullptr;
};

const ModeRules& mode_rules(AccessMode m);
// The mode a MODE line's keyword names; null for any other keyword.
const ModeRules* mode_of_keyword(Kw k);

// What the modes share: a byte of a wider value, upper-case hex digits.
int32_t byteselect(int32_t x, uint8_t ab, uint8_t access_width);
int32_t byteset(int32_t x, int32_t dat, uint8_t ab, uint8_t access_width);
std::string hex_text(uint64_t v, int digits);
// A register as its index names it: 50h.
std::string index_name(const RegisterReach& r, int32_t index);
// One of the configuration ports CF8h-CFFh.
bool config_port(int32_t port);
// A configuration dword of a function is read once per pass: the display,
// conditions, capability walks and BAR lookups of a pass ask for some
// again. The value a read of the register at index would give from the
// dwords this pass read; none for a VOLATILE register, where OPEN and CLOSE
// surround each access, after a write, or outside a pass (index32.cpp).
std::optional<int32_t> kept_config_read(const RegisterReach& r, int32_t index);
// A pass keeps the dwords it reads (on) until it ends (off); either
// forgets those kept.
void keep_config_reads(bool on);
void forget_config_reads();
// An index/data access of INDEX and INDEX32, through the one-entry read
// cache (regs/modes/index.cpp); the value it holds; a write forgets it.
int32_t cached_read(const RegisterReach& r, uint8_t width, int32_t key, int32_t port_index);
int32_t cached_value();
void forget_cached_read();
// A run starts with CR0's copy of virtual 8086 mode as it was (regs/modes/cr0.cpp).
void reset_cr0_copy();
std::string index_data_text(const RegisterAccess& a, std::string_view name);
