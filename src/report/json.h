// The --json document: one JSON object on standard output instead of the
// text report, its keys always in the same order (docs/json.md). Registers
// are written as the run reports them; writes, messages and the exit code
// close the document.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report.h"

// A register as the document holds it; the schema's order of keys.
nlohmann::ordered_json to_json(const RegisterRecord& r);
// The same object as to_json(r).dump() writes it, appended to out, written
// directly: the document holds a line like it for every register shown.
void write_json(std::string& out, const RegisterRecord& r);

struct MessageLines;

class JsonReport : public ReportSink {
public:
    JsonReport();
    ~JsonReport() override;
    // What the document names first; taken when it begins.
    void set_source(std::string file, std::string machine);
    void command(std::string_view text, std::string_view pci) override;
    void reg(const RegisterRecord& r) override;
    void write(const WriteRecord& w) override;
    // Closes the document with the lines the run wrote and its exit code.
    void finish(MessageLines& messages, int exit_code);

private:
    struct Doc;
    std::unique_ptr<Doc> d_;
};
