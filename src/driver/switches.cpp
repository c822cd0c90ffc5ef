#include "driver/switches.h"

#include "x86/flatmem.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "driver/params.h"

Switches read_switches() {
    Switches s;
    for (int i = 1; i <= arg_count(); ++i) {
        std::string switch_text = upper_case(arg_text(i));
        if (inset(kSwitchStarts, firstchar(switch_text))) switch_text.erase(0, 1);
        std::string sw = switch_text;
        std::size_t p = switch_text.find('=');
        if (p == std::string::npos) {
            switch_text.clear();
        } else {
            sw = switch_text.substr(0, p);
            if (!sw.empty() && sw.back() == ':') sw.pop_back();
            switch_text.erase(0, p + 1);
        }
        if (i > 255) continue;  // the set covers argument numbers up to 255
        if (sw == "DEBUG") {
            s.at.set(static_cast<std::size_t>(i));
            s.debug_letters += switch_text;
            if (s.debug_letters.size() > 255) s.debug_letters.resize(255);
        } else if (sw == "L2") {
            s.at.set(static_cast<std::size_t>(i));
            s.cachesize = switch_text.empty() ? 512 : Cachesize_kb(switch_text);
            setbig(static_cast<uint16_t>(s.cachesize / 32));
        } else if (sw == "Q") {
            s.at.set(static_cast<std::size_t>(i));
            s.quiet = true;
        }
    }
    return s;
}
