/*
 * The interprocedural parallelization's entries: its start and end in the
 * interprocedural run, the pass flags set before each of its passes, the
 * per-procedure work of the first and last pass, and the decision pass over
 * the call graph in between.  Everything is inert unless ips,exec is TRUE.
 */
#ifndef BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H
#define BORVELKX_IPS_PARALLELIZE_IPS_ENTRY_H

#include <cstdint>

struct Loop;

void IPS_Initialize(void);
void IPS_Terminate(void);
/* The per-procedure work of the current pass (the scope walk's step). */
void IPS_ScopeEntry(void);
/* From the framework's pass word: which of the three passes runs now. */
void IPS_SetPassFlags(void);
/* The decision pass: sweeps over the call graph until nothing changes,
 * then the final sweep and the layout of the private commons. */
void IPS_RunIPP_PPD(void);
/* With ips,exec and ips,verbose: the text and a newline on the standard
 * output. */
void IPS_Verbose(const char* text);
/* IPS is on (between IPS_Initialize with ips,exec and the end of the run). */
bool IPS_IsRunning(void);

/* The loop transformations applied once before a scope's loops are analysed. */
void IPS_TransformLoops(Loop* loop);
/* The first pass's analysis of a loop and its inner loops; the loop's next
 * sibling.  The list form analyses a loop and every later sibling. */
Loop* IPS_AnalyzeLoop(Loop* loop);
void IPS_AnalyzeLoopList(Loop* first);
/* Parallelize's test of one candidate loop, its verdicts regrouped into the
 * loop's interprocedural record. */
void IPS_TestLoop(Loop* loop);
void IPS_AnalyzeScopeLoops(void);

/* The steps of one scope: the parallelizer's preparation and the scope's
 * interprocedural tables; the first pass's analysis; the parallelizer's
 * epilogue and the clean-up that leaves the scope's loop information fresh
 * for the next step of the walk. */
void IPS_BeginScope(void);
void IPS_PrepareScopeTables(void);
void IPS_AnalysisScope(void);
void IPS_EndScope(void);
void IPS_RefreshScopeLoops(void);

/* The decision sweeps made by the last decision pass (tests). */
int32_t IPS_SweepCount(void);

#endif
