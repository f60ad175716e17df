/*
 * Loop-invariant code motion of one loop, and the two per-loop counters it
 * keeps in the loop's MOPT record.
 * Not built yet: the driver's calls change nothing.  The pass replaces this
 * file when it lands.
 */
#include "KXLOPT/MAIN/lopt_passes.h"
#include "MOPT/moptcom.h"

void CodeMotion(Loop*) {}
void ResetLoopMoptCounters(Loop*) {}
