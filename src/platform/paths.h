// Paths and the environment: a path's parts, the running program, a path
// with its links resolved, an environment variable.
#pragma once

#include <string>
#include <vector>

struct PathParts {
    std::string dir, name, ext;  // dir ends in '/', ext begins with '.'
};
PathParts fsplit(const std::string& path);
std::string program_path();  // the running executable
std::string absolute_path(const std::string& path);  // links resolved; path itself when it is not there
std::string env_value(const char* name);  // empty when unset

// Where a file named path is looked for, in order: as typed, then its name
// in the current folder, the program's folder, each folder of REGMILL_PATH
// (separated by ':'), /etc/regmill and the installed data folder
// (share/regmill beside the program's bin/, then the configured one).
std::vector<std::string> search_paths(const std::string& path);
// The folders of that search after the path as typed, in order, each ending in '/'.
std::vector<std::string> search_folders();
// The description files (*.cfg, any case) of a folder, sorted; none when it cannot be read.
std::vector<std::string> description_files(const std::string& folder);
