/*
 * Stand-in entry points of interprocedural data flow until it is built: each does
 * nothing, so the drivers already run the phase in its place.  The component
 * replaces this file when it lands.
 */
#include "IP_DFLOW/ipd_entry.h"

#include "BackMain/pass_runner.h"
#include "Option/kx_option.h"

void IPD_Initialize(void) {}
void IPD_Terminate(void) {}
void IPD_Report_Print(void) {}
void IP_DFLOW_Main(void) {}

const PassRunner IPD_Runner = {[](const char*) {}, [] { return opt_ip_dflow_timer != 0; },
                               [](const char* label) { IPD_Timer_Start(label, 1); }, IPD_Timer_Stop};
