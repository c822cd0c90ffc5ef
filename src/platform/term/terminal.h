// The terminal and file-descriptor layer under the console.
#pragma once

#include <string>
#include <string_view>

bool term_is_tty(int fd);
void term_write_all(int fd, std::string_view s);
// Reads what is there: waits up to timeout_ms (negative: without limit).
// Returns the bytes read, 0 on timeout, -1 at the end of the input.
int term_read(int fd, std::string& chunk, int timeout_ms);
bool term_raw(int fd);     // no echo, no line buffering; false if not a terminal
void term_restore(int fd);
// Restores the terminal and the colours on SIGINT, SIGTERM and SIGHUP.
void term_install_signal_handlers(int out_fd, bool colors);
