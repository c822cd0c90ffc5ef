#include "driver/params.h"

namespace {
// The arguments of one call of regmill_main; not in the shared state, which
// tests reset with reset_run_state() between programs of one call.
std::vector<std::string> g_args;
}  // namespace

std::string arg_text(int i) {
    if (i < 0 || i >= static_cast<int>(g_args.size())) return {};
    return g_args[static_cast<std::size_t>(i)];
}

int arg_count() { return static_cast<int>(g_args.size()) - 1; }

std::vector<std::string>& params() { return g_args; }
