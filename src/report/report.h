// What a run shows, register by register: the pass hands each register,
// field, meaning and verdict to the run's writer, which is the text report
// (report/text.cpp) or the writer of records, which hands each register
// whole to a sink: the JSON document, the drift report, the metrics.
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

// A register as a pass shows it; texts as written (code page 437). The
// writer has it before the register is read, so that an error of the read
// stands after what the text shows of it, and again with its value.
struct RegisterShown {
    std::string_view keyword;      // INDEX, INDEX16, INDEX32 or CR0
    std::string_view indexes;      // the index list as written
    std::string_view comment;
    std::string_view mode;         // DIRECT, INDEX, INDEX32, RDMSR or CR0
    const int32_t* index = nullptr;  // the indexes read, index_parts of them
    int index_parts = 0;
    int msr_byte = -1;             // RDMSR: the byte of the MSR shown
    int width = 8;                 // bits
    bool whole_msr = false;        // all eight bytes of an MSR
    bool cr0 = false;
    bool skipped = false;          // CR0 in virtual mode: not read
    bool brief = false;            // --brief
    // known after the read
    uint32_t value = 0;
    std::string_view hex;          // the value as the header shows it
    bool has_msr = false;          // the whole MSR of the one CPU shown
    uint64_t msr = 0;
    bool has_address = false;      // the mode reaches it at an absolute address
    uint64_t address = 0;
    int address_digits = 0;
    const std::vector<CpuValue>* cpu_values = nullptr;  // by group of CPUs, when they differ; hex as the header shows it
};

// A bit field as a pass shows it.
struct FieldShown {
    std::string_view cpu_prefix;   // "CPU 0-3: ", padded, before a field of one group of CPUs
    std::string_view cpus;         // that group (0-3); empty: the field is the same on all
    int32_t index = 0;             // the register's first index
    bool cr0 = false;
    int msr_byte = -1;             // RDMSR: the byte of the MSR
    std::string_view selector;     // the bit selector as written
    bool as_written = true;        // the selector as written, not as a bit pattern (key M)
    uint32_t mask = 0;             // the register bits it selects
    int port_width = 8;            // bits of the bit pattern
    std::string_view digits;       // the field's value as bit digits
    bool in_hex = false;           // shown as $hex (BIT$)
    std::string_view comment;
    bool brief = false;
};

// What a pass hands over, in the order it shows it: the text report
// writes it as it comes, the records of --json, --diff and --metrics
// gather it. The pass writes no register's lines otherwise; the file's
// comment and WRITE lines are the run's text, which a document keeps
// among its messages.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // A command that runs a pass, and the PCI function it runs on (or empty).
    virtual void command(std::string_view text, std::string_view pci) = 0;
    // Whether it shows a whole MSR: the records' byte registers hold it already.
    virtual bool shows_whole_msr() const = 0;
    // Whether it takes the records of the EXPECT lines of a file that does
    // not fit this PC, which cost a scan of the file.
    virtual bool takes_rules_not_applicable() const = 0;
    // Whether it takes a register's absolute address, which the text shows nowhere.
    virtual bool takes_addresses() const = 0;
    virtual void register_begin(const RegisterShown& r) = 0;
    virtual void register_value(const RegisterShown& r) = 0;
    virtual void field(const FieldShown& f) = 0;
    // A meaning of the field before it; forced: it begins a line of its own.
    // width: the register's, brief: --brief.
    virtual void meaning(std::string_view text, bool highlight, bool forced, int width, bool brief) = 0;
    // A VOLATILE line: marks the field before it, or the register when no field came yet.
    virtual void volatile_line() = 0;
    // An EXPECT line: of the field before it, or the register when no field
    // came yet; expected: its values as written.
    virtual void expect(const std::vector<std::string>& values, bool met, std::string_view expected) = 0;
    virtual void write(std::string_view access, int width, uint32_t old_value, uint32_t new_value) = 0;
    // A whole record, as made outside a pass (the rules of a file that does not fit).
    virtual void record(const RegisterRecord& r) = 0;
    // Hands the open register on (end of a pass or of the run).
    virtual void flush() = 0;
};

namespace report_detail {
extern ReportWriter* writer;
}

// The writer of the text report (report/text.cpp).
ReportWriter& text_report();
// The writer of the run: the text report unless a sink takes the records.
inline ReportWriter& report() { return *report_detail::writer; }
void set_report_sink(ReportSink* s);  // null: the text again; the open record is handed on first

// Code page 437 text as UTF-8; a NUL has no glyph and becomes '?'.
void cp437_to_utf8_text(std::string_view cp437, std::string& out);
