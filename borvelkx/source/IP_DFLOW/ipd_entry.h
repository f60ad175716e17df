/*
 * The entries of interprocedural data flow, not built: stand-ins in
 * ipd_entry.cpp.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_ENTRY_H
#define BORVELKX_IP_DFLOW_IPD_ENTRY_H

#include <cstdio>

void IPD_Initialize(void);
void IPD_Terminate(void);
void IPD_Timer_Start(const char* name, int level);
void IPD_Timer_Stop(const char* name);
void IPD_Timer_Print(FILE* stream);
void IPD_Report_Print(void);
void IP_DFLOW_Main(void);
struct PassRunner;
/* The timers of ip_dflow,timer around the interprocedural steps. */
extern const PassRunner IPD_Runner;

#endif
