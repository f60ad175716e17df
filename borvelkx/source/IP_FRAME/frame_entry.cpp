/*
 * Stand-in entry points of the interprocedural framework until it is built.
 * Set-up and end do nothing; an interprocedural run, which cannot go on
 * without the framework's call graph, ends at its first step with 3351 and
 * the fatal status, so that no run passes for one that optimized across its
 * units.  The component replaces this file when it lands.
 */
#include "BackMain/back_exit.h"
#include "IP_FRAME/frame_entry.h"

void FW_Initialize(void) {}
void FW_Terminate(void) {}
void FW_FinishCallGraph(void) {}
void FW_FinishUp_CIFtable(void) { Back_FatalMessage(3351, nullptr); }
void FW_ConnectCallSites(void) {}
void FW_MakeCallGraphEdges(void) {}
