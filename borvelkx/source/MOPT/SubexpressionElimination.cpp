/*
 * Common-subexpression and partial-redundancy elimination of the scope.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void SubexpressionElimination(void) {}
