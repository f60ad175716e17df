/*
 * Stand-in unit driver: compiles nothing.  Replaced by the real unit and
 * function drivers.
 */
#include "BackMain/unit_driver.h"

void backMain(void) {}

int32_t BackMain_CurrentFunctionNumber(void) { return -1; }
const char* BackMain_CurrentFunctionName(void) { return nullptr; }
int16_t BackMain_CurrentFunctionFileNumber(void) { return 0; }
void BackMain_ClearDriverState(void) {}
void BackMain_SetUnitIsOptimized(int32_t) {}
int32_t BackMain_IpaPass(void) { return 0x80; }
