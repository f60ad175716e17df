/* memcpyYY: memcpy from Y memory to Y memory, built from memcpy.c. */
#define _XYD 2
#define _XYS 2
#include "_xymem.h"
#include "memcpy.c"
