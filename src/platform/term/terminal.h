// The terminal and file-descriptor layer under the console.
#pragma once

#include <string>
#include <string_view>

bool term_is_tty(int fd);
bool term_same_terminal(int fd1, int fd2);  // both the one terminal
// Standard output that fails takes nothing more; term_output_error says why
// (errno, 0 while all was written). EPIPE is also a request to end (SIGPIPE).
void term_write_all(int fd, std::string_view s);
int term_output_error();
// Reads what is there: waits up to timeout_ms (negative: without limit).
// Returns the bytes read, 0 on timeout, -1 at the end of the input.
int term_read(int fd, std::string& chunk, int timeout_ms);
// Called before a read that may wait for a person (keys, standard input,
// a pipe): whatever the run holds for others, it lets go of there.
using InputWaitHandler = void (*)();
void term_set_input_wait_handler(InputWaitHandler h);
void term_before_input_wait();
bool term_raw(int fd);     // no echo, no line buffering; false if not a terminal
void term_restore(int fd);
// Where output goes and whether colour sequences are written to it, for the
// signal handlers; and the colour sequence last written.
void term_set_output(int out_fd, bool colors);
void term_note_colours(std::string_view sgr);
// Every signal that ends the program first restores the terminal's modes and
// colours; Ctrl-Z restores them before the stop and SIGCONT puts raw mode and
// the colours back. For the program's process only: tests and fuzz targets
// that run it in-process keep their own handlers.
// INT, TERM, HUP and QUIT (and a closed pipe on standard output) are a request to end: the terminal is restored and
// the program ends in order at its next key read or command, keeping what
// it must (the simulated PC's state); a second one ends it at once.
void term_install_signal_handlers();
int term_end_request();  // the signal that asked the program to end, or 0
// After the orderly end: the signal's own end, so that the caller sees it.
void term_end_by_request();
