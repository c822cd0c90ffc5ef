/*
 * Edits a value in place on the console by overtyping: an accepted key replaces one character, so
 * the length stays fixed, until Enter keeps the text or Esc restores the input.
 */
#include "display/value_editor/value_editor.h"

#include "platform/console.h"

void Editline(const std::string& input_text, const charset& cset, std::string& output_text, bool& dirty) {
    Console& c = con();
    const int startx = c.wherex(), starty = c.wherey();
    c.write(input_text);
    output_text = input_text;
    int cursor_char = 1;
    for (;;) {
        const int cursor_x = startx + cursor_char - 1, cursor_y = starty;
        // Text past column 80 continues on the next row: from start column 78 the fourth character
        // gives 81, so column 1 there.
        if (cursor_x > 80) c.gotoxy(cursor_x - 80, cursor_y + 1);
        else c.gotoxy(cursor_x, cursor_y);
        const int ch = c.readkey();
        if (ch == 0) {
            const int code = c.readkey();
            if (code == 77) ++cursor_char;
            else if (code == 75) --cursor_char;
        } else if (ch == 13) {
            // Compared as a whole, so a character changed and then typed back does not count.
            dirty = output_text != input_text;
            return;
        } else if (ch == 27) {
            dirty = false;
            output_text = input_text;
            return;
        } else if (inset(cset, static_cast<char>(ch)) && cursor_char >= 1 && static_cast<std::size_t>(cursor_char) <= input_text.size()) {
            const std::size_t i = static_cast<std::size_t>(cursor_char - 1);
            if (static_cast<char>(ch) != input_text[i]) c.textcolor(4);
            output_text[i] = static_cast<char>(ch);
            c.write(static_cast<char>(ch));
            c.textcolor(15);
            ++cursor_char;
        }
        if (cursor_char > static_cast<int>(output_text.size())) cursor_char = static_cast<int>(output_text.size());
        // Left from the first character gives 0, as does the clamp above for empty text; positions
        // start at 1.
        if (cursor_char == 0) cursor_char = 1;
    }
}
