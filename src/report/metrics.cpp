/*
 * Turns register records into Prometheus gauges. reg puts each record's value, fields and verdicts
 * into families, keyed by the finished label text; command sets the PCI function that later
 * registers carry. Nothing is written before finish, which adds the exit code and gives each
 * family as one block, as the format wants a metric's lines together. set_file must come before
 * the first register, because the labels are made at once.
 */
#include "report/metrics.h"

#include <map>
#include <vector>

namespace {

// A label value: backslash, double quote and line feed escaped.
std::string quoted(std::string_view v) {
    // The surrounding quotes are part of the result: a"b becomes "a\"b". One pass over the input
    // keeps the added backslashes from being escaped again.
    std::string out = "\"";
    for (const char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + '"';
}

// The register's absolute address in hex, as --json writes it; empty behind an index port.
std::string address(const RegisterRecord& r) {
    // Without an absolute address the loop does not start, and the label is written with an empty
    // value.
    std::string s;
    for (int shift = 4 * (r.address_digits - 1); r.has_address && shift >= 0; shift -= 4)
        s.push_back("0123456789ABCDEF"[(r.address >> shift) & 15]);
    return s;
}

// One metric with its samples. order and value hold the same label sets: the map finds a repeated
// one, the vector keeps the output in the order first seen.
struct Family {
    const char* name;
    const char* help;
    std::vector<std::string> order;           // label sets, as first seen
    std::map<std::string, std::string> value;  // label set -> value
    void set(const std::string& labels, std::string v) {
        // emplace leaves an existing entry alone and gets a copy of v, which can then still be
        // moved in as the new value. A repeated set keeps its first place, so no series appears
        // twice.
        if (value.emplace(labels, v).second) order.push_back(labels);
        else value[labels] = std::move(v);
    }
    void write(std::string& out) const {
        // A family without samples leaves out its HELP and TYPE lines as well.
        if (order.empty()) return;
        out += "# HELP " + std::string(name) + " " + help + "\n";
        out += "# TYPE " + std::string(name) + " gauge\n";
        for (const std::string& l : order) out += name + l + " " + value.at(l) + "\n";
    }
};

}  // namespace

struct MetricsReport::Series {
    std::string file, pci;
    Family registers{"regmill_register_value", "The value of a register as the description file reads it.", {}, {}};
    Family fields{"regmill_field_value", "The value of a bit field, shifted down to bit 0.", {}, {}};
    Family expects{"regmill_expectation_met", "1 where the EXPECT line of a field or register is met, 0 where it is not.", {}, {}};
    Family applicable{"regmill_expectation_applicable", "0 where the EXPECT line has no verdict: the file does not fit this PC.", {}, {}};
    Family exit{"regmill_exit_code", "The exit code of the run (0: ok).", {}, {}};

    // field and bits must be both given or both null, since only field is tested. Indexes 50h and
    // 51h become register="50h/51h".
    std::string labels(const RegisterRecord& r, const std::string* field, const std::string* bits, const std::string& cpu) const {
        std::string index;
        for (std::size_t i = 0; i < r.index.size(); ++i) index += (i > 0 ? "/" : "") + r.index[i];
        std::string l = "{file=" + quoted(file) + ",register=" + quoted(index) + ",address=" + quoted(address(r));
        if (field) l += ",field=" + quoted(*field) + ",bits=" + quoted(*bits);
        return l + ",pci=" + quoted(pci) + ",cpu=" + quoted(cpu) + "}";
    }
    // NotApplicable has a family of its own, so that it never counts as an unmet 0; None gives no
    // sample.
    void verdict(const std::string& labels, Verdict v) {
        if (v == Verdict::NotApplicable) applicable.set(labels, "0");
        else if (v != Verdict::None) expects.set(labels, v == Verdict::Met ? "1" : "0");
    }
};

MetricsReport::MetricsReport() : s_(std::make_unique<Series>()) {}
MetricsReport::~MetricsReport() = default;

void MetricsReport::set_file(std::string file) { s_->file = std::move(file); }

void MetricsReport::command(std::string_view, std::string_view pci) { s_->pci.assign(pci); }

void MetricsReport::reg(const RegisterRecord& r) {
    Series& s = *s_;
    // A skipped register gets no value sample rather than a false 0; its verdicts are still
    // recorded.
    if (!r.skipped) {
        if (r.cpu_values.empty()) {
            s.registers.set(s.labels(r, nullptr, nullptr, ""), std::to_string(r.value));
        } else {
            // One sample a group of CPUs, told apart by the cpu label; r.value, the first group's,
            // is not written a second time.
            for (const CpuValue& c : r.cpu_values) s.registers.set(s.labels(r, nullptr, nullptr, c.cpus), std::to_string(c.value));
        }
    }
    // The verdict is the whole register's, so its cpu label stays empty even when the values
    // differ by CPU.
    s.verdict(s.labels(r, nullptr, nullptr, ""), r.verdict);
    for (const FieldRecord& f : r.fields) {
        const std::string l = s.labels(r, &f.name, &f.bits, f.cpus);
        if (!r.skipped) s.fields.set(l, std::to_string(f.value));
        s.verdict(l, f.verdict);
    }
}

std::string MetricsReport::finish(int exit_code) {
    Series& s = *s_;
    s.exit.set("{file=" + quoted(s.file) + "}", std::to_string(exit_code));
    std::string out;
    for (const Family* f : {&s.registers, &s.fields, &s.expects, &s.applicable, &s.exit}) f->write(out);
    return out;
}
