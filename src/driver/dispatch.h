// Command dispatch: one command, or every command of a command source.
#pragma once

#include <string>

class TextFile;

void ExecNxtCmd(TextFile& woher, const std::string& Cmd);
