#include "driver/switches.h"

#include "x86/flatmem.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "driver/params.h"
#include "state/state.h"

void InitSwitches() {
    g.debugoption = "";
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
        if (i > 255) continue;  // switchset covers argument numbers up to 255
        if (sw == "DEBUG") {
            g.debug = true;
            g.switchset.set(static_cast<std::size_t>(i));
            g.debugoption = g.debugoption.str() + switch_text;
        } else if (sw == "L2") {
            g.switchset.set(static_cast<std::size_t>(i));
            g.cachesize = switch_text.empty() ? 512 : Cachesize_kb(switch_text);
            setbig(static_cast<uint16_t>(g.cachesize / 32));
        } else if (sw == "Q") {
            g.switchset.set(static_cast<std::size_t>(i));
            g.quietmode = true;
        }
    }
    if (g.debug) {
        const std::string& o = g.debugoption;
        auto has = [&](char c) { return o.find(c) != std::string::npos; };
        g.debugD = has('D');
        g.debugI = has('I');
        g.debugM = has('M');
        g.debugN = has('N');
        g.debugO = has('O');
        g.debugP = has('P');
        g.debugW = has('W');
        g.debugZ = has('Z');
    }
}
