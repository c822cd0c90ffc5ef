/*
 * Small helpers that split and resolve paths and read the environment, giving plain strings
 * instead of null pointers or error codes.
 */
#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

PathParts fsplit(const std::string& path) {
    PathParts p;
    std::size_t slash = path.rfind('/');
    std::size_t name_from = slash == std::string::npos ? 0 : slash + 1;
    p.dir = path.substr(0, name_from);
    std::string rest = path.substr(name_from);
    // Searched after the last slash only, so "a.d/b.tar.gz" gives "a.d/", "b.tar" and ".gz", while
    // ".rc" has an empty name.
    std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos) {
        p.name = rest;
    } else {
        p.name = rest.substr(0, dot);
        p.ext = rest.substr(dot);
    }
    return p;
}

std::string program_path() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string absolute_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
