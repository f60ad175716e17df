/*
 * Stand-ins for the phases that are not built yet: each does nothing (a
 * query answers as for a function with a single scope).  A phase that is
 * built deletes its block here.
 */
#include "BackMain/phase_entries.h"

/* Unit reader, mil generation and inlining */
void InlineMain(void) {}
void CIF_Read(const char*) {}

/* Lil generation */
void lil_gen(void) {}

/* Machine description, pseudo-code generation and refinement */
void PseudoGen_BeginUnit(void) {}
void PseudoGen_Function(void) {}
void RF_pre(void) {}

/* Low-level optimizer driver and register allocation */
void LoptForFunction(void) {}
void lopt_main(void) {}
void GRA_ResetUnit(void) {}

/* Final output */
void Final_Main(void) {}
void Final_PrepareAddressMap(void) {}

/* Middle-level optimizer */
void Mopt_Main(void) {}
void ConstantFoldingOfFunction(void) {}

/* Interprocedural framework and data flow */
void FW_Initialize(void) {}
void IPD_Initialize(void) {}
void FW_Terminate(void) {}
void IPD_Terminate(void) {}
void FW_FinishCallGraph(void) {}
void IPD_Timer_Start(const char*, int) {}
void IPD_Timer_Stop(const char*) {}
void IPD_Timer_Print(FILE*) {}
void IPD_Report_Print(void) {}
void IP_DFLOW_Main(void) {}
void FW_FinishUp_CIFtable(void) {}
void FW_ConnectCallSites(void) {}
void FW_MakeCallGraphEdges(void) {}

/* Interprocedural array-region analysis */
void IPA_Initialize(void) {}
void IPA_Terminate(void) {}
void IPA_FreeGlobalSection(void) {}
void IPA_ScalarSummary(void) {}
void IPA_ArraySummary(void) {}

/* Automatic parallelization */
void ParallelExpand(void) {}
void Parallelize(void) {}
void ParallelSimulator(void) {}
void IPS_Initialize(void) {}
void IPS_Terminate(void) {}
void IPS_ScopeStep(void) {}
void IPS_SetPassFlags(void) {}
void IPS_DecidePass(void) {}
void IPS_Trace(const char*) {}
