// The journal of register writes: one line a write with the command that
// writes the old value back (undo=), written and synced before the write is
// sent and then completed as done or refused, and beside it the undo file,
// a command file of those commands, newest first, derived from the journal
// at the start and end of a run. Runs that journal to one file at once take
// turns: a run holds it from its start to its end, and lets go of it while
// it waits for input (a person may take long).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/register_access.h"

using IndexLines = std::function<std::vector<RegisterAccess>()>;

// What an undo file is bound to: the description file and the machine it
// was made on (each as one word: absolute path, "hw:" and the PC's id).
struct UndoBinding {
    std::string file, machine;
};
// The description file a pass opens (g.cfgname, found as the reader finds
// it) and the machine of REGMILL_MACHINE.
UndoBinding this_run_binding();

// Opens FILE and FILE.undo.dat; ends with exit 44 when either cannot be
// written (a link at either name, a folder without room for the undo file's
// temporary file, a file that is no regular file), with exit 52 when the
// undo file belongs to another description file or machine. index_lines is
// asked once, at the first write.
void journal_open(const std::string& path, const std::string& machine, const UndoBinding& binding,
                  IndexLines index_lines);
// The writes also go to the report (--json), with or without a journal file.
void journal_report_writes();
// The end of the run: the undo file gets the writes of the journal it does
// not have yet; the exit code of a failure, else 0.
int journal_finish();
void journal_close();
bool journal_active();

// What getreg read, so that a later write of the same register knows its old
// value; the first read after a write of this command is its line's value
// read back ("read=", digits of '-' while none is).
void journal_read(const RegisterReach& r, int32_t index, int32_t value);
// A command has ended: a read after it reads back no write of it.
void journal_end_command();
// The value last read from this register with the access in force, if any.
bool journal_old(const RegisterReach& r, int32_t index, int32_t& value);

// A write about to be sent, with the access in force: its journal line and
// its undo command are on the disk when this returns. The line says "done"
// once done() was called, else "refused" when the object goes (the write
// ended the run), written with the next line or when the journal is let go
// of; a run killed before that leaves "pending".
class JournalWrite {
public:
    JournalWrite(const RegisterReach& r, int32_t index, int32_t old_value, int32_t new_value);
    // A CR0 write outside the register layer (the CDNW built-in).
    JournalWrite(uint32_t old_cr0, uint32_t new_cr0);
    ~JournalWrite();
    JournalWrite(const JournalWrite&) = delete;
    JournalWrite& operator=(const JournalWrite&) = delete;
    void done() { done_ = true; }

private:
    bool done_ = false;
};

// An undo file about to be run with DAT=: written anew first where its
// journal holds writes it does not have yet (a run ended before it could
// write them); true then, and the file is to be opened again.
bool undo_catch_up(const std::string& path);
// A write as the system's log notes it (the journal line's words): the
// description file, the access in force, the old and the new value.
std::string write_note(const RegisterReach& r, int32_t index, int32_t old_value, int32_t new_value);

// A command file run with DAT=: false, with the message in why, when it is
// an undo file (its first lines bind it) bound to another description file
// or machine than binding, not this user's own (owner, mode 0600), or with
// a write it has no command for.
bool undo_file_fits(const std::string& path, const UndoBinding& binding, std::string& why);
