// Running macros: statements, nested calls, variables and the cache built-ins.
#pragma once

#include <cstdint>
#include <string>

void interpret_macro(std::string name_wanted, int32_t& condition);
void expand(std::string& statement_text);
