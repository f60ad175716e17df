/*
 * Stand-ins of the analyses that are not built yet: each does nothing (a
 * query answers as for a function with a single scope).  The stand-ins of
 * the other phases live in their components' own folders.
 */
#include "BackMain/phase_entries.h"

/* Control-flow and data-flow analysis, profile feedback */
void InitAnalyzeForModule(void) {}
void TerminateAnalyzeForModule(void) {}
void InitAnalyzeForFunction(void) {}
void TerminateAnalyzeForFunction(void) {}
void InitAnalyzeForMiddle(void) {}
void TerminateAnalyzeForMiddle(void) {}
void InitAnalyzeForLow(void) {}
void TerminateAnalyzeForLow(void) {}
int CflowHasSingleScope(void) { return 1; }
void CflowRebuildScopes(void) {}
void CflowOutputLoopDiagnosis(void) {}
void Update_Dflow_Before_LilGen(void) {}
void Update_Dflow_After_LilGen(void) {}
void Profile_CheckOptions(void) {}
void Profile_InitUnit(void) {}
void Profile_ReadForFunction(void) {}
void dumpProfile_PreDump(int) {}
void Profile_Apply_To_Unit(void) {}
