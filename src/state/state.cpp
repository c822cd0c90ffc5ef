/*
 * Defines g, the one State object that the units share.
 */
#include "state/state.h"

State g;
