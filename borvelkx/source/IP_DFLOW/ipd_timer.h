/*
 * Named processor-time timers of the interprocedural data flow and of the
 * back end's interprocedural driver.  Callers start and stop them only under
 * option timer of group ip_dflow; the table is printed once at the end.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_TIMER_H
#define BORVELKX_IP_DFLOW_IPD_TIMER_H

#include <cstdio>

void IPD_Timer_Start(const char* name, int level);
void IPD_Timer_Stop(const char* name);
void IPD_Timer_Print(FILE* stream);
/* the clock the timers read, in milliseconds; tests replace it */
extern long long (*IPD_Timer_Clock)(void);

#endif
