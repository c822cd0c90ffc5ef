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

namespace {

// Bounds for macros that call themselves and variables that refer to themselves.
constexpr int kMaxDepth = 64;
constexpr int kMaxExpansions = 256;

const charset kComma = make_charset(",");

int g_depth = 0;  // nesting of macro runs

void builtin_wbinvd(const MacroRun& run) {
    if (!in_virtual_mode()) {
        legacy().wbinvd();
        return;
    }
    if (run.cachesize > 256) {
        if (!legacy().flat_native()) errorexit(Msg::MacroInVirtualMode);
        Bigload(flush_setting().blocks);
    } else {
        Bigload(10);
    }
    if (!run.quiet) con().writeln(message(Msg::WbinvdByBigload));
}

// The built-ins; ends the program for a name that is none of them.
void builtin(const MacroRun& run, std::string name_wanted) {
    if (name_wanted == keyword_name(Kw::Wbinvd)) return builtin_wbinvd(run);
    if (name_wanted == keyword_name(Kw::Invld)) return legacy().invd();
    if (name_wanted.starts_with(keyword_name(Kw::Cdnw))) {
        name_wanted.erase(0, keyword_name(Kw::Cdnw).size() + 1);
        noblank(name_wanted);
        if (name_wanted.size() == 2) {
            if (writes_forbidden()) refuse_write("CR0 (CDNW)");
            const Cr0Change c = cache_change(name_wanted[0] == '1', name_wanted[1] == '1');
            std::optional<JournalWrite> noted;
            if (journal_active()) noted.emplace(c.old_value, c.new_value);
            set_cache(c, false);
            if (noted) noted->done();
            return;
        }
    }
    errorexit(Msg::MacroDefinitionError, {name_wanted});
}

void run_list(MacroRun& run, std::string list_text, int32_t& condition) {
    condition = 1;
    for (std::size_t at = 0;;) {
        std::string stmt = next_statement(list_text, at);
        if (stmt.empty()) return;
        for (int n = 0; stmt.find('#') != std::string::npos; ++n) {
            if (n == kMaxExpansions) errorexit(Msg::VariantMacroError, {stmt});
            expand(run, stmt);
        }
        if (inset(kDecimalDigits, firstchar(stmt))) condition &= Do_IO(run.io, stmt);
        else interpret_macro(run, stmt, condition);
    }
}

}  // namespace

void interpret_macro(MacroRun& run, std::string name_wanted, int32_t& condition) {
    name_wanted = upper_case(std::move(name_wanted));
    noblank(name_wanted);
    std::string list_text;
    if (inset(kDecimalDigits, firstchar(name_wanted))) {
        list_text = name_wanted;
    } else if (PMacroEntry e = search_macro(name_wanted, Macro)) {
        list_text = e->mBody;
    } else {
        return builtin(run, name_wanted);
    }
    if (g_depth >= kMaxDepth)
        errorexit(Msg::MacroNestedTooDeep, {name_wanted});
    ++g_depth;
    // a run that ends inside leaves no depth behind for the next one
    struct Out {
        ~Out() { --g_depth; }
    } out;
    run_list(run, list_text, condition);
}

void expand(const MacroRun& run, std::string& statement_text) {
    const std::size_t pos = statement_text.find('#');
    if (pos == std::string::npos) return;
    const char d = pos + 1 < statement_text.size() ? statement_text[pos + 1] : '\0';
    if (!inset(kDecimalDigits, d)) errorexit(Msg::VariantMacroError, {statement_text});
    const std::string entry = getlistentry(std::string(run.args), kComma, d - '0');
    if (entry.empty()) errorexit(Msg::MissingVariable, {statement_text, run.args});
    PMacroEntry e = search_macro(entry, Let);
    if (!e) errorexit(Msg::UndefinedVariable, {entry});
    const bool closing = pos + 2 < statement_text.size() && statement_text[pos + 2] == '#';
    statement_text.erase(pos, closing ? 3 : 2);
    statement_text.insert(pos, e->mBody.str());
    if (statement_text.size() > 255) statement_text.resize(255);
}
