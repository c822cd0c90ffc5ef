// Lists of logical CPU numbers in the form the kernel writes them in
// /sys/devices/system/cpu/online and --cpu takes: "0-3,8".
#pragma once

#include <string>
#include <string_view>
#include <vector>

// CPU numbers stay below this: as many logical CPUs as Linux numbers by default.
constexpr int kMaxCpus = 8192;

// Decimal numbers and ranges N-M (N <= M), separated by commas, each below
// limit; a line end after the list is allowed. out gets them ascending,
// each once; false, out unchanged, on anything else (an empty text too).
bool parse_cpu_list(std::string_view text, int limit, std::vector<int>& out);

// An ascending list in that form, runs of two or more written as ranges.
std::string cpu_list_text(const std::vector<int>& cpus);
