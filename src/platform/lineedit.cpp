// The console's line editing: a line typed at the keyboard, with Backspace.
#include "platform/console.h"

void Console::readline(std::string& line) {
    line.clear();
    for (;;) {
        int k = readkey();
        if (k == 13) break;
        if (k == 27 && in_eof_) break;
        if (k == 0) {
            // An extended key arrives as 0 and then a code, so this second read discards the code,
            // which would otherwise be stored as typed text.
            readkey();
            continue;
        }
        if ((k == 8 || k == 127) && !line.empty()) {
            line.pop_back();
            if (!opt_.redirected) erase_left();
            continue;
        }
        if (k < 32 || k == 127) continue;
        line.push_back(static_cast<char>(k));
        if (!opt_.redirected) write(static_cast<char>(k));
    }
    if (!opt_.redirected) write('\n');
    flush();
}

void Console::erase_left() {
    // put leaves the column alone, so col_ is stepped back by hand here; moving from column 5 to 4
    // leaves three characters in row_text_.
    put("\b \b");
    if (col_ > 1) --col_;
    if (opt_.dumb) row_text_.resize(static_cast<std::size_t>(col_ - 1), ' ');
}
