/*
 * Compares the registers shown by two runs, here and golden, and renders the differences as text
 * or JSON. A DiffCollector tags each register with the number of the current command; compare_runs
 * pairs registers of equal key, leaves out volatile bits and lists what still differs. The result
 * points into the records of both collectors, so these must outlive it and stay unchanged until it
 * is rendered.
 */
#include "report/diff.h"

#include <cstdio>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "messages/messages.h"
#include "report/json.h"

namespace {

using Json = nlohmann::ordered_json;
using Key = std::tuple<int, std::string, std::string, std::string, std::vector<std::string>, bool, uint64_t>;

Key key_of(const DiffCollector::Shown& s) {
    const RegisterRecord& r = s.r;
    // The values are no part of the key, so a changed register still finds its partner. Without an
    // address the key holds 0, whatever the record's address field contains.
    return {s.command, r.pci, r.mode, r.keyword, r.index, r.has_address, r.has_address ? r.address : 0};
}

// Where the register sits, as the report gives it: a capability's index
// alone says nothing of the function's offset.
Json absolute_address(const RegisterRecord& r) {
    if (!r.has_address) return nullptr;
    char b[24];
    std::snprintf(b, sizeof b, "%0*llX", r.address_digits, static_cast<unsigned long long>(r.address));
    return b;
}

// A shift by 32 would be undefined, so full width is handled apart; width 8 gives FFh.
uint32_t width_mask(int width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

// The field of r with these bits, the n-th of them.
const FieldRecord* field_named(const RegisterRecord& r, const std::string& bits, int n) {
    // n counts down only on a match: with n = 1 the first field with these bits is passed over and
    // the second returned.
    for (const FieldRecord& f : r.fields)
        if (f.bits == bits && n-- == 0) return &f;
    return nullptr;
}

// How often bits stands in r.fields before position i.
int occurrence(const RegisterRecord& r, std::size_t i) {
    int n = 0;
    // Two fields may have the same bits; the second gets 1 here, and field_named then looks for
    // the second one on the other side.
    for (std::size_t k = 0; k < i; ++k) n += r.fields[k].bits == r.fields[i].bits;
    return n;
}

bool same_field(const FieldRecord& a, const FieldRecord& b) {
    // A field's name is not compared, so a mere renaming is no difference.
    return a.digits == b.digits && a.meanings == b.meanings && a.cpus == b.cpus;
}

// Whether the registers' values by group of CPUs differ outside mask.
bool cpu_values_differ(const RegisterRecord& a, const RegisterRecord& b, uint32_t mask) {
    // Another number of groups is a difference even if each value agrees under the mask; it also
    // keeps the loop below within both lists.
    if (a.cpu_values.size() != b.cpu_values.size()) return true;
    for (std::size_t i = 0; i < a.cpu_values.size(); ++i)
        if (a.cpu_values[i].cpus != b.cpu_values[i].cpus || ((a.cpu_values[i].value ^ b.cpu_values[i].value) & mask) != 0)
            return true;
    return false;
}

// The fields that differ and are marked volatile on neither side; vmask
// gets the bits of the volatile ones.
std::vector<FieldDiff> field_diffs(const RegisterRecord& a, const RegisterRecord& b, uint32_t& vmask) {
    std::vector<FieldDiff> out;
    vmask = 0;
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const FieldRecord& f = a.fields[i];
        const FieldRecord* g = field_named(b, f.bits, occurrence(a, i));
        if (f.is_volatile || (g && g->is_volatile)) {
            // One side's mark is enough: the bits of both fields leave the comparison of the whole
            // value too.
            vmask |= f.mask | (g ? g->mask : 0);
            continue;
        }
        // g is null where the golden side lacks the field, which is itself a difference.
        if (!g || !same_field(f, *g)) out.push_back({&f, g});
    }
    for (std::size_t i = 0; i < b.fields.size(); ++i) {
        const FieldRecord& g = b.fields[i];
        // Fields with a partner were dealt with in the first loop; only those the golden side has
        // alone remain.
        if (field_named(a, g.bits, occurrence(b, i))) continue;
        if (g.is_volatile) vmask |= g.mask;
        else out.push_back({nullptr, &g});
    }
    return out;
}

// "-" stands for a register that side did not show, "?" for one it could not read.
std::string value_text(const RegisterRecord* r) { return !r ? "-" : r->skipped ? "?" : r->hex; }

std::string field_text(const FieldRecord* f) { return f ? f->digits : "-"; }

std::string meanings_text(const FieldRecord* f) {
    if (!f) return "-";
    std::string s;
    for (const std::string& m : f->meanings) s += (s.empty() ? "" : ", ") + m;
    return s;
}

void pad_to(std::string& line, std::size_t column) {
    // Text that already reaches the column still gets one space, so the value never runs into it.
    if (line.size() < column) line.append(column - line.size(), ' ');
    else line += ' ';
}

// Columns count bytes; the texts placed before a column are ASCII.
void register_lines(std::string& out, const RegisterDiff& d) {
    // At least one side is set in each entry; the shared parts come from here where it exists.
    const RegisterRecord& r = d.here ? *d.here : *d.golden;
    out += "\n\n*******************************************************************************\n";
    std::string line = (r.pci.empty() ? "" : r.pci + " ") + r.keyword + (r.shown.empty() ? "" : "=" + r.shown);
    pad_to(line, r.width < 16 ? 15 : 21);
    line += value_text(d.here) + " | " + value_text(d.golden) + "; " + r.comment;
    out += line;
    for (const FieldDiff& f : d.fields) {
        const FieldRecord& any = f.here ? *f.here : *f.golden;
        std::string l = "\n" + (any.cpus.empty() ? "" : "CPU " + any.cpus + ": ") + r.field_prefix + " ";
        // Bits are set flush right in 10 columns and the digits below in 5; longer text is not
        // cut.
        l += std::string(any.bits.size() < 10 ? 10 - any.bits.size() : 0, ' ') + any.bits + " ";
        const std::string here = field_text(f.here);
        l += std::string(here.size() < 5 ? 5 - here.size() : 0, ' ') + here + " | " + field_text(f.golden);
        // the golden PC's group of CPUs, where it is another one
        if (f.here && f.golden && f.golden->cpus != f.here->cpus && !f.golden->cpus.empty())
            l += " (CPU " + f.golden->cpus + ")";
        l += "; " + any.name;
        // The first test sees only the here side when both exist, so the golden meanings are asked
        // for separately.
        if (!any.meanings.empty() || (f.here && f.golden && !f.golden->meanings.empty()))
            l += ": " + meanings_text(f.here) + " | " + meanings_text(f.golden);
        out += l;
    }
}

Json side(const RegisterRecord* r) {
    if (!r) return nullptr;
    Json j = Json::object();
    // A skipped register keeps its object with null inside, while a register absent on that side
    // is null as a whole.
    j["value"] = r->skipped ? Json(nullptr) : Json(r->value);
    j["hex"] = r->skipped ? Json(nullptr) : Json(r->hex);
    return j;
}

Json side(const FieldRecord* f) {
    if (!f) return nullptr;
    Json j = Json::object();
    j["digits"] = f->digits;
    j["value"] = f->value;
    j["meanings"] = f->meanings;
    return j;
}

}  // namespace

