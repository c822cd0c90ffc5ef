// The interactive step after each register, and the index-list parser and writer.
#pragma once

#include <string>
#include <string_view>

void checktaste();
// Notes how the register now selected is reached, for its interactive step.
void remember_shown_register();
void help();
void WriteIndex();
void GetIndex(std::string_view x);
