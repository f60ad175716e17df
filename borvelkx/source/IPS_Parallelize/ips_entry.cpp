/*
 * Stand-in entry points of interprocedural parallelization support until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "IPS_Parallelize/ips_entry.h"

void IPS_Initialize(void) {}
void IPS_Terminate(void) {}
void IPS_ScopeStep(void) { IPS_ScopeEntry(); }
void IPS_ScopeEntry(void) {}
void IPS_SetPassFlags(void) {}
void IPS_DecidePass(void) {}
void IPS_Trace(const char*) {}
