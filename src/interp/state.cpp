/*
 * Defines g, the one state object that interpreter and macros share.
 */
#include "interp/state.h"

State g;
