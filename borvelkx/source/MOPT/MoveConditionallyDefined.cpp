/*
 * Motion of conditionally defined operations out of one loop.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void MoveConditionallyDefinedOperation(Loop*) {}
