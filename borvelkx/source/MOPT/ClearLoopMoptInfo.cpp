/*
 * The middle-level optimizer's entries for the low-level optimizer's loop walk.
 */
#include "MOPT/moptcom.h"

/* The low-level optimizer's loop walk starts from cleared motion counts, as
 * the middle-level one does. */
void ClearLoopMoptInfo(Loop* root) { ResetMotionCounts(root); }
