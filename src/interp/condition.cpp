/*
 * Evaluates the macro lists of conditional blocks and keeps one truth value per open block in
 * g.conditionstack, indexed by g.conditionstackptr. Index 0 is the level outside any block, so a
 * block's end there is an error. Each list item runs as a macro with the settings held in g, and
 * the port width it leaves is put back into g before the next item runs.
 */
#include "interp/condition.h"

#include "text/strops.h"
#include "numbers/numbers.h"
#include "fatal/fatal.h"
#include "grammar/keywords.h"
#include "macro/macroexec.h"
#include "platform/console.h"
#include "regs/access.h"
#include "regs/portseq.h"
#include "state/state.h"

enum ConditionLink { linkSet, linkAnd, linkOr };

namespace {

const charset kStar = make_charset("*");
const charset kBlank = make_charset(" ");

// Built-ins give no result of their own; a list item counts as false then.
bool run_item(const std::string& name) {
    int32_t condition_value = 0;
    ReachingWrites part_of_reading;
    MacroRun run = macro_run_in_force();
    interpret_macro(run, name, condition_value);
    end_macro_run(run);
    // Only the low byte decides: a result of 0x100 is false, 0x101 is true.
    return (condition_value & 0xFF) != 0;
}

}  // namespace

MacroRun macro_run_in_force() {
    MacroRun run;
    run.io.reach = reach_in_force();
    run.io.cpus = g.cpus;
    run.io.capbase = g.capbase;
    run.io.trace_tests = g.debugI;
    run.io.trace_writes = g.debugM;
    run.args = g.wanted_macro_args;
    run.cachesize = g.cachesize;
    run.quiet = g.quietmode;
    return run;
}

void end_macro_run(const MacroRun& run) { g.port_width_bits = run.io.reach.width; }

// Links apply strictly from left to right, with no precedence: A *OR B *AND C means (A or B) and
// C.
bool evaluate_condition_list(std::string list_text) {
    std::string next_macro = extract(list_text, 1, kStar);
    bool combined = run_item(next_macro);
    while (!list_text.empty()) {
        if (firstchar(list_text) != '*') errorexit(Msg::UnknownLink, {g.line_value});
        const Keyword* k = find_keyword(extract(list_text, 1, kBlank), KeywordKind::Link);
        if (!k) errorexit(Msg::UnknownLink, {g.line_value});
        const ConditionLink link_kind = k->id == Kw::Or ? linkOr : linkAnd;
        next_macro = extract(list_text, 1, kStar);
        // Run before combining, so the macro and its side effects happen even when the result is
        // already settled.
        bool x = run_item(next_macro);
        if (link_kind == linkOr) combined = combined || x;
        else combined = combined && x;
    }
    return combined;
}

void InterpretKondition() {
    stop_recording();
    const std::string_view kw = g.line_keyword_text;
    // Bound to the slot before the pointer moves, so a new block must store through the raised
    // index, not through top.
    auto& top = g.conditionstack[static_cast<std::size_t>(g.conditionstackptr)];
    const Keyword* k = find_keyword(kw, KeywordKind::Block);
    const Kw id = k ? k->id : Kw::Include;  // *INCLUDE never comes here
    if (id == Kw::EndIf) {
        if (g.conditionstackptr == 0) errorexit(Msg::EndifWithoutIf);
        --g.conditionstackptr;
    } else if (id == Kw::BlockElse) {
        top = !top;
    } else if (id == Kw::ElseIf) {
        top = evaluate_condition_list(std::string(g.line_value));
    } else if (id == Kw::If) {
        // The pointer may reach maxcondition itself, so the stack needs maxcondition + 1 slots.
        if (g.conditionstackptr >= maxcondition) errorexit(Msg::TooManyConditions);
        ++g.conditionstackptr;
        bool v = evaluate_condition_list(std::string(g.line_value));
        g.conditionstack[static_cast<std::size_t>(g.conditionstackptr)] = v;
        if (g.debugI) {
            con().write("$$IF " + std::string(g.line_value) + " => ");
            con().writeln(v ? "TRUE" : "FALSE");
        }
    } else {
        errorexit(Msg::WrongCondition, {kw});
    }
}
