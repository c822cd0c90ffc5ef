// --diff: the registers a run shows on this machine against those it shows
// on a golden simulated PC; what is marked VOLATILE is passed over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "report/report.h"

// Keeps every register of one run.
class DiffCollector : public ReportSink {
public:
    void command(std::string_view text, std::string_view pci) override;
    void reg(const RegisterRecord& r) override;
    void write(const WriteRecord&) override {}  // a --diff run writes nothing
    bool wants_shown() const override { return true; }

    struct Shown {
        int command;  // which command on its PCI function showed it (1, 2, ...)
        RegisterRecord r;
    };
    const std::vector<Shown>& shown() const { return shown_; }

private:
    // commands so far on each PCI function ("" without --pci): a function
    // only one machine has shifts no other function's commands
    std::map<std::string, int> commands_;
    int command_ = 0;
    std::vector<Shown> shown_;
};

// One field that differs; either side is null when only the other has it.
struct FieldDiff {
    const FieldRecord* here = nullptr;
    const FieldRecord* golden = nullptr;
};

// One register that differs; either side is null when only the other run showed it.
struct RegisterDiff {
    const RegisterRecord* here = nullptr;
    const RegisterRecord* golden = nullptr;
    std::vector<FieldDiff> fields;
};

struct DiffResult {
    std::vector<RegisterDiff> registers;
    int compared = 0;  // registers shown by both runs and compared
};

// Pairs the registers of the two runs (same command, PCI function, mode,
// indexes and address, in the order shown) and keeps those that differ
// outside what either side marks VOLATILE.
DiffResult compare_runs(const DiffCollector& here, const DiffCollector& golden);

// The text of the differences, UTF-8: a block per register as the report
// shows it, both values side by side ("here | golden").
std::string diff_text(const DiffResult& d, const std::string& file, const std::string& here,
                      const std::string& golden);
// Its last line: how many registers differ, or that none does.
std::string diff_summary(const DiffResult& d, const std::string& golden);
// The same as a JSON document (docs/json.md).
struct DocumentHead;
std::string diff_json(const DiffResult& d, const DocumentHead& head, const std::string& golden,
                      const std::vector<std::string>& messages, int exit_code);
