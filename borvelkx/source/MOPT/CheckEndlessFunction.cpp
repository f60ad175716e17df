/*
 * The check for functions that never return.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void CheckEndlessFunction(void) {}