// Commands are counted apart for each pci text, so one more command for one function does not
// shift the numbers, and thus the pairing, of another.
void DiffCollector::command(std::string_view, std::string_view pci) { command_ = ++commands_[std::string(pci)]; }

void DiffCollector::reg(const RegisterRecord& r) { shown_.push_back({command_, r}); }

DiffResult compare_runs(const DiffCollector& here, const DiffCollector& golden) {
    std::map<Key, std::vector<std::size_t>> waiting;  // golden registers not yet paired, in order
    const auto& gs = golden.shown();
    // Filled from the end, so that back() gives the earliest: golden positions 2 and 5 under one
    // key are stored as 5, 2 and paired as 2, then 5.
    for (std::size_t i = gs.size(); i-- > 0;) waiting[key_of(gs[i])].push_back(i);
    std::vector<bool> paired(gs.size(), false);
    DiffResult out;
    for (const DiffCollector::Shown& h : here.shown()) {
        auto it = waiting.find(key_of(h));
        if (it == waiting.end() || it->second.empty()) {
            // A register without a partner is reported with no field list, unless it is volatile.
            if (!h.r.is_volatile) out.registers.push_back({&h.r, nullptr, {}});
            continue;
        }
        const std::size_t gi = it->second.back();
        it->second.pop_back();
        paired[gi] = true;
        const RegisterRecord& a = h.r;
        const RegisterRecord& b = gs[gi].r;
        // what cannot be read on one side (CR0 under Linux) cannot be compared
        if (a.is_volatile || b.is_volatile || a.skipped || b.skipped) continue;
        // Counts only pairs really compared; volatile and skipped ones have left the loop above.
        ++out.compared;
        uint32_t vmask;
        std::vector<FieldDiff> fields = field_diffs(a, b, vmask);
        // With width 8 and volatile bits 0Fh the mask is F0h, so 3Ah against 35h counts as equal.
        const uint32_t mask = ~vmask & width_mask(a.width);
        const bool value_differs = ((a.value ^ b.value) & mask) != 0 || cpu_values_differ(a, b, mask);
        // Differing bits that no field covers still report the register, then with an empty field
        // list.
        if (value_differs || !fields.empty()) out.registers.push_back({&a, &b, std::move(fields)});
    }
    // Registers only the golden run has come last, in golden order, after those listed in the
    // order of this run.
    for (std::size_t i = 0; i < gs.size(); ++i)
        if (!paired[i] && !gs[i].r.is_volatile) out.registers.push_back({nullptr, &gs[i].r, {}});
    return out;
}

