// The description files of a run, read once: a file (and each include) is
// read whole at its first opening and every later pass of the run reads it
// from memory, as it was then. Files beyond the run's budget are read from
// disk at every pass, as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct WholeText;

// Bytes of description files a run holds in memory, all files together.
constexpr std::size_t kRunFilesMax = 8u << 20;

// A line a pass that looks for its register must read: its offset in the
// file and the number of lines before it.
struct NeededLine {
    uint32_t offset = 0;
    uint32_t before = 0;
};

struct RunFile {
    std::string name, path;  // as the first opening found them
    std::shared_ptr<const WholeText> text;
    // The lines a looking pass must read, known for the lines before
    // covered (found as passes ask, each line once per run).
    std::vector<NeededLine> needed;
    std::size_t covered = 0;
    uint32_t covered_lines = 0;
    std::size_t hint = 0;  // where in needed the last question was answered
};

// The first line at or after offset at that a looking pass must read, or
// the end of the file; at itself where that is not known. needed_kept
// counts the needed lines the run keeps, all its files together.
NeededLine next_needed(RunFile& f, std::size_t at, std::size_t& needed_kept);
