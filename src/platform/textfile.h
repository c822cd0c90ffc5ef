// Text files of the operating system: description, include and command
// files and standard input, read line by line as code page 437.
#pragma once

#include <string>

class TextFile {
public:
    TextFile() = default;
    ~TextFile() { close(); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool open(const std::string& path);  // false when it cannot be read
    void open_stdin();
    bool eof();
    void readline(std::string& line);  // a line longer than 255 bytes is cut
    void rewind();
    void close();
    const std::string& name() const { return name_; }
    int line_number() const { return line_; }  // lines read since open or rewind

private:
    bool fill();  // standard input: read more; false at its end

    std::string name_;
    std::string data_;
    std::size_t pos_ = 0;
    int line_ = 0;
    bool open_ = false;
    bool stream_ = false;  // standard input, read as it comes
    bool stream_end_ = false;
};

struct PathParts {
    std::string dir, name, ext;  // dir ends in '/', ext begins with '.'
};
PathParts fsplit(const std::string& path);
std::string program_path();  // the running executable
std::string env_value(const char* name);  // empty when unset
