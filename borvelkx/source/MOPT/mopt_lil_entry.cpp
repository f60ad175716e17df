/*
 * Stand-ins for the middle-level optimizer's passes over LIL (partial-redundancy
 * elimination) until they are built: each changes no code.
 */
#include "KXLOPT/MAIN/lopt_passes.h"

void PR_Redundancy(void) {}
void ClearLoopMoptInfo(Loop*) {}
