/*
 * Stand-in entry points of the complex expansion until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_services.h"

void ComplexExpandInit(void) {}
void ComplexExpandInitForFunc(void) {}
void ComplexExpand(void) {}
