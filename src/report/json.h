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

// What a document names first: the description file as typed and the path
// opened (empty: null), the host, the time of the run (UTC, RFC 3339) and
// the machine.
struct DocumentHead {
    std::string file, path, host, time, machine;
};
// {"version":2,"file":...,"machine":... as a document begins, without its
// closing brace; bytes that are not UTF-8 are replaced, never refused.
std::string head_json(const DocumentHead& h);

// j as the documents write it: compact, a byte that is no UTF-8 (a path of
// another code page) replaced by U+FFFD instead of refused.
std::string json_text(const nlohmann::ordered_json& j);

// A register as the document holds it, the schema's order of keys, in the
// library's compact form, appended to out: the document holds a line like
// it for every register shown.
void write_json(std::string& out, const RegisterRecord& r);

struct MessageLines;

// --check --json: a finding, its message as the text gives it (code page 437).
struct CheckFinding {
    std::string file;
    int line = 0;
    std::string rule, message;
    bool ends_run = false;
};
// A file checked and its count of findings; -1: not found.
struct CheckedFile {
    std::string file;
    long findings = 0;
};
std::string check_json(const std::vector<CheckFinding>& findings, const std::vector<CheckedFile>& files, int exit_code,
                       const DocumentHead& head);

struct AccessAnswers;
// --access --json: one object a kind of access, each ok or with its cause.
std::string access_json(const AccessAnswers& a, const DocumentHead& head);

class JsonReport : public ReportSink {
public:
    JsonReport();
    ~JsonReport() override;
    // What the document names first; taken when it begins.
    void set_source(DocumentHead head);
    void command(std::string_view text, std::string_view pci) override;
    void reg(const RegisterRecord& r) override;
    void write(const WriteRecord& w) override;
    // Closes the document with the lines the run wrote and its exit code.
    void finish(MessageLines& messages, int exit_code);

private:
    struct Doc;
    std::unique_ptr<Doc> d_;
};
