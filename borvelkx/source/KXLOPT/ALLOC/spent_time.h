/*
 * Processor-time measurement of the allocator's phases: named timers summed
 * over all scopes of a function and reported to one file per function.  Only
 * under lopt,alloc_time; otherwise the start and stop calls cost nothing.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_SPENT_TIME_H
#define BORVELKX_KXLOPT_ALLOC_SPENT_TIME_H

#include <cstdint>
#include <cstdio>

struct SpentTimeEntry {
    char name[64];
    int64_t start; /* processor clock in milliseconds at the last start */
    float spent;   /* seconds */
};

void SpentTime_Init(void);
void SpentTime_Start(const char* label);
void SpentTime_Stop(const char* label);
void SpentTime_Report(void);
void SpentTime_PrintRun(FILE* file, char c, int32_t count);
void SpentTime_Grow(void);

/* Test access: the entry of a label (null when none) and the two totals. */
const SpentTimeEntry* SpentTime_Find(const char* label);
int32_t SpentTime_Capacity(void);
float SpentTime_Total(void);
float SpentTime_RealTotal(void);
/* The clock the timers read; a test may replace it. */
extern int64_t (*SpentTime_Clock)(void);

#endif
