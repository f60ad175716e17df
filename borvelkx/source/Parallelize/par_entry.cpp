/*
 * Stand-in entry points of automatic parallelization until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "Parallelize/par_entry.h"

void Parallelize(void) {}
