// Paths and the environment: a path's parts, the running program, a path
// with its links resolved, an environment variable.
#pragma once

#include <string>

struct PathParts {
    std::string dir, name, ext;  // dir ends in '/', ext begins with '.'
};
PathParts fsplit(const std::string& path);
std::string program_path();  // the running executable
std::string absolute_path(const std::string& path);  // links resolved; path itself when it is not there
std::string env_value(const char* name);  // empty when unset
