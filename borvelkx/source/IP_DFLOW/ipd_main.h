/*
 * The driver of the interprocedural data flow: its start and end, the
 * passes over the whole program, and the hooks the data-flow analysis calls
 * per unit, per function and per scope.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_MAIN_H
#define BORVELKX_IP_DFLOW_IPD_MAIN_H

#include <cstdint>
#include <cstdio>

#include "IP_DFLOW/ipd_timer.h"

struct CG_Node;
struct MemSection;

void IPD_Initiate(void);
void IPD_Terminate(void);
/* the per-procedure analysis of every unit, the propagation over the call
 * graph, the memory report and the closing of the summaries; the drivers
 * hand over how a unit (numbered from 1) is compiled for a pass */
void IP_DFLOW_Main(void (*compile_unit)(int32_t index, int32_t pass));
void IPD_IPP_Main(void);

/* the hooks of the data-flow analysis */
void IPD_Initiate_For_CIF(void);
void IPD_Terminate_For_CIF(void);
void IPD_Initiate_For_Function(void);
void IPD_Terminate_For_Function(void);

/* the global summaries made in the propagation pass */
void init_Global_Summary(CG_Node* node);
void create_GS_For_No_Opt_Proc(CG_Node* node);
void finalize_Global_Summaries(void);
void finalize_Global_Summary(CG_Node* node);

/* a line of the trace, under option trace */
void IPD_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* a line of n characters c in the trace, under option trace */
void IPD_Trace_Rule(char c, int n);
/* the name of the function being compiled, "(NULL)" when none */
const char* IPD_Current_Function_Name(void);
/* the call-graph node of the function being compiled, or none */
CG_Node* IPD_Node_Of_Current_Function(void);

extern MemSection* IPD_MemCG_Live;
extern MemSection* IPD_MemCG_Value;
/* the largest control-flow summary section seen at its last close */
extern int32_t IPD_MaxCFS_Size;

struct PassRunner;
/* The timers of ip_dflow,timer around the interprocedural steps. */
extern const PassRunner IPD_Runner;

#endif
