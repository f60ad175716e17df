/*
 * The named timers of the low-level optimizer: at most 256, created on first
 * start, accumulating processor milliseconds over the whole process, printed
 * as one table in the order of first use.
 */
#ifndef BORVELKX_KXLOPT_MAIN_LOPT_TIMER_H
#define BORVELKX_KXLOPT_MAIN_LOPT_TIMER_H

#include <cstdio>

void Lopt_StartTimer(const char* name);
void Lopt_StopTimer(const char* name);
void Lopt_PrintTimers(FILE* stream);

#endif
