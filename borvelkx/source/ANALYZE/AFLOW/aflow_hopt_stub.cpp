/*
 * Stand-ins of the loop optimizer's queries that the array data-flow
 * analysis reads (see aflow_hopt_stub.h).
 */
#include "ANALYZE/AFLOW/aflow_hopt_stub.h"

bool Hopt_NeedsPreCondition(const Loop*) { return true; }
