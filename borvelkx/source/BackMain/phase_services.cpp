/*
 * Stand-in entry points and state of the analyses that the drivers run and the
 * IR core calls, and of the parameter expansion.  Each does nothing (or the
 * least its callers rely on) until its phase is built; the stand-ins of the
 * other phases live in their components' own folders.
 */
#include "BackMain/phase_services.h"

#include "IL_Tree/node_mgr.h"

int32_t Analyze_RefPointsActive;

/* The reference operations live in the data-flow analysis (ANALYZE/DFLOW). */


