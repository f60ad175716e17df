/*
 * Stand-in entry points of the low-level optimizer driver until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_entries.h"

void LoptForFunction(void) {}
void lopt_main(void) {}
