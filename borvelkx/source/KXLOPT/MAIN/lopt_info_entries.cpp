/*
 * Stand-in for the pass driver's loop diagnosis until it is built: it
 * changes nothing.
 */
#include "KXLOPT/COMMON/lopt_passes.h"

void LOPT_LoopDiagnosis(void) {}
