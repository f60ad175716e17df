/*
 * The retry supervisor: the process that the driver starts runs the same
 * program again as a child, reads its exit code and, when a function failed,
 * starts further children and finally compiles the unit itself with
 * optimization off.
 */
#ifndef BORVELKX_BACKMAIN_RETRY_H
#define BORVELKX_BACKMAIN_RETRY_H

#include <cstdint>

extern int32_t is_retry;
extern int32_t is_all_no_opt;
extern int32_t is_child_process;

/* Returns the exit code for the process, or -1: compile in this process (then
 * is_all_no_opt is 1). */
int RetrySupervisor(int retry_count);

/* In a retry child: tells the supervisor that the stop about to end the child
 * may go away when the unit is compiled with less optimization.  Every other
 * stop is final and is not retried.  The second form says it only while the
 * current options optimize. */
void Retry_MarkRetryable(void);
void Retry_MarkRetryableIfOptimizing(void);
/* The same for a function given up because it exceeds a size limit of the
 * optimizer: the later attempt names that reason. */
void Retry_MarkLimitReached(void);

/* In the supervisor, from its interrupt handler: the running child, if any,
 * is interrupted and waited for, so that no attempt goes on writing after the
 * run has ended.  Only async-signal-safe calls. */
void Retry_StopAttempt(void);
/* In the supervisor, from its handler of a request to end the run: while an
 * attempt runs, the request is passed on to it and true is returned; the
 * supervisor then ends as the attempt did (an attempt that had already put
 * its output in place completes the run).  False when no attempt runs. */
bool Retry_PassOnInterrupt(void);

/* Reads the retry flags and the failed-function list from the environment. */
void Retry_ReadEnvironment(void);
/* 1 when the function's number is in the failed-function list. */
int Retry_IsFailedFunction(int32_t function_number);
int32_t Retry_FailedFunctionCount(void);
/* Once a function's options are applied: when a retry leaves it without
 * optimization, says so on standard error, naming the function and why, and
 * writes its record to the optimization-message file. */
void Retry_ReportUnoptimized(const char* function_name, int32_t function_number);

/* Developer switch for testing the supervisor: when ORVEL_TEST_FAIL_FUNCTION
 * holds function numbers (separated by commas) and the function being compiled
 * is one of them with optimization on, this ends as an internal error.  The function driver calls
 * it once the function's options are applied. */
void Retry_TestFaultPoint(void);

#endif
