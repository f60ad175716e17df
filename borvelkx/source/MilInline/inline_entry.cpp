/*
 * Stand-in entry point of the unit driver until it is built: no unit is read.
 */
#include "BackMain/phase_entries.h"

void InlineMain(void) {}
