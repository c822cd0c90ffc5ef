// What a run shows, register by register, as records instead of text: the
// JSON document and the drift report are built from them. The display code
// hands each register, field and meaning here while a sink is set, and
// writes no text for them then.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What an EXPECT line found: none, met or not met.
enum class Verdict { None, Met, Unmet, NotApplicable };  // NotApplicable: on a PC the file does not fit

// Texts are UTF-8 (the console's code page 437 turned back).
struct FieldRecord {
    std::string bits;                   // the bit selector as written
    std::string digits;                 // the field's value as bit digits
    uint32_t value = 0;                 // the same as a number
    uint32_t mask = 0;                  // the register bits it selects
    int low = -1, high = -1;            // its lowest and highest bit; -1 when it selects none
    std::string name;                   // its comment, without the 0/1 or 1/0 of an enable bit
    const char* kind = "field";         // "flag" (0/1), "inverted_flag" (1/0) or "field"
    std::vector<std::string> meanings;  // the meanings shown for the value
    bool is_volatile = false;           // changes by itself: a diff passes over it
    std::string cpus;                   // the group of CPUs it is shown for (0-4), when they differ
    std::vector<std::string> expect;    // its EXPECT line's values, as digits
    Verdict verdict = Verdict::None;
    int expect_line = 0;                // NotApplicable: the EXPECT line's number in the file
};

// The value of an MSR register on a group of CPUs, when not all agree.
struct CpuValue {
    std::string cpus;  // 0-4,6
    uint32_t value = 0;
    std::string hex;
};

struct RegisterRecord {
    std::string keyword;             // INDEX, INDEX16, INDEX32 or CR0
    std::vector<std::string> index;  // the indexes as written in the file
    std::string mode;                // DIRECT, INDEX, INDEX32, RDMSR or CR0
    bool has_address = false;        // the mode reaches it at an absolute address
    uint64_t address = 0;            // port, configuration address, MSR or memory address
    bool has_msr = false;            // an MSR read whole on the CPU(s) shown
    uint64_t msr = 0;                // its 64 bits
    int address_digits = 0;
    std::string pci;                 // the PCI function of the pass, or empty
    int width = 8;                   // bits
    bool skipped = false;            // not readable here (CR0 in virtual mode): no value
    uint32_t value = 0;
    std::string hex;                 // the value as the header shows it
    std::string comment;
    bool is_volatile = false;        // the whole register changes by itself
    std::vector<FieldRecord> fields;
    std::vector<CpuValue> cpu_values;  // by group of CPUs, when they differ; value is the first group's
    std::vector<std::string> expect;   // its EXPECT line's values (hex digits)
    Verdict verdict = Verdict::None;
    int expect_line = 0;               // NotApplicable: the EXPECT line's number in the file
    std::string shown;               // the index list as the header shows it (50h/51h)
    std::string field_prefix;        // what begins its field lines (50h, 1Bh:1, CR0)
};

struct WriteRecord {
    std::string access;  // how the register was reached, as the journal writes it
    int width = 8;
    uint32_t old_value = 0, new_value = 0;
};

// Takes the records of a run.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void command(std::string_view text, std::string_view pci) = 0;
    virtual void reg(const RegisterRecord& r) = 0;
    virtual void write(const WriteRecord& w) = 0;
    // Whether it needs shown and field_prefix (the drift text does).
    virtual bool wants_shown() const { return false; }
};

namespace report_detail {
inline ReportSink* sink = nullptr;
}

// Whether the run reports records; inline, as every shown line asks.
inline bool reporting() { return report_detail::sink != nullptr; }
void set_report_sink(ReportSink* s);  // null: text again; the open record is handed on first
// A whole record, as made outside a pass (the rules of a file that does not fit).
void report_record(const RegisterRecord& r);

// A command that runs a pass, and the PCI function it runs on (or empty).
void report_command(std::string_view text, std::string_view pci);
// A register header: keyword, index list and comment as written (code page 437).
void report_register(std::string_view keyword, std::string_view indexes, std::string_view mode, int width,
                     uint32_t value, std::string_view comment);
void report_address(uint64_t address, int digits);
// The whole 64-bit MSR the register is a byte of.
void report_msr(uint64_t value);
// The index list and field-line start as the text report writes them, for
// a sink that wants them.
inline bool report_wants_shown() { return report_detail::sink->wants_shown(); }
void report_shown(std::string_view shown, std::string_view field_prefix);
void report_skipped();  // the register's value cannot be read here
// The register's value on a group of CPUs (--cpu), when they do not all agree.
void report_cpu_value(std::string_view cpus, uint32_t value);
// The fields that follow are shown for this group of CPUs; empty: for all.
void report_field_cpus(std::string_view cpus);
void report_field(std::string_view bits, std::string_view digits, uint32_t value, uint32_t mask,
                  std::string_view name);
void report_meaning(std::string_view text);
// A VOLATILE line: marks the field before it, or the register when no field came yet.
void report_volatile();
// An EXPECT line: of the field before it, or the register when no field came yet.
void report_expect(const std::vector<std::string>& values, bool met);
void report_write(std::string_view access, int width, uint32_t old_value, uint32_t new_value);
// Hands the open register to the sink (end of a pass or of the run).
void report_flush();

// Code page 437 text as UTF-8; a NUL has no glyph and becomes '?'.
void cp437_to_utf8_text(std::string_view cp437, std::string& out);
