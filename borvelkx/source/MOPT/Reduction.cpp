/*
 * Induction-variable reduction of one loop (sets ReductionApplied when it runs).
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void Reduction(Loop*) {}
