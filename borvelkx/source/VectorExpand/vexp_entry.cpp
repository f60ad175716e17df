/*
 * Stand-in entry points of the vector expansion until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "VectorExpand/vexp_entry.h"

void VectorExpand(void) {}
