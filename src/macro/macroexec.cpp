#include "macro/macroexec.h"

#include <optional>

#include "x86/flatmem.h"
#include "text/strops.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "grammar/grammar.h"
#include "grammar/keywords.h"
#include "macro/macrolist.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "regs/access.h"
#include "regs/iostmt.h"
#include "regs/journal.h"
#include "state/state.h"

namespace {

// Bounds for macros that call themselves and variables that refer to themselves.
constexpr int kMaxDepth = 64;
constexpr int kMaxExpansions = 256;

const charset kComma = make_charset(",");

void builtin_wbinvd() {
    if (!virtuell()) {
        mach().wbinvd();
        return;
    }
    if (g.cachesize > 256) {
        if (!mach().flat_native()) errorexit(Msg::MacroInVirtualMode);
        Bigload(g.blocksize);
    } else {
        Bigload(10);
    }
    if (!g.quietmode) con().writeln(message(Msg::WbinvdByBigload));
}

// The built-ins; ends the program for a name that is none of them.
void builtin(std::string xname) {
    if (xname == keyword_name(Kw::Wbinvd)) return builtin_wbinvd();
    if (xname == keyword_name(Kw::Invld)) return mach().invd();
    if (xname.starts_with(keyword_name(Kw::Cdnw))) {
        xname.erase(0, keyword_name(Kw::Cdnw).size() + 1);
        noblank(xname);
        if (xname.size() == 2) {
            if (writes_forbidden()) refuse_write("CR0 (CDNW)");
            const Cr0Change c = cache_change(xname[0] == '1', xname[1] == '1');
            std::optional<JournalWrite> noted;
            if (journal_active()) noted.emplace(c.old_value, c.new_value);
            set_cache(c, false);
            if (noted) noted->done();
            return;
        }
    }
    errorexit(Msg::MacroDefinitionError, {xname});
}

void run_list(std::string list_text, int32_t& condition) {
    condition = 1;
    for (;;) {
        std::string stmt = next_statement(list_text);
        if (stmt.empty()) return;
        for (int n = 0; stmt.find('#') != std::string::npos; ++n) {
            if (n == kMaxExpansions) errorexit(Msg::VariantMacroError, {stmt});
            expand(stmt);
        }
        if (inset(g.decimal_digit_set, firstchar(stmt))) condition &= Do_IO(stmt);
        else interpret_macro(stmt, condition);
    }
}

}  // namespace

void interpret_macro(std::string xname, int32_t& condition) {
    xname = upper_case(std::move(xname));
    noblank(xname);
    std::string list_text;
    if (inset(g.decimal_digit_set, firstchar(xname))) {
        list_text = xname;
    } else if (PMacroEntry e = search_macro(xname, Macro)) {
        list_text = e->mBody;
    } else {
        return builtin(xname);
    }
    if (g.macro_depth >= kMaxDepth)
        errorexit(Msg::MacroNestedTooDeep, {xname});
    ++g.macro_depth;
    run_list(list_text, condition);
    --g.macro_depth;
}

void expand(std::string& statement_text) {
    const std::size_t pos = statement_text.find('#');
    if (pos == std::string::npos) return;
    const char d = pos + 1 < statement_text.size() ? statement_text[pos + 1] : '\0';
    if (!inset(g.decimal_digit_set, d)) errorexit(Msg::VariantMacroError, {statement_text});
    const std::string entry = getlistentry(g.wanted_macro_args, kComma, d - '0');
    if (entry.empty()) errorexit(Msg::MissingVariable, {statement_text, g.wanted_macro_args.str()});
    PMacroEntry e = search_macro(entry, Let);
    if (!e) errorexit(Msg::UndefinedVariable, {entry});
    const bool closing = pos + 2 < statement_text.size() && statement_text[pos + 2] == '#';
    statement_text.erase(pos, closing ? 3 : 2);
    statement_text.insert(pos, e->mBody.str());
    if (statement_text.size() > 255) statement_text.resize(255);
}
