/*
 * Developer switch for exercising the retry supervisor end to end without a
 * compiled unit: with ORVEL_TEST_FUNCTIONS=n in the environment the back end
 * does not compile its unit but walks n stand-in functions (numbered 1 to n,
 * named func1 ...) through the per-function option rebuild, printing one line
 * per function with its optimization switch; with ORVEL_TEST_FAIL_FUNCTION=k
 * (or a list k1,k2,...) function k ends in an internal error whenever it is
 * compiled with optimization on; with ORVEL_TEST_CHILD_EXIT=c a retry child ends at once
 * with status c (the codes 127 and 128 that no compilation produces).
 */
#ifndef BORVELKX_BACKMAIN_TEST_UNIT_H
#define BORVELKX_BACKMAIN_TEST_UNIT_H

#include <cstdint>

/* Number of stand-in functions, 0 when the switch is off. */
int32_t TestUnit_FunctionCount(void);
/* Ends a retry child with the status of ORVEL_TEST_CHILD_EXIT when it is set. */
void TestUnit_ChildExitSwitch(void);
/* Runs the stand-in unit in place of backMain; finalize ends the compilation
 * as the unit driver ends it (the drivers hand it in, so that this switch
 * needs none of the phases that the end of a compilation tears down). */
void TestUnit_Run(void (*finalize)(void));

/* The function being compiled: the stand-in's while it runs, else the
 * drivers'.  Numbers are -1 and names null between functions. */
int32_t Back_CurrentFunctionNumber(void);
const char* Back_CurrentFunctionName(void);

#endif
