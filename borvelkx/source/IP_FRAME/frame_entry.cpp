/*
 * Stand-in entry points of the interprocedural framework until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "BackMain/phase_services.h"

void FW_Initialize(void) {}
void FW_Terminate(void) {}
void FW_FinishCallGraph(void) {}
void FW_FinishUp_CIFtable(void) {}
void FW_ConnectCallSites(void) {}
void FW_MakeCallGraphEdges(void) {}
