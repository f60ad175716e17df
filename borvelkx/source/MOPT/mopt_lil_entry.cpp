/*
 * Stand-ins for the middle-level optimizer's passes over LIL (partial-redundancy
 * elimination) until they are built: each changes no code.
 */
#include "KXLOPT/MAIN/lopt_passes.h"
#include "MOPT/moptcom.h"

void PR_Redundancy(void) {}
/* The low-level optimizer's loop walk starts from cleared motion counts, as
 * the middle-level one does. */
void ClearLoopMoptInfo(Loop* root) { ResetMotionCounts(root); }
