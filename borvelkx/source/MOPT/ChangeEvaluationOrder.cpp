/*
 * Evaluation order of the scope's expressions.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void ChangeEvaluationOrder(void) {}
