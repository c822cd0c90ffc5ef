// The interactive step after each register, and the index-list parser and writer.
#pragma once

#include <string>

void checktaste();
void help();
void WriteIndex();
void GetIndex(std::string x);
