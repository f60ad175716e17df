/*
 * The current-function state that the unit and function drivers keep, as the
 * start-up, the internal-error routine and the services read it.  The state
 * itself and these queries live in driver_state.cpp, below every phase, so
 * that what asks after the current function needs nothing of the drivers.
 */
#ifndef BORVELKX_BACKMAIN_DRIVER_STATE_H
#define BORVELKX_BACKMAIN_DRIVER_STATE_H

#include <cstdint>

/* Number of the function being compiled, or -1 between functions. */
int32_t BackMain_CurrentFunctionNumber(void);
/* Name of the function being compiled, or null. */
const char* BackMain_CurrentFunctionName(void);
/* 16-bit source-file number of the function being compiled. */
int16_t BackMain_CurrentFunctionFileNumber(void);
/* unit_is_optimized, set by start-up from back,is_optimize. */
void BackMain_SetUnitIsOptimized(int32_t value);
/* The code of the current interprocedural pass (0x80 in ordinary mode). */
int32_t BackMain_IpaPass(void);

#endif
