// A fixed-length overwrite editor for one value on the console.
#pragma once

#include <string>

#include "text/strops.h"

void Editline(const std::string& input_text, const charset& cset, std::string& output_text, bool& dirty);
