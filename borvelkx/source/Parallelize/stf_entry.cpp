/*
 * Stand-in for the STF output of a scope's loop records until the parallelizer
 * writes STF files: nothing is written.
 */
#include "KXLOPT/COMMON/lopt_passes.h"

void Stf_OutputScope(void) {}
