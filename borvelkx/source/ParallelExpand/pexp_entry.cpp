/*
 * Stand-in entry points of the parallel expansion until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "ParallelExpand/pexp_entry.h"

void ParallelExpand(void) {}
