// The state file of the simulated PC: its registers kept from one run to the
// next. A run holds a lock on the file from load to save, so runs on one
// file take turns, and the file is only ever replaced whole.
#pragma once

#include <cstddef>
#include <string>

struct SimBoard;
struct MachineError;

constexpr std::size_t kStateLimit = std::size_t{64} << 20;

class StateFile {
public:
    StateFile() = default;
    ~StateFile();
    // The lock belongs to one run: a copied machine holds no state file, and
    // copying registers into a machine leaves its own file as it is.
    StateFile(const StateFile&) {}
    StateFile& operator=(const StateFile&) { return *this; }

    // Locks the file (an empty one is made when there is none) and reads it
    // into m; false with err set (41), the file left as it is.
    bool load(const std::string& path, SimBoard& m, MachineError& err);
    // Replaces the file by m's registers and releases the lock; false with
    // the reason when it could not, the file then left as it was.
    bool save(const SimBoard& m, std::string& why);
    bool held() const { return fd_ >= 0; }

private:
    void release();

    std::string path_;
    int fd_ = -1;  // the locked file
    unsigned mode_ = 0;
};

// The text the state file holds for m, and the reading of it (path names
// the file in messages).
std::string state_text(const SimBoard& m);
bool parse_state(const std::string& text, const std::string& path, SimBoard& m, MachineError& err);
