// Files the program creates or rewrites (journal, undo file, capture, PCI
// dumps, trace, state): never through a symbolic link standing at the name,
// as it may have been planted by another user of a shared folder; new files
// never writable by group or others, whatever the umask.
#pragma once

#include <string>
#include <sys/types.h>

// Modes of new files: the undo file is run by root with DAT=.
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kPrivateFileMode = 0600;

enum class Kind { regular, or_device };
// Opens path for writing, created with mode when missing, never through a
// link, and with Kind::regular only when it is a regular file (a device
// may take a trace, not a journal); never a FIFO, whose other end another
// user may hold open and stop reading. Returns the descriptor, or -1
// with the end of a German message in why ("ist eine symbolische Verknüpfung").
int open_for_writing(const std::string& path, bool append, mode_t mode, Kind kind, std::string& why);

// True when a symbolic link stands at path.
bool is_link(const std::string& path);

// Replaces path by text through a temporary file of a unique name created
// exclusively in the same folder, synced and renamed over it; an existing
// file keeps its mode, a new one gets mode. false with why as above.
bool replace_file(const std::string& path, const std::string& text, mode_t mode, std::string& why);

// Whether replace_file can make its temporary file beside path (a folder
// without the right to write, a name too long for it): false with why.
bool can_replace(const std::string& path, std::string& why);

// What a failed open, write or rename is, as the end of a German message.
std::string write_problem(int err);

bool write_all(int fd, const char* data, std::size_t size);
// Writes data at offset at and returns once it is on the disk (as
// fdatasync: the data and what is needed to read it back).
bool write_synced_at(int fd, off_t at, const char* data, std::size_t size);
// The rename of a file reaches the disk only with its folder.
void sync_folder(const std::string& path);
