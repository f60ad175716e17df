/*
 * Stand-in entry points of the parallelization simulator until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "ParallelSimulator/psim_entry.h"

void ParallelSimulator(void) {}
