/*
 * The entries of interprocedural data flow, not built: stand-ins in
 * ipd_entry.cpp.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_ENTRY_H
#define BORVELKX_IP_DFLOW_IPD_ENTRY_H

#include <cstdio>

#include "IP_DFLOW/ipd_timer.h"

void IPD_Initialize(void);
void IPD_Terminate(void);
void IPD_Report_Print(void);
void IP_DFLOW_Main(void);
struct PassRunner;
/* The timers of ip_dflow,timer around the interprocedural steps. */
extern const PassRunner IPD_Runner;

#endif
