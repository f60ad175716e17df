/*
 * The named timers of the low-level optimizer: at most 256, created on first
 * use, accumulating processor milliseconds over the whole process, printed
 * as one table in the order of first use.
 */
#ifndef BORVELKX_KXLOPT_MAIN_LOPT_TIMER_H
#define BORVELKX_KXLOPT_MAIN_LOPT_TIMER_H

#include <cstdio>

void Lopt_StartTimer(const char* name);
void Lopt_StopTimer(const char* name);
void Lopt_PrintTimers(FILE* stream);
/* The clock the timers read (processor milliseconds), and a fresh table. */
extern long (*Lopt_TimerClock)(void);
void Lopt_ResetTimers(void);

#endif
