/*
 * Stand-in entry points of the middle-level optimizer until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_services.h"

int32_t Mopt_OverflowFolding;

void Mopt_Main(void) {}
void ConstantFoldingOfFunction(void) {}
