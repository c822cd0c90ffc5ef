/*
 * Splits paths and builds the ordered list of places to look for a named file. search_paths joins
 * the bare file name to each entry of search_folders, which takes some of its folders from the
 * running executable's location. Neither tests whether anything exists there, and joining is plain
 * concatenation, so folders carry their own '/'.
 */
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>

#include <climits>
#include <cstdlib>
#include <unistd.h>

#ifndef REGMILL_DATADIR
#define REGMILL_DATADIR "/usr/share/regmill"
#endif

PathParts fsplit(const std::string& path) {
    PathParts p;
    std::size_t slash = path.rfind('/');
    std::size_t name_from = slash == std::string::npos ? 0 : slash + 1;
    p.dir = path.substr(0, name_from);
    std::string rest = path.substr(name_from);
    // Only the last dot of the file name counts: "/etc/a.b.cfg" gives "/etc/", "a.b" and ".cfg".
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
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from n.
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

std::vector<std::string> search_paths(const std::string& path) {
    std::vector<std::string> at{path};
    const PathParts p = fsplit(path);
    const std::string name = p.name + p.ext;
    // A path ending in '/' has no name to look for elsewhere.
    if (name.empty()) return at;
    for (const std::string& f : search_folders()) at.push_back(f + name);
    return at;
}

std::vector<std::string> description_files(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (ext == ".CFG" && e.is_regular_file(ec)) found.push_back(folder + e.path().filename().string());
    }
    // Directory iteration has no specified order.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> search_folders() {
    const std::string self = fsplit(program_path()).dir;
    std::vector<std::string> folders{"./", self};
    const std::string list = env_value("REGMILL_PATH");
    for (std::size_t from = 0; from < list.size();) {
        std::size_t colon = list.find(':', from);
        if (colon == std::string::npos) colon = list.size();
        // Empty entries are skipped: "a::b" adds "a/" and "b/".
        if (colon > from) folders.push_back(list.substr(from, colon - from) + "/");
        from = colon + 1;
    }
    folders.push_back("/etc/regmill/");
    // With self empty this would become a path relative to the current folder.
    if (!self.empty()) folders.push_back(self + "../share/regmill/");
    folders.push_back(REGMILL_DATADIR "/");
    return folders;
}
