/*
 * Developer switch for exercising the retry supervisor end to end without a
 * compiled unit: with ORVEL_TEST_FUNCTIONS=n in the environment the back end
 * does not compile its unit but walks n stand-in functions (numbered 1 to n,
 * named func1 ...) through the per-function option rebuild, printing one line
 * per function with its optimization switch; with ORVEL_TEST_FAIL_FUNCTION=k
 * function k ends in an internal error whenever it is compiled with
 * optimization on.
 */
#ifndef BORVELKX_BACKMAIN_TEST_UNIT_H
#define BORVELKX_BACKMAIN_TEST_UNIT_H

#include <cstdint>

/* Number of stand-in functions, 0 when the switch is off. */
int32_t TestUnit_FunctionCount(void);
/* Runs the stand-in unit in place of backMain. */
void TestUnit_Run(void);

/* The function being compiled: the stand-in's while it runs, else the
 * drivers'.  Numbers are -1 and names null between functions. */
int32_t Back_CurrentFunctionNumber(void);
const char* Back_CurrentFunctionName(void);

#endif
