/*
 * Combining of math-library calls.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void Combine_LIB_CALL(void) {}
