/*
 * Stand-in entry point of the unit reader until it is built: no unit is read.
 */
#include "BackMain/phase_entries.h"

void CIF_Read(const char*) {}
