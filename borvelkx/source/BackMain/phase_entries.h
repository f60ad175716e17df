/*
 * Entry points of the later phases that the start-up and the unit and
 * function drivers call.  Until a phase is built its entry is a stand-in that
 * does nothing, in a small file of that component's own folder (the analyses'
 * in the components' own folders), so the drivers run with that phase empty.  A phase
 * that is built replaces its stand-in file and keeps these declarations.
 */
#ifndef BORVELKX_BACKMAIN_PHASE_ENTRIES_H
#define BORVELKX_BACKMAIN_PHASE_ENTRIES_H

#include <cstdint>
#include <cstdio>

/* Control-flow and data-flow analysis, profile feedback */
void InitAnalyzeForModule(void);
void TerminateAnalyzeForModule(void);
void InitAnalyzeForFunction(void);
void TerminateAnalyzeForFunction(void);
void InitAnalyzeForMiddle(void);
void TerminateAnalyzeForMiddle(void);
void InitAnalyzeForLow(void);
void TerminateAnalyzeForLow(void);
int CflowHasSingleScope(void);
void CflowRebuildScopes(void);
void CflowOutputLoopDiagnosis(void);
void Update_Dflow_Before_LilGen(void);
void Update_Dflow_After_LilGen(void);
void Profile_CheckOptions(void);
void Profile_InitUnit(void);
void Profile_ReadForFunction(void);
void Profile_RunPhase(int32_t level);
void Profile_SettleOptions(void);
void Profile_Apply_To_Unit(void);

/* Unit reader, mil generation and inlining */
void InlineMain(void);
void CIF_Read(const char* unit_file_name);

/* Lil generation */
void lil_gen(void);

/* Machine description, pseudo-code generation and refinement */
void PseudoGen_BeginUnit(void);
/* Without optimization, whether the current function's LIL needs the
 * allocator's block-local assignment before its pseudo-code. */
int32_t PseudoGen_NeedsLocalAllocation(void);
void PseudoGen_Function(void);
void RF_pre(void);

/* Low-level optimizer driver and register allocation */
void LoptForFunction(void);
/* The block-local assignment of a function compiled without optimization. */
void localAllocateWithoutOptimization(void);
void lopt_main(void);
void GRA_ResetUnit(void);

/* Final output */
void Final_Main(void);        /* the assembly source */
void Final_WriteObject(void); /* the object file */
void Final_PrepareAddressMap(void);

/* Middle-level optimizer */
void MoptInScope(void);
void ConstantFoldingInFunction(void);

/* Interprocedural framework and data flow */
void FW_Initialize(void);
void IPD_Initialize(void);
void FW_Terminate(void);
void IPD_Terminate(void);
void FW_FinishCallGraph(void);
void IPD_Timer_Start(const char* name, int level);
void IPD_Timer_Stop(const char* name);
void IPD_Timer_Print(FILE* stream);
void IPD_Report_Print(void);
void IP_DFLOW_Main(void);
void FW_FinishUp_CIFtable(void);
void FW_ConnectCallSites(void);
void FW_MakeCallGraphEdges(void);

/* Interprocedural array-region analysis */
void IPA_Initialize(void);
void IPA_Terminate(void);
void IPA_FreeGlobalSection(void);
void IPA_ScalarSummary(void);
void IPA_ArraySummary(void);

/* Automatic parallelization */
void ParallelExpand(void);
void Parallelize(void);
void ParallelSimulator(void);
void IPS_Initialize(void);
void IPS_Terminate(void);
void IPS_ScopeStep(void);
void IPS_SetPassFlags(void);
void IPS_DecidePass(void);
void IPS_Trace(const char* text);

#endif
