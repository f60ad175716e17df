/*
 * What the start-up and the internal-error routine need of the unit and function
 * drivers: the unit driver itself and a view of the current-function state that
 * the drivers keep.
 */
#ifndef BORVELKX_BACKMAIN_UNIT_DRIVER_H
#define BORVELKX_BACKMAIN_UNIT_DRIVER_H

#include <cstdint>

/* The whole compilation of the process. */
void backMain(void);

/* Number of the function being compiled, or -1 between functions. */
int32_t BackMain_CurrentFunctionNumber(void);
/* Name of the function being compiled, or null. */
const char* BackMain_CurrentFunctionName(void);
/* 16-bit source-file number of the function being compiled. */
int16_t BackMain_CurrentFunctionFileNumber(void);
/* Clears the per-unit driver state at start-up (current function and scope, the
 * node and block sections, the pending flags, the unit directory name). */
void BackMain_ClearDriverState(void);
/* unit_is_optimized, set by start-up from back,is_optimize. */
void BackMain_SetUnitIsOptimized(int32_t value);
/* The code of the current interprocedural pass (0x80 in ordinary mode). */
int32_t BackMain_IpaPass(void);

#endif
