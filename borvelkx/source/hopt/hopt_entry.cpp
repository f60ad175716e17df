/*
 * Stand-in entry points of the loop optimizer until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "hopt/hopt_entry.h"
#include "hopt/hopt_services.h"

void Hopt_ResetUnitTables(void) {}
void Hopt_AllocateToCombuf(void) {}
void Hopt_PhaseList(void) {}

/* The phase list sets it while it runs; the stand-in runs nothing. */
int32_t Hopt_PhaseListActive;
