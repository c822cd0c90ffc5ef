// The line interpreter: splits a description-file line and acts on its keyword.
#pragma once

#include "STRUNIT/pstring.h"

void InterpretZeile(Str255& includedat);
