/*
 * Post-test conversion: a loop tested at the top gets a copy of its test at
 * the bottom, the back edges go to the copy, and the first test stays in
 * front of the loop as the guard against zero trips.
 */
#ifndef BORVELKX_HOPT_HOPT_POSTTEST_H
#define BORVELKX_HOPT_HOPT_POSTTEST_H

#include <cstdint>

struct Loop;

/* Most statements a header may hold to be copied. */
enum { HOPT_POSTTEST_MAX_HEADER_STMTS = 100 };

int PostTest_Loop_Conversion(void);
/* Converts one loop; true when it did. */
bool Hopt_ConvertToPostTest(Loop* loop);

#endif
