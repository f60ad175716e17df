/*
 * The retry supervisor.
 */
#include "BackMain/retry.h"

int32_t is_retry = 0;
int32_t is_all_no_opt = 0;
int32_t is_child_process = 0;

int RetrySupervisor(int) { return -1; }
void Retry_ReadEnvironment(void) {}
int Retry_IsFailedFunction(int32_t) { return 0; }
int32_t Retry_FailedFunctionCount(void) { return 0; }
void Retry_TestFaultPoint(void) {}
