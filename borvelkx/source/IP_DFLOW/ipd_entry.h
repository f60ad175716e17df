/*
 * The entries of the interprocedural data flow: its start and end, and the
 * passes (stand-ins until they are built).
 */
#ifndef BORVELKX_IP_DFLOW_IPD_ENTRY_H
#define BORVELKX_IP_DFLOW_IPD_ENTRY_H

#include <cstdio>

#include "IP_DFLOW/ipd_timer.h"

void IPD_Initiate(void);
void IPD_Terminate(void);
void IPD_Report_Print(void);
void IP_DFLOW_Main(void);
struct PassRunner;
/* The timers of ip_dflow,timer around the interprocedural steps. */
extern const PassRunner IPD_Runner;

#endif
