#include "display/value_editor/value_editor.h"

#include "platform/console.h"

void Editline(const std::string& ein, const charset& cset, std::string& aus, bool& dirty) {
    Console& c = con();
    const int startx = c.wherex(), starty = c.wherey();
    c.write(ein);
    aus = ein;
    int aktch = 1;
    for (;;) {
        const int aktx = startx + aktch - 1, akty = starty;
        if (aktx > 80) c.gotoxy(aktx - 80, akty + 1);
        else c.gotoxy(aktx, akty);
        const int ch = c.readkey();
        if (ch == 0) {
            const int code = c.readkey();
            if (code == 77) ++aktch;
            else if (code == 75) --aktch;
        } else if (ch == 13) {
            dirty = aus != ein;
            return;
        } else if (ch == 27) {
            dirty = false;
            aus = ein;
            return;
        } else if (inset(cset, static_cast<char>(ch)) && aktch >= 1 && static_cast<std::size_t>(aktch) <= ein.size()) {
            const std::size_t i = static_cast<std::size_t>(aktch - 1);
            if (static_cast<char>(ch) != ein[i]) c.textcolor(4);
            aus[i] = static_cast<char>(ch);
            c.write(static_cast<char>(ch));
            c.textcolor(15);
            ++aktch;
        }
        if (aktch > static_cast<int>(aus.size())) aktch = static_cast<int>(aus.size());
        if (aktch == 0) aktch = 1;
    }
}