std::string diff_text(const DiffResult& d, const std::string& file, const std::string& here,
                      const std::string& golden) {
    std::string out = message(Msg::Banner) + file + "\n";
    out += message(Msg::DiffHeading, {here, golden});
    for (const RegisterDiff& r : d.registers) register_lines(out, r);
    out += "\n\n";
    out += diff_summary(d, golden) + "\n";
    return out;
}

std::string diff_summary(const DiffResult& d, const std::string& golden) {
    if (d.registers.empty())
        return message(Msg::NoDifference, {golden, std::to_string(d.compared)});
    return message(Msg::DiffFound, {golden, std::to_string(d.registers.size()), std::to_string(d.compared)});
}

std::string diff_json(const DiffResult& d, const DocumentHead& head, const std::string& golden,
                      const std::vector<std::string>& messages, int exit_code) {
    // The head must leave its JSON object open: members are appended to it here, and the last
    // append closes it.
    std::string out = head_json(head);
    out += ",\"golden\":" + json_text(Json(golden));
    out += ",\"compared\":" + std::to_string(d.compared) + ",\"differences\":[";
    bool first = true;
    for (const RegisterDiff& r : d.registers) {
        const RegisterRecord& any = r.here ? *r.here : *r.golden;
        Json j = Json::object();
        j["pci"] = any.pci.empty() ? Json(nullptr) : Json(any.pci);
        j["keyword"] = any.keyword;
        j["index"] = any.index;
        j["address"] = absolute_address(any);
        j["mode"] = any.mode;
        j["comment"] = any.comment;
        j["width"] = any.width;
        j["here"] = side(r.here);
        j["golden"] = side(r.golden);
        Json fields = Json::array();
        for (const FieldDiff& f : r.fields) {
            const FieldRecord& fa = f.here ? *f.here : *f.golden;
            Json jf = Json::object();
            jf["bits"] = fa.bits;
            jf["name"] = fa.name;
            jf["here"] = side(f.here);
            jf["golden"] = side(f.golden);
            fields.push_back(std::move(jf));
        }
        j["fields"] = std::move(fields);
        // The comma goes before each register but the first, which keeps the array valid for one
        // register or none.
        out += (first ? "\n" : ",\n") + json_text(j);
        first = false;
    }
    out += "\n],\"messages\":" + json_text(Json(messages)) + ",\"exit_code\":" + std::to_string(exit_code) + "}\n";
    return out;
}
