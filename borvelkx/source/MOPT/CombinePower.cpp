/*
 * Commonning of power operations.
 * Not built yet: the driver's call changes nothing.  The pass replaces this
 * file when it lands.
 */
#include "MOPT/moptcom.h"

void Commonning_for_POW_in_Scope(void) {}
