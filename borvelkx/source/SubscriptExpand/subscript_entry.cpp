/*
 * Stand-in entry points of the subscript expansion until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_services.h"

void SubscriptExpandInit(void) {}
void SubscriptExpand(void) {}
