/*
 * Stand-ins for the instruction-combining and branch passes of the low-level
 * optimizer until they are built: each changes no code (and says so where the
 * pass reports a change), so the pass driver already runs its whole order.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

