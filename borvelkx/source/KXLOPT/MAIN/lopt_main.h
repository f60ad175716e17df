/*
 * The low-level optimizer's pass driver: the start and end of a driver run,
 * its pass table, the option check and the allocator's entries it runs for a
 * function.  The state and services the passes read of it are in
 * KXLOPT/COMMON/lopt_state.h.
 */
#ifndef BORVELKX_KXLOPT_MAIN_LOPT_MAIN_H
#define BORVELKX_KXLOPT_MAIN_LOPT_MAIN_H

#include <cstdint>
#include <cstdio>

#include "KXLOPT/COMMON/lopt_state.h"

void lopt_main(void);
/* One row of the pass table as the table states it: the step's number, its
 * status ("built", "stand-in", "other target"), the routine that does its
 * work and the file that defines that routine. */
struct Lopt_StepFacts {
    int32_t number;
    const char* status;
    const char* entry;
    const char* file;
};
int32_t Lopt_StepCount(void);
Lopt_StepFacts Lopt_StepFactsOf(int32_t index);
void LoptForFunction(void);

void LOPT_Start(void);
void LOPT_End(void);
void LOPT_ResetDumpAt(void);

#endif
