// The --metrics output: the Prometheus text exposition format instead of
// the text report, for node_exporter's textfile collector. One gauge a
// field, one a register, the EXPECT verdicts as 0/1 gauges and the run's
// exit code; a register shown twice (a set command) keeps its last value.
#pragma once

#include <memory>
#include <string>

#include "report/report.h"

class MetricsReport : public ReportSink {
public:
    MetricsReport();
    ~MetricsReport() override;
    void set_file(std::string file);  // the description file, UTF-8
    void command(std::string_view text, std::string_view pci) override;
    void reg(const RegisterRecord& r) override;
    void write(const WriteRecord&) override {}
    // The exposition text, ending with the exit code.
    std::string finish(int exit_code);

private:
    struct Series;
    std::unique_ptr<Series> s_;
};
