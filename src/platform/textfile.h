// Text files of the operating system: description, include and command
// files and standard input, read line by line as code page 437. A file is
// read as a stream through one block buffer, so its size does not matter;
// a rewind seeks back to the start.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TextFile {
public:
    TextFile() = default;
    ~TextFile() { close(); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool open(const std::string& path);  // false unless a regular file that can be read
    void open_stdin();
    bool eof() {
        // the LF of a CR LF in the block is taken here, without a call
        if (after_cr_ && pos_ < len_) {
            after_cr_ = false;
            if (buf_[pos_] == '\n') ++pos_;
        }
        return (after_cr_ || pos_ >= len_) && at_end();
    }
    // A line ends at LF, CR LF or a lone CR; one longer than 255 bytes is cut.
    // whole gets its length before the cut.
    void readline(std::string& line, std::size_t* whole = nullptr);
    // The same line without a copy where it stands in the block: valid until
    // the next line is read.
    std::string_view next_line();
    void rewind();
    void close();
    const std::string& name() const { return name_; }
    int line_number() const { return line_; }  // lines read since open or rewind
    static bool all_open();  // no further file can be opened now

private:
    bool fill();  // reads the next block; false at the end
    bool at_end();  // eof() once the block has no byte left to tell
    void skip_lf_after_cr();
    std::size_t end_in_block();  // the end of a line read without the general loop, or kUnknown
    void take_end(std::size_t end);
    void read_general(std::string& line, std::size_t* whole);
    void decide_utf8();
    void to_cp437(std::string& line, bool cut);

    std::string name_;
    int line_ = 0;
    int fd_ = -1;
    bool stdin_ = false;    // standard input: no rewind, UTF-8 decided line by line
    bool ended_ = false;    // end of the file or its Ctrl-Z reached
    bool after_cr_ = false;  // the last line ended in CR: a LF next belongs to it
    bool utf8_ = false;     // the file is UTF-8 with multi-byte characters
    // utf8_ holds: decided at the first byte above 7Fh (or the first cut line);
    // a line of ASCII alone reads the same either way
    bool utf8_known_ = false;
    std::unique_ptr<char[]> buf_;  // one block
    std::size_t pos_ = 0, len_ = 0;  // the unread part of the block
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t lf_ = kUnknown;  // the next LF from pos_ on, len_ when there is none
    std::string copied_;  // next_line's line where it could not stay in the block
};

struct PathParts {
    std::string dir, name, ext;  // dir ends in '/', ext begins with '.'
};
PathParts fsplit(const std::string& path);
std::string program_path();  // the running executable
std::string env_value(const char* name);  // empty when unset
