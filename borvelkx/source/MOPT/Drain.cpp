/*
 * Store sinking: stores moved towards the uses of the stored value.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void Drain(void) {}
