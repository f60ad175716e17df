/*
 * Conditional elimination: branches whose condition is known.
 */
#include "MOPT/moptcom.h"

void ConditionalElimination(void) {}
void BlankConditionalElimination(void) {}
