// Reading the simulated PC's own files (machine file, PCI dumps, state):
// only regular files, and never more than a limit, so that a directory, a
// FIFO or a device neither hangs the program nor fills its memory.
#pragma once

#include <cstddef>
#include <string>

enum class ReadResult { ok, missing, not_regular, too_big, unreadable };

ReadResult read_regular_file(const std::string& path, std::size_t limit, std::string& out);
// The same for a file that is already open (and checked to be regular).
ReadResult read_regular_fd(int fd, std::size_t limit, std::string& out);
// What a failed read is, as the end of a German message ("nicht lesbar").
std::string read_problem(ReadResult r, std::size_t limit);
