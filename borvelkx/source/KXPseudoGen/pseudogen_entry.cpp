/*
 * Stand-in entry points of pseudo-code generation until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_entries.h"

void PseudoGen_BeginUnit(void) {}
void PseudoGen_Function(void) {}
