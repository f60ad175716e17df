/*
 * The one DO-loop query the array data-flow analysis answers for itself
 * (see aflow_loop_precondition.h): no loop is taken as pre-conditioned, the safe
 * answer, since nothing below the analysis records whether a loop's entry
 * test was made.
 */
#include "ANALYZE/AFLOW/aflow_loop_precondition.h"

bool Hopt_NeedsPreCondition(const Loop*) { return true; }
