/*
 * Stand-ins for the block sequence in depth-first order until control flow sets
 * it: the sequence stays as it is.
 */
#include "KXLOPT/COMMON/lopt_passes.h"

void CflowSetSequenceByDfn(void) {}
void CflowSetSequenceByDfnForSwitch(void) {}
