/*
 * Stand-in entry points of LIL generation until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_entries.h"

void lil_gen(void) {}
