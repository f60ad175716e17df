/*
 * The one DO-loop query the array data-flow analysis answers for itself
 * (see aflow_hopt_stub.h): no loop is taken as pre-conditioned, the safe
 * answer, since nothing below the analysis records whether a loop's entry
 * test was made.
 */
#include "ANALYZE/AFLOW/aflow_hopt_stub.h"

bool Hopt_NeedsPreCondition(const Loop*) { return true; }
